// dbftool as Unix users reach for it: --help and --version, dump's record
// numbers, field choice, slices and CSV dialects, and export into SQLite
// read back with the sqlite3 shell.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Quote;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// A dBase IV table of four songs with a memo, the second deleted, and a
// production index with a tag on a plain field and one on an expression.
std::string MakeSongs(const TempDir& dir)
{
    const std::string path = dir.File("songs.dbf");
    ToolRun run = Dbftool({"create", path, "--level", "4", "TITLE:C:30", "NUMBER:N:5:0", "PRICE:N:6:2", "ADDED:D",
                           "FAVORITE:L", "WORDS:M"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = Dbftool({"append", path},
                  "{\"TITLE\":\"Amazing Grace\",\"NUMBER\":12,\"PRICE\":1.5,\"ADDED\":\"2024-03-01\","
                  "\"FAVORITE\":true,\"WORDS\":\"Amazing grace, how sweet\"}\n"
                  "{\"TITLE\":\"Gone\",\"NUMBER\":2}\n"
                  "{\"TITLE\":\"Großer Gott, wir loben dich\",\"NUMBER\":7,\"FAVORITE\":false,"
                  "\"WORDS\":\"Line one\\nline \\\"two\\\"; three\"}\n"
                  "{\"TITLE\":\"Be Thou, my vision\",\"NUMBER\":3}\n");
    EXPECT_EQ(run.status, 0) << run.err;
    run = Dbftool({"delete", path, "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = Dbftool({"index", "create", path, "NUMBER", "NUMBER"});
    EXPECT_EQ(run.status, 0) << run.err;
    run = Dbftool({"index", "create", path, "UTITLE", "UPPER(TITLE)"});
    EXPECT_EQ(run.status, 0) << run.err;
    return path;
}

std::string Sqlite(const std::string& database, const std::string& sql)
{
    const ToolRun run = Shell("sqlite3 " + Quote(database) + " " + Quote(sql));
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

}  // namespace

TEST(DbftoolCli, HelpVersionAndUsage)
{
    const ToolRun version = Dbftool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("dbftool ", 0), 0u) << version.out;
    EXPECT_EQ(Dbftool({"version"}).out, version.out);

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"help"}}) {
        const ToolRun help = Dbftool(args);
        EXPECT_EQ(help.status, 0);
        for (const char* word : {"info", "dump", "export", "--recno", "--sqlite", "index create"})
            EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    // Each command's own help, wherever --help stands before "--".
    struct Case {
        std::vector<std::string> args;
        const char* first;  // the first line
    };
    for (const Case& c : {Case{{"dump", "--help"}, "usage: dbftool dump FILE.dbf"},
                          Case{{"dump", "songs.dbf", "-h"}, "usage: dbftool dump FILE.dbf"},
                          Case{{"help", "export"}, "usage: dbftool export FILE.dbf --sqlite OUT.db"},
                          Case{{"index", "create", "--help"}, "usage: dbftool index create FILE.dbf TAG EXPR"},
                          Case{{"index", "--help"}, "usage: dbftool index SUBCOMMAND"}}) {
        const ToolRun help = Dbftool(c.args);
        EXPECT_EQ(help.status, 0) << c.args[0];
        EXPECT_EQ(help.out.rfind(c.first, 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
    // The explanation of --unique beside --distinct.
    EXPECT_NE(Dbftool({"index", "create", "--help"}).out.find("--distinct refuses"), std::string::npos);

    // Bare dbftool: the usage and where to find more; a usage error.
    const ToolRun bare = Dbftool({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, "usage: dbftool COMMAND [OPTIONS] FILE.dbf\nTry 'dbftool --help' for more information.\n");
    // A command's usage error shows that command's usage.
    const ToolRun wrong = Dbftool({"dump", "x.dbf", "--limit", "many"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err.rfind("dbftool: --limit needs a whole number not below 0, not many\nusage: dbftool dump", 0), 0u)
        << wrong.err;
    EXPECT_NE(wrong.err.find("Try 'dbftool dump --help'"), std::string::npos);
    EXPECT_EQ(Dbftool({"frobnicate", "--help"}).status, 2);
}

TEST(DbftoolCli, ErrorLinesStartWithTheToolAndNameTheFile)
{
    TempDir dir;
    const std::string junk = dir.File("junk.dbf");
    dbftest::WriteFileBytes(junk, {0x07, 1, 2, 3});
    const ToolRun run = Dbftool({"dump", junk});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dbftool: " + junk + ": Invalid DBF file.\n");
    // A message that names the file already is not given the name twice.
    const ToolRun missing = Dbftool({"info", dir.File("none.dbf")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "dbftool: Open: file not found: \"" + dir.File("none.dbf") + "\".\n");
}

TEST(DbftoolCli, DumpRecordNumbersFieldsAndSlices)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir);
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    const Case cases[] = {
        {{"--recno", "--fields", "number,TITLE"},
         "{\"_recno\":1,\"NUMBER\":12,\"TITLE\":\"Amazing Grace\"}\n"
         "{\"_recno\":3,\"NUMBER\":7,\"TITLE\":\"Großer Gott, wir loben dich\"}\n"
         "{\"_recno\":4,\"NUMBER\":3,\"TITLE\":\"Be Thou, my vision\"}\n"},
        // Deleted records count in the slice when they are shown.
        {{"--recno", "--deleted", "--fields=NUMBER", "--offset", "1", "--limit", "2"},
         "{\"_recno\":2,\"NUMBER\":2,\"_deleted\":true}\n{\"_recno\":3,\"NUMBER\":7,\"_deleted\":false}\n"},
        {{"--fields", "NUMBER", "--limit", "0"}, ""},
        {{"--fields", "NUMBER", "--offset", "9"}, ""},
        // A slice of the tag's order: record numbers are the physical ones.
        {{"--index", "NUMBER", "--recno", "--fields", "NUMBER", "--limit", "2"},
         "{\"_recno\":4,\"NUMBER\":3}\n{\"_recno\":3,\"NUMBER\":7}\n"},
        {{"--format", "csv", "--recno", "--fields", "TITLE,NUMBER"},
         "_recno,TITLE,NUMBER\n1,Amazing Grace,12\n3,\"Großer Gott, wir loben dich\",7\n4,\"Be Thou, my vision\",3\n"},
        {{"--format", "csv", "--fields", "TITLE,NUMBER", "--crlf", "--no-header", "--limit", "1"},
         "Amazing Grace,12\r\n"},
        // Another delimiter: a field holding it is quoted (one with a comma still is).
        {{"--format", "csv", "--fields", "TITLE,PRICE", "--delimiter", ";", "--offset", "1"},
         "TITLE;PRICE\n\"Großer Gott, wir loben dich\";\n\"Be Thou, my vision\";\n"},
        {{"--format", "csv", "--fields", "WORDS", "--delimiter", ";", "--no-header", "--offset", "1", "--limit", "1"},
         "\"Line one\nline \"\"two\"\"; three\"\n"},
        {{"--format", "csv", "--fields", "NUMBER,TITLE", "--delimiter", "tab", "--limit", "1"},
         "NUMBER\tTITLE\n12\tAmazing Grace\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dump", songs};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Dbftool(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.options[0] << " " << c.options[1];
    }
    // The record numbers are those delete takes.
    ASSERT_EQ(Dbftool({"delete", songs, "3"}).status, 0);
    EXPECT_EQ(Dbftool({"dump", songs, "--recno", "--fields", "NUMBER"}).out,
              "{\"_recno\":1,\"NUMBER\":12}\n{\"_recno\":4,\"NUMBER\":3}\n");

    const std::vector<std::string> wrong[] = {
        {"--fields", "NOPE"},       {"--fields", "TITLE,,NUMBER"}, {"--limit", "-1"},
        {"--offset", "1x"},         {"--limit"},                   {"--delimiter", ";;"},
        {"--delimiter", "\""},      {"--crlf"},                    {"--format", "jsonl", "--no-header"},
    };
    for (const auto& options : wrong) {
        std::vector<std::string> args = {"dump", songs};
        args.insert(args.end(), options.begin(), options.end());
        const ToolRun run = Dbftool(args);
        EXPECT_EQ(run.status, 2) << options[0];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("dbftool: ", 0), 0u) << run.err;
    }
}

TEST(DbftoolCli, ExportWritesTheTableIntoSqlite)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir);
    const std::string database = dir.File("songs.db");
    ToolRun run = Dbftool({"export", songs, "--sqlite", database});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");

    EXPECT_EQ(Sqlite(database, "SELECT sql FROM sqlite_master WHERE type = 'table'"),
              "CREATE TABLE \"songs\" (\"TITLE\" TEXT, \"NUMBER\" INTEGER, \"PRICE\" REAL, \"ADDED\" TEXT, "
              "\"FAVORITE\" INTEGER, \"WORDS\" TEXT)\n");
    // Deleted records left out; nulls as NULL; dates ISO; logicals 0/1.
    EXPECT_EQ(Sqlite(database, "SELECT TITLE, NUMBER, typeof(NUMBER), PRICE, typeof(PRICE), quote(ADDED), "
                               "quote(FAVORITE), quote(WORDS) FROM songs ORDER BY rowid"),
              "Amazing Grace|12|integer|1.5|real|'2024-03-01'|1|'Amazing grace, how sweet'\n"
              "Großer Gott, wir loben dich|7|integer||null|NULL|0|'Line one\nline \"two\"; three'\n"
              "Be Thou, my vision|3|integer||null|NULL|NULL|NULL\n");
    // The plain-field tag became an SQLite index; the expression tag did not.
    EXPECT_EQ(Sqlite(database, "SELECT name, sql FROM sqlite_master WHERE type = 'index'"),
              "songs_NUMBER|CREATE INDEX \"songs_NUMBER\" ON \"songs\" (\"NUMBER\")\n");

    // Another table of the same database, deleted records too.
    run = Dbftool({"export", songs, "--sqlite", database, "--table", "all songs", "--deleted"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Sqlite(database, "SELECT count(*) FROM \"all songs\"; SELECT count(*) FROM songs"), "4\n3\n");

    // A table that is there already: an error, and the database unchanged.
    const std::vector<uint8_t> before = dbftest::ReadFileBytes(database);
    run = Dbftool({"export", songs, "--sqlite", database});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dbftool: " + database + ": table \"songs\" already exists\n");
    EXPECT_EQ(dbftest::ReadFileBytes(database), before);

    // A table that cannot be read makes no database.
    const std::string junk = dir.File("junk.dbf");
    dbftest::WriteFileBytes(junk, {0x07, 1, 2, 3});
    run = Dbftool({"export", junk, "--sqlite", dir.File("junk.db")});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.File("junk.db")));

    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"export", songs}, {"export", "--sqlite", database}, {"export", songs, "--sqlite"},
             {"export", songs, "--sqlite", database, "--bogus"}}) {
        EXPECT_EQ(Dbftool(args).status, 2) << args.back();
    }
}
