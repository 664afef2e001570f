// Creating a table through the dataset over an existing one: a layout the
// level cannot hold, or a listed index whose expression makes no key, is
// refused before the files are touched; a creation that fails on disk
// leaves no table file.
#include "dataset_test_support.h"
#include "process.h"

#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/resource.h>

using namespace dbf;
using namespace dbftest;

// Every refusal below runs on a fresh dataset pointed at a table that already holds a record and a
// memo. The bytes of both files, taken beforehand, must come back unchanged, and no index file may
// appear, so each check has to refuse before anything is opened for writing.
TEST(Creating, RefusedLayoutsLeaveTheTableAndItsMemoAsTheyWere)
{
    TempDir dir;
    const std::string path = dir.File("songs.dbf");
    const std::string memoPath = dir.File("songs.dbt");
    // A level 4 table with an M field also makes songs.dbt beside it, which is the memo file the
    // checks compare.
    CreateTable(path, 4, {{"TITLE", 'C', 20, 0}, {"WORDS", 'M', 10, 0}});
    {
        // The record and memo text are posted inside a block, so the writing dataset is gone
        // before the files are read.
        auto d = OpenDbf(path);
        d->Append();
        d->FieldByName("TITLE").SetAsString("Amazing grace");
        d->FieldByName("WORDS").SetAsString("how sweet the sound");
        d->Post();
    }
    // These snapshots hold the posted record and memo text; every case compares against them.
    const std::vector<uint8_t> table = ReadFileBytes(path);
    const std::vector<uint8_t> memo = ReadFileBytes(memoPath);
    const std::string foxPath = dir.File("prices.dbf");
    // This second table exists only to supply a field list with a Y field. The first case asks a
    // dataset with no level set to create that list, and the message names a dBase IV table.
    CreateTable(foxPath, 25, {{"TITLE", 'C', 20, 0}, {"PRICE", 'Y', 8, 4}});
    auto prices = OpenDbf(foxPath, true);

    // Each case gives a label for failure output, the steps that try a layout on a fresh dataset,
    // and the exact text ErrorOf must return.
    struct Case {
        const char* what;
        std::function<void(DbfDataset&)> prepare;
        const char* message;
    };
    const Case cases[] = {
        {"a currency field at level 4",
         [&](DbfDataset& d) { d.CreateEmptyTableFrom(prices->GetTableFieldDefs()); },
         "Cannot create field \"PRICE\": type Y cannot be stored in a dBase IV table."},
        {"a name given twice",
         [](DbfDataset& d) {
             // The two names differ only in case and still count as the same name; the message
             // quotes the second spelling.
             d.FieldDefs().Add("Title", FieldType::ftString, 10, false);
             d.FieldDefs().Add("TITLE", FieldType::ftString, 10, false);
             d.CreateEmptyTable();
         },
         "Cannot create field \"TITLE\": the name is given twice."},
        {"a name too long for the level",
         [](DbfDataset& d) {
             // The name is thirteen characters, which is over the limit of ten that the message
             // states.
             d.FieldDefs().Add("TITLE_OF_SONG", FieldType::ftString, 10, false);
             d.CreateEmptyTable();
         },
         "Cannot create field \"TITLE_OF_SONG\": the name is longer than 10 characters."},
        {"an index on no field",
         [](DbfDataset& d) {
             d.FieldDefs().Add("TITLE", FieldType::ftString, 10, false);
             DbfIndexDef& index = d.Indexes().Add();
             index.SetIndexFile("NOPE");
             // The sort expression names no field in the defs, so it cannot make a key.
             index.SetSortField("NOPE");
             d.CreateEmptyTable();
         },
         "Index based on unknown field \"NOPE\"."},
        {"an index of a logical key",
         [](DbfDataset& d) {
             d.FieldDefs().Add("TITLE", FieldType::ftString, 10, false);
             DbfIndexDef& index = d.Indexes().Add();
             index.SetIndexFile("odd.ndx");
             // A comparison makes a logical key, and an index key here can only be a string or a
             // float.
             index.SetSortField("TITLE = 'x'");
             d.CreateEmptyTable();
         },
         "Invalid index type: can only be string or float."},
    };
    // A new dataset for each case keeps field and index defs from piling up across cases.
    for (const Case& c : cases) {
        DbfDataset d;
        d.SetTableName(path);
        EXPECT_EQ(ErrorOf([&] { c.prepare(d); }), c.message) << c.what;
        EXPECT_EQ(ReadFileBytes(path), table) << c.what;
        EXPECT_EQ(ReadFileBytes(memoPath), memo) << c.what;
        // A refusal must leave behind neither the structural index nor the .ndx file the last case
        // names.
        EXPECT_FALSE(std::filesystem::exists(dir.File("songs.mdx"))) << c.what;
        EXPECT_FALSE(std::filesystem::exists(dir.File("odd.ndx"))) << c.what;
    }

    // A layout the level holds replaces the table and empties its memo file.
    DbfDataset d;
    d.SetTableName(path);
    // The level is set before creating. The field list the first case refused is then accepted and
    // replaces the existing table.
    d.SetTableLevel(25);
    d.CreateEmptyTableFrom(prices->GetTableFieldDefs());
    d.Open();
    // No records remain, so the table was created anew and nothing was appended to the old one.
    EXPECT_EQ(d.RecordCount(), 0);
    // The type is compared with the source field's type rather than a fixed one, so the check
    // follows whatever Y maps to.
    EXPECT_EQ(d.FieldByName("PRICE").DataType(), prices->FieldByName("PRICE").DataType());
}

// A creation that fails on disk (files may not grow past a limit) removes
// the table file it began.
TEST(Creating, ACreationThatFailsOnDiskLeavesNoTable)
{
    TempDir dir;
    const std::string path = dir.File("songs.dbf");
    CreateTable(path, 4, {{"TITLE", 'C', 20, 0}});
    // The size limit is set in a child process so it never applies to the test runner. Each
    // non-zero return marks which step failed.
    ChildProcess child([&](const ChildProcess::Channel&) {
        // The limit is 300 bytes for both the soft and the hard limit. A header that describes
        // twelve fields runs past that, so the creation's write fails partway.
        rlimit rl{300, 300};
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
        DbfDataset d;
        d.SetTableName(path);
        for (int i = 0; i < 12; ++i) d.FieldDefs().Add("F" + std::to_string(i), FieldType::ftString, 10, false);
        // Only the engine's write-failure kind counts; any other error, or no error, returns 3.
        if (KindOf([&] { d.CreateEmptyTable(); }) != ErrorKind::WriteFailed) return 3;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    // The table existed before this test, and a creation that failed must not leave the old file
    // or a partial new one.
    EXPECT_FALSE(std::filesystem::exists(path));
}
