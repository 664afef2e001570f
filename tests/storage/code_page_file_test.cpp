// The labels of .cpg code-page files as GDAL, QGIS and ESRI programs write
// them, and the files themselves: found in any letter case, read only as far
// as a label goes, written and removed with the table.
#include "platform/code_pages.h"
#include "storage/code_page_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using dbftest::TempDir;

TEST(CodePageLabel, TheSpellingsOfShapefileProgramsNameTheirCodePages)
{
    const struct {
        const char* label;
        int codePage;
    } cases[] = {
        {"UTF-8", 65001},       {"utf8", 65001},        {"65001", 65001},       {" UTF-8\r\n", 65001},
        {"1252", 1252},         {"1251", 1251},         {"936", 936},           {"950", 950},
        {"CP1250", 1250},       {"cp1251", 1251},       {"ANSI 1251", 1251},    {"ANSI", 1252},
        {"OEM", 437},           {"CP437", 437},         {"88591", 28591},       {"885915", 28605},
        {"ISO-8859-1", 28591},  {"ISO 8859-2", 28592},  {"iso8859-7", 28597},   {"ISO88595", 28595},
        {"ISO-8859-15", 28605}, {"LDID/87", 1252},      {"LDID/201", 1251},     {"GBK", 936},
        {"Big5", 950},          {"Shift_JIS", 932},     {"SJIS", 932},          {"EUC-KR", 949},
        {"KOI8-R", 20866},      {"TIS-620", 874},       {"windows-1253", 1253},
        // Nothing this engine knows.
        {"", 0},                {"klingon", 0},         {"12345", 0},           {"CP", 0},
        {"ISO-8859-12", 0},     {"LDID/0", 0},          {"LDID/300", 0},        {"UTF-16", 0},
        {"8859", 0},            {"-1252", 0},           {"CP1252 extra", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(dbf::CodePageFromLabel(c.label), c.codePage) << '"' << c.label << '"';
    // What the labels name can be converted here.
    for (const auto& c : cases) {
        if (c.codePage != 0) {
            EXPECT_TRUE(dbf::IsCodePageAvailable(c.codePage)) << c.label;
        }
    }
}

TEST(CodePageFile, FoundInAnyCaseReadOnlyAsFarAsALabelGoes)
{
    TempDir dir;
    const std::string table = dir.File("songs.dbf");
    EXPECT_FALSE(dbf::ReadCodePageFile(table).present);

    std::ofstream(dir.File("SONGS.CPG")) << "  CP1251\n";
    dbf::CodePageFileInfo info = dbf::ReadCodePageFile(table);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.label, "CP1251");
    EXPECT_EQ(info.codePage, 1251);
    std::filesystem::remove(dir.File("SONGS.CPG"));

    // A large file is no label, whatever it begins with.
    std::ofstream(dir.File("songs.cpg")) << "UTF-8" << std::string(1 << 20, ' ') << "x";
    info = dbf::ReadCodePageFile(table);
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.codePage, 0);
    EXPECT_LE(info.label.size(), 64u);

    dbf::WriteCodePageFile(table, "UTF-8");
    info = dbf::ReadCodePageFile(table);
    EXPECT_EQ(info.label, "UTF-8");
    EXPECT_EQ(info.codePage, 65001);
    dbf::RemoveCodePageFile(table);
    EXPECT_FALSE(std::filesystem::exists(dir.File("songs.cpg")));
}

// UTF-8 text a writer cut inside its last character decodes to the whole
// characters before the cut; text that is whole keeps every character.
TEST(CodePageLabel, CutUtf8DecodesToTheWholeCharactersBeforeTheCut)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"Zo\xC3\xAB", "Zoë"},           {"Zo\xC3", "Zo"},
        {"\xE6\x9D\xB1\xE4\xBA", "東"},  {"\xE6\x9D\xB1\xE4", "東"},
        {"a\xF0\x9F\x8E", "a"},          {"a\xF0\x9F\x8E\xB5", "a\xF0\x9F\x8E\xB5"},
        {"\xC3", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(dbf::CodePageToUtf8(65001, c.bytes), c.text);
}
