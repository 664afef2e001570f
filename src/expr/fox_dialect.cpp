// Rewriting FoxPro expressions into this engine's language.
#include "expr/fox_dialect.h"

#include "platform/ascii.h"

#include <vector>

namespace dbf {

namespace {

bool NameChar(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

// Whether the text so far ends in the name STR (blanks may follow it).
bool EndsInStr(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    size_t start = end;
    while (start > 0 && NameChar(text[start - 1])) --start;
    return end - start == 3 && AsciiUpperText(text.substr(start, 3)) == "STR";
}

}  // namespace

std::string FoxProExpression(std::string_view text)
{
    struct Bracket {
        bool str;    // the brackets of STR(...)
        bool comma;  // more than one argument
    };
    std::vector<Bracket> open;
    std::string out;
    out.reserve(text.size() + 8);
    char quote = 0;
    for (const char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            open.push_back({EndsInStr(out), false});
        } else if (c == ',' && !open.empty()) {
            open.back().comma = true;
        } else if (c == ')' && !open.empty()) {
            if (open.back().str && !open.back().comma) out += ", 10";
            open.pop_back();
        }
        out += c;
    }
    return out;
}

}  // namespace dbf
