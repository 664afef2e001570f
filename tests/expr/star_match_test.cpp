// The star "=" decided on the bytes against the rule itself: wherever the
// shortcut decides, it gives the rule's result, for every code page and
// locale tried, non-ASCII bytes, blanks and empty texts included; and it does
// decide the plain ASCII prefixes it exists for.
#include "expr/star_match.h"

#include "platform/code_pages.h"
#include "platform/locale_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace dbf;

namespace {

struct Case {
    std::string value;
    std::string pattern;
};

const Case kCases[] = {
    {"Bergen", "Ber*"},
    {"Bergen", "Bergen"},
    {"Bergen", "Bergen*"},
    {"Bergen", "Bergenx*"},
    {"Be", "Ber*"},
    {"Bergen", "ber*"},
    {"bergen", "Ber*"},
    {"Bergen", "Bes*"},
    {"Bergen", "Berg"},
    {"", ""},
    {"", "*"},
    {"", "Ber*"},
    {"Bergen", ""},
    {" Bergen", "Ber*"},
    {"Ber gen", "Ber *"},
    {"Ber", "Ber "},
    {"Ber-gen", "Bergen"},
    {"co-op", "coop"},
    {"co-op", "co-*"},
    {"\xC9toile", "Eto*"},          // É in the Latin pages
    {"\xC9toile", "\xC9to*"},
    {"\xE9toile", "\xC9to*"},
    {"Stra\xDF" "e", "Strasse"},    // ß
    {"Stra\xDF" "e", "Stra*"},
    {"caf\xE9", "cafe"},
    {"caf\xE9", "caf\xE9*"},
    {"\x82\xA0" "abc", "\x82\xA0*"},  // a double-byte character in 932
    {"\x82\xA0" "abc", "\x82*"},
    {"A\tB", "A*"},
    {"A\tB", "A B"},
    {"A\x7F", "A*"},
    {"*star", "*st*"},
    {"ends", "*ds"},
    {"x*y", "x*"},
};

}  // namespace

TEST(StarMatch, BytesDecideAsTheRuleDoes)
{
    const int codePages[] = {1252, 1250, 1251, 437, 850, 866, 932, 65001, 28591};
    const uint32_t lcids[] = {1033, 1031, 1053, 1041, 1049};
    for (const uint32_t lcid : lcids) {
        for (const int codePage : codePages) {
            const bool asciiApart = KeepsPrintableAscii(codePage) && AsciiTextsCollateApart(lcid, false);
            for (const Case& c : kCases) {
                bool fast = false;
                if (!StarPrefixOnBytes(c.value, c.pattern, asciiApart, fast)) continue;
                EXPECT_EQ(fast, StarMatchByRule(lcid, codePage, false, c.value, c.pattern))
                    << "'" << c.value << "' = '" << c.pattern << "' code page " << codePage << " locale " << lcid;
            }
        }
    }
}

TEST(StarMatch, PlainAsciiPrefixesAreDecidedOnTheBytes)
{
    struct Decided {
        const char* value;
        const char* pattern;
        bool result;
    };
    const Decided cases[] = {
        {"Bergen", "Ber*", true}, {"Bergen", "Bes*", false}, {"Be", "Ber*", false},
        {"Bergen", "Bergen", true}, {"Bergen", "Berg", false}, {"", "", true},
        {"bergen", "Ber*", false},
    };
    for (const Decided& c : cases) {
        bool result = !c.result;
        ASSERT_TRUE(StarPrefixOnBytes(c.value, c.pattern, true, result)) << c.value << " = " << c.pattern;
        EXPECT_EQ(result, c.result) << c.value << " = " << c.pattern;
    }
    // Not decided on the bytes: leading stars, non-ASCII or control bytes
    // that differ, and any difference where ASCII texts may collate equal.
    bool result = false;
    EXPECT_FALSE(StarPrefixOnBytes("ends", "*ds", true, result));
    EXPECT_FALSE(StarPrefixOnBytes("caf\xE9", "cafe", true, result));
    EXPECT_FALSE(StarPrefixOnBytes("A\tB", "A B", true, result));
    EXPECT_FALSE(StarPrefixOnBytes("co-op", "coop", false, result));
    // Equal bytes match whatever the collation.
    ASSERT_TRUE(StarPrefixOnBytes("caf\xE9s", "caf\xE9*", false, result));
    EXPECT_TRUE(result);
}
