// Index files other programs wrote, read as they were written: NDX files of
// xbase64 (its key count where this engine keeps flags), dBase IV date tags
// (8-byte day numbers); and what our own writes must give other readers.
#include "index/index_check.h"
#include "index/index_keys.h"
#include "index_fixture.h"
#include "perl_reader.h"
#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace dbf;
using namespace indextest;
using dbftest::ReadFileBytes;
using dbftest::WriteFileBytes;

namespace {

// Fixture files are only read from here; CopyFixture copies them into the temporary directory
// before any test opens them for writing.
std::string Fixture(const std::string& name)
{
    return (IndexTestsDir() / "fixtures" / "xbase64" / name).string();
}

void ExpectSound(DbfFile& table, IndexFile& index)
{
    // The streamed message, with its front() of the problem list, is only evaluated when the
    // expectation fails, so an empty list is never dereferenced.
    for (const IndexCheckResult& result : CheckIndexFile(table, index))
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
}

// The keys Perl walks, each as a number when the file's keys are numbers.
std::vector<std::string> PerlKeys(const std::string& file)
{
    std::vector<std::string> keys;
    // An empty tag name is what the NDX walks here pass; the MDX walk further down names its tag.
    for (const PerlEntry& entry : PerlWalk(file, "")) keys.push_back(entry.key);
    return keys;
}

// True when no key is smaller than the one before it, so duplicates pass, and so do lists of zero
// or one key; numeric keys compare by value, where text would put "10" before "9".
bool InOrder(const std::vector<std::string>& keys, bool numeric)
{
    for (size_t i = 1; i < keys.size(); ++i) {
        const bool descends = numeric ? std::stod(keys[i]) < std::stod(keys[i - 1]) : keys[i] < keys[i - 1];
        if (descends) return false;
    }
    return true;
}

// One fixture pair: table file, NDX file, the number of keys the NDX holds, and whether those keys
// are numbers.
struct XbaseCase {
    const char* table;
    const char* index;
    int keys;
    bool numeric;
};

// Each of the two tables comes with a character index and a numeric one.
const XbaseCase kXbaseCases[] = {
    {"x500.dbf", "c500.ndx", 500, false},
    {"x500.dbf", "n500.ndx", 500, true},
    {"x3000.dbf", "c3000.ndx", 3000, false},
    {"x3000.dbf", "n3000.ndx", 3000, true},
};

// Each test gets its own temporary directory in dir_, which holds the copied fixtures and any
// files the test creates.
class ForeignFiles : public testing::Test {
protected:
    // The fixture's table and index file in the temporary directory.
    std::pair<std::string, std::string> CopyFixture(const XbaseCase& c)
    {
        const std::string table = dir_.File(c.table);
        const std::string index = dir_.File(c.index);
        // overwrite_existing matters because x500.dbf and x3000.dbf each serve two cases: the
        // second copy puts back the fixture table after the first case appended to it.
        std::filesystem::copy_file(Fixture(c.table), table, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(Fixture(c.index), index, std::filesystem::copy_options::overwrite_existing);
        return {table, index};
    }

    IndexFile& OpenNdx(DbfFile& table, const std::string& path)
    {
        std::string error;
        // An empty expression and false as the create flag open the existing file, unlike
        // CreateIndex, which passes true; the returned reference is owned by the table.
        OpenOrCreateIndex(table, path, "", {}, false, &error);
        EXPECT_EQ(error, "");
        IndexFile* index = FindIndexFile(table, path);
        if (!index) throw DbfError("not opened: " + path);
        return *index;
    }

    dbftest::TempDir dir_;
};

}  // namespace

TEST_F(ForeignFiles, XbaseNdxFilesReadAsWrittenAndAppendsKeepTheirOrder)
{
    for (const XbaseCase& c : kXbaseCases) {
        SCOPED_TRACE(c.index);
        // A fresh copy per case, so the key count checked just below is the fixture's own.
        const auto [tablePath, indexPath] = CopyFixture(c);
        // Bytes 8-11 hold the key count + 1: not flags.
        ASSERT_EQ(ReadLE32(ReadFileBytes(indexPath).data() + 8), static_cast<uint32_t>(c.keys + 1));
        {
            auto table = OpenTable(tablePath, FileAccessMode::amSharedExisting);
            IndexFile& index = OpenNdx(*table, indexPath);
            EXPECT_EQ(index.UniquenessMode(), 0);
            EXPECT_FALSE(index.Descending());
            EXPECT_EQ(index.CharacterKeys(), !c.numeric);
            const std::vector<int32_t> walked = Walk(index);
            // The Perl reader is an independent check: the engine's walk must give the same record
            // numbers in the same order.
            EXPECT_EQ(walked, PerlOrder(indexPath, ""));
            EXPECT_EQ(walked.size(), static_cast<size_t>(c.keys));
            // Walking backwards and reversing must give the forward order exactly.
            std::vector<int32_t> backwards = Walk(index, true);
            std::reverse(backwards.begin(), backwards.end());
            EXPECT_EQ(backwards, walked);
            ExpectSound(*table, index);

            // A key every file holds several times: the seek finds its first record.
            std::vector<uint8_t> key(24, 0);
            // A numeric seek takes the 8-byte double encoding of a value the file holds, the
            // eighth key of Perl's walk; a character seek takes K00002 blank-padded through byte
            // 12, the rest left zero.
            if (c.numeric) {
                EncodeDoubleKey(std::stod(PerlWalk(indexPath, "")[7].key), key.data());
            } else {
                std::fill_n(key.begin(), 12, ' ');
                std::copy_n("K00002", 6, key.begin());
            }
            ASSERT_TRUE(index.Cursor().SeekKey(key.data(), SearchMode::SeekEqual));

            // Legal duplicates go in; the keys keep the file's own order.
            Append(*table, {"K00002", "-1"});
            Append(*table, {"A", "999999"});
            Append(*table, {"ZZZ", "-999999"});
            Append(*table, {"K00002", "-1"});
            ExpectSound(*table, index);
            // Closing before Perl reads the file, so the reader sees the file as the engine left
            // it.
            table->CloseTable();
        }
        const std::vector<std::string> keys = PerlKeys(indexPath);
        // Four appends, four more keys, still in non-descending order.
        EXPECT_EQ(keys.size(), static_cast<size_t>(c.keys + 4));
        EXPECT_TRUE(InOrder(keys, c.numeric));
        auto table = OpenTable(tablePath, FileAccessMode::amSharedReadOnly);
        IndexFile& index = OpenNdx(*table, indexPath);
        EXPECT_EQ(Walk(index), PerlOrder(indexPath, ""));
    }
}

TEST_F(ForeignFiles, OtherProgramsNdxUniqueFlagIsByte23)
{
    // x500.dbf with c500.ndx.
    const auto [tablePath, indexPath] = CopyFixture(kXbaseCases[0]);
    std::vector<uint8_t> bytes = ReadFileBytes(indexPath);
    bytes[23] = 1;
    WriteFileBytes(indexPath, bytes);
    auto table = OpenTable(tablePath, FileAccessMode::amSharedExisting);
    IndexFile& index = OpenNdx(*table, indexPath);
    // Byte 23 set to 1 is read as the unique mode.
    EXPECT_EQ(index.UniquenessMode(), 1);
    // A unique index leaves the second record of a key out, without a word.
    const int32_t added = Append(*table, {"K00002", "1"});
    // The index still holds its 500 keys, and the new record's number is nowhere in the walk.
    EXPECT_EQ(Walk(index).size(), 500u);
    const std::vector<int32_t> walked = Walk(index);
    EXPECT_EQ(std::count(walked.begin(), walked.end(), added), 0);
    // A key not yet in the file is taken: the append succeeds and the walk grows to 501.
    EXPECT_NE(Append(*table, {"K99999", "1"}), 0);
    EXPECT_EQ(Walk(index).size(), 501u);
}

TEST_F(ForeignFiles, OwnNdxFilesKeepTheirFlags)
{
    const std::string path = dir_.File("own.dbf");
    CreateTable(path, TableFormat::tfDbase3, {{"NAME", 'C', 12}});
    auto table = OpenTable(path);
    // 300 records over 150 names: i % 150 gives each of K0 to K149 twice.
    for (int i = 0; i < 300; ++i) Append(*table, {"K" + std::to_string(i % 150)});
    IndexFile& descending = CreateIndex(*table, dir_.File("down.ndx"), "NAME", {IndexOption::ixDescending});
    EXPECT_TRUE(descending.Descending());
    IndexFile& unique = CreateIndex(*table, dir_.File("once.ndx"), "NAME", {IndexOption::ixUnique});
    EXPECT_EQ(unique.UniquenessMode(), 1);
    table->CloseTable();
    table = OpenTable(path);
    IndexFile& down = OpenNdx(*table, dir_.File("down.ndx"));
    EXPECT_TRUE(down.Descending());
    // The descending index keeps both records of each name; the unique one keeps one per name, 150
    // in all.
    EXPECT_EQ(Walk(down).size(), 300u);
    IndexFile& once = OpenNdx(*table, dir_.File("once.ndx"));
    EXPECT_EQ(once.UniquenessMode(), 1);
    EXPECT_EQ(Walk(once).size(), 150u);
    ExpectSound(*table, down);
    ExpectSound(*table, once);
}

TEST_F(ForeignFiles, NdxInnerPagesOfLongKeysKeepAKey)
{
    // Four entries of 93 to 100 bytes fill a page: splits of inner pages
    // must leave a key on both sides, or other readers lose keys.
    for (const int size : {93, 100}) {
        SCOPED_TRACE(size);
        const std::string path = dir_.File("long" + std::to_string(size) + ".dbf");
        CreateTable(path, TableFormat::tfDbase3, {{"NAME", 'C', size}});
        auto table = OpenTable(path);
        const std::string ndx = dir_.File("long" + std::to_string(size) + ".ndx");
        IndexFile& index = CreateIndex(*table, ndx, "NAME");
        // 7919 shares no factor with 200, so (i * 7919) % 200 takes each value 0 to 199 once, in
        // scrambled order; i = 1 gives 119 and key K1119, so all 200 keys differ.
        for (int i = 0; i < 200; ++i) Append(*table, {"K" + std::to_string((i * 7919) % 200 + 1000)});
        EXPECT_EQ(Walk(index).size(), 200u);
        ExpectSound(*table, index);
        table->CloseTable();
        EXPECT_EQ(PerlOrder(ndx, "").size(), 200u);
        const std::vector<uint8_t> bytes = ReadFileBytes(ndx);
        // Page 0 is skipped; a page is taken as inner when bytes 4 to 7 are nonzero, and then its
        // count in bytes 0 to 3 must be above zero.
        for (size_t page = 512; page + 512 <= bytes.size(); page += 512) {
            const bool inner = ReadLE32(bytes.data() + page + 4) != 0;
            if (inner) {
                EXPECT_GT(ReadLE32(bytes.data() + page), 0u) << "inner page " << page / 512 << " has no key";
            }
        }
    }
}

TEST_F(ForeignFiles, MdxDateTagsCompareAsDayNumbers)
{
    // A dBase IV date tag: key type 'D', the day number as an 8-byte double.
    const std::string path = dir_.File("born.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 10}, {"BORN", 'D', 8}});
    {
        auto table = OpenTable(path);
        // The tag is built on the character field NAME and then patched into a date tag on BORN.
        CreateIndex(*table, "BORN", "NAME");
        table->CloseTable();
    }
    std::vector<uint8_t> mdx = ReadFileBytes(dir_.File("born.mdx"));
    // The first tag entry sits at offset 544: byte 20 takes the key type, and its first four bytes
    // give the tag header's block, 512 bytes each.
    mdx[544 + 20] = 'D';
    uint8_t* header = mdx.data() + 512 * static_cast<size_t>(ReadLE32(mdx.data() + 544));
    header[8] = 0;
    header[9] = 'D';
    WriteLE16(header + 12, 8);
    // With 12-byte entries, an 8-byte key beside 4 other bytes, (1024 - 8) / 12 gives 84 keys per
    // page.
    WriteLE16(header + 14, (1024 - 8) / 12);
    WriteLE16(header + 16, 1);
    WriteLE16(header + 18, 12);
    // The 220 bytes from byte 24 are cleared and BORN written there, so the tag is keyed on the
    // date field.
    std::fill_n(header + 24, 220, 0);
    std::copy_n("BORN", 4, header + 24);
    WriteFileBytes(dir_.File("born.mdx"), mdx);

    std::vector<std::pair<std::string, int32_t>> expected;  // date, record
    {
        auto table = OpenTable(path);
        for (int i = 0; i < 300; ++i) {
            // Years 1950 to 1989, months 1 to 9, always day 15: i = 0 gives 19500115 and i = 1
            // gives 19870215; with 300 records many dates repeat.
            const std::string date = "19" + std::to_string(50 + (i * 37) % 40) + "0" + std::to_string(1 + i % 9) + "15";
            expected.push_back({date, Append(*table, {"N" + std::to_string(i), date})});
        }
        table->CloseTable();
    }
    // The stable sort keeps records of one date in append order, the order the tag must walk them.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<int32_t> order;
    for (const auto& e : expected) order.push_back(e.second);

    // Both exclusive and shared opens must read the patched tag alike.
    for (const FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        auto table = OpenTable(path, mode);
        IndexFile& index = *ProductionIndexOf(*table);
        index.SelectTagByName("BORN");
        EXPECT_EQ(index.KeyTypeLetter(), 'D');
        EXPECT_TRUE(index.DoubleKeys());
        EXPECT_EQ(Walk(index), order);
        std::vector<int32_t> backwards = Walk(index, true);
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, order);
        ExpectSound(*table, index);
        // A date as dBase counts it: the Julian day number (2415019 is 1899-12-30).
        const std::string& date = expected[100].first;
        DateTime day = 0;
        ASSERT_TRUE(TryEncodeDate(std::stoi(date.substr(0, 4)), std::stoi(date.substr(4, 2)),
                                  std::stoi(date.substr(6, 2)), day));
        uint8_t key[16] = {};
        EncodeDoubleKey(day + 2415019.0, key);
        ASSERT_TRUE(index.Cursor().SeekKey(key, SearchMode::SeekEqual));
        EXPECT_EQ(index.Cursor().CurrentRecNo(), expected[100].second) << date;
        // The found key is shown as a date, year-month-day, and not as a day number.
        EXPECT_EQ(index.KeyDisplayText(index.CurrentLeaf()->CurrentKey()),
                  date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2));
    }
    // Perl walks the date tag in the same order.
    EXPECT_EQ(PerlOrder(dir_.File("born.mdx"), "BORN"), order);
}

TEST_F(ForeignFiles, UniqueTagAfterTheHolderOfAKeyIsEditedChecksSound)
{
    const std::string path = dir_.File("u.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"CODE", 'C', 6}});
    auto table = OpenTable(path);
    IndexFile& index = CreateIndex(*table, "UCODE", "CODE", {IndexOption::ixUnique});
    Append(*table, {"A"});
    Append(*table, {"A"});
    // Byte 0 of the record precedes the field, so CODE starts at byte 1.
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    table->BeginRecordEdit(1, record.data());
    std::copy_n("B     ", 6, record.begin() + 1);
    table->FinishRecordEdit(1, record.data());
    // Record 2 keeps key A without an entry, as the engine leaves it.
    EXPECT_EQ(Walk(index), std::vector<int32_t>{1});
    // The check treats record 2, left out by the unique tag, as no problem.
    ExpectSound(*table, index);
}

TEST_F(ForeignFiles, KeyViolationsShowKeysAsTheUserKnowsThem)
{
    const std::string path = dir_.File("k.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NUM", 'N', 8, 2}, {"BIG", 'N', 12}});
    auto table = OpenTable(path);
    Append(*table, {"-12.50", "1000"});
    // One primary tag in the production index and one primary NDX file, so each case hits one of
    // them.
    CreateIndex(*table, "NUM", "NUM", {IndexOption::ixPrimary});
    CreateIndex(*table, dir_.File("big.ndx"), "BIG", {IndexOption::ixPrimary});
    struct Case {
        std::vector<std::string> values;
        const char* message;
    };
    const Case cases[] = {
        {{"-12.5", "7"}, "Index: NUM\r\nRecord=1 Key='-12.5'."},
        {{"3", "1000"}, "big.ndx\r\nRecord=1 Key='1000'."},
    };
    for (const Case& c : cases) {
        try {
            Append(*table, c.values);
            // ADD_FAILURE is non-fatal, so the next case still runs.
            ADD_FAILURE() << "no key violation for " << c.message;
        } catch (const DbfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST_F(ForeignFiles, DistinctTagBuiltOverDuplicatesNamesTheDuplicate)
{
    const std::string path = dir_.File("d.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"CODE", 'C', 6}});
    auto table = OpenTable(path);
    // The second A is record 4, the one the message must name.
    for (const char* code : {"B", "A", "C", "A"}) Append(*table, {code});
    try {
        CreateIndex(*table, "DCODE", "CODE", {IndexOption::ixPrimary});
        FAIL() << "no key violation";
    } catch (const DbfError& e) {
        EXPECT_NE(std::string(e.what()).find("Record=4 Key='A'."), std::string::npos) << e.what();
    }
}
