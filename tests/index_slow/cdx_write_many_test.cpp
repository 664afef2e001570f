// A new .cdx made for a FoxPro table with three tags, then 100,000 appends
// through the engine: every tag holds what the records ask for, as this
// engine and Perl's XBase::Index walk it; dropping the tags one by one ends
// with the file gone and the table's header flag cleared. (Slow under the
// sanitizers: ctest label "slow".)
#include "cdx_write_table_support.h"
#include "index/cdx_tags.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

using namespace dbf;
using namespace cdxwrite;

TEST(CdxTableIndex, TagsMadeForANewCdxFollowManyAppendsAndGoWithTheLastDrop)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("songs.dbf");
    indextest::CreateTable(path, TableFormat::tfFoxPro, {{"TITLE", 'C', 24}, {"PLAYS", 'N', 8}, {"ADDED", 'D', 8}});
    {
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        EXPECT_EQ(table->Header().Bytes()[28] & 1, 0);
        CreateCdxTag(*table, {"TITLE", "UPPER(TITLE)", "", false, false, false});
        CreateCdxTag(*table, {"PLAYS", "PLAYS", "PLAYS > 10", false, false, true});
        CreateCdxTag(*table, {"ADDED", "ADDED", "", true, false, false});
        EXPECT_EQ(table->Header().Bytes()[28] & 1, 1);
        // A repeated tag name, and a tag this engine cannot compute, change nothing.
        EXPECT_THROW(CreateCdxTag(*table, {"title", "TITLE", "", false, false, false}), DbfError);
        EXPECT_THROW(CreateCdxTag(*table, {"BAD", "NOSUCH(TITLE)", "", false, false, false}), DbfError);
        table->CloseTable();
    }
    ASSERT_TRUE(fs::exists(dir.File("songs.cdx")));
    {
        // The tags are kept from the next writing open on.
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        constexpr int kRecords = 100000;
        constexpr int kBatch = 1000;
        std::vector<uint8_t> batch;
        std::vector<int32_t> numbers;
        for (int i = 0; i < kRecords; ++i) {
            const std::vector<uint8_t> record = indextest::Record(
                *table, {"Song " + std::to_string((i * 7919) % 50021), std::to_string(i % 997),
                         "20" + std::to_string(10 + i % 15) + "0" + std::to_string(1 + i % 9) + "1" + std::to_string(i % 10)});
            batch.insert(batch.end(), record.begin(), record.end());
            if ((i + 1) % kBatch == 0) {
                table->AppendRecords(batch.data(), kBatch, numbers);
                batch.clear();
            }
        }
        EXPECT_EQ(table->CountRecords(), kRecords);
        table->CloseTable();
    }
    ExpectTagsMatchRecords(path, dir.File("songs.cdx"));
    {
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        table->CloseTable();
        table->SetIgnoreCdx(true);
        table->OpenTable();
        EXPECT_THROW(DropCdxTag(*table, "NONE"), DbfError);
        for (const char* name : {"PLAYS", "TITLE"}) DropCdxTag(*table, name);
        EXPECT_TRUE(fs::exists(dir.File("songs.cdx")));
        DropCdxTag(*table, "ADDED");
        EXPECT_FALSE(fs::exists(dir.File("songs.cdx")));
        EXPECT_EQ(table->Header().Bytes()[28] & 1, 0);
        table->CloseTable();
    }
    EXPECT_EQ(dbftest::ReadFileBytes(path)[28] & 1, 0);
}
