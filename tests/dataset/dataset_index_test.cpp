// Index order through DbfDataset: index definitions from the production
// index and the ones a program lists, switching IndexName (the record
// stays), IndexFieldNames, key seeks, key ranges with the positions a
// scroll bar takes, Locate by the index, and the master/detail link.
#include "dataset_test_support.h"

#include "dataset/db_errors.h"
#include "index/index_file.h"
#include "platform/paths.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

using namespace dbf;
using namespace dbftest;

namespace {

using Names = std::vector<std::string>;

// NAME C12, CITY C10, AGE N3; records 1..8 (Jones deleted) and tags NAME,
// AGE, CITYNAME (CITY+NAME) and the distinct DAGE (AGE).
class IndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.File("people.dbf");
        CreateTable(path_, 4, {{"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}, {"AGE", 'N', 3, 0}});
        AppendRows(path_, {{"Smith", "York", "40"},
                           {"smithers", "Leeds", "25"},
                           {"Smyth", "York", "61"},
                           {"*Jones", "York", "33"},
                           {"Sm*", "Hull", "18"},
                           {"Sm*th", "Leeds", "52"},
                           {"Brown", "York", "25"},
                           {"Adams", "Hull", "47"}});
        DbfDataset maker;
        maker.SetTableName(path_);
        maker.AddIndex("NAME", "NAME");
        maker.AddIndex("age", "AGE");
        maker.AddIndex("CITYNAME", "CITY+NAME");
        dataSet_ = OpenDbf(path_);
    }

    std::string Name() { return dataSet_->FieldByName("NAME").AsString(); }
    Names Shown() { return WalkForward(*dataSet_); }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<DbfDataset> dataSet_;
};

}  // namespace

TEST_F(IndexTest, IndexesDescribeTheProductionIndexWhileOpen)
{
    DbfIndexDefs& defs = dataSet_->Indexes();
    ASSERT_EQ(defs.Count(), 3);
    EXPECT_EQ(defs.At(0).IndexFile(), "NAME");
    EXPECT_EQ(defs.At(1).IndexFile(), "AGE");
    EXPECT_EQ(defs.At(2).SortField(), "CITY+NAME");
    EXPECT_TRUE(defs.At(2).FilledFromFile());
    EXPECT_EQ(&dataSet_->IndexDefs(), &defs);
    dataSet_->Close();
    EXPECT_EQ(dataSet_->Indexes().Count(), 0);

    // An index file the program lists is opened (and made when missing) at open.
    DbfIndexDef& listed = dataSet_->Indexes().Add();
    listed.SetIndexFile("cities.ndx");
    listed.SetSortField("city");
    dataSet_->Open();
    EXPECT_TRUE(FileExists(dir_.File("cities.ndx")));
    EXPECT_EQ(dataSet_->Indexes().Count(), 4);
    dataSet_->SetIndexName("CITIES.NDX");
    EXPECT_EQ(Shown(), (Names{"Sm*", "Adams", "smithers", "Sm*th", "Smith", "Smyth", "Brown"}));
    EXPECT_EQ(dataSet_->IndexFieldNames(), "CITY");
    dataSet_->Close();
    ASSERT_EQ(dataSet_->Indexes().Count(), 1);
    dataSet_->Open();
    dataSet_->Append();
    dataSet_->FieldByName("NAME").SetAsString("Zed");
    dataSet_->FieldByName("CITY").SetAsString("Aachen");
    dataSet_->Post();
    EXPECT_EQ(Shown().front(), "Zed");  // the listed file was kept up to date

    dataSet_->DeleteIndex("cities.ndx");
    EXPECT_FALSE(FileExists(dir_.File("cities.ndx")));
    EXPECT_EQ(dataSet_->IndexName(), "");
    EXPECT_EQ(dataSet_->Indexes().Count(), 3);
}

TEST_F(IndexTest, SwitchingIndexNameKeepsTheCurrentRecord)
{
    ASSERT_TRUE(dataSet_->Locate("NAME", Variant("Smyth")));
    struct Step {
        const char* indexName;
        Names order;
        const char* indexNameAfter;
    };
    const Step steps[] = {
        {"AGE", {"Sm*", "smithers", "Brown", "Smith", "Adams", "Sm*th", "Smyth"}, "AGE"},
        // The table's language driver collates: case comes after the letters.
        {"name", {"Adams", "Brown", "Sm*", "Sm*th", "Smith", "smithers", "Smyth"}, "name"},
        {" CITYNAME ", {"Adams", "Sm*", "Sm*th", "smithers", "Brown", "Smith", "Smyth"}, " CITYNAME "},
        {"", {"Smith", "smithers", "Smyth", "Sm*", "Sm*th", "Brown", "Adams"}, ""},
    };
    for (const Step& step : steps) {
        dataSet_->SetIndexName(step.indexName);
        EXPECT_EQ(Name(), "Smyth") << step.indexName;
        EXPECT_EQ(dataSet_->IndexName(), step.indexNameAfter);
        EXPECT_EQ(Shown(), step.order) << step.indexName;
        EXPECT_EQ(WalkBackward(*dataSet_), step.order) << step.indexName;
        dataSet_->Locate("NAME", Variant("Smyth"));
    }
    // A name that names no index: physical order, and the error.
    dataSet_->SetIndexName("AGE");
    EXPECT_EQ(ErrorOf([&] { dataSet_->SetIndexName("NOPE"); }), "Index \"NOPE\" does not exist.");
    EXPECT_EQ(dataSet_->IndexName(), "");
    EXPECT_EQ(Name(), "Smyth");
    EXPECT_EQ(Shown(), steps[3].order);

    dataSet_->SetIndexFieldNames(" city+name ");
    EXPECT_EQ(dataSet_->IndexName(), "CITYNAME");
    EXPECT_EQ(dataSet_->IndexFieldNames(), "CITY+NAME");
    dataSet_->SetIndexFieldNames("UPPER(NAME)");
    EXPECT_EQ(dataSet_->IndexName(), "");
    EXPECT_EQ(dataSet_->IndexFieldNames(), "");

    // Set while closed, taken at open.
    dataSet_->Close();
    dataSet_->SetIndexName("AGE");
    dataSet_->Open();
    EXPECT_EQ(Name(), "Sm*");
}

TEST_F(IndexTest, SeeksFindKeysOfTheSelectedIndex)
{
    EXPECT_FALSE(dataSet_->SeekValue(Variant("Smith"), SearchMode::SeekEqual));  // no index yet
    dataSet_->SetIndexName("NAME");
    dataSet_->Last();
    struct Case {
        Variant value;
        SearchMode mode;
        bool found;
        const char* current;
    };
    const Case cases[] = {
        {Variant("Smith"), SearchMode::SeekEqual, true, "Smith"},
        {Variant("Smi"), SearchMode::SeekEqual, false, "Smith"},
        {Variant("Smi"), SearchMode::SeekNearest, true, "Smith"},
        {Variant("Smith"), SearchMode::SeekAfter, true, "smithers"},
        {Variant("zzz"), SearchMode::SeekNearest, false, "smithers"},
        {Variant("Smyth"), SearchMode::SeekAfter, false, "smithers"},
        {Variant(), SearchMode::SeekEqual, false, "smithers"},
        {Variant("Jones"), SearchMode::SeekEqual, false, "smithers"},  // its record is deleted
        {Variant("B"), SearchMode::SeekNearest, true, "Brown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dataSet_->SeekValue(c.value, c.mode), c.found) << c.value.AsString();
        EXPECT_EQ(Name(), c.current) << c.value.AsString();
    }
    dataSet_->SetIndexName("AGE");
    EXPECT_TRUE(dataSet_->SeekValue(Variant(int32_t{25}), SearchMode::SeekEqual));
    EXPECT_EQ(Name(), "smithers");
    EXPECT_TRUE(dataSet_->SeekValue(Variant(int32_t{25}), SearchMode::SeekAfter));
    EXPECT_EQ(Name(), "Smith");  // 33 is Jones's, deleted
    EXPECT_TRUE(dataSet_->SeekValue(Variant("47"), SearchMode::SeekEqual));
    EXPECT_EQ(Name(), "Adams");
    EXPECT_FALSE(dataSet_->SeekValue(Variant(int32_t{33}), SearchMode::SeekEqual));

    // Locate goes by the index when its key is exactly the fields named.
    dataSet_->SetIndexName("NAME");
    EXPECT_TRUE(dataSet_->Locate("NAME", Variant("Sm*t"), {LocateOption::loPartialKey}));
    EXPECT_EQ(Name(), "Sm*th");
    EXPECT_FALSE(dataSet_->Locate("NAME", Variant("Sma"), {LocateOption::loPartialKey}));
    EXPECT_EQ(Name(), "Sm*th");
    EXPECT_TRUE(dataSet_->Locate("NAME", Variant("Brown")));
    EXPECT_EQ(Name(), "Brown");
}

TEST_F(IndexTest, KeyRangesRestrictTheRecordsBothWays)
{
    dataSet_->SetIndexName("NAME");
    struct Case {
        Variant low, high;
        Names shown;
    };
    const Case cases[] = {
        {Variant("S"), Variant("Sz"), {"Sm*", "Sm*th", "Smith", "smithers", "Smyth"}},
        {Variant("Smith"), Variant("Smith"), {"Smith"}},
        {Variant("smithers"), Variant(), {"smithers", "Smyth"}},
        {Variant(), Variant("C"), {"Adams", "Brown"}},
        {Variant("T"), Variant("a"), {}},  // low above high: no key at all
        {Variant("Smz"), Variant("Sma"), {}},
        {Variant("Jones"), Variant("Jones"), {}},  // a deleted record's key
    };
    for (const Case& c : cases) {
        dataSet_->SetRange(c.low, c.high);
        EXPECT_EQ(Shown(), c.shown) << c.low.AsString() << ".." << c.high.AsString();
        EXPECT_EQ(WalkBackward(*dataSet_), c.shown) << c.low.AsString() << ".." << c.high.AsString();
        if (c.shown.empty()) {
            EXPECT_TRUE(dataSet_->IsEmpty());
            continue;
        }
        // Positions count within the range: the first record is 1, and the
        // last is the count (a small tree is one page: the estimate is exact).
        dataSet_->First();
        EXPECT_EQ(dataSet_->RecNo(), 1);
        dataSet_->Last();
        EXPECT_EQ(dataSet_->RecNo(), dataSet_->RecordCount());
        dataSet_->SetRecNo(1);
        EXPECT_EQ(Name(), c.shown.front());
    }
    dataSet_->SetRange(Variant("T"), Variant("a"));
    EXPECT_EQ(dataSet_->RecordCount(), 0);
    dataSet_->CancelKeyRange();
    EXPECT_EQ(Shown().size(), 7u);
    // A range stays with its index: another index shows all of its records.
    dataSet_->SetRange(Variant("S"), Variant("Sz"));
    dataSet_->SetIndexName("AGE");
    EXPECT_EQ(Shown().size(), 7u);
    dataSet_->SetIndexName("NAME");
    EXPECT_EQ(Shown().size(), 7u);
}

TEST_F(IndexTest, RangesFollowEditsAndAppends)
{
    dataSet_->SetIndexName("NAME");
    dataSet_->SetRange(Variant("S"), Variant("Sz"));
    // An edit that moves a record out of the range and one into it.
    ASSERT_TRUE(dataSet_->Locate("NAME", Variant("Smyth")));
    dataSet_->Edit();
    dataSet_->FieldByName("NAME").SetAsString("Aaron");
    dataSet_->Post();
    EXPECT_EQ(Shown(), (Names{"Sm*", "Sm*th", "Smith", "smithers"}));
    dataSet_->Append();
    dataSet_->FieldByName("NAME").SetAsString("Sa");
    dataSet_->Post();
    EXPECT_EQ(Name(), "Sa");
    EXPECT_EQ(Shown(), (Names{"Sa", "Sm*", "Sm*th", "Smith", "smithers"}));
    // Editing the key inside the range: the record moves, and stays current.
    dataSet_->Locate("NAME", Variant("Sa"));
    dataSet_->Edit();
    dataSet_->FieldByName("NAME").SetAsString("Sz");
    dataSet_->Post();
    EXPECT_EQ(Name(), "Sz");
    dataSet_->Next();
    EXPECT_TRUE(dataSet_->Eof());
    dataSet_->Prior();
    EXPECT_EQ(Name(), "smithers");
    dataSet_->Delete();
    EXPECT_EQ(Name(), "Sz");
    EXPECT_EQ(Shown(), (Names{"Sm*", "Sm*th", "Smith", "Sz"}));
}

TEST_F(IndexTest, TheDetailShowsTheRecordsOfTheMastersKey)
{
    const std::string cities = dir_.File("cities.dbf");
    CreateTable(cities, 4, {{"CITY", 'C', 10, 0}, {"COUNTRY", 'C', 10, 0}});
    AppendRows(cities, {{"York", "UK"}, {"Leeds", "UK"}, {"Paris", "FR"}, {"Hull", "UK"}});
    auto master = OpenDbf(cities);
    DataSource masterSource;
    masterSource.SetDataSet(master.get());

    DbfDataset maker;
    maker.SetTableName(path_);
    dataSet_->Close();
    dataSet_->AddIndex("CITY", "CITY");
    dataSet_->SetIndexName("CITY");
    dataSet_->SetMasterFields("CITY");
    dataSet_->SetMasterSource(&masterSource);
    dataSet_->Open();
    EXPECT_EQ(Shown(), (Names{"Smith", "Smyth", "Brown"}));
    master->Next();
    EXPECT_EQ(Name(), "smithers");
    EXPECT_EQ(Shown(), (Names{"smithers", "Sm*th"}));
    master->Next();
    EXPECT_TRUE(dataSet_->IsEmpty());
    EXPECT_EQ(Shown(), Names{});
    master->Last();
    EXPECT_EQ(Shown(), (Names{"Sm*", "Adams"}));
    // A record added to the detail while it follows the master.
    dataSet_->Append();
    dataSet_->FieldByName("NAME").SetAsString("Hall");
    dataSet_->FieldByName("CITY").SetAsString("Hull");
    dataSet_->Post();
    EXPECT_EQ(Shown(), (Names{"Sm*", "Adams", "Hall"}));
    // Another key expression over the master's fields.
    dataSet_->SetMasterFields("UPPER(CITY)");
    EXPECT_TRUE(dataSet_->IsEmpty());
    dataSet_->SetMasterFields("CITY");
    EXPECT_EQ(Shown().size(), 3u);
    // The master closing shows every detail record; opening it restricts again.
    master->Close();
    EXPECT_EQ(Shown().size(), 8u);
    master->Open();
    EXPECT_EQ(Shown(), (Names{"Smith", "Smyth", "Brown"}));
    // A master shown by the detail would make a cycle.
    DataSource detailSource;
    detailSource.SetDataSet(dataSet_.get());
    master->SetName("Cities");
    EXPECT_EQ(ErrorOf([&] { master->SetMasterSource(&detailSource); }), "Cities: Circular datalinks are not allowed");
    EXPECT_EQ(ErrorOf([&] { dataSet_->SetMasterSource(&detailSource); }), "Circular datalinks are not allowed");
    EXPECT_EQ(master->MasterSource(), nullptr);
    // A master expression that does not compile.
    EXPECT_EQ(ErrorOf([&] { dataSet_->SetMasterFields("NOPE"); }), "Index based on unknown field \"NOPE\".");
    dataSet_->SetMasterSource(nullptr);
    EXPECT_EQ(Shown().size(), 8u);
}

TEST_F(IndexTest, IndexesMadeAndRemovedThroughTheDataset)
{
    // A distinct tag refuses a second equal key; RegenerateIndexes rebuilds every tag.
    dataSet_->Close();
    dataSet_->SetExclusive(true);
    dataSet_->Open();
    dataSet_->AddIndex("UNAME", "UPPER(NAME)", {IndexOption::ixPrimary});
    EXPECT_EQ(dataSet_->Indexes().Count(), 4);
    dataSet_->SetIndexName("UNAME");
    EXPECT_EQ(Shown(), (Names{"Adams", "Brown", "Sm*", "Sm*th", "Smith", "smithers", "Smyth"}));
    dataSet_->Append();
    dataSet_->FieldByName("NAME").SetAsString("SMITH");
    EXPECT_EQ(KindOf([&] { dataSet_->Post(); }), ErrorKind::KeyViolation);
    dataSet_->Cancel();
    dataSet_->RegenerateIndexes();
    EXPECT_EQ(Shown().size(), 7u);
    dataSet_->DeleteIndex("UNAME");
    EXPECT_EQ(dataSet_->IndexName(), "");
    EXPECT_EQ(dataSet_->Indexes().Count(), 3);
    EXPECT_EQ(ErrorOf([&] { dataSet_->DeleteIndex("UNAME"); }), "Index \"UNAME\" does not exist.");
    // A bad expression reports the parser's error instead of leaving no index.
    EXPECT_EQ(ErrorOf([&] { dataSet_->AddIndex("BAD", "NOPE"); }), "Index based on unknown field \"NOPE\".");
    EXPECT_EQ(dataSet_->Indexes().Count(), 3);
}

TEST_F(IndexTest, ListedIndexesAreMadeWithANewTable)
{
    DbfDataset created;
    created.SetTableName(dir_.File("new.dbf"));
    created.FieldDefs().Add("TITLE", FieldType::ftString, 20, false);
    created.FieldDefs().Add("NUMBER", FieldType::ftInteger, 0, false);
    DbfIndexDef& title = created.Indexes().Add();
    title.SetIndexFile("TITLE");
    title.SetSortField("UPPER(TITLE)");
    DbfIndexDef& number = created.Indexes().Add();
    number.SetIndexFile("numbers.ndx");
    number.SetSortField("NUMBER");
    created.CreateEmptyTable();
    EXPECT_TRUE(FileExists(dir_.File("new.mdx")));
    EXPECT_TRUE(FileExists(dir_.File("numbers.ndx")));
    created.Open();
    for (const char* t : {"beta", "Alpha", "gamma"}) {
        created.Append();
        created.FieldByName("TITLE").SetAsString(t);
        created.FieldByName("NUMBER").SetAsInteger(static_cast<int32_t>(std::string(t).size()));
        created.Post();
    }
    created.SetIndexName("TITLE");
    EXPECT_EQ(WalkForward(created), (Names{"Alpha", "beta", "gamma"}));
    created.SetIndexName("NUMBERS.NDX");
    EXPECT_EQ(WalkForward(created), (Names{"beta", "Alpha", "gamma"}));

    // A listed index that cannot be made fails the creation.
    DbfDataset failing;
    failing.SetTableName(dir_.File("bad.dbf"));
    failing.FieldDefs().Add("TITLE", FieldType::ftString, 20, false);
    DbfIndexDef& bad = failing.Indexes().Add();
    bad.SetIndexFile("BAD");
    bad.SetSortField("NOPE");
    EXPECT_EQ(ErrorOf([&] { failing.CreateEmptyTable(); }), "Index based on unknown field \"NOPE\".");
    EXPECT_FALSE(FileExists(dir_.File("bad.dbf")));
}

TEST_F(IndexTest, IndexEventsReachTheTable)
{
    dataSet_->Close();
    // The production index missing: the handler decides whether the link goes.
    std::rename(dir_.File("people.mdx").c_str(), dir_.File("kept.mdx").c_str());
    int asked = 0;
    dataSet_->OnIndexMissing = [&](bool& deleteLink) {
        ++asked;
        deleteLink = false;
    };
    EXPECT_THROW(dataSet_->Open(), AbortError);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(dataSet_->Active());
    std::rename(dir_.File("kept.mdx").c_str(), dir_.File("people.mdx").c_str());

    // An index of another language driver: the handler opens it unmaintained.
    const std::string other = dir_.File("other.dbf");
    CreateTable(other, 4, {{"NAME", 'C', 12, 0}}, 0x58);
    AppendRows(other, {{"b"}, {"a"}});
    {
        DbfDataset maker;
        maker.SetTableName(other);
        maker.AddIndex("NAME", "NAME");
    }
    {
        // The table now names another driver than its index.
        DbfFile table;
        table.SetPathName(other);
        table.SetAccessMode(FileAccessMode::amExclusiveExisting);
        table.OpenTable();
        table.Header().Bytes()[29] = 0x57;
        table.SaveHeader();
        table.CloseTable();
    }
    DbfDataset shown;
    shown.SetTableName(other);
    std::vector<LocaleError> errors;
    shown.OnLocaleError = [&](LocaleError& error, LocaleSolution& solution) {
        errors.push_back(error);
        solution = LocaleSolution::OpenUnmaintained;
    };
    shown.Open();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], LocaleError::LocaleMismatch);
    shown.SetIndexName("NAME");
    EXPECT_EQ(WalkForward(shown), (Names{"a", "b"}));
}

// A record shown deleted (ShowDeleted) and edited keeps no key in a distinct
// tag: the keys it had and the one it is given stay free for live records.
TEST(DistinctTags, AnEditedDeletedRecordHoldsNoKeyInThem)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 8, 0}, {"AGE", 'N', 3, 0}});
    AppendRows(path, {{"a", "1"}, {"b", "2"}});
    {
        DbfDataset maker;
        maker.SetTableName(path);
        maker.AddIndex("NAME", "NAME", {IndexOption::ixPrimary});
        maker.AddIndex("AGE", "AGE");
    }
    auto d = OpenDbf(path);
    d->Delete();  // "a"
    d->SetShowDeleted(true);
    d->First();
    ASSERT_TRUE(d->IsDeleted());
    d->Edit();
    d->FieldByName("NAME").SetAsString("c");
    d->FieldByName("AGE").SetAsInteger(7);
    d->Post();
    d->Edit();
    d->FieldByName("AGE").SetAsInteger(8);
    d->Post();
    int32_t age = 3;
    for (const char* name : {"c", "a"}) {
        d->Append();
        d->FieldByName("NAME").SetAsString(name);
        d->FieldByName("AGE").SetAsInteger(age++);
        d->Post();
    }
    EXPECT_EQ(KindOf([&] {
                  d->Append();
                  d->FieldByName("NAME").SetAsString("b");
                  d->Post();
              }),
              ErrorKind::KeyViolation);
    d->Cancel();
    // The distinct tag holds the live records; the other tag every record,
    // the edited deleted one under its new key.
    d->SetIndexName("NAME");
    EXPECT_EQ(WalkForward(*d), (Names{"a", "b", "c"}));
    d->SetIndexName("AGE");
    EXPECT_EQ(WalkForward(*d), (Names{"b", "c", "a", "c"}));
    d->SetShowDeleted(false);
    EXPECT_EQ(WalkForward(*d), (Names{"b", "c", "a"}));
}
