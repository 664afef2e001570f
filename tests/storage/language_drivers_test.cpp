#include "storage/language_drivers.h"

#include <gtest/gtest.h>

using namespace dbf;

TEST(LanguageDrivers, CodePagesOfIds)
{
    const std::pair<uint8_t, int> cases[] = {
        {0x00, 0},   {0x01, 437},  {0x03, 1252}, {0x57, 1252}, {0x26, 866}, {0xC8, 1250},
        {0x05, 0},   {0x7D, 1255}, {0x69, 620},  {0x8E, 868},  {0xCB, 1253}, {0xFF, 0},
    };
    for (const auto& [id, codePage] : cases) EXPECT_EQ(LanguageCodePage(id), codePage) << static_cast<int>(id);
}

TEST(LanguageDrivers, IdForCodePageAndLocale)
{
    struct Case {
        int codePage;
        uint32_t locale;
        bool preferFoxPro;
        uint8_t id;
    };
    const Case cases[] = {
        {1252, 0x0407, false, 0x61},  // only a FoxPro-range entry matches
        {1252, 0x0809, false, 0x58},  // 0x03 and 0x58 match; the dBase-range one wins
        {1252, 0x0809, true, 0x03},
        {1252, 0x0409, false, 0x37},  // none with 1252: any code page, last dBase-range match
        {437, 0x0409, false, 0x1B},   // 0x01 and 0x1B: dBase range
        {437, 0x0409, true, 0x01},
        {866, 0x0419, false, 0x26},
        {866, 0x0419, true, 0x65},
        {936, 0x1004, false, 0},      // 0x21004 is compared as 16 bits: never matches
        {1252, 0x10409, false, 0x37}, // only the low 16 bits of the locale count
        {0, 0x0405, false, 0x20},   // 0x1F and 0x20 match; the later one
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageIdFor(c.codePage, c.locale, c.preferFoxPro), c.id)
            << c.codePage << " " << std::hex << c.locale << " fox " << c.preferFoxPro;
}

TEST(LanguageDrivers, LastMatchOfARangeWins)
{
    // 437 with locale 0x0809: 0x19 (dBase range) only; with suffix UK0 and any
    // code page: 0x1A is the last of the dBase range, 0x04 the last FoxPro one.
    EXPECT_EQ(FindLanguageDriver(0, PackSuffixKey("UK0"), LanguageColumn::NameSuffix, false), 0x1A);
    EXPECT_EQ(FindLanguageDriver(0, PackSuffixKey("UK0"), LanguageColumn::NameSuffix, true), 0x04);
    EXPECT_EQ(FindLanguageDriver(0, PackSuffixKey("ZZ9"), LanguageColumn::NameSuffix, false), 0);
}

TEST(LanguageDrivers, BuildNames)
{
    struct Case {
        int codePage;
        uint32_t locale;
        bool foxPro;
        const char* name;
    };
    const Case cases[] = {
        {1252, 0x0809, false, "DBWINWE0"},
        {850, 0x0409, false, "DB850US0"},
        {868, 0x0402, false, "BGDB868"},
        {1250, 0x0405, false, "DB1250CZ0"},
        {1252, 0x0407, true, "FOXDEWIN"},
        {437, 0x0414, true, "FOXNO437"},
        {1252, 0x0000, false, "DBWINUS0"},  // 0x57: locale 0 matches
    };
    for (const Case& c : cases) EXPECT_EQ(BuildLanguageDriverName(c.codePage, c.locale, c.foxPro), c.name);
    // A locale no entry has gives no id, hence no name.
    EXPECT_EQ(BuildLanguageDriverName(1252, 0x0436, false), "");
}

TEST(LanguageDrivers, IdsFromNames)
{
    const std::pair<const char*, uint8_t> cases[] = {
        {"DBWINWE0", 0x58},  {"DB850US0", 0x37}, {"DB437US0", 0x1B}, {"DB852HDC", 0x22},
        {"DB866RU0", 0x26},  {"DBWINUS0", 0x57}, {"FOXDEWIN", 0x61}, {"FOXNO437", 0x5F},
        {"DB1250CZ0", 0},    // the code-page part reads 125
        {"db852hdc", 0x22},  // BDE writes names in lower case
        {"DBREWREW", 0x7D},  // "REW" as code page part means 1255
        {"DB0", 0x9C},       // code page 0 means any; the empty suffix is 0x9C's
    };
    for (const auto& [name, id] : cases) EXPECT_EQ(LanguageIdFromName(name), id) << name;
}

TEST(LanguageDrivers, NamesWithoutCodePageNumberGiveNoDriver)
{
    for (const char* name : {"", "DBHEBREW", "DB0US0", "XYZ"}) EXPECT_EQ(LanguageIdFromName(name), 0) << name;
}

TEST(LanguageDrivers, CodePageStatedByDbase7Names)
{
    const std::pair<const char*, int> cases[] = {
        {"DBWINUS0", 1252}, {"DBHEBREW", 1255}, {"DB1250CZ0", 1250}, {"DB437US0", 437}, {"DB852HDC", 852},
        {"FOXDEWIN", 1252}, {"FOXNO437", 437},  {"DB0", 0},          {"DBXYZ", 0},       {"", 0},
        {"db852hdc", 852},  {"ABC", 0},
    };
    for (const auto& [name, codePage] : cases) EXPECT_EQ(CodePageFromLanguageName(name), codePage) << name;
}

TEST(LanguageDrivers, BuiltNamesReadBack)
{
    for (int id = 0x05; id <= 0x5D; ++id) {
        const int codePage = LanguageCodePage(static_cast<uint8_t>(id));
        if (codePage == 0) continue;
        const std::string name = BuildLanguageDriverName(codePage, LanguageLocale(static_cast<uint8_t>(id)), false);
        if (name.empty() || (codePage >= 1000 && codePage != 1252)) continue;  // four digits do not read back
        const uint8_t back = LanguageIdFromName(name);
        EXPECT_EQ(LanguageCodePage(back), codePage) << name;
    }
}
