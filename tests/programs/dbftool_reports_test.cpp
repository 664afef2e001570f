// What dbftool says besides the values: output it cannot write, memo files
// that are missing, header facts of info and index list, and input lines
// append refuses.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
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

// Level 3 with a memo field, so a songs.dbt is written beside songs.dbf. Each record gets a
// 60-character title slot and the memo "la la". EXPECT keeps the path returned even when create or
// append fails, so the test goes on with the failure recorded. With 0 records, append gets empty
// input and only the empty files remain.
std::string MakeSongs(const TempDir& dir, int records)
{
    const std::string path = dir.File("songs.dbf");
    EXPECT_EQ(Dbftool({"create", path, "--level", "3", "TITLE:C:60", "WORDS:M"}).status, 0);
    std::string lines;
    for (int i = 0; i < records; ++i)
        lines += "{\"TITLE\":\"Song number " + std::to_string(i) + " with a title long enough\",\"WORDS\":\"la la\"}\n";
    EXPECT_EQ(Dbftool({"append", path}, lines).status, 0);
    return path;
}

// Builds the quoted command line so it can be embedded in the shell pipelines below.
std::string DbftoolCommand(const std::vector<std::string>& args)
{
    std::string command = Quote(DBF_DBFTOOL);
    for (const std::string& arg : args) command += " " + Quote(arg);
    return command;
}

}  // namespace

// Output that cannot be written ends in a message and exit status 1.
TEST(DbftoolReports, OutputThatCannotBeWritten)
{
    TempDir dir;
    // 3000 records give dump far more output than the single byte head reads, so writes still
    // follow after the pipe has closed.
    const std::string songs = MakeSongs(dir, 3000);
    struct Case {
        const char* what;
        std::string command;
    };
    // Every write to /dev/full fails. trap '' PIPE makes the shell, and the dbftool it starts,
    // ignore SIGPIPE, so a write to the closed pipe returns an error instead of killing the
    // process. echo status=$? >&2 carries dbftool's exit status into the captured standard error.
    const Case cases[] = {
        {"full disk", "{ " + DbftoolCommand({"dump", songs}) + " > /dev/full; echo status=$? >&2; }"},
        {"closed pipe, SIGPIPE ignored",
         "{ trap '' PIPE; (" + DbftoolCommand({"dump", songs}) + "; echo status=$? >&2) | head -c 1 > /dev/null; }"},
        {"info to a full disk", "{ " + DbftoolCommand({"info", songs}) + " > /dev/full; echo status=$? >&2; }"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Shell(c.command);
        EXPECT_NE(run.err.find("dbftool: cannot write the output"), std::string::npos) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find("status=1"), std::string::npos) << c.what << ": " << run.err;
    }
}

TEST(DbftoolReports, AMissingMemoFileIsSaid)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir, 2);
    std::filesystem::remove(dir.File("songs.dbt"));
    // dump, locate and copy all warn with this one line on standard error and still exit 0.
    const std::string said = "songs.dbt is missing: memo fields read as null\n";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", songs}, {"locate", songs, "TITLE=Song number 1", "--partial"},
          {"copy", songs, dir.File("copy.dbf"), "--create"}}) {
        const ToolRun run = Dbftool(args);
        EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
        EXPECT_EQ(run.err, said) << args[0];
    }
    // With the memo file gone, WORDS prints null, so "la la" never appears.
    EXPECT_EQ(Dbftool({"dump", songs}).out.find("la la"), std::string::npos);
}

TEST(DbftoolReports, InfoReadsTheHeaderAsOtherProgramsMeantIt)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir, 1);
    std::vector<uint8_t> bytes = ReadFileBytes(songs);
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
        const char* shown;
    };
    // Offsets are dBase header bytes: 0 the version, 1 the year of the last update, 28 the table
    // flags. A year byte of 9 is shown as 2009 and 98 as 1998. 0x8B with no language driver still
    // reads as level 4. A set production-index flag with no .mdx on disk is reported as missing.
    const Case cases[] = {
        {"a year stored in two digits", 1, 9, "Last update:      2009-"},
        {"a year stored as years since 1900", 1, 98, "Last update:      1998-"},
        {"0x8B without a language driver", 0, 0x8B, "Format:           dBase IV (level 4)"},
        {"a production index flag without its file", 28, 1, "Production index: yes (songs.mdx missing)"},
    };
    for (const Case& c : cases) {
        // Each case patches a fresh copy of the original bytes, so only one change is in the file
        // at a time.
        std::vector<uint8_t> changed = bytes;
        changed[c.offset] = c.value;
        WriteFileBytes(songs, changed);
        const ToolRun run = Dbftool({"info", songs});
        EXPECT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << c.what << "\n" << run.out;
    }
}

TEST(DbftoolReports, IndexFilesByTheirRealNameAndKind)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir, 3);
    ASSERT_EQ(Dbftool({"index", "create", songs, "TITLE", "TITLE"}).status, 0);
    // After the rename only the upper-case name exists, and index list must report that name.
    std::filesystem::rename(dir.File("songs.mdx"), dir.File("SONGS.MDX"));
    ToolRun run = Dbftool({"index", "list", songs});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("SONGS.MDX"), std::string::npos) << run.out;

    // Each file is 1024 zero bytes named like another index kind. Passed with --ndx, it must be
    // refused as not an NDX file, not called damaged.
    for (const char* name : {"songs.cdx", "songs.ntx", "SONGS.IDX"}) {
        WriteFileBytes(dir.File(name), std::vector<uint8_t>(1024, 0));
        run = Dbftool({"index", "list", songs, "--ndx", dir.File(name)});
        EXPECT_EQ(run.status, 1) << name;
        EXPECT_NE(run.err.find("not an NDX file"), std::string::npos) << name << ": " << run.err;
        EXPECT_EQ(run.err.find("damaged"), std::string::npos) << name << ": " << run.err;
    }
}

// A line whose text is no UTF-8 is refused whole: nothing of it is stored,
// memo included; the lines before it are.
TEST(DbftoolReports, AppendRefusesInvalidUtf8)
{
    // Each case gets its own directory and empty table, so earlier cases leave nothing behind.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a 0xFF byte", "a\xFF"},
        {"a cut sequence", "caf\xC3"},
        {"an overlong form", "\xC0\xAF"},
        {"an encoded surrogate", "\xED\xA0\x80"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string songs = MakeSongs(dir, 0);
        const std::vector<uint8_t> memo = ReadFileBytes(dir.File("songs.dbt"));
        const std::string input = "{\"TITLE\":\"fine\"}\n{\"WORDS\":\"long words\",\"TITLE\":\"" + c.bytes + "\"}\n";
        const ToolRun run = Dbftool({"append", songs}, input);
        EXPECT_EQ(run.status, 1);
        // The whole message is fixed: table path, line number, field, and the count of records
        // appended before the refusal.
        EXPECT_EQ(run.err, "dbftool: " + songs + ": line 2: field TITLE: invalid UTF-8 (1 records appended)\n");
        EXPECT_EQ(Dbftool({"dump", songs}).out, "{\"TITLE\":\"fine\",\"WORDS\":null}\n");
        EXPECT_EQ(ReadFileBytes(dir.File("songs.dbt")), memo);
    }
}

// Many keys in one line are checked for repeats in linear time (a line of
// 200,000 keys would take minutes otherwise); a repeat is still refused.
TEST(DbftoolReports, AppendChecksRepeatedKeysOfLongLines)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir, 0);
    std::string line = "{";
    for (int i = 0; i < 200000; ++i) line += "\"K" + std::to_string(i) + "\":null,";
    // The repeated key is the last of the line, so it is found only after all 200,000 distinct
    // keys.
    line += "\"K7\":null}\n";
    const ToolRun run = Dbftool({"append", songs}, line);
    EXPECT_EQ(run.status, 1);
    // Only the first 200 characters of standard error are shown on failure, keeping the report
    // readable.
    EXPECT_NE(run.err.find("duplicate key \"K7\""), std::string::npos) << run.err.substr(0, 200);
}

// A repeat among the few keys of an ordinary line is refused and nothing
// of the line is stored.
TEST(DbftoolReports, AppendRefusesARepeatedKeyOfAShortLine)
{
    TempDir dir;
    const std::string songs = MakeSongs(dir, 0);
    const ToolRun run = Dbftool({"append", songs}, "{\"TITLE\":\"a\",\"WORDS\":null,\"TITLE\":\"b\"}\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("duplicate key \"TITLE\""), std::string::npos) << run.err;
    // Empty dump output shows the table still has no record.
    EXPECT_EQ(Dbftool({"dump", songs}).out, "");
}
