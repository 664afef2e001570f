// Filters, FindFirst and its kin, Locate and Lookup on a small table: the
// star patterns of filters with and without partial comparison, searches
// with Filtered off, Locate's partial, case-blind, empty and mismatched
// keys, the parser's messages for filters that do not compile, and
// exceptions of OnFilterRecord that leave the dataset where it was.
#include "dataset_test_support.h"

#include "dataset/db_errors.h"
#include "expr/dbf_parser.h"
#include "expr/parser_exception.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace dbf;
using namespace dbftest;

namespace {

using Names = std::vector<std::string>;

class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.File("people.dbf");
        CreateTable(path_, 4, {{"NAME", 'C', 12, 0}, {"CITY", 'C', 10, 0}, {"AGE", 'N', 3, 0}});
        // The row given as "*Jones" never appears in any walk (the cases treat it as deleted), so
        // an unfiltered walk yields seven names. The first row has an empty name, and two names
        // hold a literal star.
        AppendRows(path_, {{"", "Hull", "70"},
                           {"Smith", "York", "40"},
                           {"smithers", "Leeds", "25"},
                           {"Smyth", "York", "61"},
                           {"*Jones", "York", "33"},
                           {"Sm*", "Hull", "18"},
                           {"Sm*th", "Leeds", "52"},
                           {"Brown", "York", "25"}});
        dataSet_ = OpenDbf(path_);
    }

    std::string Name() { return dataSet_->FieldByName("NAME").AsString(); }
    Names Shown() { return WalkForward(*dataSet_); }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<DbfDataset> dataSet_;
};

}  // namespace

TEST_F(SearchTest, FiltersShowWhatTheirExpressionHolds)
{
    struct Case {
        const char* filter;
        FilterOptions options;
        Names shown;
    };
    // By default a trailing or leading star matches any rest of the name. foNoPartialCompare takes
    // the star literally, so only "Sm*" matches. Without a star, 'smith' must match the whole name
    // and, case-blind, finds only "Smith". An empty text shows all seven records.
    const Case cases[] = {
        {"NAME = 'Sm*'", {}, {"Smith", "Smyth", "Sm*", "Sm*th"}},
        {"NAME = 'Sm*'", {FilterOption::foCaseInsensitive}, {"Smith", "smithers", "Smyth", "Sm*", "Sm*th"}},
        {"NAME = 'Sm*'", {FilterOption::foNoPartialCompare}, {"Sm*"}},
        {"NAME = '*th'", {}, {"Smith", "Smyth", "Sm*th"}},
        {"NAME = 'smith'", {}, {}},
        {"NAME = 'smith'", {FilterOption::foCaseInsensitive}, {"Smith"}},
        {"CITY = 'York' AND AGE > 30", {}, {"Smith", "Smyth"}},
        {"AGE < 30 OR NAME = ''", {}, {"", "smithers", "Sm*", "Brown"}},
        {"", {}, {"", "Smith", "smithers", "Smyth", "Sm*", "Sm*th", "Brown"}},
    };
    for (const Case& c : cases) {
        // Options take effect when the text is compiled: at open here.
        dataSet_->Close();
        dataSet_->SetFilterOptions(c.options);
        dataSet_->SetFilterText(c.filter);
        dataSet_->SetFiltered(true);
        dataSet_->Open();
        EXPECT_EQ(Shown(), c.shown) << c.filter;
        Names backward = WalkBackward(*dataSet_);
        EXPECT_EQ(backward, c.shown) << c.filter << " backward";
        // The same text written on the open dataset.
        dataSet_->SetFilterText("");
        // Clearing first turns the second call into a change of text, so the filter is compiled
        // again on the open dataset using the options set before the open.
        dataSet_->SetFilterText(c.filter);
        EXPECT_EQ(Shown(), c.shown) << c.filter << " written while open";
        dataSet_->SetFiltered(false);
        // With Filtered off, the text stays set but every record shows.
        EXPECT_EQ(Shown().size(), 7u) << c.filter << " with Filtered off";
    }
}

TEST_F(SearchTest, FiltersThatDoNotCompileGiveTheParsersMessageAndKeepTheOldOne)
{
    dataSet_->SetFilterText("CITY = 'Leeds'");
    dataSet_->SetFiltered(true);
    ASSERT_EQ(Shown(), (Names{"smithers", "Sm*th"}));
    for (const char* text : {"NAME = ", "AGE > 'x' +", "NOPE = 1", "UPPER(NAME", "NAME = 'a' AND"}) {
        // What the table-bound parser says of the text on its own.
        std::string expected = "no error";
        try {
            // The parser is built over the same table file as a non-index expression without raw
            // text fields, so its message is the one the dataset is expected to pass on.
            DbfParser parser(dataSet_->TableFile());
            parser.SetForIndexKey(false);
            parser.SetRawTextFields(false);
            parser.SetExpression(text);
        } catch (const std::exception& e) {
            expected = e.what();
        }
        ASSERT_NE(expected, "no error") << text;
        EXPECT_EQ(ErrorOf([&] { dataSet_->SetFilterText(text); }), expected) << text;
        // A refused text leaves the filter that was compiled before in force, both in Filter() and
        // in the records shown.
        EXPECT_EQ(dataSet_->Filter(), "CITY = 'Leeds'");
        EXPECT_EQ(Shown(), (Names{"smithers", "Sm*th"})) << text;
    }
    EXPECT_EQ(ErrorOf([&] { dataSet_->SetFilterText("NOPE = 1"); }), "Unknown field \"NOPE\" in expression \"NOPE = 1\".");

    // At open: a name the table lacks clears the text, a syntax error fails the open.
    dataSet_->Close();
    dataSet_->SetFilterText("NOPE = 1");
    // An unknown field at open clears the filter text without an error, while a syntax error
    // aborts the open and leaves the dataset closed.
    dataSet_->Open();
    EXPECT_EQ(dataSet_->Filter(), "");
    EXPECT_EQ(Shown().size(), 7u);
    dataSet_->Close();
    dataSet_->SetFilterText("NAME = ");
    EXPECT_THROW(dataSet_->Open(), ParserException);
    EXPECT_FALSE(dataSet_->Active());
}

TEST_F(SearchTest, FindFirstAndItsKinSearchTheFilterWithFilteredOff)
{
    dataSet_->SetFilterText("CITY = 'Leeds'");
    // The text is set but Filtered stays off; the Find methods use the text anyway.
    ASSERT_FALSE(dataSet_->Filtered());
    dataSet_->Last();
    // FindFirst goes to the first match in the table, whatever the current record: here from the
    // last record back to "smithers".
    EXPECT_TRUE(dataSet_->FindFirst());
    EXPECT_EQ(Name(), "smithers");
    EXPECT_TRUE(dataSet_->FindNext());
    EXPECT_EQ(Name(), "Sm*th");
    // When there is no further match, FindNext returns false and stays on the last match.
    EXPECT_FALSE(dataSet_->FindNext());
    EXPECT_EQ(Name(), "Sm*th");
    EXPECT_TRUE(dataSet_->FindPrior());
    EXPECT_EQ(Name(), "smithers");
    EXPECT_FALSE(dataSet_->FindPrior());
    EXPECT_EQ(Name(), "smithers");
    EXPECT_TRUE(dataSet_->FindLast());
    EXPECT_EQ(Name(), "Sm*th");
    // The search over, every record shows again.
    EXPECT_EQ(Shown().size(), 7u);

    dataSet_->SetFilterText("CITY = 'Paris'");
    dataSet_->First();
    dataSet_->Next();
    // When nothing matches, the dataset stays on its record, and the Next that follows moves from
    // there.
    EXPECT_FALSE(dataSet_->FindFirst());
    EXPECT_EQ(Name(), "Smith");
    EXPECT_FALSE(dataSet_->FindLast());
    EXPECT_EQ(Name(), "Smith");
    dataSet_->Next();
    EXPECT_EQ(Name(), "smithers");
}

TEST_F(SearchTest, LocateFindsTheFirstMatchOrStaysWhereItWas)
{
    using LO = LocateOption;
    struct Case {
        const char* fields;
        LocateValues values;
        LocateOptions options;
        const char* found;  // null: not found
    };
    // Each case starts on "Sm*th". Partial and case-blind "Sm" finds "Smith", the first in
    // physical order. A short or space-padded key without loPartialKey fails. A partial empty key
    // skips the empty name, but an exact empty key finds it. Field names are not case-sensitive. A
    // list of fields needs one value per field. AGE matches 25 or "61", but not 2.5.
    const Case cases[] = {
        {"NAME", Variant("Sm"), {LO::loPartialKey, LO::loCaseInsensitive}, "Smith"},
        {"NAME", Variant("smi"), {LO::loPartialKey}, "smithers"},
        {"NAME", Variant("SMYTH"), {LO::loCaseInsensitive}, "Smyth"},
        {"NAME", Variant("Smy"), {}, nullptr},
        {"NAME", Variant("Smyth  "), {}, nullptr},
        {"NAME", Variant(""), {LO::loPartialKey}, "Smith"},
        {"NAME", Variant(""), {}, ""},
        {"NAME", Variant("Jones"), {}, nullptr},
        {"name", Variant("Brown"), {}, "Brown"},
        {"NAME;CITY", Variant("Smith"), {}, nullptr},
        {"NAME;CITY", std::vector<Variant>{"Smyth", "York"}, {}, "Smyth"},
        {"NAME;CITY", std::vector<Variant>{"Smyth"}, {}, nullptr},
        {"CITY;NAME", std::vector<Variant>{"York", "sm"}, {LO::loPartialKey, LO::loCaseInsensitive}, "Smith"},
        {"CITY;NAME", std::vector<Variant>{"Yo", "Smith"}, {LO::loPartialKey}, nullptr},
        {"AGE", Variant(int32_t{25}), {}, "smithers"},
        {"AGE", Variant("61"), {}, "Smyth"},
        {"AGE", Variant(2.5), {}, nullptr},
        {"AGE;CITY", std::vector<Variant>{int32_t{25}, "York"}, {}, "Brown"},
    };
    for (const Case& c : cases) {
        dataSet_->Last();
        ASSERT_EQ(Name(), "Brown");
        // Starting one before the end lets a failed search be told apart: the name must still be
        // "Sm*th".
        dataSet_->Prior();
        const bool found = dataSet_->Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.found != nullptr) << c.fields;
        EXPECT_EQ(Name(), c.found ? c.found : "Sm*th") << c.fields;
        // Locate leaves controls enabled whether or not it finds a match.
        EXPECT_FALSE(dataSet_->ControlsDisabled());
    }
    EXPECT_EQ(ErrorOf([&] { dataSet_->Locate("NOPE", Variant("x")); }), "Field 'NOPE' not found");

    dataSet_->First();
    EXPECT_EQ(dataSet_->Lookup("NAME", Variant("Smyth"), "CITY").AsString(), "York");
    EXPECT_TRUE(dataSet_->Lookup("NAME", Variant("Nobody"), "CITY").IsNull());
    // Lookup returns the other field's value but does not move: the dataset stays on the
    // empty-named first record after both lookups.
    EXPECT_EQ(Name(), "");
}

// Locate gives the same answer in physical order and with an index on the
// field selected: a seek only where it honours the options, a scan
// otherwise, and never a record that does not match.
TEST_F(SearchTest, LocateAnswersAlikeWithAndWithoutAnIndex)
{
    // The fixture's dataset is released before a second dataset adds the NAME and AGE indexes to
    // the same file.
    dataSet_.reset();
    {
        DbfDataset maker;
        maker.SetTableName(path_);
        maker.AddIndex("NAME", "NAME");
        maker.AddIndex("AGE", "AGE");
    }
    dataSet_ = OpenDbf(path_);
    using LO = LocateOption;
    struct Case {
        const char* field;
        Variant value;
        LocateOptions options;
        // Several names may be acceptable, because with an index the first match found can differ
        // from the one in physical order.
        Names matches;  // the records that may be found; none: not found
    };
    const Names sm{"Smith", "Smyth", "Sm*", "Sm*th"};
    Names smCaseBlind = sm;
    smCaseBlind.push_back("smithers");
    // With an index, a partial empty key still skips the empty name. A partial key longer than the
    // field finds nothing. A partial 2 does not match 25, while a partial 61.0 finds "Smyth".
    const Case cases[] = {
        {"NAME", Variant("smith"), {LO::loCaseInsensitive}, {"Smith"}},
        {"NAME", Variant("SMYTH"), {LO::loCaseInsensitive}, {"Smyth"}},
        {"NAME", Variant("Sm"), {LO::loPartialKey}, sm},
        {"NAME", Variant("sm"), {LO::loPartialKey, LO::loCaseInsensitive}, smCaseBlind},
        {"NAME", Variant("Smy"), {}, {}},
        {"NAME", Variant("Smyth"), {}, {"Smyth"}},
        {"NAME", Variant("Smyth  "), {}, {}},
        {"NAME", Variant("Jones"), {}, {}},
        {"NAME", Variant(""), {}, {""}},
        {"NAME", Variant(""), {LO::loPartialKey}, {"Smith", "smithers", "Smyth", "Sm*", "Sm*th", "Brown"}},
        {"NAME", Variant("Smithersons"), {LO::loPartialKey}, {}},
        {"AGE", Variant(int32_t{2}), {LO::loPartialKey}, {}},
        {"AGE", Variant(int32_t{25}), {}, {"smithers", "Brown"}},
        {"AGE", Variant(61.0), {LO::loPartialKey}, {"Smyth"}},
        {"AGE", Variant("61"), {}, {"Smyth"}},
        {"AGE", Variant(int32_t{33}), {}, {}},  // Jones, deleted
        {"AGE", Variant(2.5), {}, {}},
    };
    // Each case is run in physical order ("") and then under each index as the current order.
    for (const char* order : {"", "NAME", "AGE"}) {
        dataSet_->SetIndexName(order);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(order) + ": " + c.field + " " + c.value.AsString());
            dataSet_->Last();
            dataSet_->Prior();
            const std::string before = Name();
            const bool found = dataSet_->Locate(c.field, c.value, c.options);
            EXPECT_EQ(found, !c.matches.empty());
            if (found) EXPECT_NE(std::find(c.matches.begin(), c.matches.end(), Name()), c.matches.end()) << Name();
            else EXPECT_EQ(Name(), before);
        }
    }
}

TEST_F(SearchTest, ExceptionsOfOnFilterRecordLeaveTheDatasetWhereItWas)
{
    bool failing = false;
    // While failing, the handler throws on "Smyth"; otherwise it hides the age-18 row "Sm*". The
    // filtered order is then "", Smith, smithers, Smyth, Sm*th, Brown.
    dataSet_->OnFilterRecord = [&](DataSet& d, bool& accept) {
        if (failing && d.FieldByName("NAME").AsString() == "Smyth") throw std::runtime_error("no Smyth today");
        accept = d.FieldByName("AGE").AsInteger() != 18;
    };
    dataSet_->SetFiltered(true);
    dataSet_->First();
    dataSet_->Next();
    dataSet_->Next();
    ASSERT_EQ(Name(), "smithers");
    const int recNo = dataSet_->RecNo();
    failing = true;

    struct Step {
        const char* what;
        std::function<void()> action;
    };
    // Each action must test "Smyth", the next record after "smithers", so each one throws.
    const Step steps[] = {
        {"next", [&] { dataSet_->Next(); }},
        {"move by 3", [&] { dataSet_->MoveBy(3); }},
        {"locate", [&] { dataSet_->Locate("NAME", Variant("Brown")); }},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(ErrorOf(step.action), "no Smyth today") << step.what;
        // After the throw the dataset is back in browse mode, with controls enabled, on the same
        // record and RecNo, and not at Eof.
        EXPECT_EQ(dataSet_->State(), DataSetState::dsBrowse) << step.what;
        EXPECT_FALSE(dataSet_->ControlsDisabled()) << step.what;
        EXPECT_EQ(Name(), "smithers") << step.what;
        EXPECT_EQ(dataSet_->RecNo(), recNo) << step.what;
        EXPECT_FALSE(dataSet_->Eof()) << step.what;
    }
    // Backward into it: the step that failed moved nothing.
    dataSet_->Last();
    dataSet_->Prior();
    ASSERT_EQ(Name(), "Sm*th");
    // From "Sm*th" going back, "Sm*" is skipped and then "Smyth" throws, so the dataset stays on
    // "Sm*th".
    EXPECT_EQ(ErrorOf([&] { dataSet_->Prior(); }), "no Smyth today");
    EXPECT_EQ(Name(), "Sm*th");
    EXPECT_FALSE(dataSet_->Bof());
    dataSet_->Locate("NAME", Variant("smithers"));
    ASSERT_EQ(Name(), "smithers");

    // The next step from there, once the handler agrees, is the record after it.
    failing = false;
    // The handler alone now filters, since Filtered is still on; it hides only "Sm*", so Next goes
    // from "Smyth" straight to "Sm*th".
    dataSet_->SetFilterText("");
    dataSet_->Next();
    EXPECT_EQ(Name(), "Smyth");
    dataSet_->Next();
    EXPECT_EQ(Name(), "Sm*th");
    dataSet_->Prior();
    dataSet_->Prior();
    EXPECT_EQ(Name(), "smithers");

    // A handler that fails at First: the dataset stays on its record.
    dataSet_->Last();
    ASSERT_EQ(Name(), "Brown");
    // The first record has an empty name, so First throws before it can arrive there.
    dataSet_->OnFilterRecord = [](DataSet& d, bool&) {
        if (d.FieldByName("NAME").AsString().empty()) throw std::runtime_error("broken handler");
    };
    EXPECT_EQ(ErrorOf([&] { dataSet_->First(); }), "broken handler");
    EXPECT_EQ(Name(), "Brown");
    dataSet_->OnFilterRecord = nullptr;
    EXPECT_EQ(Shown().size(), 7u);

    // FindFirst with Filtered off: FindActive ends with the error.
    dataSet_->SetFiltered(false);
    dataSet_->Locate("NAME", Variant("Smith"));
    dataSet_->SetFilterText("CITY = 'York' AND AGE > 50");
    dataSet_->OnFilterRecord = [](DataSet&, bool&) { throw std::runtime_error("find failed"); };
    // FindFirst evaluates the handler even with Filtered off; the throw leaves the dataset on
    // "Smith", and the Next after it shows normal unfiltered movement again.
    EXPECT_EQ(ErrorOf([&] { dataSet_->FindFirst(); }), "find failed");
    EXPECT_EQ(Name(), "Smith");
    dataSet_->OnFilterRecord = nullptr;
    dataSet_->Next();
    EXPECT_EQ(Name(), "smithers");
}
