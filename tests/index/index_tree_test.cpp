// The B+-trees of both file kinds under appends, edits and deletions:
// splits at every level, pages emptied by deletes, duplicates across page
// edges, uniqueness, searching, ranges and approximate positions.
#include "index/index_check.h"
#include "index_fixture.h"
#include "platform/byte_order.h"
#include "error_kinds.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

using namespace dbf;
using namespace indextest;

namespace {

// Counts pages from the selected tag's root down through Child() until it gives null; the tests
// read the count as the number of levels, so 3 means at least one level between root and leaves.
int ChainDepth(const IndexFile& index)
{
    int depth = 0;
    for (const IndexPage* page = index.CurrentRoot(); page; page = page->Child()) ++depth;
    return depth;
}

// Reports every problem of every tag as its own failure, and asks nothing of entry counts.
void ExpectSound(DbfFile& table, IndexFile& index)
{
    for (const IndexCheckResult& result : CheckIndexFile(table, index))
        for (const std::string& problem : result.problems) ADD_FAILURE() << result.tag << ": " << problem;
}

// The records' text keys in file order: what a walk must give, equal keys in record order.
std::vector<int32_t> ExpectedOrder(const std::map<int32_t, std::string>& keys, bool descending = false)
{
    // Pairs are keyed first so the sort orders by text; std::map hands them over in ascending
    // record number, and stable_sort keeps that among equal keys, descending or not. E.g. {1:"B",
    // 2:"A", 3:"B"} gives 2, 1, 3 ascending and 1, 3, 2 descending.
    std::vector<std::pair<std::string, int32_t>> entries;
    for (const auto& [recNo, key] : keys) entries.emplace_back(key, recNo);
    std::stable_sort(entries.begin(), entries.end(), [descending](const auto& a, const auto& b) {
        return descending ? a.first > b.first : a.first < b.first;
    });
    std::vector<int32_t> order;
    for (const auto& entry : entries) order.push_back(entry.second);
    return order;
}

std::string Padded(std::string text, size_t size)
{
    // Pads with spaces, or cuts, to exactly size bytes: "K99" at size 100 becomes K99 and 97
    // blanks, the form in which the expected keys are compared.
    text.resize(size, ' ');
    return text;
}

// Changes a record's first field through the table: the tags move its key.
void EditFirstField(DbfFile& table, int32_t recNo, const std::string& value)
{
    // The buffer spans the whole record; only the first field's bytes, at its FieldOffset, are
    // overwritten between BeginRecordEdit and FinishRecordEdit.
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    table.BeginRecordEdit(recNo, record.data());
    const DbfFieldDef& field = table.FieldDefinitions().FieldAt(0);
    const std::string padded = Padded(value, static_cast<size_t>(field.Size()));
    std::copy(padded.begin(), padded.end(), record.begin() + field.FieldOffset());
    table.FinishRecordEdit(recNo, record.data());
}

// One growth run: keySize is both the NAME field width and the key length, which sets how many
// keys fit a page; mode is how the table is opened, before and after the reopen.
struct TreeCase {
    const char* name;
    const char* indexName;  // an NDX file name, or an MDX tag
    int keySize;
    FileAccessMode mode;
};

}  // namespace

class TreeGrowth : public testing::TestWithParam<TreeCase> {};

TEST_P(TreeGrowth, SplitsEveryLevelAndEmptiesLeavesByEdits)
{
    const TreeCase& c = GetParam();
    dbftest::TempDir dir;
    const std::string path = dir.File("tree.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', c.keySize}});
    auto table = OpenTable(path, c.mode);
    // A name with a dot is an NDX file placed in the temp directory; any other is a tag of the
    // table's MDX.
    const std::string indexName = std::string(c.indexName).find('.') != std::string::npos ? dir.File(c.indexName)
                                                                                          : c.indexName;
    // Created empty first, so that every key arrives one by one.
    IndexFile* index = &CreateIndex(*table, indexName, "NAME");
    // The fixed seed makes the 700 keys, and so the page splits, repeat from run to run.
    std::mt19937 random(7);
    std::map<int32_t, std::string> keys;
    const int count = 700;
    for (int i = 0; i < count; ++i) {
        // Few distinct values: long runs of equal keys cross page edges.
        const std::string key = "K" + std::to_string(random() % 150);
        // Append returns the new record number, which keys the map of expected text.
        keys[Append(*table, {key})] = Padded(key, static_cast<size_t>(c.keySize));
    }
    // A key equal to the greatest, and a new greatest.
    keys[Append(*table, {"K99"})] = Padded("K99", static_cast<size_t>(c.keySize));
    keys[Append(*table, {"ZZZ"})] = Padded("ZZZ", static_cast<size_t>(c.keySize));
    // For NDX cases this passes the bare file name, for MDX the tag name.
    index->SelectTagByName(c.indexName);
    // 702 keys must build at least three levels for every key width listed.
    EXPECT_GE(ChainDepth(*index), 3);
    EXPECT_EQ(Walk(*index), ExpectedOrder(keys));
    ExpectSound(*table, *index);

    // Moving most keys elsewhere empties whole leaves and unlinks them.
    for (auto& [recNo, key] : keys) {
        // Records whose number divides by 7 keep their key, so old keys stay scattered between
        // moved ones; the rest take M0..M4 by record number mod 5, e.g. record 12 becomes "M2".
        if (recNo % 7 == 0) continue;
        const std::string moved = "M" + std::to_string(recNo % 5);
        EditFirstField(*table, recNo, moved);
        key = Padded(moved, static_cast<size_t>(c.keySize));
    }
    index->SelectTagByName(c.indexName);
    EXPECT_EQ(Walk(*index), ExpectedOrder(keys));
    // Reversed, the backward walk must match the forward order, equal keys included.
    std::vector<int32_t> backwards = Walk(*index, true);
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, ExpectedOrder(keys));
    ExpectSound(*table, *index);

    // The file holds what memory held.
    table->CloseTable();
    table = OpenTable(path, c.mode);
    // An index the reopened table does not already know is opened by name before it is looked up
    // again.
    index = FindIndexFile(*table, indexName);
    if (!index) {
        OpenOrCreateIndex(*table, indexName, "", {}, false);
        index = FindIndexFile(*table, indexName);
    }
    ASSERT_NE(index, nullptr);
    index->SelectTagByName(c.indexName);
    EXPECT_EQ(Walk(*index), ExpectedOrder(keys));
    ExpectSound(*table, *index);
}

// Both file kinds, exclusive and shared opens, and key widths of 100, 40 and 60 bytes, which
// change how many keys fit a page and so where pages split.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TreeGrowth,
    testing::Values(TreeCase{"Mdx100", "NAME", 100, FileAccessMode::amExclusiveExisting},
                    TreeCase{"Ndx100", "name.ndx", 100, FileAccessMode::amExclusiveExisting},
                    TreeCase{"Ndx40Shared", "name.ndx", 40, FileAccessMode::amSharedExisting},
                    TreeCase{"Mdx60Shared", "NAME", 60, FileAccessMode::amSharedExisting}),
    [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

TEST(TreeBuild, FillingATagGivesTheSameTreeAsAddingKeys)
{
    // The fill of a new tag writes the tree at once; it must read like one
    // grown key by key, and take keys afterwards like one.
    dbftest::TempDir dir;
    const std::string path = dir.File("fill.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 100}, {"N", 'N', 8, 2}});
    auto table = OpenTable(path);
    std::mt19937 random(11);
    std::map<int32_t, std::string> keys;
    // All 500 rows exist before either tag, so CreateIndex fills NAME from the whole table; the
    // 200 appends below then go in one key at a time.
    for (int i = 0; i < 500; ++i) {
        const std::string key = "F" + std::to_string(random() % 90);
        keys[Append(*table, {key, std::to_string(static_cast<int>(random() % 2000) - 1000) + ".25"})] =
            Padded(key, 100);
    }
    IndexFile& index = CreateIndex(*table, "NAME", "NAME");
    // A second, descending tag in the same MDX, so the filled NAME tag shares its file with
    // another.
    CreateIndex(*table, "N", "N", {IndexOption::ixDescending});
    // NAME is selected again because the tag N was created after it.
    index.SelectTagByName("NAME");
    EXPECT_GE(ChainDepth(index), 3);
    EXPECT_EQ(Walk(index), ExpectedOrder(keys));
    for (int i = 0; i < 200; ++i) {
        const std::string key = "F" + std::to_string(random() % 90);
        keys[Append(*table, {key, "1"})] = Padded(key, 100);
    }
    index.SelectTagByName("NAME");
    EXPECT_EQ(Walk(index), ExpectedOrder(keys));
    ExpectSound(*table, index);
}

TEST(TreeDuplicates, EqualKeysAcrossPagesKeepRecordOrderAndEachCanBeFound)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("dup.dbf");
    CreateTable(path, TableFormat::tfDbase3, {{"NAME", 'C', 100}});
    auto table = OpenTable(path);
    IndexFile& index = CreateIndex(*table, dir.File("dup.ndx"), "NAME");  // four keys a page
    std::vector<int32_t> same;
    // Record 1 is "A", records 2..31 are "SAME" and record 32 is "Z", hence the expected order.
    Append(*table, {"A"});
    for (int i = 0; i < 30; ++i) same.push_back(Append(*table, {"SAME"}));
    Append(*table, {"Z"});
    std::vector<int32_t> expected = {1};
    expected.insert(expected.end(), same.begin(), same.end());
    expected.push_back(32);
    EXPECT_EQ(Walk(index), expected);

    // Each record is found under its key, wherever among the equal keys it lies.
    const std::vector<uint8_t> key = TextKey(index, "SAME");
    for (const int32_t recNo : same) {
        // LocateKey takes both the record number and the key, returns 0 on a hit and leaves the
        // cursor on that very record, even deep inside the run of equal keys.
        EXPECT_EQ(index.Cursor().LocateKey(recNo, key.data()), 0) << recNo;
        EXPECT_EQ(index.Cursor().CurrentRecNo(), recNo);
    }
    // SeekEqual stops on the first of the equal keys, the lowest record number; SeekAfter skips
    // the whole run to the next greater key, "Z" in record 32.
    ASSERT_TRUE(index.Cursor().SeekKey(key.data(), SearchMode::SeekEqual));
    EXPECT_EQ(index.Cursor().CurrentRecNo(), same.front());
    ASSERT_TRUE(index.Cursor().SeekKey(key.data(), SearchMode::SeekAfter));
    EXPECT_EQ(index.Cursor().CurrentRecNo(), 32);

    // Removing one from the middle takes exactly that entry.
    EditFirstField(*table, same[17], "B");
    expected.erase(std::find(expected.begin(), expected.end(), same[17]));
    expected.insert(expected.begin() + 1, same[17]);
    // An NDX holds one tag, number 0.
    index.SelectTagNo(0);
    EXPECT_EQ(Walk(index), expected);
    ExpectSound(*table, index);
}

TEST(TreeUniqueness, UniqueKeepsTheFirstRecordDistinctRefusesTheSecond)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("u.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"CODE", 'C', 6}, {"NAME", 'C', 10}});
    auto table = OpenTable(path);
    Append(*table, {"A1", "first"});
    // Three tags on one table: UCODE unique, DCODE primary and NAME plain; the same CODE key goes
    // into the first two.
    IndexFile& index = CreateIndex(*table, "UCODE", "CODE", {IndexOption::ixUnique});
    CreateIndex(*table, "DCODE", "CODE", {IndexOption::ixPrimary});
    CreateIndex(*table, "NAME", "NAME");
    const std::vector<uint8_t> fileBefore = dbftest::ReadFileBytes(path);

    // Distinct: the append fails with the engine's message and changes nothing.
    try {
        // DCODE refuses the second "A1"; the message names that tag and record 1, which already
        // holds the key.
        Append(*table, {"A1", "second"});
        FAIL() << "no key violation";
    } catch (const DbfError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::KeyViolation);
        EXPECT_STREQ(e.what(), "Key violation. (Key already present in file).\r\nIndex: DCODE\r\nRecord=1 Key='A1'.");
    }
    // Nothing moved: there is still one record, and each tag lists only record 1.
    EXPECT_EQ(table->CountRecords(), 1);
    for (const char* tag : {"UCODE", "DCODE", "NAME"}) {
        index.SelectTagByName(tag);
        EXPECT_EQ(Walk(index), std::vector<int32_t>{1}) << tag;
    }

    // Deleting the record frees its key in the distinct tag only.
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    // Deletion is an edit: NoteRecordDeleted is told first, then byte 0, the record's delete flag,
    // is set to '*' before the finish.
    table->BeginRecordEdit(1, record.data());
    table->NoteRecordDeleted(1, record.data());
    record[0] = '*';
    table->FinishRecordEdit(1, record.data());
    // The deleted record leaves DCODE, while UCODE still lists it below, which is why the second
    // "A1" finds no room there.
    index.SelectTagByName("DCODE");
    EXPECT_TRUE(Walk(index).empty());
    // With record 1 gone from DCODE, the same key is accepted there for record 2.
    EXPECT_EQ(Append(*table, {"A1", "second"}), 2);
    index.SelectTagByName("DCODE");
    EXPECT_EQ(Walk(index), std::vector<int32_t>{2});
    // Unique: the first record keeps the key, the second gets no entry.
    index.SelectTagByName("UCODE");
    EXPECT_EQ(Walk(index), std::vector<int32_t>{1});
    index.SelectTagByName("NAME");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{1, 2}));
    ExpectSound(*table, index);

    // A change to a key another record holds is refused before any tag moves.
    Append(*table, {"B2", "third"});
    std::vector<uint8_t> edit(static_cast<size_t>(table->RecordLength()));
    table->BeginRecordEdit(3, edit.data());
    // Byte 0 is the delete flag, CODE fills bytes 1..6 and NAME bytes 7..16; the edit sets CODE to
    // "A1", which record 2 holds in DCODE.
    std::copy_n("A1    ", 6, edit.begin() + 1);
    std::copy_n("renamed   ", 10, edit.begin() + 7);
    EXPECT_THROW(table->FinishRecordEdit(3, edit.data()), DbfError);
    table->Locks().Release(3);
    index.SelectTagByName("NAME");
    // Had NAME taken "renamed", the walk would read 1, 3, 2; UCODE still lists record 3 under
    // "B2".
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{1, 2, 3}));
    index.SelectTagByName("UCODE");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{1, 3}));
    ExpectSound(*table, index);
    (void)fileBefore;
}

TEST(TreeSearch, SeekModesAndRanges)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("s.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"K", 'C', 2}});
    auto table = OpenTable(path);
    // Sorted, the keys read A(3), B(2), BB(5), C(4), CA(1).
    for (const char* key : {"CA", "B", "A", "C", "BB"}) Append(*table, {key});  // records 1..5
    IndexFile& index = CreateIndex(*table, "K", "K");
    auto key = [&](const char* text) { return TextKey(index, text); };

    // "AB" is absent, so SeekEqual fails and SeekNearest lands on the next greater key "B"; "D"
    // lies above every key, so even SeekNearest fails.
    EXPECT_FALSE(index.Cursor().SeekKey(key("AB").data(), SearchMode::SeekEqual));
    ASSERT_TRUE(index.Cursor().SeekKey(key("AB").data(), SearchMode::SeekNearest));
    EXPECT_EQ(index.Cursor().CurrentRecNo(), 2);  // B
    EXPECT_FALSE(index.Cursor().SeekKey(key("D").data(), SearchMode::SeekNearest));
    // SeekAfter passes over the equal key "B" to "BB", and after "CA", the greatest, there is
    // nothing.
    ASSERT_TRUE(index.Cursor().SeekKey(key("B").data(), SearchMode::SeekAfter));
    EXPECT_EQ(index.Cursor().CurrentRecNo(), 5);  // BB
    EXPECT_FALSE(index.Cursor().SeekKey(key("CA").data(), SearchMode::SeekAfter));

    // Both ends are inclusive: "B", "BB" and "C" are in, "CA" is out.
    index.Cursor().SetKeyRange(key("B").data(), key("C").data());
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{2, 5, 4}));
    EXPECT_EQ(Walk(index, true), (std::vector<int32_t>{4, 5, 2}));
    // GoStart then GoNext lands on the first key in range; GoPrior from there fails rather than
    // stepping back to "A".
    index.Cursor().GoStart();
    ASSERT_TRUE(index.Cursor().GoNext());
    EXPECT_FALSE(index.Cursor().GoPrior());
    // Keys added inside the range show up; outside it they do not.
    Append(*table, {"BA"});
    Append(*table, {"D"});
    // The range set above still holds after the appends and the reselect: "BA" (record 6) appears,
    // "D" (record 7) does not.
    index.SelectTagByName("K");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{2, 6, 5, 4}));
    // A range above every key, and one whose ends cross, hold nothing.
    index.Cursor().SetKeyRange(key("X").data(), key("Y").data());
    EXPECT_TRUE(Walk(index).empty());
    index.Cursor().SetKeyRange(key("C").data(), key("A").data());
    EXPECT_TRUE(Walk(index).empty());
    EXPECT_TRUE(Walk(index, true).empty());
    index.Cursor().ClearKeyRange();
    // Once the range is cleared, the full order is A, B, BA, BB, C, CA, D.
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{3, 2, 6, 5, 4, 1, 7}));
}

TEST(TreeSearch, RangesOverManyPagesMatchAFilter)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("r.dbf");
    CreateTable(path, TableFormat::tfDbase3, {{"N", 'N', 6}});
    auto table = OpenTable(path);
    std::mt19937 random(3);
    std::vector<int> values;
    for (int i = 0; i < 400; ++i) {
        values.push_back(static_cast<int>(random() % 1000) - 500);
        Append(*table, {std::to_string(values.back())});
    }
    IndexFile& index = CreateIndex(*table, dir.File("n.ndx"), "N");
    // A wide range, one at the low edge of the values, a single value, and crossed ends (10..5)
    // that must hold nothing.
    for (const auto& [low, high] : std::vector<std::pair<double, double>>{{-100, 100}, {-600, -400}, {250, 250}, {10, 5}}) {
        uint8_t lowKey[8], highKey[8];
        // Range ends are given in the tag's key form: the double's bits, little-endian, in eight
        // bytes.
        WriteLE64(lowKey, DoubleToBits(low));
        WriteLE64(highKey, DoubleToBits(high));
        index.Cursor().SetKeyRange(lowKey, highKey);
        std::vector<std::pair<int, int32_t>> expected;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] >= low && values[i] <= high) expected.emplace_back(values[i], static_cast<int32_t>(i + 1));
        std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
        std::vector<int32_t> order;
        for (const auto& e : expected) order.push_back(e.second);
        EXPECT_EQ(Walk(index), order) << low << ".." << high;
        std::reverse(order.begin(), order.end());
        EXPECT_EQ(Walk(index, true), order) << low << ".." << high;
    }
}

TEST(TreePositions, ApproximatePositionsReturnToTheSameEntry)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("p.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"K", 'C', 10}});
    auto table = OpenTable(path);
    // 63 keys a leaf: three full leaves under one root.
    for (int i = 0; i < 189; ++i) {
        char text[8];
        std::snprintf(text, sizeof text, "%05d", i);
        Append(*table, {text});
    }
    IndexFile& index = CreateIndex(*table, "K", "K");
    // 189 keys fill exactly three leaves, so the tree has two levels: root and leaves.
    ASSERT_EQ(ChainDepth(index), 2);
    EXPECT_EQ(index.Cursor().ApproxRecordCount(), 189);
    index.Cursor().GoStart();
    EXPECT_EQ(index.Cursor().ApproxPosition(), 0);
    int visited = 0;
    // For each entry, the loop notes its position, returns to the start, jumps to that position
    // and requires the same record.
    while (index.Cursor().GoNext()) {
        const int32_t recNo = index.Cursor().CurrentRecNo();
        const int32_t position = index.Cursor().ApproxPosition();
        index.Cursor().GoStart();
        index.Cursor().SetApproxPosition(position);
        ASSERT_EQ(index.Cursor().CurrentRecNo(), recNo) << position;
        ++visited;
    }
    EXPECT_EQ(visited, 189);
    // Once GoNext has run off the end, the position reads as the largest int32_t.
    EXPECT_EQ(index.Cursor().ApproxPosition(), 2147483647);
}

TEST(TreeOrder, DescendingTagsWalkBackwards)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("d.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"K", 'C', 4}, {"N", 'N', 5, 1}});
    auto table = OpenTable(path);
    // Descending by K gives d(2), c(4), b(1), a(3); by N it gives 10(3), 2.5(1), 0(4), -1(2).
    const std::vector<std::pair<const char*, const char*>> rows = {{"b", "2.5"}, {"d", "-1"}, {"a", "10"}, {"c", "0"}};
    for (const auto& [k, n] : rows) Append(*table, {k, n});
    IndexFile& index = CreateIndex(*table, "KDESC", "K", {IndexOption::ixDescending});
    CreateIndex(*table, "NDESC", "N", {IndexOption::ixDescending});
    index.SelectTagByName("KDESC");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{2, 4, 1, 3}));
    index.SelectTagByName("NDESC");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{3, 1, 4, 2}));
    // NDESC stays selected across the append; "e" with 5 falls between 10 and 2.5 there, and leads
    // KDESC.
    Append(*table, {"e", "5"});
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{3, 5, 1, 4, 2}));
    index.SelectTagByName("KDESC");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{5, 2, 4, 1, 3}));
    ExpectSound(*table, index);
}
