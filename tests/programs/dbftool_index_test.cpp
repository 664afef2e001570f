// dbftool's index commands and the indexes kept up to date by append and delete.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <tuple>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::ReadFileBytes;
using dbftest::RealTable;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// Takes one field's text from each JSON line of dump or seek output, in output order, skipping
// empty lines.
std::vector<std::string> Titles(const std::string& dumpOutput, const char* field = "TITLE")
{
    std::vector<std::string> titles;
    std::istringstream in(dumpOutput);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) titles.push_back(Json::Parse(line)[field].Text());
    return titles;
}

// ASSERT_EQ inside a void helper returns only from the helper, so a failed step marks the test
// failed but the caller goes on.
void Tool(const std::vector<std::string>& args, const std::string& input = "")
{
    const ToolRun run = Dbftool(args, input);
    ASSERT_EQ(run.status, 0) << run.err;
}

// A dBase IV songs table (Western European driver) with four records.
std::string SongsTable(const TempDir& dir)
{
    // Records 1 to 4 are Zebra, Äpfel, apple and mango; the mixed case and the umlaut show how
    // each tag collates.
    const std::string path = dir.File("songs.dbf");
    Tool({"create", path, "--level", "4", "TITLE:C:20", "NUM:N:6:1", "SUNG:D"});
    Tool({"append", path},
        "{\"TITLE\":\"Zebra\",\"NUM\":3.5,\"SUNG\":\"2020-01-02\"}\n"
        "{\"TITLE\":\"Äpfel\",\"NUM\":-2,\"SUNG\":\"1999-05-06\"}\n"
        "{\"TITLE\":\"apple\",\"NUM\":10,\"SUNG\":\"2001-01-01\"}\n"
        "{\"TITLE\":\"mango\",\"NUM\":-0.5,\"SUNG\":\"2010-07-08\"}\n");
    return path;
}

}  // namespace

TEST(DbftoolIndex, CreateListDumpSeekDrop)
{
    TempDir dir;
    const std::string path = SongsTable(dir);
    Tool({"index", "create", path, "TITLE", "TITLE"});
    Tool({"index", "create", path, "NUM", "NUM", "--descending"});
    Tool({"index", "create", path, "SUNG", "DTOS(SUNG)", "--unique"});
    Tool({"index", "create", path, "TITLES", "UPPER(TITLE)", "--ndx", dir.File("titles.ndx")});

    const ToolRun list = Dbftool({"index", "list", path, "--json", "--ndx", dir.File("titles.ndx")});
    ASSERT_EQ(list.status, 0) << list.err;
    const Json tags = Json::Parse(list.out);
    ASSERT_EQ(tags.Size(), 4u);
    // Each tuple is tag, expression, key type, key length, descending, unique. NUM's key is listed
    // as type N with length 12, not the field's width of 6, and DTOS(SUNG) gives text keys of 8
    // characters.
    const std::vector<std::tuple<const char*, const char*, const char*, double, bool, bool>> expected = {
        {"TITLE", "TITLE", "C", 20, false, false},
        {"NUM", "NUM", "N", 12, true, false},
        {"SUNG", "DTOS(SUNG)", "C", 8, false, true},
        {"TITLES", "UPPER(TITLE)", "C", 20, false, false},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [tag, expression, type, length, descending, unique] = expected[i];
        EXPECT_EQ(tags[i]["tag"].Text(), tag);
        EXPECT_EQ(tags[i]["expression"].Text(), expression);
        EXPECT_EQ(tags[i]["type"].Text(), type);
        EXPECT_EQ(tags[i]["key_length"].Number(), length);
        EXPECT_EQ(tags[i]["descending"].Bool(), descending);
        EXPECT_EQ(tags[i]["unique"].Bool(), unique);
        // --unique sets only unique; no tag here is distinct.
        EXPECT_FALSE(tags[i]["distinct"].Bool());
        EXPECT_EQ(tags[i]["keys"].Number(), 4);
    }
    EXPECT_EQ(tags[3]["file"].Text(), "titles.ndx");

    struct DumpCase {
        std::vector<std::string> options;
        std::vector<std::string> titles;
    };
    // Tag names match without regard to case. NUM descends through 10, 3.5, -0.5 and -2, so --from
    // 5 --to -1 bounds it in that order and keeps 3.5 and -0.5. The MDX TITLE tag puts Äpfel first
    // and Zebra last, while TITLES over UPPER(TITLE) puts Äpfel last.
    const std::vector<DumpCase> dumps = {
        {{"--index", "title"}, {"Äpfel", "apple", "mango", "Zebra"}},
        {{"--index", "TITLE", "--from", "b", "--to", "n"}, {"mango"}},
        {{"--index", "NUM"}, {"apple", "Zebra", "mango", "Äpfel"}},
        {{"--index", "NUM", "--from", "5", "--to", "-1"}, {"Zebra", "mango"}},
        {{"--index", "NUM", "--to", "0"}, {"apple", "Zebra"}},
        {{"--index", "SUNG", "--from", "2000"}, {"apple", "mango", "Zebra"}},
        {{"--index", "TITLES", "--ndx", dir.File("titles.ndx")}, {"apple", "mango", "Zebra", "Äpfel"}},
        // The filter within the tag's order and range.
        {{"--index", "TITLE", "--filter", "NUM < 0"}, {"Äpfel", "mango"}},
        {{"--index", "NUM", "--from", "5", "--filter", "TITLE = 'm*' OR NUM > 3"}, {"Zebra", "mango"}},
        {{"--index", "NUM", "--to", "4", "--filter", "NUM > 100"}, {}},
    };
    for (const DumpCase& c : dumps) {
        std::vector<std::string> args = {"dump", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // options[1] is the tag name, which tells the failing case apart.
        EXPECT_EQ(Titles(run.out), c.titles) << c.options[1];
    }

    // A seek key is written as the tag holds it: DTOS form for SUNG, a number for NUM. With
    // --nearest, "man" lands on mango, while the exact seek fails with status 1 and no output.
    EXPECT_EQ(Titles(Dbftool({"seek", path, "SUNG", "19990506"}).out), std::vector<std::string>{"Äpfel"});
    EXPECT_EQ(Titles(Dbftool({"seek", path, "NUM", "-0.5"}).out), std::vector<std::string>{"mango"});
    EXPECT_EQ(Titles(Dbftool({"seek", path, "TITLE", "man", "--nearest"}).out), std::vector<std::string>{"mango"});
    const ToolRun missing = Dbftool({"seek", path, "TITLE", "man"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no record with key man in tag TITLE"), std::string::npos) << missing.err;

    const ToolRun check = Dbftool({"index", "check", path, "--ndx", dir.File("titles.ndx")});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // MDX tags are reported by tag name, an NDX by its file name.
    EXPECT_EQ(check.out, "TITLE: 4 keys, sound\nNUM: 4 keys, sound\nSUNG: 4 keys, sound\ntitles.ndx: 4 keys, sound\n");

    Tool({"index", "drop", path, "NUM"});
    // Dropping an NDX's tag deletes that file.
    Tool({"index", "drop", path, "TITLES", "--ndx", dir.File("titles.ndx")});
    EXPECT_FALSE(std::filesystem::exists(dir.File("titles.ndx")));
    const Json after = Json::Parse(Dbftool({"index", "list", path, "--json"}).out);
    ASSERT_EQ(after.Size(), 2u);
    EXPECT_EQ(after[0]["tag"].Text(), "TITLE");
    EXPECT_EQ(after[1]["tag"].Text(), "SUNG");
    // The last tag takes the index file and the table's link to it along.
    Tool({"index", "drop", path, "TITLE"});
    Tool({"index", "drop", path, "SUNG"});
    EXPECT_FALSE(std::filesystem::exists(dir.File("songs.mdx")));
    EXPECT_EQ(Json::Parse(Dbftool({"info", "--json", path}).out)["production_index"].Bool(), false);
}

TEST(DbftoolIndex, AppendAndDeleteKeepIndexesUpToDate)
{
    TempDir dir;
    const std::string path = SongsTable(dir);
    // NAME is distinct over UPPER(TITLE); TITLES lives in its own NDX, which is passed with --ndx
    // to each append and delete.
    Tool({"index", "create", path, "NAME", "UPPER(TITLE)", "--distinct"});
    Tool({"index", "create", path, "TITLE", "TITLE"});
    Tool({"index", "create", path, "TITLES", "TITLE", "--ndx", dir.File("titles.ndx")});
    // banana becomes record 5.
    Tool({"append", path, "--ndx", dir.File("titles.ndx")}, "{\"TITLE\":\"banana\",\"NUM\":7}\n");
    EXPECT_EQ(Titles(Dbftool({"dump", path, "--index", "TITLE"}).out),
              (std::vector<std::string>{"Äpfel", "apple", "banana", "mango", "Zebra"}));

    // A key a distinct tag holds already: the engine's message, and nothing changes.
    const std::vector<uint8_t> table = ReadFileBytes(path);
    const std::vector<uint8_t> index = ReadFileBytes(dir.File("songs.mdx"));
    const std::vector<uint8_t> ndx = ReadFileBytes(dir.File("titles.ndx"));
    const ToolRun duplicate =
        Dbftool({"append", path, "--ndx", dir.File("titles.ndx")}, "{\"TITLE\":\"BANANA\",\"NUM\":8}\n");
    EXPECT_EQ(duplicate.status, 1);
    // Record=5 names the record already holding the key, banana, not the record being added.
    EXPECT_NE(duplicate.err.find("Key violation. (Key already present in file).\r\nIndex: NAME\r\nRecord=5 Key='BANANA'."),
              std::string::npos)
        << duplicate.err;
    // The refused append leaves the table, the MDX and the NDX unchanged, byte for byte.
    EXPECT_EQ(ReadFileBytes(path), table);
    EXPECT_EQ(ReadFileBytes(dir.File("songs.mdx")), index);
    EXPECT_EQ(ReadFileBytes(dir.File("titles.ndx")), ndx);

    // Deleting frees the key of the distinct tag; the other tags keep the record.
    Tool({"delete", path, "5", "--ndx", dir.File("titles.ndx")});
    Tool({"append", path, "--ndx", dir.File("titles.ndx")}, "{\"TITLE\":\"Banana\",\"NUM\":8}\n");
    // The deleted banana drops out of the NAME dump, and the new Banana, record 6, takes its freed
    // key. The NDX tag over plain TITLE, dumped with --deleted, still holds banana; it puts
    // capitals before lower case and Äpfel last.
    EXPECT_EQ(Titles(Dbftool({"dump", path, "--index", "NAME"}).out),
              (std::vector<std::string>{"Äpfel", "apple", "Banana", "mango", "Zebra"}));
    EXPECT_EQ(Titles(Dbftool({"dump", path, "--index", "TITLES", "--ndx", dir.File("titles.ndx"), "--deleted"}).out),
              (std::vector<std::string>{"Banana", "Zebra", "apple", "banana", "mango", "Äpfel"}));
    const ToolRun check = Dbftool({"index", "check", path, "--ndx", dir.File("titles.ndx")});
    EXPECT_EQ(check.status, 0) << check.out;
}

TEST(DbftoolIndex, RealProductionIndex)
{
    DBF_NEEDS_REAL_TABLES();
    // A table another program wrote, with its production index of three records a tag.
    const std::string path = RealTable("jdbfdriver/TEST.DBF");
    const ToolRun list = Dbftool({"index", "list", path, "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const Json tags = Json::Parse(list.out);
    ASSERT_EQ(tags.Size(), 2u);
    EXPECT_EQ(tags[0]["tag"].Text(), "TEST1");
    EXPECT_EQ(tags[0]["type"].Text(), "C");
    EXPECT_EQ(tags[0]["key_length"].Number(), 50);
    EXPECT_EQ(tags[1]["tag"].Text(), "TEST2");
    // The expression is listed as it is stored, in lower case.
    EXPECT_EQ(tags[1]["expression"].Text(), "test2");
    EXPECT_EQ(tags[1]["type"].Text(), "N");
    EXPECT_EQ(tags[1]["keys"].Number(), 3);
    EXPECT_EQ(Titles(Dbftool({"dump", path, "--index", "TEST1"}).out, "TEST1"),
              (std::vector<std::string>{"0test3", "test1", "test2"}));
    EXPECT_EQ(Titles(Dbftool({"dump", path, "--index", "TEST2"}).out, "TEST1"),
              (std::vector<std::string>{"test1", "0test3", "test2"}));
    // The numeric tag is sought with the text "15".
    EXPECT_EQ(Titles(Dbftool({"seek", path, "TEST2", "15"}).out, "TEST1"), std::vector<std::string>{"0test3"});
    const ToolRun check = Dbftool({"index", "check", path});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "TEST1: 3 keys, sound\nTEST2: 3 keys, sound\n");
}

TEST(DbftoolIndex, CheckReportsDamageWithoutCrashing)
{
    TempDir dir;
    const std::string path = SongsTable(dir);
    Tool({"index", "create", path, "TITLE", "TITLE"});
    Tool({"index", "create", path, "TITLES", "TITLE", "--ndx", dir.File("titles.ndx")});
    // Two keys of the NDX leaf swapped; the MDX cut short.
    std::vector<uint8_t> ndx = ReadFileBytes(dir.File("titles.ndx"));
    // The NDX's first byte is taken as the root page number, at 512 bytes a page.
    const size_t root = 512 * static_cast<size_t>(ndx[0]);  // a leaf: four keys fit one page
    const size_t entry = 28;                                 // 8 + 20 bytes an entry
    // Swaps the first entry after the page's first 4 bytes with the next one, leaving two keys out
    // of order while the file keeps its size.
    std::swap_ranges(ndx.begin() + root + 4, ndx.begin() + root + 4 + entry, ndx.begin() + root + 4 + entry);
    dbftest::WriteFileBytes(dir.File("titles.ndx"), ndx);
    std::vector<uint8_t> mdx = ReadFileBytes(dir.File("songs.mdx"));
    // Cutting 700 bytes from the MDX leaves it unusable as an index.
    mdx.resize(mdx.size() - 700);
    dbftest::WriteFileBytes(dir.File("songs.mdx"), mdx);

    // check exits 1 yet reports each index: the short MDX cannot be used, and the swapped NDX
    // names the first key found out of order, Zebra of record 1.
    const ToolRun check = Dbftool({"index", "check", path, "--ndx", dir.File("titles.ndx")});
    EXPECT_EQ(check.status, 1);
    EXPECT_NE(check.out.find("songs.mdx: cannot be used: Index file"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("titles.ndx: damaged\n  key 'Zebra' of record 1 is out of order"), std::string::npos)
        << check.out;
    // Reading the table needs no index; writing refuses the damaged one.
    EXPECT_EQ(Dbftool({"dump", path}).status, 0);
    const ToolRun append = Dbftool({"append", path}, "{\"TITLE\":\"x\"}\n");
    EXPECT_EQ(append.status, 1);
    EXPECT_NE(append.err.find("is damaged"), std::string::npos) << append.err;
}
