// What dbftool refuses because the table cannot hold it as given: numbers
// wider than their field, characters the table's code page lacks, and a
// table whose creation fails on disk. Nothing of a refused line is stored.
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

TEST(DbftoolRefusals, AppendRefusesValuesTheTableCannotHold)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    ASSERT_EQ(Dbftool({"create", path, "--level", "3", "A:C:8", "N:N:4", "P:N:5:2", "M:M"}).status, 0);
    ASSERT_EQ(Dbftool({"append", path}, "{\"A\":\"ok\",\"N\":9999,\"P\":-9.99}\n").status, 0);
    const auto table = dbftest::ReadFileBytes(path);
    const auto memo = dbftest::ReadFileBytes(dir.File("t.dbt"));
    struct Case {
        const char* line;
        const char* message;
    };
    // A table of level 3 states no code page: it is read and written in the
    // program's, 1252 here.
    const Case cases[] = {
        {R"({"A":"x","N":12345})", "line 1: Value 12345 is too wide for field 'N' (N 4,0)"},
        {R"({"N":-1000})", "line 1: Value -1000 is too wide for field 'N' (N 4,0)"},
        {R"({"P":123456.7})", "line 1: Value 123456.7 is too wide for field 'P' (N 5,2)"},
        {R"({"A":"\u03a9mega"})",
         "line 1: The character \"\u03a9\" (U+03A9) cannot be stored in field 'A': code page 1252 does not have it"},
        {R"({"A":"x","M":"a \u0101"})",
         "line 1: The character \"\u0101\" (U+0101) cannot be stored in field 'M': code page 1252 does not have it"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Dbftool({"append", path}, std::string(c.line) + "\n");
        EXPECT_EQ(run.status, 1) << c.line;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(dbftest::ReadFileBytes(path), table) << c.line;
        EXPECT_EQ(dbftest::ReadFileBytes(dir.File("t.dbt")), memo) << c.line;
    }
    // What fits goes in: a rounding that carries keeps the rounded number.
    const ToolRun fits = Dbftool({"append", path}, "{\"A\":\"caf\u00e9\",\"N\":-999,\"P\":99.996}\n");
    EXPECT_EQ(fits.status, 0) << fits.err;
    const ToolRun dump = Dbftool({"dump", path});
    EXPECT_NE(dump.out.find(R"({"A":"café","N":-999,"P":100)"), std::string::npos) << dump.out;
}

// With no room on the disk for it, a new table leaves no file behind.
TEST(DbftoolRefusals, CreateThatFailsOnDiskLeavesNoFile)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // Files may not grow past 1024 bytes (ulimit counts kilobytes): the 40
    // field descriptors need more.
    std::string command = "ulimit -f 1; " + Quote(DBF_DBFTOOL) + " create " + Quote(path) + " --level 4";
    for (int i = 0; i < 40; ++i) command += " F" + std::to_string(i) + ":C:8";
    command += " M:M";
    const ToolRun run = Shell(command);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Error while writing occurred. (Disk full?)"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.dbt")));
}
