#include "platform/locale_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace dbf;

TEST(LocaleText, CollationWithAndWithoutCase)
{
    const uint32_t enUs = 0x0409;
    EXPECT_LT(CompareLocaleText(enUs, false, "a", "B"), 0);
    EXPECT_GT(CompareLocaleText(enUs, false, "b", "A"), 0);
    EXPECT_NE(CompareLocaleText(enUs, false, "Smith", "smith"), 0);
    EXPECT_EQ(CompareLocaleText(enUs, true, "Smith", "smith"), 0);
    EXPECT_NE(CompareLocaleText(enUs, true, "resume", "r\xe9sum\xe9"), 0);  // accents still count
    EXPECT_LT(CompareLocaleText(enUs, true, "r\xe9sum\xe9", "rz"), 0);       // é sorts with e
    EXPECT_NE(CompareLocaleText(enUs, true, "a ", "a"), 0);                 // trailing blanks count
    EXPECT_EQ(CompareLocaleText(enUs, false, "", ""), 0);
    // Swedish sorts ä after z; German with a.
    EXPECT_GT(CompareLocaleText(0x041D, false, "\xe4", "z"), 0);
    EXPECT_LT(CompareLocaleText(0x0407, false, "\xe4", "z"), 0);
    // Cyrillic text in the locale's code page 1251.
    EXPECT_EQ(CompareLocaleText(0x0419, true, "\xc0\xc1", "\xe0\xe1"), 0);
}

TEST(LocaleText, CaseMappingKeepsLength)
{
    std::string text = "Caf\xe9 \xff \xb5 \xdf z";
    UpperCaseText(1252, text.data(), text.size());
    EXPECT_EQ(text, "CAF\xc9 \x9f \xb5 \xdf Z");
    LowerCaseText(1252, text.data(), text.size());
    EXPECT_EQ(text, "caf\xe9 \xff \xb5 \xdf z");
    std::string cyrillic = "\xe0\xe1\xe2";
    UpperCaseText(1251, cyrillic.data(), cyrillic.size());
    EXPECT_EQ(cyrillic, "\xc0\xc1\xc2");
    // Double-byte code page: ASCII letters map, double-byte characters stay whole.
    std::string japanese = "ab\x82\xa0z";
    UpperCaseText(932, japanese.data(), japanese.size());
    EXPECT_EQ(japanese, "AB\x82\xa0Z");
    std::string ansi = "abc";
    UpperCaseAnsi(ansi.data(), ansi.size());
    EXPECT_EQ(ansi, "ABC");
}

TEST(LocaleText, InstalledLocales)
{
    const auto locales = EnumerateInstalledLocales();
    EXPECT_TRUE(std::is_sorted(locales.begin(), locales.end()));
    for (uint32_t lcid : {0x0409u, 0x0407u, 0x0419u, 0x041Du})
        EXPECT_TRUE(std::binary_search(locales.begin(), locales.end(), lcid)) << std::hex << lcid;
}

// Case mapping in the code pages this layer carries tables for.
TEST(LocaleText, CaseMappingInMazoviaAndKamenicky)
{
    std::string polish = "\x9E\xA7\x86 abc";  // śżą abc
    UpperCaseText(620, polish.data(), polish.size());
    EXPECT_EQ(polish, "\x98\xA1\x8F ABC");    // ŚŻĄ ABC
    std::string czech = "\x80\x9B";            // ČŠ
    LowerCaseText(895, czech.data(), czech.size());
    EXPECT_EQ(czech, "\x87\xA8");              // čš
}
