// Tables whose code page a .cpg file beside them names, as GDAL/OGR, QGIS
// and ESRI programs write them: read, written and created by dbftool, and
// read back by GDAL's ogrinfo. GDAL's programs are peers run as they are;
// the tests that need them skip when gdal-bin is missing.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Quote;
using dbftest::ReadFileBytes;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;
using dbftest::WriteFileBytes;

namespace {

bool HaveGdal(const char* program) { return Shell(std::string("command -v ") + program + " >/dev/null 2>&1").status == 0; }

#define SKIP_WITHOUT(program)                                                                        \
    if (!HaveGdal(program)) GTEST_SKIP() << program << " is missing (gdal-bin): GDAL's side untested"

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadText(const std::string& path)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The value of field NAME in the dump's first record line.
std::string DumpedName(const std::string& table)
{
    const ToolRun run = Dbftool({"dump", table});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string key = "{\"NAME\":\"";
    const size_t at = run.out.find(key);
    if (at == std::string::npos) return "(no NAME in " + run.out + ")";
    return run.out.substr(at + key.size(), run.out.find('"', at + key.size()) - at - key.size());
}

std::string InfoLine(const std::string& table, const std::string& label)
{
    const ToolRun run = Dbftool({"info", table});
    EXPECT_EQ(run.status, 0) << run.err;
    const size_t at = run.out.find(label);
    if (at == std::string::npos) return "";
    return run.out.substr(at, run.out.find('\n', at) - at);
}

// A table made of a one-record CSV file by ogr2ogr with the layer creation
// options given (empty: GDAL's default, language driver 0x57 and no .cpg).
ToolRun Ogr2ogr(const TempDir& dir, const std::string& name, const std::string& text, const std::string& encoding)
{
    const std::string csv = dir.File(name + ".csv");
    WriteText(csv, "name,n\n\"" + text + "\",1\n");
    std::string command = "ogr2ogr -f 'ESRI Shapefile' " + Quote(dir.File(name + ".dbf")) + " " + Quote(csv);
    if (!encoding.empty()) command += " -lco ENCODING=" + Quote(encoding);
    return Shell(command + " 2>&1");
}

// What ogrinfo reads in field NAME of the table's features.
std::vector<std::string> OgrNames(const std::string& table)
{
    const ToolRun run = Shell("ogrinfo -al -q " + Quote(table) + " 2>&1");
    std::vector<std::string> names;
    const std::string key = "NAME (String) = ";
    for (size_t at = run.out.find(key); at != std::string::npos; at = run.out.find(key, at + 1)) {
        const size_t start = at + key.size();
        names.push_back(run.out.substr(start, run.out.find('\n', start) - start));
    }
    if (names.empty()) ADD_FAILURE() << "ogrinfo read no NAME: " << run.out;
    return names;
}

}  // namespace

// Text GDAL wrote in each of its encodings reads back as given, and info
// names the code page and where it comes from.
TEST(DbftoolCpg, TablesWrittenByGdalReadBackAsGiven)
{
    SKIP_WITHOUT("ogr2ogr");
    struct Case {
        const char* encoding;
        const char* text;
        const char* codePageLine;
    };
    const Case cases[] = {
        {"UTF-8", "Zoë Straße Ωμέγα 東京", "65001 (from u8.cpg \"UTF-8\")"},
        {"ISO-8859-1", "Zoë Straße", "28591 (from iso.cpg \"ISO-8859-1\")"},
        {"CP1251", "Привет мир", "1251 (from cyr.cpg \"CP1251\")"},
        {"1252", "Œuvre à Zoë", "1252 (from ansi.cpg \"1252\")"},
        {"", "Zoë Straße", "1252"},  // GDAL's default: language driver 0x57, no .cpg
    };
    const char* names[] = {"u8", "iso", "cyr", "ansi", "plain"};
    TempDir dir;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.encoding);
        const ToolRun made = Ogr2ogr(dir, names[i], c.text, c.encoding);
        ASSERT_EQ(made.status, 0) << made.out;
        const std::string table = dir.File(std::string(names[i]) + ".dbf");
        EXPECT_EQ(DumpedName(table), c.text);
        EXPECT_EQ(InfoLine(table, "Code page:"), std::string("Code page:        ") + c.codePageLine);
    }
}

// Tables dbftool writes in UTF-8, ISO-8859-1, 1251 and the default code
// page are read back by GDAL as written.
TEST(DbftoolCpg, GdalReadsWhatDbftoolWrote)
{
    SKIP_WITHOUT("ogrinfo");
    struct Case {
        const char* name;
        std::vector<std::string> create;  // options of dbftool create
        const char* cpg;                  // a .cpg written by hand before the append; null: none
        const char* text;
    };
    const Case cases[] = {
        {"u8", {"--level", "3", "--codepage", "utf-8"}, nullptr, "Zoë Straße Ωμέγα 東京"},
        {"u8b", {"--level", "4", "--codepage", "65001"}, nullptr, "Ελλάδα"},
        {"iso", {"--level", "3"}, "ISO-8859-1", "Zoë Straße"},
        {"cyr", {"--level", "4", "--codepage", "1251"}, nullptr, "Привет мир"},
        {"plain", {"--level", "4"}, nullptr, "Zoë Straße"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string table = dir.File(std::string(c.name) + ".dbf");
        std::vector<std::string> create = {"create", table};
        create.insert(create.end(), c.create.begin(), c.create.end());
        create.push_back("NAME:C:40");
        ToolRun run = Dbftool(create);
        ASSERT_EQ(run.status, 0) << run.err;
        if (c.cpg) WriteText(dir.File(std::string(c.name) + ".cpg"), c.cpg);
        run = Dbftool({"append", table}, std::string("{\"NAME\":\"") + c.text + "\"}\n");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DumpedName(table), c.text);
        EXPECT_EQ(OgrNames(table), std::vector<std::string>{c.text});
    }
}

// create --codepage utf-8 writes language driver 0 and NAME.cpg saying
// UTF-8, as GDAL does; a field's width counts bytes, and a value whose
// bytes do not fit is refused whole, the table left as it was.
TEST(DbftoolCpg, Utf8TablesCountBytesAndRefuseWhatDoesNotFit)
{
    TempDir dir;
    const std::string table = dir.File("t.dbf");
    // A .cpg left behind by an earlier table of the name goes with --force.
    WriteText(dir.File("t.cpg"), "1251");
    ASSERT_EQ(Dbftool({"create", table, "--level", "3", "--codepage", "UTF8", "NAME:C:6", "--force"}).status, 0);
    EXPECT_EQ(ReadText(dir.File("t.cpg")), "UTF-8\n");
    EXPECT_EQ(ReadFileBytes(table)[29], 0);
    EXPECT_NE(Dbftool({"info", table, "--json"})
                  .out.find("\"code_page\":65001,\"code_page_source\":\"cpg\",\"cpg_label\":\"UTF-8\",\"cpg_code_page\":65001"),
              std::string::npos);

    ASSERT_EQ(Dbftool({"append", table}, "{\"NAME\":\"ëëë\"}\n").status, 0);  // 6 bytes fill the field
    const std::vector<uint8_t> before = ReadFileBytes(table);
    const ToolRun refused = Dbftool({"append", table}, "{\"NAME\":\"Zoë €\"}\n");  // 8 bytes
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("Value is too long: 8 characters (it can't be more than 6)."), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFileBytes(table), before);
    EXPECT_EQ(DumpedName(table), "ëëë");

    // A table made without a code page removes the stale .cpg of the name.
    ASSERT_EQ(Dbftool({"create", table, "--level", "4", "--codepage", "1251", "NAME:C:6", "--force"}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.cpg")));
}

// Another writer that cut a UTF-8 text to the field's width inside a
// character: the whole characters before the cut are read, nothing invented.
TEST(DbftoolCpg, AValueCutInsideACharacterReadsTheWholeCharactersBeforeIt)
{
    TempDir dir;
    const std::string table = dir.File("cut.dbf");
    ASSERT_EQ(Dbftool({"create", table, "--level", "3", "--codepage", "utf-8", "NAME:C:7"}).status, 0);
    ASSERT_EQ(Dbftool({"append", table}, "{\"NAME\":\"a\"}\n{\"NAME\":\"a\"}\n{\"NAME\":\"a\"}\n").status, 0);
    std::vector<uint8_t> bytes = ReadFileBytes(table);
    const size_t headerLength = bytes[8] | (bytes[9] << 8);
    const std::string cuts[] = {
        "Zo\xC3\xAB\xE2\x82\xAC",  // "Zoë€" whole: 7 bytes
        "Zo\xC3\xAB\xC3\xAB\xC3",  // "Zoëë" + the first byte of another "ë"
        "\xE6\x9D\xB1\xE4\xBA\xAC\xE6",  // "東京" + the first of three bytes
    };
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 7; ++k) bytes[headerLength + r * 8 + 1 + k] = static_cast<uint8_t>(cuts[r][k]);
    WriteFileBytes(table, bytes);
    const ToolRun run = Dbftool({"dump", table});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "{\"NAME\":\"Zoë€\"}\n{\"NAME\":\"Zoëë\"}\n{\"NAME\":\"東京\"}\n");
}

// The .cpg decides over the language driver and info says both; a label
// that names nothing known, or a file that is no label at all, is reported
// and the table read by its language driver.
TEST(DbftoolCpg, TheCpgDecidesAndInfoSaysWhatItFound)
{
    TempDir dir;
    const std::string table = dir.File("songs.dbf");
    ASSERT_EQ(Dbftool({"create", table, "--level", "4", "--codepage", "1251", "NAME:C:20"}).status, 0);
    ASSERT_EQ(Dbftool({"append", table}, "{\"NAME\":\"Привет\"}\n").status, 0);
    std::string binary(1 << 20, '\0');
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
    struct Case {
        const char* file;  // the .cpg's name (any letter case)
        std::string label;
        const char* codePageLine;
        const char* name;  // NAME as read (null: 1251 bytes taken as UTF-8, not compared)
    };
    const Case cases[] = {
        {"songs.cpg", "UTF-8\r\n", "65001 (from songs.cpg \"UTF-8\"; the language driver states 1251)", nullptr},
        {"SONGS.CPG", " ANSI 1251 ", "1251 (from SONGS.CPG \"ANSI 1251\")", "Привет"},
        {"songs.cpg", "CP866", "866 (from songs.cpg \"CP866\"; the language driver states 1251)", "╧ЁштхЄ"},
        {"songs.cpg", "klingon", "1251 (language driver); songs.cpg \"klingon\" names no known code page", "Привет"},
        {"songs.cpg", binary, "1251 (language driver); songs.cpg", "Привет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + (" " + c.label.substr(0, 12)));
        WriteText(dir.File(c.file), c.label);
        const std::string line = InfoLine(table, "Code page:");
        EXPECT_EQ(line.substr(0, 18 + std::string(c.codePageLine).size()), std::string("Code page:        ") + c.codePageLine);
        if (c.name) {
            EXPECT_EQ(DumpedName(table), c.name);
        }
        std::filesystem::remove(dir.File(c.file));
    }
}

// On UTF-8 text UPPER and LOWER map whole characters and keep the byte
// length (a character whose other case has another length stays as it is),
// filters compare, and index keys order and range in code point order.
TEST(DbftoolCpg, ExpressionsAndIndexesWorkOnUtf8Text)
{
    TempDir dir;
    const std::string table = dir.File("u.dbf");
    ASSERT_EQ(Dbftool({"create", table, "--level", "4", "--codepage", "utf-8", "NAME:C:24"}).status, 0);
    const char* names[] = {"東京", "zoë straße", "Ωμέγα", "Zoë", "ıi", "Émile", "apple"};
    std::string lines;
    for (const char* name : names) lines += std::string("{\"NAME\":\"") + name + "\"}\n";
    ASSERT_EQ(Dbftool({"append", table}, lines).status, 0);

    ToolRun run = Dbftool({"eval", table, "TRIM(UPPER(NAME)) + '|' + TRIM(LOWER(NAME))"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "\"東京|東京\"\n\"ZOË STRAßE|zoë straße\"\n\"ΩΜΈΓΑ|ωμέγα\"\n\"ZOË|zoë\"\n\"ıI|ıi\"\n\"ÉMILE|émile\"\n"
              "\"APPLE|apple\"\n");

    run = Dbftool({"dump", table, "--filter", "UPPER(NAME) = 'ΩΜΈΓΑ'"});
    EXPECT_EQ(run.out, "{\"NAME\":\"Ωμέγα\"}\n");

    ASSERT_EQ(Dbftool({"index", "create", table, "NAMES", "NAME"}).status, 0);
    run = Dbftool({"dump", table, "--index", "NAMES"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "{\"NAME\":\"Zoë\"}\n{\"NAME\":\"apple\"}\n{\"NAME\":\"zoë straße\"}\n{\"NAME\":\"Émile\"}\n"
              "{\"NAME\":\"ıi\"}\n{\"NAME\":\"Ωμέγα\"}\n{\"NAME\":\"東京\"}\n");
    run = Dbftool({"dump", table, "--index", "NAMES", "--from", "É", "--to", "Ω"});
    EXPECT_EQ(run.out, "{\"NAME\":\"Émile\"}\n{\"NAME\":\"ıi\"}\n");
    EXPECT_EQ(Dbftool({"index", "check", table}).status, 0);
}

// copy --create keeps the source's .cpg; --codepage utf-8 makes the copy a
// UTF-8 table with its .cpg, the text converted.
TEST(DbftoolCpg, CopyCreateKeepsOrMakesTheCpg)
{
    TempDir dir;
    const std::string u8 = dir.File("u8.dbf");
    const std::string cyr = dir.File("cyr.dbf");
    ASSERT_EQ(Dbftool({"create", u8, "--level", "3", "--codepage", "utf-8", "NAME:C:20", "W:M"}).status, 0);
    ASSERT_EQ(Dbftool({"create", cyr, "--level", "4", "--codepage", "1251", "NAME:C:20", "W:M"}).status, 0);
    const std::string lines = "{\"NAME\":\"Привет\",\"W\":\"мир мир\"}\n";
    ASSERT_EQ(Dbftool({"append", u8}, lines).status, 0);
    ASSERT_EQ(Dbftool({"append", cyr}, lines).status, 0);
    const std::string dumped = "{\"NAME\":\"Привет\",\"W\":\"мир мир\"}\n";

    struct Case {
        std::string source;
        std::vector<std::string> options;
        const char* cpg;  // the copy's .cpg; null: none
    };
    const Case cases[] = {
        {u8, {"--create"}, "UTF-8\n"},
        {cyr, {"--create", "--codepage", "utf-8"}, "UTF-8\n"},
        {u8, {"--create", "--codepage", "1251"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.options.back());
        const std::string target = dir.File("copy.dbf");
        std::vector<std::string> args = {"copy", c.source, target};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Dbftool({"dump", target}).out, dumped);
        EXPECT_EQ(std::filesystem::exists(dir.File("copy.cpg")), c.cpg != nullptr);
        if (c.cpg) {
            EXPECT_EQ(ReadText(dir.File("copy.cpg")), c.cpg);
        }
    }
}

// A language driver that asks for a locale's order on a table the .cpg
// makes UTF-8: the index is refused with the reason, and no file is left.
TEST(DbftoolCpg, ALocaleOrderIsRefusedOnUtf8Text)
{
    TempDir dir;
    const std::string table = dir.File("l.dbf");
    ASSERT_EQ(Dbftool({"create", table, "--level", "4", "--codepage", "1252", "NAME:C:10"}).status, 0);
    WriteText(dir.File("l.cpg"), "UTF-8");
    ASSERT_EQ(Dbftool({"append", table}, "{\"NAME\":\"Ωμέγα\"}\n").status, 0);
    const std::vector<uint8_t> before = ReadFileBytes(table);
    const ToolRun run = Dbftool({"index", "create", table, "NAMES", "NAME"});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("the table's text is UTF-8, which that order cannot hold"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("l.mdx")));
    EXPECT_EQ(ReadFileBytes(table), before);
    EXPECT_EQ(DumpedName(table), "Ωμέγα");
}
