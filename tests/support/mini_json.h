// A small JSON reader for tests: expected facts about the shared tables and
// the output of programs. Objects keep their keys in order.
#pragma once

#include "platform/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbftest {

// One parsed JSON value of any kind; only the fields for its kind are filled: text_ for strings
// and numbers, items_ for arrays and members_ for objects.
class Json {
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    // The whole text must be a single value: trailing blanks are allowed, and anything else after
    // the value throws.
    static Json Parse(std::string_view text)
    {
        size_t pos = 0;
        Json value = ParseValue(text, pos);
        SkipBlanks(text, pos);
        if (pos != text.size()) throw std::runtime_error("trailing characters in JSON");
        return value;
    }

    Kind kind() const { return kind_; }
    bool IsNull() const { return kind_ == Kind::Null; }
    // The accessors do not check the kind; a value of another kind gives the defaults, so Bool on
    // a number is false and Number on a string is 0.
    bool Bool() const { return boolean_; }
    double Number() const { return number_; }
    const std::string& Text() const { return text_; }  // string value, or a number's literal text
    const std::vector<Json>& Items() const { return items_; }
    const std::vector<std::pair<std::string, Json>>& Members() const { return members_; }
    // Any kind other than Array reports its member count, so a string or a number gives zero.
    size_t Size() const { return kind_ == Kind::Array ? items_.size() : members_.size(); }
    // at() throws std::out_of_range for an index past the end instead of reading beyond the
    // vector.
    const Json& operator[](size_t i) const { return items_.at(i); }
    bool Has(const std::string& key) const { return Find(key) != nullptr; }
    const Json& operator[](const std::string& key) const
    {
        const Json* v = Find(key);
        if (!v) throw std::runtime_error("no JSON member " + key);
        return *v;
    }
    // A linear search in source order, so with a duplicated key the first occurrence wins.
    const Json* Find(const std::string& key) const
    {
        for (const auto& m : members_)
            if (m.first == key) return &m.second;
        return nullptr;
    }

private:
    static void SkipBlanks(std::string_view t, size_t& p)
    {
        while (p < t.size() && (t[p] == ' ' || t[p] == '\n' || t[p] == '\r' || t[p] == '\t')) ++p;
    }

    static std::string ParseString(std::string_view t, size_t& p)
    {
        // p must point at the opening quote; on return it stands just past the closing quote.
        if (p >= t.size() || t[p] != '"') throw std::runtime_error("JSON string expected");
        ++p;
        std::string out;
        while (p < t.size() && t[p] != '"') {
            char c = t[p++];
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash as the last character ends the loop, and the check below then reports
            // the string as unterminated.
            if (p >= t.size()) break;
            c = t[p++];
            switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'u': {
                uint32_t cp = static_cast<uint32_t>(std::strtoul(std::string(t.substr(p, 4)).c_str(), nullptr, 16));
                p += 4;
                if (cp >= 0xD800 && cp < 0xDC00 && p + 6 <= t.size() && t[p] == '\\' && t[p + 1] == 'u') {
                    const uint32_t low =
                        static_cast<uint32_t>(std::strtoul(std::string(t.substr(p + 2, 4)).c_str(), nullptr, 16));
                    p += 6;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                dbf::AppendUtf8(out, cp);
                break;
            }
            default: out += c; break;
            }
        }
        if (p >= t.size()) throw std::runtime_error("unterminated JSON string");
        ++p;
        return out;
    }

    static Json ParseValue(std::string_view t, size_t& p)
    {
        SkipBlanks(t, p);
        if (p >= t.size()) throw std::runtime_error("JSON value expected");
        Json v;
        const char c = t[p];
        // Members are kept in a vector in source order, so Members() returns them as written.
        if (c == '{') {
            v.kind_ = Kind::Object;
            ++p;
            SkipBlanks(t, p);
            if (p < t.size() && t[p] == '}') {
                ++p;
                return v;
            }
            // After a comma another member must follow: {"a":1,} fails in ParseString because a
            // key string is expected where the brace stands.
            for (;;) {
                SkipBlanks(t, p);
                std::string key = ParseString(t, p);
                SkipBlanks(t, p);
                if (p >= t.size() || t[p] != ':') throw std::runtime_error("':' expected in JSON");
                ++p;
                v.members_.emplace_back(std::move(key), ParseValue(t, p));
                SkipBlanks(t, p);
                if (p < t.size() && t[p] == ',') {
                    ++p;
                    continue;
                }
                if (p < t.size() && t[p] == '}') {
                    ++p;
                    return v;
                }
                throw std::runtime_error("'}' expected in JSON");
            }
        }
        if (c == '[') {
            v.kind_ = Kind::Array;
            ++p;
            SkipBlanks(t, p);
            if (p < t.size() && t[p] == ']') {
                ++p;
                return v;
            }
            for (;;) {
                v.items_.push_back(ParseValue(t, p));
                SkipBlanks(t, p);
                if (p < t.size() && t[p] == ',') {
                    ++p;
                    continue;
                }
                if (p < t.size() && t[p] == ']') {
                    ++p;
                    return v;
                }
                throw std::runtime_error("']' expected in JSON");
            }
        }
        if (c == '"') {
            v.kind_ = Kind::String;
            v.text_ = ParseString(t, p);
            return v;
        }
        // substr stops at the end of the text, so a remainder shorter than the word simply fails
        // the comparison.
        if (t.substr(p, 4) == "true" || t.substr(p, 5) == "false") {
            v.kind_ = Kind::Boolean;
            v.boolean_ = t[p] == 't';
            p += v.boolean_ ? 4 : 5;
            return v;
        }
        // null leaves v with its default kind, Null.
        if (t.substr(p, 4) == "null") {
            p += 4;
            return v;
        }
        // A number is the longest run of sign, digit, dot and exponent characters, and its literal
        // text is kept beside the double, so 1.50 still reads as written through Text().
        const size_t start = p;
        while (p < t.size() && std::string_view("+-0123456789.eE").find(t[p]) != std::string_view::npos) ++p;
        if (p == start) throw std::runtime_error("bad JSON value");
        v.kind_ = Kind::Number;
        v.text_ = std::string(t.substr(start, p - start));
        // strtod converts only the prefix it accepts; the rest of the run is ignored.
        v.number_ = std::strtod(v.text_.c_str(), nullptr);
        return v;
    }

    Kind kind_ = Kind::Null;
    bool boolean_ = false;
    double number_ = 0;
    std::string text_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

}  // namespace dbftest
