/*
 * Checks how DbfCursor steps through a table opened by DbfFile, and the defaults of the
 * process-wide DbfGlobals. Each cursor test writes a table of one two-digit numeric field into a
 * temporary directory, opens it and builds a cursor on the open DbfFile. Positions run from 0
 * before the first record, through 1..n on the records, to n + 1 past the last, and a move that
 * leaves the records returns false. One test has a child process append to the file and checks
 * that the cursor's length follows without reopening.
 */
#include "storage/dbf_cursor.h"

#include "platform/code_pages.h"
#include "platform/system_info.h"
#include "process.h"
#include "storage/dbf_file.h"
#include "storage/dbf_globals.h"
#include "storage/language_drivers.h"
#include "table_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace dbf;

namespace {

// Every record is three bytes, a leading blank and the two digits of N, holding 10, 11 and so on;
// past 90 records the number would outgrow the field.
std::string TableWith(const dbftest::TempDir& dir, int records)
{
    dbftest::TableLayout layout;
    layout.fields = {{"N", 'N', 2}};
    for (int i = 0; i < records; ++i) layout.records.push_back(" " + std::to_string(10 + i));
    const std::string path = dir.File("c.dbf");
    dbftest::WriteFileBytes(path, dbftest::TableBytes(layout));
    return path;
}

}  // namespace

TEST(DbfCursor, EmptyTable)
{
    dbftest::TempDir dir;
    DbfFile table;
    table.SetPathName(TableWith(dir, 0));
    table.OpenTable();
    DbfCursor cursor(&table);
    cursor.MoveToEnd();
    EXPECT_EQ(cursor.Position(), 0);
    EXPECT_FALSE(cursor.MoveNext());
    // A failed MoveNext still moves to one past the last record, which for an empty table is
    // position 1.
    EXPECT_EQ(cursor.Position(), 1);
    EXPECT_EQ(cursor.SequenceLength(), 0);
}

TEST(DbfCursor, WalksThreeRecordsBothWays)
{
    dbftest::TempDir dir;
    DbfFile table;
    table.SetPathName(TableWith(dir, 3));
    table.OpenTable();
    DbfCursor cursor(&table);
    cursor.MoveToStart();
    for (int n = 1; n <= 3; ++n) {
        EXPECT_TRUE(cursor.MoveNext());
        EXPECT_EQ(cursor.CurrentRecord(), n);
        EXPECT_EQ(cursor.CurrentSequence(), n);
    }
    EXPECT_FALSE(cursor.MoveNext());
    EXPECT_EQ(cursor.Position(), 4);
    for (int n = 3; n >= 1; --n) {
        EXPECT_TRUE(cursor.MovePrior());
        EXPECT_EQ(cursor.Position(), n);
    }
    EXPECT_FALSE(cursor.MovePrior());
    EXPECT_EQ(cursor.Position(), 0);
    EXPECT_FALSE(cursor.MovePrior());
    cursor.MoveToEnd();
    EXPECT_EQ(cursor.Position(), 4);
    // GotoRecord puts the cursor on record 2 itself, so the next step lands on 3.
    cursor.GotoRecord(2);
    EXPECT_TRUE(cursor.MoveNext());
    EXPECT_EQ(cursor.Position(), 3);
}

TEST(DbfCursor, SequenceFollowsAppendsOfOtherProcesses)
{
    dbftest::TempDir dir;
    const std::string path = TableWith(dir, 2);
    DbfFile table;
    table.SetPathName(path);
    // Shared read-only access lets the child process write to the file while the table stays open
    // here.
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    DbfCursor cursor(&table);
    EXPECT_EQ(cursor.SequenceLength(), 2);
    dbftest::ChildProcess child([&](const dbftest::ChildProcess::Channel&) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        // Two raw records of three bytes each, appended after the file's existing bytes.
        out << " 77 88";
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    // 13 bytes after the header (the old end-of-file byte among them): 4 records.
    EXPECT_EQ(cursor.SequenceLength(), 4);
    cursor.GotoRecord(3);
    // Record 4 is now the last one, so the second step finds no record.
    EXPECT_TRUE(cursor.MoveNext());
    EXPECT_FALSE(cursor.MoveNext());
}

TEST(DbfGlobals, ProcessWideSettings)
{
    DbfGlobals& globals = EngineGlobals();
    EXPECT_EQ(&globals, &EngineGlobals());
    EXPECT_TRUE(globals.CurrencyAsBCD);
    EXPECT_EQ(globals.FallbackCodePage, AnsiCodePage());
    EXPECT_EQ(globals.NewTableLanguageId, LanguageIdFor(AnsiCodePage(), UserDefaultLcid(), false));
    EXPECT_TRUE(globals.IsCodePageInstalled(1252));
    EXPECT_TRUE(globals.IsCodePageInstalled(866));
    EXPECT_TRUE(globals.IsCodePageInstalled(620));  // a table of our own
    EXPECT_FALSE(globals.IsCodePageInstalled(12345));
    // The lock holder name is the computer name cut to 15 characters.
    EXPECT_EQ(globals.LockHolderName, ComputerName().substr(0, 15));
    EXPECT_EQ(globals.LockHolderNameLength, static_cast<int32_t>(globals.LockHolderName.size()));
    // A separate instance, so choosing a code page here leaves the engine's globals unchanged; the
    // call also sets NewTableLanguageId.
    DbfGlobals fresh;
    EXPECT_EQ(fresh.ChooseLanguageForCodePage(866), LanguageIdFor(866, UserDefaultLcid(), false));
    EXPECT_EQ(fresh.NewTableLanguageId, LanguageIdFor(866, UserDefaultLcid(), false));
}
