// Index files shared between processes (fork): appenders never lose or
// double a key, and readers walking a tag while another process appends
// never crash and never see a record twice.
#include "index/index_check.h"
#include "index_fixture.h"
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace dbf;
using namespace indextest;
using dbftest::ChildProcess;

namespace {

// Builds the shared table: dBase IV, language byte 0x58, no records, and three tags in its
// production index. TITLE is a plain field, NUM is primary and AUTHTITLE is a descending
// expression, so each append updates three differently ordered trees.
std::string SongsWithThreeTags(const dbftest::TempDir& dir)
{
    const std::string path = dir.File("shared.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"TITLE", 'C', 24}, {"NUM", 'N', 8}, {"AUTHOR", 'C', 16}}, 0x58);
    auto table = OpenTable(path);
    CreateIndex(*table, "TITLE", "TITLE");
    CreateIndex(*table, "NUM", "NUM", {IndexOption::ixPrimary});
    CreateIndex(*table, "AUTHTITLE", "UPPER(AUTHOR)+TITLE", {IndexOption::ixDescending});
    return path;
}

// One record at a time, or in batches (the index files stay locked for a
// whole batch while the other process waits).
int AppendMany(const std::string& path, int process, int count, int batch = 1)
{
    // Runs inside a child process, so it reports through its return value. An exception becomes
    // exit code 1, with the message on stderr, and the parent's Wait then fails the test.
    try {
        auto table = OpenTable(path, FileAccessMode::amSharedExisting);
        // Seeded by the process number, so each child's titles and authors repeat from run to run.
        std::mt19937 random(static_cast<unsigned>(process));
        std::vector<uint8_t> records;
        std::vector<int32_t> numbers;
        for (int i = 0; i < count; ++i) {
            // NUM values never meet across processes while count stays under 100000: process 2,
            // record 36 gives 200036.
            const int number = process * 100000 + i;
            const std::vector<uint8_t> record = Record(*table, {"T" + std::to_string(random() % 5000),
                                                                std::to_string(number), "A" + std::to_string(random() % 40)});
            records.insert(records.end(), record.begin(), record.end());
            // Counts the records now buffered. With batch 37 and count 5000, a flush happens at
            // every 37th record. The final flush at i + 1 == count holds 5000 - 135 * 37 = 5
            // records.
            const int32_t held = static_cast<int32_t>(records.size() / record.size());
            if (held < batch && i + 1 < count) continue;
            // A buffer of one record goes through AppendRecord; larger ones go through
            // AppendRecords, which fills numbers.
            if (held == 1) table->AppendRecord(records.data());
            else table->AppendRecords(records.data(), held, numbers);
            records.clear();
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "appender %d: %s\n", process, e.what());
        return 1;
    }
}

}  // namespace

// One child appends record by record while the other appends in batches of 37. Each must wait for
// the other's locks, and every tag must still hold exactly one entry per record.
TEST(IndexConcurrency, TwoAppendersKeepEveryTagWhole)
{
    dbftest::TempDir dir;
    const std::string path = SongsWithThreeTags(dir);
    const int perProcess = 5000;
    ChildProcess first([&](const ChildProcess::Channel&) { return AppendMany(path, 1, perProcess); });
    ChildProcess second([&](const ChildProcess::Channel&) { return AppendMany(path, 2, perProcess, 37); });
    ASSERT_EQ(first.Wait(), 0);
    ASSERT_EQ(second.Wait(), 0);

    auto table = OpenTable(path, FileAccessMode::amSharedReadOnly);
    ASSERT_EQ(table->CountRecords(), 2 * perProcess);
    IndexFile* index = ProductionIndexOf(*table);
    ASSERT_NE(index, nullptr);
    // The check must find no problems, and each tag's entry count must equal the 10000 records.
    for (const IndexCheckResult& result : CheckIndexFile(*table, *index)) {
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
        EXPECT_EQ(result.entries, 2 * perProcess) << result.tag;
    }
    for (const char* tag : {"TITLE", "NUM", "AUTHTITLE"}) {
        index->SelectTagByName(tag);
        const std::vector<int32_t> walk = Walk(*index);
        // Each tag's walk must yield 10000 distinct record numbers, so no key was lost or doubled.
        EXPECT_EQ(std::set<int32_t>(walk.begin(), walk.end()).size(), static_cast<size_t>(2 * perProcess)) << tag;
    }
}

TEST(IndexConcurrency, ReadersWalkingWhileAnotherProcessAppends)
{
    dbftest::TempDir dir;
    const std::string path = SongsWithThreeTags(dir);
    {
        auto table = OpenTable(path);
        for (int i = 0; i < 300; ++i) Append(*table, {"T" + std::to_string(i * 7 % 300), std::to_string(i), "B"});
    }
    // The appender stops half-way once, so that at least one walk surely
    // meets a half-appended table, then goes on while the walks go on.
    ChildProcess appender([&](const ChildProcess::Channel& channel) {
        if (AppendMany(path, 3, 1500) != 0) return 1;
        channel.Send('h');
        if (channel.Receive() != 'g') return 1;
        return AppendMany(path, 4, 1500);
    });
    // The child has sent 'h' only after its first 1500 appends and now waits for 'g'. The table
    // therefore holds exactly 300 + 1500 = 1800 records, and every walk must see all of them.
    ASSERT_EQ(appender.Receive(), 'h');
    auto table = OpenTable(path, FileAccessMode::amSharedReadOnly);
    IndexFile* index = ProductionIndexOf(*table);
    ASSERT_NE(index, nullptr);
    for (const char* tag : {"TITLE", "NUM", "AUTHTITLE"}) {
        index->SelectTagByName(tag);
        EXPECT_EQ(Walk(*index).size(), 1800u) << tag;
    }
    appender.Send('g');
    int walks = 0;
    size_t longest = 0;
    bool appending = true;
    // Walks go on until the appender is done and at least three rounds have run. The total 3300 is
    // 300 + 1500 + 1500.
    while (appending || walks < 3) {
        // The appender has finished once the table stops growing at its total.
        appending = table->CountRecords() < 3300;
        for (const char* tag : {"TITLE", "NUM", "AUTHTITLE"}) {
            index->SelectTagByName(tag);
            std::set<int32_t> seen;
            index->Cursor().GoStart();
            while (index->Cursor().GoNext()) {
                const int32_t recNo = index->Cursor().CurrentRecNo();
                // Stops the test at the first record number a walk meets twice.
                ASSERT_TRUE(seen.insert(recNo).second) << tag << ": record " << recNo << " twice";
            }
            // Appends only add records, so no walk may see fewer than the 1800 present before 'g'.
            ASSERT_GE(seen.size(), 1800u) << tag;
            longest = std::max(longest, seen.size());
        }
        ++walks;
    }
    EXPECT_EQ(appender.Wait(), 0);
    EXPECT_EQ(longest, 3300u);
    EXPECT_GE(walks, 3);
}
