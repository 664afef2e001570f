// A page that cannot be written (the file may not grow: a full disk, a
// size limit) fails the append with the engine's write error, and the
// table and every tag stay whole.
#include "index/index_check.h"
#include "index_fixture.h"
#include "process.h"
#include "storage/dbf_errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sys/resource.h>

using namespace dbf;
using namespace indextest;
using dbftest::ChildProcess;

namespace {

// ndx chooses between one NDX on NAME and an MDX with tags NAME and N; mode is how the child opens
// the table.
struct FailureCase {
    const char* name;
    bool ndx;
    FileAccessMode mode;
};

}  // namespace

class IndexWriteFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(IndexWriteFailure, AppendFailsWholeWhenAPageCannotBeWritten)
{
    const FailureCase& c = GetParam();
    dbftest::TempDir dir;
    const std::string path = dir.File("f.dbf");
    const std::string ndx = dir.File("f.ndx");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 60}, {"N", 'N', 6}});
    {
        auto table = OpenTable(path);
        // i * 13 % 100 visits 0..99 once each in scrambled order (0, 13, 26, ...), so the 100 keys
        // are distinct.
        for (int i = 0; i < 100; ++i) Append(*table, {"K" + std::to_string(i * 13 % 100), std::to_string(i)});
        if (c.ndx) {
            CreateIndex(*table, ndx, "NAME");
        } else {
            CreateIndex(*table, "NAME", "NAME");
            CreateIndex(*table, "N", "N");
        }
    }
    const std::string indexFile = c.ndx ? ndx : dir.File("f.mdx");
    // The cap is the index file's present size: RLIMIT_FSIZE stops every file the child writes at
    // that size, so the index cannot grow while the smaller table can.
    const auto limit = static_cast<rlim_t>(std::filesystem::file_size(indexFile));
    // Thirty appended records of 67 bytes each (1 flag byte, 60 for NAME, 6 for N) must still fit
    // under the cap, so the table file itself stays below it.
    ASSERT_LT(std::filesystem::file_size(path) + 30 * 67, limit);

    // The limit is set in a child process so the test process is not capped; the exit code reports
    // 2 when setrlimit failed, 3 for a wrong error, 4 when no append failed, and 0 on success.
    ChildProcess child([&](const ChildProcess::Channel&) {
        rlimit rl{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
        auto table = OpenTable(path, c.mode);
        if (c.ndx) OpenOrCreateIndex(*table, ndx, "", {}, false);
        std::mt19937 random(4);
        int failures = 0;
        for (int i = 0; i < 30; ++i) {
            try {
                Append(*table, {"R" + std::to_string(random() % 1000), std::to_string(1000 + i)});
            } catch (const DbfWriteError& e) {
                // Only the engine's index write error counts; a DbfWriteError with any other kind
                // or text ends the child with 3.
                if (e.Kind() != ErrorKind::WriteFailed || std::string(e.what()) != msg::kWriteIndexError.text) return 3;
                ++failures;
            }
        }
        return failures > 0 ? 0 : 4;
    });
    ASSERT_EQ(child.Wait(), 0);

    auto table = OpenTable(path, FileAccessMode::amSharedReadOnly);
    // The NDX must be opened by name; the MDX is found as the table's production index.
    if (c.ndx) OpenOrCreateIndex(*table, ndx, "", {}, false);
    IndexFile* index = c.ndx ? FindIndexFile(*table, ndx) : ProductionIndexOf(*table);
    ASSERT_NE(index, nullptr);
    // Some appends got through and some failed, so the count lies strictly between 100 and 130.
    EXPECT_GT(table->CountRecords(), 100);
    EXPECT_LT(table->CountRecords(), 130);
    for (const IndexCheckResult& result : CheckIndexFile(*table, *index)) {
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
        // Every tag holds exactly one entry per record: a failed append left neither a record nor
        // a stray key behind.
        EXPECT_EQ(result.entries, table->CountRecords()) << result.tag;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IndexWriteFailure,
                         testing::Values(FailureCase{"MdxShared", false, FileAccessMode::amSharedExisting},
                                         FailureCase{"MdxExclusive", false, FileAccessMode::amExclusiveExisting},
                                         FailureCase{"NdxShared", true, FileAccessMode::amSharedExisting},
                                         FailureCase{"NdxExclusive", true, FileAccessMode::amExclusiveExisting}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });
