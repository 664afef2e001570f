// Copying whole tables record by record through variant values, as the song
// merger's "IMPORT Database" and dbftool copy do.
#include "dataset_test_support.h"

#include "dataset/record_copy.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dbf;
using namespace dbftest;

namespace {

// A song collection of 50 records, every fifth field empty, records 7 and
// 31 deleted.
void MakeCollection(const std::string& path)
{
    // Table level 3 with one field each of character, whole number, number with two decimals,
    // date, logical and memo, so the copy takes every one of these types through a variant; the
    // memo field gives the table its collection.dbt file, which the first test reads.
    CreateTable(path, 3, {{"TITLE", 'C', 40, 0}, {"NUMBER", 'N', 5, 0}, {"TEMPO", 'N', 6, 2}, {"ADDED", 'D', 8, 0},
                          {"PUBLIC", 'L', 1, 0}, {"WORDS", 'M', 10, 0}});
    auto d = OpenDbf(path);
    for (int i = 1; i <= 50; ++i) {
        d->Append();
        for (int f = 0; f < d->FieldCount(); ++f) {
            // With i from 1 to 50 and f from 0 to 5, one field in five is skipped: record 5 leaves
            // TITLE empty and record 4 leaves NUMBER empty, which is why original[3][1] is null
            // later.
            if ((i + f) % 5 == 0) continue;  // left empty
            Field& field = d->Fields()[f];
            switch (f) {
            case 0: field.SetAsString("Song " + std::to_string(i) + " \xe9t\xe9"); break;
            case 1: field.SetAsInteger(i * 37); break;
            case 2: field.SetAsFloat(i * 1.25); break;
            case 3: field.SetAsString(std::to_string(1940 + i) + "-06-1" + std::to_string(i % 10)); break;
            case 4: field.SetAsBoolean(i % 2 == 0); break;
            // Memo length grows by 23 a record, up to 1150 letters for record 50, and ends with CR
            // LF so line breaks must survive the copy.
            case 5: field.SetAsString(std::string(static_cast<size_t>(i * 23), static_cast<char>('a' + i % 26)) + "\r\nend"); break;
            }
        }
        d->Post();
    }
    // Deleting after every record is posted; the copy must then yield 50 - 2 = 48 live records.
    for (int n : {7, 31}) {
        d->SetRecNo(n);
        d->Delete();
    }
}

// Walks the visible records from First to Eof, one variant per field, and leaves the dataset at
// Eof.
std::vector<std::vector<Variant>> Values(DataSet& d)
{
    std::vector<std::vector<Variant>> rows;
    for (d.First(); !d.Eof(); d.Next()) {
        std::vector<Variant> row;
        for (int f = 0; f < d.FieldCount(); ++f) row.push_back(d.Fields()[f].AsVariant());
        rows.push_back(std::move(row));
    }
    return rows;
}

TEST(RecordCopy, AppendsEveryLiveRecordWithItsValues)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("songs.dbf");
    MakeCollection(source);
    // Source bytes taken before the copy so the end of the test can show the copy only read them.
    const std::vector<uint8_t> sourceTable = ReadFileBytes(source);
    const std::vector<uint8_t> sourceMemo = ReadFileBytes(dir.File("collection.dbt"));

    auto from = OpenDbf(source, true);
    DbfDataset to;
    to.SetTableName(target);
    to.SetTableLevel(3);
    to.CreateEmptyTableFrom(from->GetTableFieldDefs());
    to.Open();
    // Songs already there stay.
    to.Append();
    to.Fields()[0].SetAsString("already there");
    to.Post();

    // The return value counts appended records, 48 here. After it the source sits at Eof, the
    // target's controls are enabled again, and the target holds 1 + 48 = 49 records.
    EXPECT_EQ(AppendAllRecords(*from, to), 48);
    EXPECT_TRUE(from->Eof());
    EXPECT_FALSE(to.ControlsDisabled());
    EXPECT_EQ(to.RecordCount(), 49);

    std::vector<std::vector<Variant>> copied = Values(to);
    // The record added before the copy comes first and is dropped so the rest compare one to one.
    copied.erase(copied.begin());
    const std::vector<std::vector<Variant>> original = Values(*from);
    ASSERT_EQ(copied.size(), 48u);
    EXPECT_TRUE(copied == original);
    EXPECT_EQ(original[5][0].AsString(), "Song 6 \xe9t\xe9");
    EXPECT_TRUE(original[3][1].IsNull());
    from->Close();
    EXPECT_EQ(ReadFileBytes(source), sourceTable);
    EXPECT_EQ(ReadFileBytes(dir.File("collection.dbt")), sourceMemo);
}

TEST(RecordCopy, ATargetWithFewerFieldsIsRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("small.dbf");
    MakeCollection(source);
    // Two fields against the source's six; the one "kept" record shows nothing is appended on
    // refusal.
    CreateTable(target, 3, {{"TITLE", 'C', 40, 0}, {"NUMBER", 'N', 5, 0}});
    AppendTexts(target, {"kept"});
    auto from = OpenDbf(source, true);
    auto to = OpenDbf(target);
    try {
        AppendAllRecords(*from, *to);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Cannot copy records: the target table has 2 fields, the source table 6.");
    }
    // The refusal leaves the target browsing, not in an open append.
    EXPECT_EQ(to->State(), DataSetState::dsBrowse);
    EXPECT_FALSE(to->ControlsDisabled() || from->ControlsDisabled());
    to->Close();
    EXPECT_EQ(FileRecords(target).size(), 1u);
}

TEST(RecordCopy, ARecordThatFailsIsCancelledNotLeftHalfWritten)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("songs.dbf");
    MakeCollection(source);
    auto from = OpenDbf(source, true);
    {
        DbfDataset to;
        to.SetTableName(target);
        // The inner scope ends the dataset after creating the table, so its memo file can be
        // removed.
        to.CreateEmptyTableFrom(from->GetTableFieldDefs());
    }
    std::filesystem::remove(dir.File("songs.dbt"));  // memos have nowhere to go
    auto to = OpenDbf(target);
    // Record 1 already holds a memo ((1 + 5) % 5 is not 0), so the copy fails at the first memo it
    // writes.
    EXPECT_THROW(AppendAllRecords(*from, *to), DbfError);
    EXPECT_EQ(to->State(), DataSetState::dsBrowse);
    EXPECT_FALSE(to->ControlsDisabled());
    // Records before the first memo went in whole; nothing after it.
    for (const FileRecord& r : FileRecords(target)) EXPECT_FALSE(r.text.empty());
    // At most one record can reach the file, and the loop above requires any record that did to
    // carry its title.
    EXPECT_LT(to->RecordCount(), 2);
}

}  // namespace
