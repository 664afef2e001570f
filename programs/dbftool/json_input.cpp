#include "json_input.h"

#include "platform/utf8.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace dbftool {

namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // Reads the whole text as one object and rejects anything but whitespace after its closing
    // brace, so the caller gets either every member or an exception.
    JsonObject Object()
    {
        SkipSpace();
        Expect('{');
        JsonObject members;
        std::unordered_set<std::string> keys;
        SkipSpace();
        // An empty object yields no members; the trailing-text check below still applies to it.
        if (Peek() == '}') {
            ++pos_;
        } else {
            for (;;) {
                SkipSpace();
                if (Peek() != '"') Fail("expected a key");
                std::string key = String();
                // Repeats fills keys lazily, and only once the object has grown past its
                // small-object threshold.
                if (Repeats(members, keys, key)) Fail("duplicate key \"" + key + "\"");
                SkipSpace();
                Expect(':');
                SkipSpace();
                // std::move only casts here, so key is still intact while Value() is evaluated; it
                // is moved inside emplace_back.
                members.emplace_back(std::move(key), Value());
                SkipSpace();
                // A comma always leads to another key, so a trailing comma before '}' fails with
                // "expected a key".
                if (Peek() == ',') {
                    ++pos_;
                    continue;
                }
                Expect('}');
                break;
            }
        }
        SkipSpace();
        if (pos_ != text_.size()) Fail("unexpected text after the object");
        return members;
    }

private:
    // Whether the key was seen before: a few keys are compared one by one,
    // a line of many keys goes through a set and stays linear.
    static bool Repeats(const JsonObject& members, std::unordered_set<std::string>& keys, const std::string& key)
    {
        // Below 16 members a linear scan is enough. At the 16th key the set is seeded from all
        // members so far, and from then on each new key is inserted as it is checked, so the set
        // stays in step with members as the caller appends them.
        constexpr size_t kFew = 16;
        if (members.size() < kFew) {
            for (const auto& member : members)
                if (member.first == key) return true;
            return false;
        }
        if (keys.empty())
            for (const auto& member : members) keys.insert(member.first);
        return !keys.insert(key).second;
    }

    [[noreturn]] void Fail(const std::string& what) const
    {
        // pos_ is 0-based, so a fault at the first byte reports column 1; columns count bytes, not
        // characters.
        throw JsonInputError("column " + std::to_string(pos_ + 1) + ": " + what);
    }

    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool AtEnd() const { return pos_ >= text_.size(); }

    void Expect(char c)
    {
        if (AtEnd() || text_[pos_] != c) Fail(std::string("expected '") + c + "'");
        ++pos_;
    }

    void SkipSpace()
    {
        while (!AtEnd() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }

    // substr clamps at the end of the text, so a truncated word such as "tru" compares unequal and
    // fails.
    void Word(std::string_view word)
    {
        if (text_.substr(pos_, word.size()) != word) Fail("unknown value");
        pos_ += word.size();
    }

    // Dispatches on the first character. "null" and "false" rely on JsonValue's defaults: kind
    // Null and boolean false.
    JsonValue Value()
    {
        JsonValue v;
        const char c = Peek();
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.text = String();
        } else if (c == 't') {
            Word("true");
            v.kind = JsonValue::Kind::Boolean;
            v.boolean = true;
        } else if (c == 'f') {
            Word("false");
            v.kind = JsonValue::Kind::Boolean;
        } else if (c == 'n') {
            Word("null");
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            v.kind = JsonValue::Kind::Number;
            v.text = Number();
        } else if (c == '{' || c == '[') {
            Fail("nested objects and arrays are not field values");
        } else {
            Fail("expected a value");
        }
        return v;
    }

    bool Digit() const { return Peek() >= '0' && Peek() <= '9'; }

    // Follows JSON's number grammar, where a leading zero ends the integer part. For "012", "0" is
    // returned, and Object then fails on the '1' with "expected '}'". A lone "-" fails here. The
    // text is returned as written, with no conversion.
    std::string Number()
    {
        const size_t start = pos_;
        if (Peek() == '-') ++pos_;
        if (Peek() == '0') {
            ++pos_;
        } else if (Digit()) {
            while (Digit()) ++pos_;
        } else {
            Fail("bad number");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!Digit()) Fail("bad number");
            while (Digit()) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!Digit()) Fail("bad number");
            while (Digit()) ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    // Reads exactly four hex digits of either case; for example, "00e9" gives 0xE9. The length
    // check comes first, so the loop never reads past the text.
    uint32_t Hex4()
    {
        if (pos_ + 4 > text_.size()) Fail("bad \\u escape");
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<uint32_t>(c - 'A' + 10);
            else Fail("bad \\u escape");
        }
        return value;
    }

    // Called with the cursor on the opening quote, and returns with it just past the closing
    // quote. Bytes at or above 0x80 are copied as they stand; their UTF-8 is not checked here.
    std::string String()
    {
        Expect('"');
        std::string out;
        for (;;) {
            if (AtEnd()) Fail("unterminated string");
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) Fail("control character in a string");
            if (c != '\\') {
                // The plain run up to the next quote, escape or control character at once.
                size_t end = pos_ + 1;
                while (end < text_.size()) {
                    const auto d = static_cast<unsigned char>(text_[end]);
                    if (d == '"' || d == '\\' || d < 0x20) break;
                    ++end;
                }
                out.append(text_.data() + pos_, end - pos_);
                pos_ = end;
                continue;
            }
            ++pos_;
            if (AtEnd()) Fail("unterminated string");
            const char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t cp = Hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (text_.substr(pos_, 2) != "\\u") Fail("lone surrogate");
                    pos_ += 2;
                    const uint32_t low = Hex4();
                    if (low < 0xDC00 || low > 0xDFFF) Fail("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    Fail("lone surrogate");
                }
                dbf::AppendUtf8(out, cp);
                break;
            }
            // Stepping back makes the reported column that of the escape letter itself.
            default: --pos_; Fail("bad escape");
            }
        }
    }

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// Each call builds a fresh Parser, so no state carries over from one line to the next.
JsonObject ParseJsonObjectLine(std::string_view line)
{
    return Parser(line).Object();
}

}  // namespace dbftool
