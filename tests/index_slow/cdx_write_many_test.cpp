// A new .cdx made for a FoxPro table with three tags, then 100,000 appends
// through the engine, random edits (keys moving in every tag, records going
// in and out of a FOR clause, a unique tag's keys changing holder), random
// deletions and recalls, and two processes appending at once in shared
// mode: after each phase every tag holds what the records ask for, as this
// engine and Perl's XBase::Index walk it, and the trees hold together.
// Dropping the tags one by one ends with the file gone and the table's
// header flag cleared. (Slow under the sanitizers: ctest label "slow".)
#include "cdx_write_table_support.h"
#include "index/cdx_tags.h"
#include "process.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

#include <random>

using namespace dbf;
using namespace cdxwrite;

namespace {

constexpr int kRecords = 100000;

// The fields of record i: TITLE, PLAYS, ADDED (90 distinct dates, so that
// the unique tag holds few keys and most records share one).
std::vector<std::string> SongFields(const std::string& title, int i)
{
    return {title, std::to_string(i % 997),
            "20" + std::to_string(10 + i % 15) + "0" + std::to_string(1 + i % 9) + "1" + std::to_string(i % 10)};
}

void SetField(DbfFile& table, uint8_t* record, const char* field, const std::string& text)
{
    const DbfFieldDef* def = table.FindField(field);
    ASSERT_NE(def, nullptr);
    const auto size = static_cast<size_t>(def->Size());
    std::string padded = text.substr(0, size);
    // Text left-aligned, numbers and dates right-aligned.
    if (def->NativeFieldType() == 'C') padded.resize(size, ' ');
    else padded.insert(0, size - padded.size(), ' ');
    std::copy(padded.begin(), padded.end(), record + def->FieldOffset());
}

// One process's appends in shared mode: batches of 1 to 50 records
// between single appends, each title naming the process.
int AppendShared(const std::string& path, const std::string& who, int count,
                 const dbftest::ChildProcess::Channel& channel)
{
    auto table = indextest::OpenTable(path, FileAccessMode::amSharedExisting);
    channel.Send('r');
    if (channel.Receive() != 'g') return 2;
    std::mt19937 random(static_cast<uint32_t>(who.size() * 7 + static_cast<size_t>(who.back())));
    std::vector<uint8_t> batch;
    std::vector<int32_t> numbers;
    for (int done = 0; done < count;) {
        const int size = std::min(count - done, done % 3 == 0 ? 1 : 1 + static_cast<int>(random() % 50));
        batch.clear();
        for (int i = 0; i < size; ++i) {
            const int n = done + i;
            const std::vector<uint8_t> record = indextest::Record(*table, SongFields(who + " " + std::to_string(n), n * 31));
            batch.insert(batch.end(), record.begin(), record.end());
        }
        if (size == 1) table->AppendRecord(batch.data());
        else table->AppendRecords(batch.data(), size, numbers);
        done += size;
    }
    table->CloseTable();
    return 0;
}

}  // namespace

TEST(CdxTableIndex, ThreeTagsFollowAppendsEditsDeletesAndTwoAppendingProcesses)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("songs.dbf");
    const std::string cdx = dir.File("songs.cdx");
    indextest::CreateTable(path, TableFormat::tfFoxPro, {{"TITLE", 'C', 24}, {"PLAYS", 'N', 8}, {"ADDED", 'D', 8}});
    {
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        EXPECT_EQ(table->Header().Bytes()[28] & 1, 0);
        CreateCdxTag(*table, {"TITLE", "UPPER(TITLE)", "", false, false, false});
        CreateCdxTag(*table, {"PLAYS", "PLAYS", "PLAYS > 10 .AND. .NOT. DELETED()", false, false, true});
        CreateCdxTag(*table, {"ADDED", "ADDED", "", true, false, false});
        EXPECT_EQ(table->Header().Bytes()[28] & 1, 1);
        // A repeated tag name, and a tag this engine cannot compute, change nothing.
        EXPECT_THROW(CreateCdxTag(*table, {"title", "TITLE", "", false, false, false}), DbfError);
        EXPECT_THROW(CreateCdxTag(*table, {"BAD", "NOSUCH(TITLE)", "", false, false, false}), DbfError);
        table->CloseTable();
    }
    ASSERT_TRUE(fs::exists(cdx));
    {
        SCOPED_TRACE("appends");
        // The tags are kept from the next writing open on.
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        constexpr int kBatch = 1000;
        std::vector<uint8_t> batch;
        std::vector<int32_t> numbers;
        for (int i = 0; i < kRecords; ++i) {
            const std::vector<uint8_t> record =
                indextest::Record(*table, SongFields("Song " + std::to_string((i * 7919) % 50021), i));
            // The last thousand one by one.
            if (i >= kRecords - kBatch) {
                std::vector<uint8_t> single = record;
                table->AppendRecord(single.data());
                continue;
            }
            batch.insert(batch.end(), record.begin(), record.end());
            if ((i + 1) % kBatch == 0) {
                table->AppendRecords(batch.data(), kBatch, numbers);
                batch.clear();
            }
        }
        EXPECT_EQ(table->CountRecords(), kRecords);
        table->CloseTable();
        ExpectTagsMatchRecords(path, cdx);
    }
    std::mt19937 random(20261215);
    auto anyRecord = [&random] { return 1 + static_cast<int32_t>(random() % kRecords); };
    {
        SCOPED_TRACE("edits");
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        // Records given a date of their own, in order: the first of each
        // date is the one the unique tag holds.
        std::vector<int32_t> redated;
        for (int e = 0; e < 3000; ++e) {
            // Now and then a record the unique tag holds: the first records
            // hold the dates appended, the first redated ones the new dates.
            const int32_t number = e % 5 == 1   ? 1 + static_cast<int32_t>(random() % 120)
                                   : e % 5 == 3 && !redated.empty() ? redated[random() % std::min<size_t>(redated.size(), 40)]
                                                                     : anyRecord();
            const unsigned what = random() % 8;
            cdxsupport::EditRecord(*table, number, [&](uint8_t* record) {
                // A new title, in either case (the tag upper-cases it).
                if (what & 1) SetField(*table, record, "TITLE", (e % 2 ? "edited " : "EDITED ") + std::to_string(random() % 2000));
                // Plays around 10: in and out of the FOR clause.
                if (what & 2) SetField(*table, record, "PLAYS", std::to_string(random() % 21));
                // A date few or no other records have: the unique tag gains
                // a key, or loses one when this was its only record; blank
                // now and then.
                if (what & 4) {
                    SetField(*table, record, "ADDED", e % 13 ? "1999" + std::to_string(1001 + random() % 60) : "");
                    redated.push_back(number);
                }
                if (what == 0) SetField(*table, record, "ADDED", "20100110");
            });
        }
        table->CloseTable();
        ExpectTagsMatchRecords(path, cdx);
    }
    {
        SCOPED_TRACE("deletions and recalls");
        // Shared: each change under the file's lock. A deletion takes the
        // record out of the tag whose FOR clause asks for live records.
        auto table = indextest::OpenTable(path, FileAccessMode::amSharedExisting);
        std::vector<int32_t> deleted;
        for (int d = 0; d < 1500; ++d) {
            const int32_t number = anyRecord();
            cdxsupport::EditRecord(*table, number, [](uint8_t* record) { record[0] = '*'; });
            deleted.push_back(number);
        }
        for (size_t d = 0; d < deleted.size(); d += 2)
            cdxsupport::EditRecord(*table, deleted[d], [&](uint8_t* record) {
                record[0] = ' ';
                // Some come back with a new date.
                if (d % 6 == 0) SetField(*table, record, "ADDED", "1998" + std::to_string(1001 + d % 28));
            });
        table->CloseTable();
        ExpectTagsMatchRecords(path, cdx);
    }
    {
        SCOPED_TRACE("two processes appending at once");
        constexpr int kEach = 2500;
        dbftest::ChildProcess one([&](const auto& channel) { return AppendShared(path, "one", kEach, channel); });
        dbftest::ChildProcess two([&](const auto& channel) { return AppendShared(path, "two", kEach, channel); });
        cdxsupport::RunTogether(one, two);
        EXPECT_EQ(indextest::OpenTable(path, FileAccessMode::amSharedReadOnly)->CountRecords(), kRecords + 2 * kEach);
        ExpectTagsMatchRecords(path, cdx);
    }
    {
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        table->CloseTable();
        table->SetIgnoreCdx(true);
        table->OpenTable();
        EXPECT_THROW(DropCdxTag(*table, "NONE"), DbfError);
        for (const char* name : {"PLAYS", "TITLE"}) DropCdxTag(*table, name);
        EXPECT_TRUE(fs::exists(cdx));
        DropCdxTag(*table, "ADDED");
        EXPECT_FALSE(fs::exists(cdx));
        EXPECT_EQ(table->Header().Bytes()[28] & 1, 0);
        table->CloseTable();
    }
    EXPECT_EQ(dbftest::ReadFileBytes(path)[28] & 1, 0);
}
