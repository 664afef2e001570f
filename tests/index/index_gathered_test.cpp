// Index pages held back in the exclusive modes: a writer killed anywhere
// leaves the index as its last close wrote it (records appended since are
// missing from it, nothing else is wrong), unless it was killed while that
// close was writing; a page the file cannot take in the middle of a batch
// append, or records the table cannot write when the batch ends, fail with
// the engine's write error and leave the table and its tags whole.
#include "index/index_check.h"
#include "index_fixture.h"
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

using namespace dbf;
using namespace indextest;
using dbftest::ChildProcess;

namespace {

void RebuildTags(const std::string& path)
{
    std::filesystem::remove(std::filesystem::path(path).replace_extension(".mdx"));
    auto table = OpenTable(path);
    CreateIndex(*table, "TITLE", "TITLE");
    CreateIndex(*table, "CITYTITLE", "CITY+TITLE", {IndexOption::ixDescending});
    CreateIndex(*table, "NUM", "NUM");
}

// A table under a Western European language driver with three tags; NUM
// holds each record's number.
void CreateSongs(const std::string& path)
{
    CreateTable(path, TableFormat::tfDbase4, {{"TITLE", 'C', 30}, {"CITY", 'C', 12}, {"NUM", 'N', 8}}, 0x58);
    RebuildTags(path);
}

std::vector<uint8_t> SongRecord(const DbfFile& table, std::mt19937& random, int32_t number)
{
    static const char letters[] = "abcdeghiklmnorstuvzAEIOU \xE4\xF6\xFC\xE9\xDF";
    std::string title;
    for (int i = 4 + static_cast<int>(random() % 20); i > 0; --i) title += letters[random() % (sizeof letters - 1)];
    return Record(table, {title, "C" + std::to_string(random() % 30), std::to_string(number)});
}

}  // namespace

TEST(IndexGathered, ExclusiveWriterKilledAnywhereLeavesTheIndexOfItsLastClose)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("songs.dbf");
    CreateSongs(path);
    std::mt19937 random(20240612);
    int torn = 0;
    for (int round = 0; round < 12; ++round) {
        int32_t indexed = 0;  // records the index holds at the start of the round
        {
            auto table = OpenTable(path, FileAccessMode::amReadOnly);
            indexed = table->CountRecords();
        }
        ChildProcess writer([&](const ChildProcess::Channel& ch) -> int {
            std::mt19937 own(static_cast<unsigned>(round));
            ch.Send('R');
            for (;;) {
                auto table = OpenTable(path);
                int32_t next = table->CountRecords() + 1;
                for (int batch = 0; batch < 3; ++batch) {
                    const int count = 1 + static_cast<int>(own() % 60);
                    if (own() % 2 == 0) {
                        for (int i = 0; i < count; ++i) {
                            std::vector<uint8_t> record = SongRecord(*table, own, next++);
                            table->AppendRecord(record.data());
                        }
                    } else {
                        std::vector<uint8_t> records;
                        for (int i = 0; i < count; ++i) {
                            const std::vector<uint8_t> record = SongRecord(*table, own, next++);
                            records.insert(records.end(), record.begin(), record.end());
                        }
                        std::vector<int32_t> numbers;
                        table->AppendRecords(records.data(), count, numbers);
                    }
                }
                // What the file holds from here on, until the next close.
                ch.Send('F');
                table->CloseTable();
                for (const char c : std::to_string(next - 1) + "\n") ch.Send(c);
            }
        });
        ASSERT_EQ(writer.Receive(), 'R');
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
        writer.Kill(SIGKILL);
        int32_t closed = indexed;  // records the index held at the last whole close
        bool closing = false;
        std::string line;
        for (char c = writer.Receive(); c != 0; c = writer.Receive()) {
            if (c == 'F') {
                closing = true;
            } else if (c == '\n') {
                closed = std::stoi(line);
                line.clear();
                closing = false;
            } else {
                line += c;
            }
        }
        EXPECT_EQ(writer.Wait(), 128 + SIGKILL);

        {
            auto table = OpenTable(path, FileAccessMode::amReadOnly);
            IndexFile* index = ProductionIndexOf(*table);
            if (closing) {
                // Killed while the close wrote its pages: the check reports
                // whatever the file holds, and never fails.
                ++torn;
                if (index) {
                    EXPECT_NO_THROW(CheckIndexFile(*table, *index)) << "round " << round;
                }
            } else {
                ASSERT_NE(index, nullptr) << "round " << round;
                const int32_t count = table->CountRecords();
                for (const IndexCheckResult& result : CheckIndexFile(*table, *index)) {
                    // Every key in order and in place; the records appended
                    // after the last close, and only they, are missing.
                    EXPECT_EQ(result.entries, closed) << result.tag << ", round " << round;
                    EXPECT_EQ(result.problems.empty(), count == result.entries) << result.tag << ", round " << round;
                    for (const std::string& problem : result.problems)
                        EXPECT_TRUE(problem.find("is missing") != std::string::npos || problem[0] == '(')
                            << result.tag << ", round " << round << ": " << problem;
                }
            }
        }
        // The rebuilt tags start the next round whole.
        RebuildTags(path);
        auto table = OpenTable(path, FileAccessMode::amReadOnly);
        for (const IndexCheckResult& result : CheckIndexFile(*table, *ProductionIndexOf(*table)))
            ASSERT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
    }
    // Most kills fall between two closes.
    EXPECT_LT(torn, 12);
}

struct LateFailureCase {
    const char* name;
    int titleWidth;       // long records make the table, not the index, reach the limit
    bool titleTag;        // a tag of long keys makes the index grow fast
    int32_t batch;
    const char* message;  // the error the batch ends with
};

class IndexGatheredFailure : public testing::TestWithParam<LateFailureCase> {};

TEST_P(IndexGatheredFailure, BatchAppendFailsAndLeavesTableAndTagsWhole)
{
    const LateFailureCase& c = GetParam();
    dbftest::TempDir dir;
    const std::string path = dir.File("batch.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"TITLE", 'C', c.titleWidth}, {"NUM", 'N', 8}}, 0x58);
    std::mt19937 random(7);
    {
        auto table = OpenTable(path);
        for (int32_t n = 1; n <= 200; ++n) {
            std::vector<uint8_t> record = Record(*table, {"T" + std::to_string(random() % 100000), std::to_string(n)});
            table->AppendRecord(record.data());
        }
        if (c.titleTag) CreateIndex(*table, "TITLE", "TITLE");
        CreateIndex(*table, "NUM", "NUM");
    }
    // Room for part of the batch in whichever file grows faster.
    const auto tableSize = std::filesystem::file_size(path);
    const auto indexSize = std::filesystem::file_size(dir.File("batch.mdx"));
    const rlim_t limit = static_cast<rlim_t>(std::max(tableSize, indexSize) + 24 * 1024);

    ChildProcess child([&](const ChildProcess::Channel&) {
        rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
        auto table = OpenTable(path);
        const size_t length = static_cast<size_t>(table->RecordLength());
        std::vector<uint8_t> records;
        for (int32_t n = 201; n <= 200 + c.batch; ++n) {
            const std::vector<uint8_t> record =
                Record(*table, {"B" + std::to_string(random() % 100000), std::to_string(n)});
            records.insert(records.end(), record.begin(), record.end());
        }
        std::vector<int32_t> numbers;
        try {
            table->AppendRecords(records.data(), static_cast<int32_t>(records.size() / length), numbers);
            return 3;
        } catch (const DbfWriteError& e) {
            if (e.Kind() != ErrorKind::WriteFailed || std::string(e.what()) != c.message) return 4;
        }
        // The numbers returned are the records stored.
        if (!numbers.empty() && numbers.back() != table->CountRecords()) return 5;
        table->CloseTable();
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0);

    auto table = OpenTable(path, FileAccessMode::amReadOnly);
    EXPECT_GT(table->CountRecords(), 200);
    EXPECT_LT(table->CountRecords(), 200 + c.batch);
    for (const IndexCheckResult& result : CheckIndexFile(*table, *ProductionIndexOf(*table))) {
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
        EXPECT_EQ(result.entries, table->CountRecords()) << result.tag;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, IndexGatheredFailure,
    testing::Values(LateFailureCase{"IndexPagesRefused", 60, true, 3000, msg::kWriteIndexError.text},
                    LateFailureCase{"RecordsRefusedAtTheEnd", 250, false, 400, msg::kWriteError.text}),
    [](const testing::TestParamInfo<LateFailureCase>& info) { return info.param.name; });
