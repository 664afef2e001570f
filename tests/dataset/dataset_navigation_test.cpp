// Navigation over the record-buffer ring: both directions across deleted
// records, both ends, RecNo and RecordCount, bookmarks, and what a data link
// sees of the buffers.
#include "dataset_test_support.h"
#include "process.h"

#include "dataset/db_errors.h"
#include "dataset/string_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace dbf;
using namespace dbftest;

namespace {

// One scripted step: an action on the dataset and what must hold after it, namely the active
// record's first field and the expected Bof and Eof flags.
struct Step {
    const char* what;
    std::function<void(DbfDataset&)> action;
    const char* current;  // first field of the active record; "" for none
    bool bof;
    bool eof;
};

// Records 1 A, 2 *B, 3 *C, 4 D, 5 E, 6 *F ('*': deleted).
const std::vector<Step> kScript = {
    {"open", [](DbfDataset&) {}, "A", true, false},
    {"next over two deleted", [](DbfDataset& d) { d.Next(); }, "D", false, false},
    {"next", [](DbfDataset& d) { d.Next(); }, "E", false, false},
    {"next at the end", [](DbfDataset& d) { d.Next(); }, "E", false, true},
    {"prior", [](DbfDataset& d) { d.Prior(); }, "D", false, false},
    {"prior over two deleted", [](DbfDataset& d) { d.Prior(); }, "A", false, false},
    {"prior at the start", [](DbfDataset& d) { d.Prior(); }, "A", true, false},
    {"last", [](DbfDataset& d) { d.Last(); }, "E", false, true},
    {"move by -2", [](DbfDataset& d) { EXPECT_EQ(d.MoveBy(-2), -2); }, "A", false, false},
    {"move by 5 stops at the end", [](DbfDataset& d) { EXPECT_EQ(d.MoveBy(5), 2); }, "E", false, true},
    {"show deleted", [](DbfDataset& d) { d.SetShowDeleted(true); }, "E", false, false},
    {"last with deleted", [](DbfDataset& d) { d.Last(); }, "F", false, true},
    {"first with deleted", [](DbfDataset& d) { d.First(); }, "A", true, false},
    {"next to a deleted one", [](DbfDataset& d) { d.Next(); }, "B", false, false},
    {"move by 2", [](DbfDataset& d) { d.MoveBy(2); }, "D", false, false},
    {"hide deleted on a live record", [](DbfDataset& d) { d.SetShowDeleted(false); }, "D", false, false},
    {"recno of a deleted one settles on the next", [](DbfDataset& d) { d.SetRecNo(3); }, "D", false, false},
    {"recno past the end settles on the last", [](DbfDataset& d) { d.SetRecNo(100); }, "E", false, false},
    {"recno 1", [](DbfDataset& d) { d.SetRecNo(1); }, "A", false, false},
    {"delete the first", [](DbfDataset& d) { d.Delete(); }, "D", false, false},
    {"prior after it", [](DbfDataset& d) { d.Prior(); }, "D", true, false},
    {"append and post",
     [](DbfDataset& d) {
         // Append puts G at the physical end, after the deleted F, so the next Prior skips F and
         // lands on E.
         d.Append();
         d.Fields()[0].SetAsString("G");
         d.Post();
     },
     "G", false, false},
    {"prior from the new record", [](DbfDataset& d) { d.Prior(); }, "E", false, false},
    {"edit and post",
     [](DbfDataset& d) {
         // Editing renames E in place; it keeps its physical number 5, which the file check in the
         // loop confirms.
         d.Edit();
         d.Fields()[0].SetAsString("E2");
         d.Post();
     },
     "E2", false, false},
    {"insert and cancel",
     [](DbfDataset& d) {
         // A cancelled insert writes nothing, so RecordCount still equals the file's slot count.
         d.Insert();
         d.Fields()[0].SetAsString("X");
         d.Cancel();
     },
     "E2", false, false},
    {"edit and cancel",
     [](DbfDataset& d) {
         // Cancel brings back the posted text E2 over the unposted Y.
         d.Edit();
         d.Fields()[0].SetAsString("Y");
         d.Cancel();
     },
     "E2", false, false},
    {"delete in the middle", [](DbfDataset& d) { d.Delete(); }, "G", false, false},
    {"first", [](DbfDataset& d) { d.First(); }, "D", true, false},
    {"last", [](DbfDataset& d) { d.Last(); }, "G", false, true},
};

// The parameter is the data link's buffer count.
class NavigationScript : public ::testing::TestWithParam<int> {};

// Runs kScript once per buffer count; after each step the dataset is checked against a fresh read
// of the file, and the link's rows against the records visible at that moment.
TEST_P(NavigationScript, VisibleRecordsFollowTheFile)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    // Six records, three of them marked deleted by the leading '*'.
    AppendTexts(path, {"A", "*B", "*C", "D", "E", "*F"});

    auto dataSet = OpenDbf(path);
    DataSource source;
    source.SetDataSet(dataSet.get());
    RecordingLink link;
    // With 1, 3 and 10 buffers the link shows a single row, fewer rows than there are visible
    // records, and more.
    link.SetBufferCount(GetParam());
    link.SetDataSource(&source);

    for (const Step& step : kScript) {
        SCOPED_TRACE(step.what);
        step.action(*dataSet);
        // Every step, including the ones that edit, insert or cancel, must end back in browse
        // state.
        ASSERT_EQ(dataSet->State(), DataSetState::dsBrowse);
        EXPECT_EQ(dataSet->Fields()[0].AsString(), step.current);
        EXPECT_EQ(dataSet->Bof(), step.bof);
        EXPECT_EQ(dataSet->Eof(), step.eof);

        // RecNo is the physical number; RecordCount every slot.
        const std::vector<FileRecord> file = FileRecords(path);
        // Deleted slots count too: at the start this is 6 although only A, D and E are shown.
        EXPECT_EQ(dataSet->RecordCount(), static_cast<int>(file.size()));
        // Texts in the script are unique, so the matching file record gives the expected physical
        // number, e.g. D is always 4 however many deleted records were skipped to reach it.
        const auto at = std::find_if(file.begin(), file.end(),
                                     [&](const FileRecord& r) { return r.text == step.current; });
        ASSERT_NE(at, file.end());
        EXPECT_EQ(dataSet->RecNo(), at->number);

        // The link's rows are consecutive records as the file holds them,
        // the active one among them.
        std::vector<std::string> visible;
        // Visible records in file order, filtered by the same ShowDeleted setting the dataset uses
        // at this step.
        for (const FileRecord& r : file)
            if (dataSet->ShowDeleted() || !r.deleted) visible.push_back(r.text);
        const std::vector<std::string> rows = link.Rows();
        ASSERT_GT(rows.size(), 0u);
        EXPECT_LE(static_cast<int>(rows.size()), GetParam());
        EXPECT_EQ(rows[static_cast<size_t>(link.ActiveRecord())], step.current);
        // rows[0] fixes where the run starts in visible; the min keeps the slice inside visible,
        // so a link showing more rows than remain fails the comparison instead of reading past the
        // end.
        const auto first = std::find(visible.begin(), visible.end(), rows[0]);
        ASSERT_NE(first, visible.end());
        EXPECT_EQ(std::vector<std::string>(first, first + std::min<std::ptrdiff_t>(rows.size(), visible.end() - first)),
                  rows);
        // Reading the rows moved nothing.
        EXPECT_EQ(dataSet->Fields()[0].AsString(), step.current);
    }
    // B, C and F were deleted from the start and the script deleted A and E2, so only D and G
    // remain live.
    EXPECT_EQ(WalkForward(*dataSet), (std::vector<std::string>{"D", "G"}));
    EXPECT_EQ(WalkBackward(*dataSet), (std::vector<std::string>{"D", "G"}));
}

INSTANTIATE_TEST_SUITE_P(BufferCounts, NavigationScript, ::testing::Values(1, 3, 10));

// Cases: an empty table, one record, one deleted record, a live record between two deleted ones,
// and 2000 records where each i with i % 3 == 1 is deleted, 667 in all, leaving 1333 shown.
TEST(Navigation, BothEndsOfEmptyOneRecordAndLargeTables)
{
    struct Case {
        std::vector<std::string> records;
        std::vector<std::string> shown;
    };
    std::vector<std::string> many;
    for (int i = 0; i < 2000; ++i) many.push_back((i % 3 == 1 ? "*" : "") + std::to_string(i));
    std::vector<std::string> manyShown;
    for (const std::string& r : many)
        if (r[0] != '*') manyShown.push_back(r);
    const std::vector<Case> cases = {
        {{}, {}},
        {{"only"}, {"only"}},
        {{"*gone"}, {}},
        {{"*a", "b", "*c"}, {"b"}},
        {many, manyShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records.size());
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTable(path, 3, {{"NAME", 'C', 10, 0}});
        AppendTexts(path, c.records);
        auto dataSet = OpenDbf(path, true);
        EXPECT_EQ(dataSet->IsEmpty(), c.shown.empty());
        // Bof is set on open even when nothing is shown; Eof only when no record is visible.
        EXPECT_TRUE(dataSet->Bof());
        EXPECT_EQ(dataSet->Eof(), c.shown.empty());
        // Counts every slot, deleted ones included, e.g. 2000 for the large case.
        EXPECT_EQ(dataSet->RecordCount(), static_cast<int>(c.records.size()));
        EXPECT_EQ(WalkForward(*dataSet), c.shown);
        EXPECT_TRUE(dataSet->Eof());
        EXPECT_EQ(WalkBackward(*dataSet), c.shown);
        EXPECT_TRUE(dataSet->Bof());
        dataSet->Last();
        // Last sets Eof; Bof joins it only when the table shows nothing.
        EXPECT_TRUE(dataSet->Eof());
        EXPECT_EQ(dataSet->Bof(), c.shown.empty());
        if (c.shown.empty()) {
            // With nothing shown there is no current record: RecNo is 0 and the field is null.
            EXPECT_EQ(dataSet->RecNo(), 0);
            EXPECT_TRUE(dataSet->Fields()[0].IsNull());
        }
    }
}

// All three records are deleted: the dataset counts as empty yet RecordCount is 3, and showing
// deleted records brings all of them back in file order.
TEST(Navigation, AllDeletedShowsNothingUntilShowDeleted)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    AppendTexts(path, {"*a", "*b", "*c"});
    auto dataSet = OpenDbf(path);
    EXPECT_TRUE(dataSet->IsEmpty());
    EXPECT_EQ(dataSet->RecordCount(), 3);
    dataSet->SetShowDeleted(true);
    EXPECT_EQ(WalkForward(*dataSet), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(dataSet->RecordCount(), 3);
}

// RecNo below 1 goes to the first record shown, in physical and index order.
TEST(Navigation, RecNoBelowOneGoesToTheFirstRecord)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    // The deleted "gone" is physically first, so the first record shown is "c" in physical order
    // and "a" in NAME order.
    AppendTexts(path, {"*gone", "c", "a", "b"});
    {
        // A separate dataset builds the index and is destroyed at the block's end, before the
        // table is opened for the test.
        DbfDataset maker;
        maker.SetTableName(path);
        maker.AddIndex("NAME", "NAME");
    }
    auto dataSet = OpenDbf(path);
    for (const char* order : {"", "NAME"}) {
        dataSet->SetIndexName(order);
        const std::string first = *order ? "a" : "c";
        // -2147483647 - 1 is the smallest 32-bit int; written as a negated 2147483648, the literal
        // would not fit in int.
        for (int recNo : {0, -1, -2147483647 - 1}) {
            // Starting from the last record each time makes the move to the first one observable.
            dataSet->Last();
            dataSet->SetRecNo(recNo);
            EXPECT_EQ(dataSet->Fields()[0].AsString(), first) << order << " " << recNo;
            EXPECT_FALSE(dataSet->Eof());
        }
    }
}

TEST(Navigation, BookmarksSurviveEditsAndCompareByRecord)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    AppendTexts(path, {"a", "b", "c", "d"});
    auto dataSet = OpenDbf(path);
    dataSet->Next();
    const Bookmark b = dataSet->GetBookmark();
    // A bookmark holds four bytes here.
    ASSERT_EQ(b.size(), 4u);
    dataSet->Last();
    const Bookmark d = dataSet->GetBookmark();
    dataSet->Edit();
    dataSet->Fields()[0].SetAsString("d2");
    dataSet->Post();
    dataSet->First();
    dataSet->Edit();
    dataSet->Fields()[0].SetAsString("a2");
    dataSet->Post();
    dataSet->Append();
    dataSet->Fields()[0].SetAsString("e");
    // The edits and the append must not change which records b and d lead to.
    dataSet->Post();

    dataSet->GotoBookmark(b);
    EXPECT_EQ(dataSet->Fields()[0].AsString(), "b");
    dataSet->GotoBookmark(d);
    EXPECT_EQ(dataSet->Fields()[0].AsString(), "d2");
    // b was taken on record 2 and d on record 4, so b orders first; an empty bookmark orders after
    // any other one and equal to another empty one.
    EXPECT_EQ(dataSet->CompareBookmarks(b, d), -1);
    EXPECT_EQ(dataSet->CompareBookmarks(d, b), 1);
    EXPECT_EQ(dataSet->CompareBookmarks(b, b), 0);
    EXPECT_EQ(dataSet->CompareBookmarks(Bookmark(), b), 1);
    EXPECT_EQ(dataSet->CompareBookmarks(b, Bookmark()), -1);
    EXPECT_EQ(dataSet->CompareBookmarks(Bookmark(), Bookmark()), 0);

    // A bookmark of a record deleted since is not found.
    dataSet->GotoBookmark(b);
    // With deleted records hidden, the record b points to can no longer be reached.
    dataSet->Delete();
    try {
        dataSet->GotoBookmark(b);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Record not found");
    }
}

TEST(Navigation, ResyncSeesRecordsAnotherProcessAppended)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    AppendTexts(path, {"a", "b"});
    auto dataSet = OpenDbf(path);
    dataSet->Last();
    // The lambda runs in a child process with its own dataset; its return value is the exit code
    // Wait gives back.
    ChildProcess child([&](const ChildProcess::Channel&) {
        auto other = OpenDbf(path);
        for (const char* text : {"c", "d"}) {
            other->Append();
            other->Fields()[0].SetAsString(text);
            other->Post();
        }
        other->Close();
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0);
    // Refresh re-reads the table, so RecordCount picks up the two appended records and Next from b
    // reaches c.
    dataSet->Refresh();
    EXPECT_EQ(dataSet->RecordCount(), 4);
    dataSet->Next();
    EXPECT_EQ(dataSet->Fields()[0].AsString(), "c");
    EXPECT_EQ(WalkForward(*dataSet), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(DataLinks, NotificationsOfMovesEditsAndStates)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    AppendTexts(path, {"a", "b", "c", "d", "e"});
    DbfDataset dataSet;
    dataSet.SetTableName(path);
    DataSource source;
    source.SetDataSet(&dataSet);
    RecordingLink link;
    link.SetBufferCount(3);
    link.SetDataSource(&source);

    // With 3 buffers, the link's window covers a, b and c on open.
    dataSet.Open();
    EXPECT_EQ(link.events, (std::vector<std::string>{"active"}));
    EXPECT_EQ(link.Rows(), (std::vector<std::string>{"a", "b", "c"}));

    // Each step pairs an action with the exact event list it must raise. A move inside the window
    // a, b, c reports "scrolled 0"; MoveBy(2) from b to d shifts the window to b, c, d and reports
    // "scrolled 1", as does the following move to e.
    const std::vector<std::pair<std::function<void()>, std::vector<std::string>>> steps = {
        {[&] { dataSet.Next(); }, {"scrolled 0"}},
        {[&] { dataSet.MoveBy(2); }, {"scrolled 1"}},
        {[&] { dataSet.Next(); }, {"scrolled 1"}},
        {[&] { dataSet.Edit(); }, {"editing", "record"}},
        {[&] { dataSet.Fields()[0].SetAsString("e2"); }, {"record NAME"}},
        {[&] { dataSet.Post(); }, {"update", "browsing", "changed"}},
        {[&] { dataSet.First(); }, {"changed"}},
        {[&] {
             // With controls disabled, the two moves raise nothing until EnableControls, which
             // sends a single "changed".
             dataSet.DisableControls();
             dataSet.Next();
             dataSet.Next();
             dataSet.EnableControls();
         },
         {"changed"}},
        {[&] { dataSet.Close(); }, {"inactive"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        link.events.clear();
        steps[i].first();
        EXPECT_EQ(link.events, steps[i].second);
    }
    // After Close the link holds no rows.
    EXPECT_EQ(link.RecordCount(), 0);
}

TEST(DataLinks, BufferRingFollowsTheWidestLink)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    std::vector<std::string> texts;
    for (int i = 0; i < 50; ++i) texts.push_back("r" + std::to_string(i));
    AppendTexts(path, texts);
    auto dataSet = OpenDbf(path);
    DataSource source;
    source.SetDataSet(dataSet.get());
    RecordingLink grid;
    // The buffer count is set here after the source is attached, the reverse of the order in the
    // other tests.
    grid.SetDataSource(&source);
    grid.SetBufferCount(20);
    EXPECT_EQ(grid.Rows().size(), 20u);
    // Record numbers start at 1 while the texts start at r0, so record 30 holds "r29".
    dataSet->SetRecNo(30);
    EXPECT_EQ(dataSet->Fields()[0].AsString(), "r29");
    std::vector<std::string> rows = grid.Rows();
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[static_cast<size_t>(grid.ActiveRecord())], "r29");
    // Shrinking keeps the active record in sight.
    grid.SetBufferCount(4);
    rows = grid.Rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[static_cast<size_t>(grid.ActiveRecord())], "r29");
    EXPECT_EQ(dataSet->Fields()[0].AsString(), "r29");
    dataSet->Last();
    rows = grid.Rows();
    // Last brings the final four records into the 4-row window, r46 to r49 for 50 records.
    EXPECT_EQ(rows, (std::vector<std::string>{"r46", "r47", "r48", "r49"}));
}

}  // namespace
