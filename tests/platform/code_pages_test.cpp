#include "platform/code_pages.h"
#include <algorithm>

#include <gtest/gtest.h>

using namespace dbf;

TEST(CodePages, LocaleFromEnvironment)
{
    struct Case { const char* lcAll; const char* lang; uint32_t lcid; int ansi; int oem; };
    const Case cases[] = {
        {nullptr, nullptr, 0x0409, 1252, 437},
        {"C", nullptr, 0x0409, 1252, 437},
        {"POSIX", "de_DE.UTF-8", 0x0409, 1252, 437},
        {nullptr, "de_DE.UTF-8", 0x0407, 1252, 850},
        {"", "en_GB.UTF-8", 0x0809, 1252, 850},
        {"en_US.UTF-8", "de_DE", 0x0409, 1252, 437},
        {nullptr, "cs_CZ.UTF-8", 0x0405, 1250, 852},
        {nullptr, "ru_RU.UTF-8", 0x0419, 1251, 866},
        {nullptr, "he_IL.UTF-8", 0x040D, 1255, 862},
        {nullptr, "ja_JP.UTF-8", 0x0411, 932, 932},
    };
    for (const auto& c : cases) {
        const auto s = DeriveLocaleSettings(c.lcAll, nullptr, c.lang);
        EXPECT_EQ(s.lcid, c.lcid) << (c.lang ? c.lang : "-");
        EXPECT_EQ(s.ansiCodePage, c.ansi) << (c.lang ? c.lang : "-");
        EXPECT_EQ(s.oemCodePage, c.oem) << (c.lang ? c.lang : "-");
    }
}

TEST(CodePages, InstalledCodePages)
{
    // ICU lacks 620 (Mazovia) and 895 (Kamenicky); tables of our own stand in.
    EXPECT_TRUE(IsCodePageAvailable(620));
    EXPECT_TRUE(IsCodePageAvailable(895));
    EXPECT_TRUE(IsCodePageAvailable(1252));
    EXPECT_FALSE(IsCodePageAvailable(12345));
    const auto installed = EnumerateInstalledCodePages();
    for (int cp : {437, 620, 850, 895, 1250, 1251, 1252, 866, 932, 1255})
        EXPECT_NE(std::find(installed.begin(), installed.end(), cp), installed.end()) << cp;
}

TEST(CodePages, SingleByteRoundTripsAreExact)
{
    for (int cp : {437, 620, 850, 895, 1250, 1251, 1252, 866, 1255}) {
        std::string all;
        for (int b = 0x20; b < 0x100; ++b) all.push_back(static_cast<char>(b));
        const std::u16string wide = DecodeCodePage(cp, all);
        std::string back;
        // Only characters the code page defines round-trip; undefined bytes decode to
        // U+FFFD or a control character and are skipped.
        std::string defined;
        for (size_t i = 0; i < all.size(); ++i) {
            const std::u16string one = DecodeCodePage(cp, all.substr(i, 1));
            if (one.size() == 1 && one[0] != u'\uFFFD' && one[0] != u'\u001A') defined += all[i];
        }
        EXPECT_GT(defined.size(), 150u) << cp;
        EXPECT_EQ(EncodeCodePage(cp, DecodeCodePage(cp, defined)), defined) << cp;
    }
}

// Windows maps the control bytes to themselves in every code page (ICU's
// IBM tables rotate 0x1A, 0x1C and 0x7F); binary fields of DOS tables hold
// them as they are.
TEST(CodePages, ControlBytesAreThemselvesInEveryCodePage)
{
    std::string controls;
    for (int b = 0; b < 0x20; ++b) controls.push_back(static_cast<char>(b));
    controls.push_back('\x7F');
    std::u16string wide;
    for (const char c : controls) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    for (int cp : {437, 850, 852, 855, 857, 860, 861, 862, 863, 865, 866, 869, 737, 775, 620, 895, 1250, 1252}) {
        EXPECT_EQ(DecodeCodePage(cp, controls), wide) << cp;
        EXPECT_EQ(EncodeCodePage(cp, wide), controls) << cp;
        EXPECT_EQ(ConvertCodePage(cp, 1252, "a\x1A\x1C\x7Fz"), "a\x1A\x1C\x7Fz") << cp;
    }
}

TEST(CodePages, ShiftJisRoundTrip)
{
    const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E abc \xEF\xBD\xB1";  // 日本語 abc ｱ
    const std::string sjis = Utf8ToCodePage(932, utf8);
    EXPECT_EQ(sjis, std::string("\x93\xFA\x96\x7B\x8C\xEA abc \xB1"));
    EXPECT_EQ(CodePageToUtf8(932, sjis), utf8);
}

TEST(CodePages, ConvertBetweenCodePages)
{
    // e-acute: 0x82 in 437/850, 0xE9 in 1252.
    EXPECT_EQ(ConvertCodePage(437, 1252, "\x82"), "\xE9");
    EXPECT_EQ(ConvertCodePage(1252, 850, "\xE9"), "\x82");
    // Cyrillic capital A: 0x80 in 866, 0xC0 in 1251.
    EXPECT_EQ(ConvertCodePage(866, 1251, "\x80"), "\xC0");
}

// The letters that make 620 and 895 differ from 437, and what they share with it.
TEST(CodePages, MazoviaAndKamenicky)
{
    struct Case {
        int codePage;
        std::string bytes;
        const char* utf8;
    };
    const Case cases[] = {
        {620, "\x98\xD7\x88\x89\xE7\xF5\x9E", "Ś╫êëτ⌡ś"},
        {620, "\x86\x8D\x91\x92\xA4\xA2\x9E\xA6\xA7\x8F\x95\x90\x9C\xA5\xA3\x98\xA0\xA1", "ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"},
        {895, "\x87\xD8\x83\x88\xA8\x9F\x96\x98\x91\x80\x85\x89\x9B\x86\xA6\x9D\x92", "č╪ďěšťůýžČĎĚŠŤŮÝŽ"},
        {895, "\xA0\xA1\xA2\xA3\xA4\xA9\xAA\x8C\x8D\xE1\xAD", "áíóúňřŕľĺß§"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodePageToUtf8(c.codePage, c.bytes), c.utf8) << c.codePage;
        EXPECT_EQ(Utf8ToCodePage(c.codePage, c.utf8), c.bytes) << c.codePage;
    }
    EXPECT_EQ(Utf8ToCodePage(620, "€"), "?");  // not in the code page
    EXPECT_EQ(ConvertCodePage(620, 1250, "\x98\x9E"), "\x8C\x9C");  // Śś
}

// Text of printable ASCII is passed through unconverted between the pages
// that claim to hold it as the same bytes: every such page must agree.
TEST(CodePages, PagesThatKeepPrintableAsciiDoSo)
{
    std::string printable;
    for (char c = 0x20; c < 0x7F; ++c) printable += c;
    int checked = 0;
    for (int cp : dbf::EnumerateInstalledCodePages()) {
        if (!dbf::KeepsPrintableAscii(cp)) continue;
        EXPECT_EQ(dbf::CodePageToUtf8(cp, printable), printable) << cp;
        EXPECT_EQ(dbf::Utf8ToCodePage(cp, printable), printable) << cp;
        ++checked;
    }
    EXPECT_GT(checked, 20);
    // Control bytes are no printable ASCII (OEM pages show some as signs).
    EXPECT_FALSE(dbf::IsPrintableAscii(std::string("a\x01", 2)));
    EXPECT_FALSE(dbf::IsPrintableAscii("a\x7F"));
    EXPECT_FALSE(dbf::KeepsPrintableAscii(37));
}
