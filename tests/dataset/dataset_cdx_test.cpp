// A table's structural FoxPro compound index as the dataset's index order:
// the dataset walks every tag of the shared test tables as the index stores
// it (and as Perl's XBase::Index walks it), and key seeks, ranges, Locate,
// scroll positions and switching orders work on .cdx tags as on MDX tags.
#include "cdx_test_support.h"
#include "dataset_test_support.h"

#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "index/cdx_table.h"
#include "index/tag_cursor.h"
#include "platform/ascii.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

using namespace dbf;
using namespace dbftest;

namespace {

namespace fs = std::filesystem;

// The table's files (same name, any extension) copied into dir; the copy's table path.
std::string CopyTable(const TempDir& dir, const std::string& relative)
{
    const fs::path table = fs::path(SharedDir()) / relative;
    std::string copied;
    for (const auto& entry : fs::directory_iterator(table.parent_path())) {
        if (entry.path().stem() != table.stem()) continue;
        const std::string target = dir.File(entry.path().filename().string());
        WriteFileBytes(target, ReadFileBytes(entry.path().string()));
        if (entry.path() == table) copied = target;
    }
    return copied;
}

int32_t PhysicalRecNo(DbfDataset& dataSet)
{
    const Bookmark mark = dataSet.GetBookmark();
    return mark.size() < 4 ? 0 : static_cast<int32_t>(mark[0] | mark[1] << 8 | mark[2] << 16 | mark[3] << 24);
}

std::vector<int32_t> WalkNumbers(DbfDataset& dataSet, bool backwards = false)
{
    std::vector<int32_t> numbers;
    if (backwards) {
        for (dataSet.Last(); !dataSet.Bof(); dataSet.Prior()) numbers.push_back(PhysicalRecNo(dataSet));
        std::reverse(numbers.begin(), numbers.end());
    } else {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) numbers.push_back(PhysicalRecNo(dataSet));
    }
    return numbers;
}

// The record numbers of a tag's entries in the tag's order, read straight from the file.
std::vector<int32_t> StoredOrder(const std::string& table, const std::string& tagName)
{
    DbfFile file;
    file.SetPathName(table);
    file.SetAccessMode(FileAccessMode::amSharedReadOnly);
    file.OpenTable();
    auto cdx = OpenStructuralCdx(file);
    const CdxTagInfo* tag = cdx ? cdx->FindTag(tagName) : nullptr;
    if (!tag) return {};
    std::vector<int32_t> numbers;
    CdxCursor cursor(*cdx, *tag);
    for (bool on = cursor.First(); on; on = cursor.Next()) numbers.push_back(static_cast<int32_t>(cursor.RecNo()));
    if (tag->descending) std::reverse(numbers.begin(), numbers.end());
    file.CloseTable();
    return numbers;
}

using cdxsupport::HavePerlXBase;

// Perl's walk of every tag of a .cdx (stored order): tag name -> record numbers.
std::map<std::string, std::vector<int32_t>> PerlWalk(const std::string& path)
{
    std::map<std::string, std::vector<int32_t>> tags;
    for (const auto& [name, entries] : cdxsupport::PerlWalk(path)) {
        std::vector<int32_t>& numbers = tags[name];
        for (const cdxsupport::Entry& entry : entries) numbers.push_back(static_cast<int32_t>(entry.recNo));
    }
    return tags;
}

std::string CdxBeside(const std::string& table)
{
    for (const char* extension : {".cdx", ".CDX"}) {
        fs::path index = table;
        index.replace_extension(extension);
        if (fs::exists(index)) return index.string();
    }
    return {};
}

}  // namespace

TEST(DatasetCdx, EveryTagOrdersTheTableAsTheIndexAndPerlWalkIt)
{
    DBF_NEEDS_REAL_TABLES();
    const bool perl = HavePerlXBase();
    const char* tables[] = {
        "testdata/cdx/harbour/nums.dbf",
        "testdata/cdx/harbour/small.dbf",
        "testdata/cdx/harbour/freel.dbf",
        "testdata/cdx/codebase/CodeBaseServer2020_development_SpeedDemo_VER1_CB6DEMO.DBF",
        "testdata/cdx/codebase/examples_DATA_EMPLOYEE.DBF",
        "testdata/real/ruby-dbf/foxprodb/calls.dbf",
    };
    int tags = 0;
    for (const char* relative : tables) {
        SCOPED_TRACE(relative);
        TempDir dir;
        const std::string path = CopyTable(dir, relative);
        ASSERT_FALSE(path.empty());
        const auto perlTags = perl ? PerlWalk(CdxBeside(path)) : std::map<std::string, std::vector<int32_t>>();
        auto dataSet = OpenDbf(path, true);
        dataSet->SetShowDeleted(true);
        DbfFile probe;
        probe.SetPathName(path);
        probe.SetAccessMode(FileAccessMode::amSharedReadOnly);
        probe.OpenTable();
        auto cdx = OpenStructuralCdx(probe);
        ASSERT_NE(cdx, nullptr);
        for (const CdxTagInfo& tag : cdx->Tags()) {
            SCOPED_TRACE(tag.name);
            ++tags;
            dataSet->SetIndexName(tag.name);
            EXPECT_EQ(dataSet->IndexName(), tag.name);
            const std::vector<int32_t> stored = StoredOrder(path, tag.name);
            EXPECT_EQ(WalkNumbers(*dataSet), stored);
            EXPECT_EQ(WalkNumbers(*dataSet, true), stored);
            if (perl) {
                std::vector<int32_t> theirs = perlTags.at(tag.name);
                if (tag.descending) std::reverse(theirs.begin(), theirs.end());
                EXPECT_EQ(stored, theirs);
            }
        }
        probe.CloseTable();
    }
    EXPECT_GT(tags, 15);
}

namespace {

// nums: ID N6, VAL N12.3, NAME C20, BDATE D, FLAG L; 3600 records, every
// tenth of the first 3000 deleted. Tags VAL, NAME, BDATE, FLAG, NAMEDESC
// (descending), NAMEUNIQ (unique), IDPOS (FOR VAL > 0), LONGKEY.
class NumsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveRealTables()) GTEST_SKIP() << MissingRealTablesNote();
        path_ = CopyTable(dir_, "testdata/cdx/harbour/nums.dbf");
        dataSet_ = OpenDbf(path_, true);
    }

    std::string Name() { return TrimBlanks(dataSet_->FieldByName("NAME").AsString()); }
    double Val() { return dataSet_->FieldByName("VAL").AsFloat(); }

    // What a scan of the shown records in physical order gives.
    template <typename F>
    std::vector<int32_t> Scan(F&& wanted)
    {
        const std::string kept = dataSet_->IndexName();
        dataSet_->SetIndexName("");
        std::vector<int32_t> numbers;
        for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next())
            if (wanted()) numbers.push_back(PhysicalRecNo(*dataSet_));
        dataSet_->SetIndexName(kept);
        return numbers;
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<DbfDataset> dataSet_;
};

}  // namespace

TEST_F(NumsTest, KeySeeksFindTheFirstRecordOfTheKeyInTheTagsOrder)
{
    dataSet_->SetShowDeleted(true);
    // (NAME blank-padded, record) of every record, in the ascending tag's order.
    std::vector<std::pair<std::string, int32_t>> keys;
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
        std::string name = dataSet_->FieldByName("NAME").AsString();
        name.resize(20, ' ');
        keys.emplace_back(name, PhysicalRecNo(*dataSet_));
    }
    std::sort(keys.begin(), keys.end());
    // The record a seek should find: the first in the tag's order whose key
    // is equal to, not below, or above the value; 0 for none.
    auto expected = [&](std::string value, SearchMode mode, bool descending) {
        value.resize(20, ' ');
        auto wanted = [&](const std::string& key) {
            const int c = descending ? value.compare(key) : key.compare(value);
            return mode == SearchMode::SeekEqual ? c == 0 : mode == SearchMode::SeekNearest ? c >= 0 : c > 0;
        };
        if (!descending) {
            for (const auto& [key, record] : keys)
                if (wanted(key)) return record;
        } else {
            for (auto it = keys.rbegin(); it != keys.rend(); ++it)
                if (wanted(it->first)) return it->second;
        }
        return 0;
    };
    const SearchMode modes[] = {SearchMode::SeekEqual, SearchMode::SeekNearest, SearchMode::SeekAfter};
    for (const char* tag : {"NAME", "NAMEDESC"}) {
        dataSet_->SetIndexName(tag);
        for (const char* value : {"Baker", "Bak", "Smith", "Nobody", "", "zzz", "Appended 3333"}) {
            for (const SearchMode mode : modes) {
                SCOPED_TRACE(std::string(tag) + " '" + value + "' mode " + std::to_string(static_cast<int>(mode)));
                dataSet_->First();
                const int32_t before = PhysicalRecNo(*dataSet_);
                const int32_t record = expected(value, mode, std::string(tag) == "NAMEDESC");
                EXPECT_EQ(dataSet_->SeekValue(Variant(value), mode), record != 0);
                EXPECT_EQ(PhysicalRecNo(*dataSet_), record != 0 ? record : before);
            }
        }
    }
    // A unique tag holds one record of each key it holds.
    dataSet_->SetIndexName("NAMEUNIQ");
    dataSet_->Last();
    const std::string last = Name();
    const int32_t lastRecord = PhysicalRecNo(*dataSet_);
    dataSet_->First();
    ASSERT_TRUE(dataSet_->SeekValue(Variant(last), SearchMode::SeekEqual));
    EXPECT_EQ(PhysicalRecNo(*dataSet_), lastRecord);
    // Numbers and dates: the value's key.
    dataSet_->SetIndexName("VAL");
    ASSERT_TRUE(dataSet_->SeekValue(Variant(0.0), SearchMode::SeekEqual));
    EXPECT_EQ(Val(), 0.0);
    ASSERT_TRUE(dataSet_->SeekValue(Variant(-0.3), SearchMode::SeekNearest));
    EXPECT_EQ(Val(), 0.0);
    dataSet_->SetIndexName("BDATE");
    DateTime day = 0;
    ASSERT_TRUE(TryEncodeDate(2024, 2, 29, day));
    ASSERT_TRUE(dataSet_->SeekValue(Variant(DateValue{day}), SearchMode::SeekEqual));
    EXPECT_EQ(dataSet_->FieldByName("ID").AsInteger(), 3001);
    dataSet_->SetIndexName("FLAG");
    ASSERT_TRUE(dataSet_->SeekValue(Variant(true), SearchMode::SeekEqual));
    EXPECT_TRUE(dataSet_->FieldByName("FLAG").AsBoolean());
}

TEST_F(NumsTest, RangesLocateAndScrollPositionsOnATag)
{
    dataSet_->SetIndexName("VAL");
    dataSet_->SetRange(Variant(-10.0), Variant(10.0));
    std::vector<int32_t> shown;
    double last = -1e9;
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
        EXPECT_GE(Val(), last);
        last = Val();
        shown.push_back(PhysicalRecNo(*dataSet_));
    }
    std::vector<int32_t> expected = Scan([&] { return Val() >= -10 && Val() <= 10; });
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
    ASSERT_FALSE(expected.empty());
    dataSet_->CancelKeyRange();

    // Locate by the tag, on the field it orders by: as the scan finds.
    dataSet_->SetIndexName("NAME");
    ASSERT_TRUE(dataSet_->Locate("NAME", Variant("Smythe")));
    EXPECT_EQ(Name(), "Smythe");
    EXPECT_FALSE(dataSet_->Locate("NAME", Variant("Smyth")));
    ASSERT_TRUE(dataSet_->Locate("NAME", Variant("Smyth"), LocateOptions{LocateOption::loPartialKey}));
    EXPECT_EQ(Name().substr(0, 5), "Smyth");

    // Scroll positions: from 1 to the count, and back to the record.
    const int count = dataSet_->RecordCount();
    EXPECT_GT(count, 2000);
    EXPECT_LT(count, 5000);
    dataSet_->First();
    EXPECT_EQ(dataSet_->RecNo(), 1);
    dataSet_->SetRecNo(count / 2);
    const std::string middle = Name();
    const int position = dataSet_->RecNo();
    EXPECT_NEAR(position, count / 2, count / 50 + 2);
    dataSet_->First();
    dataSet_->SetRecNo(position);
    EXPECT_EQ(Name(), middle);
    dataSet_->Last();
    EXPECT_EQ(dataSet_->RecNo(), count);
}

TEST_F(NumsTest, OrdersSwitchKeepingTheRecordAndUnknownNamesAreRefused)
{
    dataSet_->SetIndexName("NAME");
    ASSERT_TRUE(dataSet_->SeekValue(Variant("Zimmer"), SearchMode::SeekEqual));
    const int32_t record = PhysicalRecNo(*dataSet_);
    dataSet_->SetIndexName("VAL");
    EXPECT_EQ(PhysicalRecNo(*dataSet_), record);
    dataSet_->SetIndexName("");
    EXPECT_EQ(PhysicalRecNo(*dataSet_), record);
    EXPECT_EQ(ErrorOf([&] { dataSet_->SetIndexName("NOSUCH"); }), "Index \"NOSUCH\" does not exist.");
    EXPECT_EQ(dataSet_->IndexName(), "");
    // A tag whose FOR clause leaves records out shows only the others:
    // Locate by the tag finds what the walk shows.
    dataSet_->SetIndexName("IDPOS");
    EXPECT_EQ(dataSet_->IndexFieldNames(), "ID");
    std::vector<int32_t> shown;
    for (dataSet_->First(); !dataSet_->Eof(); dataSet_->Next()) {
        EXPECT_GT(Val(), 0.0);
        shown.push_back(dataSet_->FieldByName("ID").AsInteger());
    }
    ASSERT_GT(shown.size(), 100u);
    for (const int32_t id : {shown.front(), shown[shown.size() / 2], shown.back()}) {
        ASSERT_TRUE(dataSet_->Locate("ID", Variant(id)));
        EXPECT_EQ(dataSet_->FieldByName("ID").AsInteger(), id);
    }
    // Record 1 holds a negative value.
    EXPECT_FALSE(dataSet_->Locate("ID", Variant(int32_t{1})));
}

// Records posted through a dataset whose order is a .cdx tag: the walk that
// follows sees the tree the writes left (pages split, the file grown, a new
// root), opened alone or shared.
TEST(DatasetCdx, TheOrderFollowsRecordsPostedThroughTheDataset)
{
    DBF_NEEDS_REAL_TABLES();
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        TempDir dir;
        const std::string path = CopyTable(dir, "testdata/cdx/harbour/nums.dbf");
        auto dataSet = std::make_unique<DbfDataset>();
        dataSet->SetTableName(path);
        dataSet->SetExclusive(exclusive);
        dataSet->Open();
        dataSet->SetShowDeleted(true);
        dataSet->SetIndexName("NAME");
        const size_t before = WalkNumbers(*dataSet).size();
        uint32_t seed = 7;
        for (int i = 0; i < 400; ++i) {
            seed = seed * 1103515245 + 12345;
            dataSet->Append();
            dataSet->FieldByName("NAME").SetAsString("N" + std::to_string(seed % 100000));
            dataSet->FieldByName("VAL").SetAsFloat(static_cast<double>(seed % 1000));
            dataSet->Post();
            if (i % 50 == 0) dataSet->First();
        }
        // A record's key changed, and one record marked deleted.
        dataSet->First();
        dataSet->Edit();
        dataSet->FieldByName("NAME").SetAsString("ZZZZ");
        dataSet->Post();
        const std::vector<int32_t> walked = WalkNumbers(*dataSet);
        EXPECT_EQ(walked.size(), before + 400);
        dataSet->Close();
        EXPECT_EQ(walked, StoredOrder(path, "NAME"));
        const ToolRun check = Dbftool({"index", "check", path});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
    }
}
