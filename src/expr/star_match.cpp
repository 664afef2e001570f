/*
 * Star-pattern matching depends on where the pattern's stars lie. StarMatchByRule applies the full
 * rule with locale comparison. StarPrefixOnBytes settles patterns without a leading star on raw
 * bytes when it can, and AsciiTextsCompareApart tells it whether unequal ASCII bytes are enough
 * for a no.
 */
#include "expr/star_match.h"

#include "platform/code_pages.h"
#include "platform/locale_text.h"

#include <string>

namespace dbf {

namespace {

bool ContainsText(int codePage, std::string_view value, std::string_view part, bool ignoreCase)
{
    if (!ignoreCase) return value.find(part) != std::string_view::npos;
    // These buffers are kept per thread and reused across calls. The texts are upper-cased and
    // then searched by bytes, not collated.
    thread_local std::string upperValue, upperPart;
    upperValue.assign(value);
    upperPart.assign(part);
    UpperCaseText(codePage, upperValue.data(), upperValue.size());
    UpperCaseText(codePage, upperPart.data(), upperPart.size());
    return upperValue.find(upperPart) != std::string::npos;
}

}  // namespace

bool StarMatchByRule(uint32_t lcid, int codePage, bool ignoreCase, std::string_view value, std::string_view pattern)
{
    const size_t n = pattern.size(), m = value.size();
    const bool front = n > 0 && pattern.front() == '*';
    const bool back = n > 0 && pattern.back() == '*';
    // For example, "*ab*" searches the value for "ab".
    if (front && (back || n == 1)) {
        // "*" and "**" match every value.
        return n <= 2 || ContainsText(codePage, value, pattern.substr(1, n - 2), ignoreCase);
    }
    if (front)
        return m >= n - 1 && LocaleTextEqual(lcid, codePage, ignoreCase, value.substr(m - (n - 1)), pattern.substr(1));
    if (back)
        return m >= n - 1 &&
               LocaleTextEqual(lcid, codePage, ignoreCase, value.substr(0, n - 1), pattern.substr(0, n - 1));
    return LocaleTextEqual(lcid, codePage, ignoreCase, value, pattern);
}

bool StarPrefixOnBytes(std::string_view value, std::string_view pattern, bool asciiApart, bool& result)
{
    if (!pattern.empty() && pattern.front() == '*') return false;
    if (!pattern.empty() && pattern.back() == '*') {
        pattern.remove_suffix(1);
        // Shorter than the prefix: no match, without comparing.
        if (value.size() < pattern.size()) {
            result = false;
            return true;
        }
        value = value.substr(0, pattern.size());
    }
    if (value == pattern) {
        result = true;
        return true;
    }
    // Unequal bytes answer no only when asciiApart holds and both texts are printable ASCII;
    // otherwise false hands the case to the rule.
    if (!asciiApart || !IsPrintableAscii(value) || !IsPrintableAscii(pattern)) return false;
    result = false;
    return true;
}

bool AsciiTextsCompareApart(int codePage)
{
    // A last code page of -1 makes the first call on each thread compute the answer.
    thread_local uint32_t lastLcid = 0;
    thread_local int lastCodePage = -1;
    thread_local bool lastAnswer = false;
    const uint32_t lcid = UserDefaultLcid();
    if (lcid != lastLcid || codePage != lastCodePage) {
        lastAnswer = KeepsPrintableAscii(codePage) && AsciiTextsCollateApart(lcid, false);
        lastLcid = lcid;
        lastCodePage = codePage;
    }
    return lastAnswer;
}

}  // namespace dbf
