// dbftool copy: whole tables appended record by record through the dataset
// layer, as the song merger imports a collection.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::ReadFileBytes;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// A collection of 50 songs, some values empty, memos of many sizes,
// records 7 and 31 deleted.
void MakeCollection(const std::string& path)
{
    ToolRun run = Dbftool({"create", path, "--level", "3", "TITLE:C:30", "NUMBER:N:5", "ADDED:D", "OK:L", "WORDS:M"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string lines;
    for (int i = 1; i <= 50; ++i) {
        const std::string words = i % 4 == 0 ? "null" : "\"" + std::string(static_cast<size_t>(i * 41), 'w') + "\\r\\nAmen\"";
        lines += "{\"TITLE\":\"Song " + std::to_string(i) + " \\u00e9t\\u00e9\",\"NUMBER\":" +
                 (i % 5 == 0 ? "null" : std::to_string(i * 3)) + ",\"ADDED\":\"19" + std::to_string(50 + i % 40) +
                 "-02-0" + std::to_string(1 + i % 9) + "\",\"OK\":" + (i % 2 ? "true" : "false") +
                 ",\"WORDS\":" + words + "}\n";
    }
    run = Dbftool({"append", path}, lines);
    ASSERT_EQ(run.status, 0) << run.err;
    run = Dbftool({"delete", path, "7", "31"});
    ASSERT_EQ(run.status, 0) << run.err;
}

std::string Dump(const std::string& path)
{
    const ToolRun run = Dbftool({"dump", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

TEST(DbftoolCopy, AppendsEveryLiveRecordWithIdenticalValues)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("songs.dbf");
    MakeCollection(source);
    const std::vector<uint8_t> sourceTable = ReadFileBytes(source);
    const std::vector<uint8_t> sourceMemo = ReadFileBytes(dir.File("collection.dbt"));
    const std::string original = Dump(source);

    ToolRun run = Dbftool({"copy", source, target, "--create"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "48 records copied\n");
    EXPECT_EQ(Dump(target), original);
    EXPECT_EQ(std::count(original.begin(), original.end(), '\n'), 48);
    EXPECT_EQ(ReadFileBytes(source), sourceTable);
    EXPECT_EQ(ReadFileBytes(dir.File("collection.dbt")), sourceMemo);

    // Into a table that has records already: they stay, the copies follow.
    run = Dbftool({"copy", source, target});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Dump(target), original + original);
}

TEST(DbftoolCopy, ATargetWithFewerFieldsStopsWithoutWriting)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("small.dbf");
    MakeCollection(source);
    ToolRun run = Dbftool({"create", target, "--level", "3", "TITLE:C:30"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Dbftool({"append", target}, "{\"TITLE\":\"kept\"}\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string before = Dump(target);

    run = Dbftool({"copy", source, target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dbftool: Cannot copy records: the target table has 1 fields, the source table 5.\n");
    EXPECT_EQ(Dump(target), before);

    run = Dbftool({"copy", dir.File("missing.dbf"), target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dbftool: Open: file not found: \"" + dir.File("missing.dbf") + "\".\n");
    run = Dbftool({"copy", source});
    EXPECT_EQ(run.status, 2);
}

}  // namespace
