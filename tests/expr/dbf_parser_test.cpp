/*
 * Tests DbfParser, which compiles an expression over a table's fields and evaluates it on a raw
 * record buffer, handing back a pointer to the result bytes. A helper class writes a table layout
 * to a temporary file, opens it through DbfFile and builds records in memory from field texts;
 * Show reads a result according to CompiledKind, HoldsFormula and ResultWidth. The tests cover
 * kinds and widths with raw or translated text, how fields are bound and released, engine and
 * compiler errors, settings that recompile, case mapping in the table's code page, record
 * functions, AND/OR evaluation and number texts, on made-up tables and on real ones when present.
 */
#include "expr/dbf_parser.h"

#include "../storage/table_bytes.h"
#include "expr/parser_exception.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace dbf;
using K = ExprValueKind;
using dbftest::FieldLayout;
using dbftest::TableLayout;

namespace {

// A table written to a temporary file and opened read-only; records are
// composed in memory from field texts.
class Table {
public:
    // dir_ is declared before path_, so the temporary folder exists before path_ is built from it.
    explicit Table(const TableLayout& layout) : path_(dir_.File("t.dbf"))
    {
        dbftest::WriteFileBytes(path_, dbftest::TableBytes(layout));
        Open(path_);
    }
    // Opens a table file where it lies; path_ stays empty.
    explicit Table(const std::string& path) { Open(path); }

    // A blank record with the given field texts (left-aligned, blank padded).
    std::vector<uint8_t> Record(const std::vector<std::pair<std::string, std::string>>& values)
    {
        // InitializeRecord gives unnamed fields the table's blank content; each text is copied as
        // given at the field offset, so number texts must already be right-aligned, as " -5" for
        // AGE.
        std::vector<uint8_t> record(static_cast<size_t>(file.RecordLength()));
        file.InitializeRecord(record.data());
        for (const auto& [name, text] : values) {
            const DbfFieldDef* def = file.FindField(name);
            EXPECT_NE(def, nullptr) << name;
            if (!def) continue;
            // A text longer than the field fails the test but is still copied.
            EXPECT_LE(text.size(), static_cast<size_t>(def->Size()));
            std::memcpy(record.data() + def->FieldOffset(), text.data(), text.size());
        }
        return record;
    }
    // Only for names in the layout: FindField's result is used directly.
    int32_t Offset(const std::string& name) { return file.FindField(name)->FieldOffset(); }

    DbfFile file;

private:
    void Open(const std::string& path)
    {
        file.SetPathName(path);
        file.SetAccessMode(FileAccessMode::amSharedReadOnly);
        file.OpenTable();
    }
    dbftest::TempDir dir_;
    std::string path_;
};

// AGE (3) and MID (7) compile to 4-byte integers, BIG (12) to an 8-byte large integer and PRICE,
// with decimals, to a float; NOTES is a memo that cannot be bound.
TableLayout PeopleLayout(uint8_t languageId = 0x57)
{
    TableLayout layout;
    layout.languageId = languageId;
    layout.fields = {{"NAME", 'C', 30},  {"CITY", 'C', 20},   {"AGE", 'N', 3},    {"PRICE", 'N', 10, 2},
                   {"BIG", 'N', 12},   {"MID", 'N', 7},     {"BORN", 'D', 8},   {"ACTIVE", 'L', 1},
                   {"NOTES", 'M', 10}};
    return layout;
}

// The value at the address as "kind:value"; text of a formula up to its zero
// byte, text of a lone field ResultWidth bytes.
std::string Show(const DbfParser& parser, const uint8_t* value)
{
    // Integers and doubles are copied out with memcpy because a lone field's result points into
    // the record at any offset. Dates show as the stored double: D:28127 for 19770102 and D:0 for
    // a blank date, which DTOS gives as 18991230.
    char buffer[64];
    switch (parser.CompiledKind()) {
    case K::vkString: {
        const char* text = reinterpret_cast<const char*>(value);
        return "S:" + (parser.HoldsFormula() ? std::string(text)
                                             : std::string(text, static_cast<size_t>(parser.ResultWidth())));
    }
    case K::vkBoolean: return std::string("B:") + (value[0] ? "1" : "0");
    case K::vkInteger: {
        int32_t v;
        std::memcpy(&v, value, 4);
        return "I:" + std::to_string(v);
    }
    case K::vkLargeInt: {
        int64_t v;
        std::memcpy(&v, value, 8);
        return "L:" + std::to_string(v);
    }
    case K::vkFloat:
    case K::vkDateTime: {
        double v;
        std::memcpy(&v, value, 8);
        std::snprintf(buffer, sizeof buffer, "%s%.10g", parser.CompiledKind() == K::vkFloat ? "F:" : "D:", v);
        return buffer;
    }
    default: return "none";
    }
}

// Both DbfError and ParserException are caught here, so both derive from Exception; the message or
// "no error" is returned.
std::string CompileError(DbfParser& parser, const std::string& text)
{
    try {
        parser.SetExpression(text);
    } catch (const Exception& e) {
        return e.what();
    }
    return "no error";
}

std::string Blanks(size_t n) { return std::string(n, ' '); }

// Strips trailing blanks only, for results padded to the field width.
std::string TrimRight(std::string text)
{
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Expression and expected Show text, used by FieldKeepsItsMeaningOverAFunctionWord.
struct Case {
    const char* text;
    const char* expected;
};

}  // namespace

TEST(DbfParser, LoneFieldPointsIntoTheRecord)
{
    Table t(PeopleLayout());
    DbfParser parser(&t.file);
    auto record = t.Record({{"NAME", "Smith"}});
    for (const char* text : {"NAME", "name", "Name"}) {
        SCOPED_TRACE(text);
        parser.SetExpression(text);
        EXPECT_FALSE(parser.HoldsFormula());
        EXPECT_EQ(parser.CompiledKind(), K::vkString);
        EXPECT_EQ(parser.ResultWidth(), 30);
        EXPECT_EQ(parser.ExpressionText(), text);
        // Raw text is the default: a lone field compiles to no formula and its result is the
        // field's own bytes inside the record.
        EXPECT_EQ(parser.EvaluateRecord(record.data()), record.data() + t.Offset("NAME"));
    }

    // The lone-field test does not trim: a leading blank makes a formula.
    parser.SetExpression(" NAME");
    EXPECT_TRUE(parser.HoldsFormula());
    EXPECT_EQ(parser.ResultWidth(), 30);
    // As a formula the 30-byte field is copied whole: "Smith" and 25 blanks.
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), "S:Smith" + Blanks(25));

    // Translated text fields: the lone field answers its own trimmed copy.
    parser.SetRawTextFields(false);
    EXPECT_EQ(parser.ExpressionText(), " NAME");
    // Changing the setting recompiles the kept text; a formula over translated text has no fixed
    // width, so 0.
    EXPECT_EQ(parser.ResultWidth(), 0);
    parser.SetExpression("NAME");
    EXPECT_EQ(parser.ResultWidth(), 30);
    const uint8_t* value = parser.EvaluateRecord(record.data());
    EXPECT_STREQ(reinterpret_cast<const char*>(value), "Smith");
    // The trimmed copy lives outside the record buffer.
    EXPECT_TRUE(value < record.data() || value >= record.data() + record.size());
}

TEST(DbfParser, KindsAndWidths)
{
    Table t(PeopleLayout());
    struct Case {
        const char* text;
        bool raw;
        K kind;
        int32_t width;
    };
    // Raw text widths add up field widths (30 + 8 = 38, 30 + 20 = 50, 30 * 3 + 10 = 100); with
    // translated text only fixed parts count, so DTOS alone gives 8 and NAME + CITY gives 0. A
    // logical field reads as one character of text.
    const Case cases[] = {
        {"UPPER(NAME) + DTOS(BORN)", true, K::vkString, 38},
        {"UPPER(NAME)+DTOS(BORN)", false, K::vkString, 8},
        {"NAME + CITY", true, K::vkString, 50},
        {"NAME + CITY", false, K::vkString, 0},
        {"SUBSTR(NAME, 1, 5) + 'x'", true, K::vkString, 6},
        {"NAME + NAME + NAME + SUBSTR(CITY, 1, 10)", true, K::vkString, 100},
        {"ACTIVE", true, K::vkString, 1},
        {"ACTIVE", false, K::vkString, 1},
        {"AGE", true, K::vkInteger, 4},
        {"MID * 2", true, K::vkInteger, 4},
        {"PRICE", true, K::vkFloat, 8},
        {"BIG", false, K::vkLargeInt, 8},
        {"BORN", true, K::vkDateTime, 8},
        {"AGE > 30 AND ACTIVE = 'T'", false, K::vkBoolean, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DbfParser parser(&t.file);
        parser.SetRawTextFields(c.raw);
        parser.SetExpression(c.text);
        EXPECT_EQ(parser.CompiledKind(), c.kind);
        EXPECT_EQ(parser.ResultWidth(), c.width);
    }
}

TEST(DbfParser, ValuesOfEveryBindableFieldType)
{
    Table t(PeopleLayout());
    auto record = t.Record({{"NAME", "Smith"},
                            {"CITY", "Leeds"},
                            {"AGE", " -5"},
                            {"PRICE", "   1234.50"},
                            {"BIG", " 12345678901"},
                            {"MID", "  -4321"},
                            {"BORN", "19770102"},
                            {"ACTIVE", "T"}});
    auto blank = t.Record({});
    struct Case {
        const char* text;
        bool raw;
        const char* value;       // on the record
        const char* blankValue;  // on a blank record
    };
    // MID + AGE * 2 is -4321 + (-5 * 2) = -4331; a blank record gives zero for numbers and one
    // blank for a logical field.
    const Case cases[] = {
        {"AGE", true, "I:-5", "I:0"},
        {"MID + AGE * 2", true, "I:-4331", "I:0"},
        {"PRICE", true, "F:1234.5", "F:0"},
        {"BIG", true, "L:12345678901", "L:0"},
        {"BIG + 1", true, "L:12345678902", "L:1"},
        {"BORN", true, "D:28127", "D:0"},
        {"DTOS(BORN)", true, "S:19770102", "S:18991230"},
        {"ACTIVE", true, "S:T", "S: "},
        {"ACTIVE = 'T'", false, "B:1", "B:0"},
        {"ACTIVE = 'T'", true, "B:1", "B:0"},
        {"NAME = 'Smith'", false, "B:1", "B:0"},
        {"CITY + '|'", false, "S:Leeds|", "S:|"},
        {"CITY + '|'", true, "S:Leeds               |", "S:                    |"},
        {"STR(AGE, 4) + STR(MID, 6)", true, "S:  -5 -4321", "S:   0     0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DbfParser parser(&t.file);
        parser.SetRawTextFields(c.raw);
        parser.SetExpression(c.text);
        EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), c.value);
        EXPECT_EQ(Show(parser, parser.EvaluateRecord(blank.data())), c.blankValue);
    }

    DbfParser key(&t.file);
    key.SetExpression("UPPER(NAME) + DTOS(BORN)");
    // A raw key keeps NAME's 30 columns, so the date always starts at byte 30.
    EXPECT_EQ(Show(key, key.EvaluateRecord(record.data())), "S:SMITH" + Blanks(25) + "19770102");
    EXPECT_EQ(Show(key, key.EvaluateRecord(blank.data())), "S:" + Blanks(30) + "18991230");
}

TEST(DbfParser, EngineErrors)
{
    Table t(PeopleLayout());
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"NOTES", "Field \"NOTES\" is an invalid field type to base index on."},
        {"UPPER(notes) + NAME", "Field \"notes\" is an invalid field type to base index on."},
        {"NAME + NAME + NAME + NAME",
         "Index result for \"NAME + NAME + NAME + NAME\" too long, >100 characters (120)."},
        {"SURNAME", "Index based on unknown field \"SURNAME\"."},
        {"UPPER(NAME) + Surname", "Index based on unknown field \"Surname\"."},
        {"AGE > 'x'", "Argument type mismatch"},
        {"UPPER(NAME", "Unequal brackets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DbfParser parser(&t.file);
        parser.SetExpression("CITY");
        EXPECT_EQ(CompileError(parser, c.text), c.message);
        // A failed SetExpression also drops the previous "CITY", leaving no expression text.
        EXPECT_EQ(parser.ExpressionText(), "");
    }

    // The engine's errors are DbfError, the compiler's ParserException.
    DbfParser parser(&t.file);
    EXPECT_THROW(parser.SetExpression("NOTES"), DbfError);
    EXPECT_THROW(parser.SetExpression("SURNAME"), DbfError);
    EXPECT_THROW(parser.SetExpression("NAME + NAME + NAME + NAME"), DbfError);
    EXPECT_THROW(parser.SetExpression("UPPER(NAME"), ParserException);
}

TEST(DbfParser, FailedBindingLeavesNothingBound)
{
    Table t(PeopleLayout());
    DbfParser parser(&t.file);
    // CITY is bound before NOTES fails, yet the failure leaves no field variables and nothing
    // compiled.
    EXPECT_THROW(parser.SetExpression("CITY + UPPER(NOTES)"), DbfError);
    EXPECT_TRUE(parser.FieldVars().empty());
    EXPECT_FALSE(parser.IsCompiled());
    // CITY's word went with it: the next expression binds it afresh.
    parser.SetExpression("city");
    ASSERT_EQ(parser.FieldVars().size(), 1u);
    EXPECT_EQ(parser.FieldVars()[0].name, "city");
}

TEST(DbfParser, TooWideResultStaysCompiledButIsNotKept)
{
    Table t(PeopleLayout());
    DbfParser parser(&t.file);
    EXPECT_THROW(parser.SetExpression("NAME + NAME + NAME + NAME"), DbfError);
    EXPECT_EQ(parser.ExpressionText(), "");
    // Four 30-byte names give 120 bytes, over the 100 limit; the text is not kept but the compiled
    // expression still evaluates.
    EXPECT_EQ(parser.ResultWidth(), 120);
    auto record = t.Record({{"NAME", "Ann"}});
    const std::string name = "Ann" + Blanks(27);
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), "S:" + name + name + name + name);
}

TEST(DbfParser, FieldsAreBoundOnceInOrderOfFirstUse)
{
    Table t(PeopleLayout());
    DbfParser parser(&t.file);
    // Names match without regard to case; each field is bound once under its first spelling, while
    // BoundName is the table's. Width 20 + 30 + 20 + 8 + 2 counts every use, with SUBSTR(name, 1,
    // 2) adding 2.
    parser.SetExpression("city + NAME + CITY + DTOS(born) + SUBSTR(name, 1, 2)");
    ASSERT_EQ(parser.FieldVars().size(), 3u);
    EXPECT_EQ(parser.FieldVars()[0].name, "city");
    EXPECT_EQ(parser.FieldVars()[1].name, "NAME");
    EXPECT_EQ(parser.FieldVars()[2].name, "born");
    EXPECT_EQ(&parser.FieldVars()[2].variable->Definition(), t.file.FindField("BORN"));
    EXPECT_EQ(parser.FieldVars()[2].variable->BoundName(), "BORN");
    EXPECT_EQ(parser.ResultWidth(), 20 + 30 + 20 + 8 + 2);

    // Words and variables live exactly as long as the expression.
    const int words = parser.Words().Count();
    parser.SetExpression("AGE");
    EXPECT_EQ(parser.Words().Count(), words - 3 + 1);
    parser.DropCompiled();
    EXPECT_EQ(parser.Words().Count(), words - 3);
    EXPECT_TRUE(parser.FieldVars().empty());
    EXPECT_EQ(parser.CompiledKind(), K::vkUnknown);
}

TEST(DbfParser, FilterSettingsRecompile)
{
    Table t(PeopleLayout());
    auto smith = t.Record({{"NAME", "Smith"}});
    auto jones = t.Record({{"NAME", "Jones"}});
    // As a dataset filter: translated text, partial comparison, then case.
    DbfParser filter(&t.file);
    filter.SetRawTextFields(false);
    filter.SetPartialCompare(true);
    filter.SetIgnoreCase(true);
    filter.SetExpression("NAME = 'smi*'");
    // A Boolean result's first byte is nonzero for true.
    auto accepts = [&](const std::vector<uint8_t>& record) { return filter.EvaluateRecord(record.data())[0] != 0; };
    EXPECT_TRUE(accepts(smith));
    EXPECT_FALSE(accepts(jones));

    // Setting the current value keeps the compiled expression as it is.
    const FieldVar* bound = filter.FieldVars()[0].variable.get();
    filter.SetIgnoreCase(true);
    filter.SetPartialCompare(true);
    filter.SetRawTextFields(false);
    // Same pointer: setting a value already in force does not recompile.
    EXPECT_EQ(filter.FieldVars()[0].variable.get(), bound);

    // Case-sensitive again, the kept text is recompiled, so 'smi*' no longer matches "Smith".
    filter.SetIgnoreCase(false);
    EXPECT_EQ(filter.ExpressionText(), "NAME = 'smi*'");
    EXPECT_FALSE(accepts(smith));
    filter.SetExpression("NAME = 'Smi*'");
    EXPECT_TRUE(accepts(smith));

    // Without partial comparison the star is no pattern, so only the full name matches.
    filter.SetPartialCompare(false);
    EXPECT_FALSE(accepts(smith));
    filter.SetExpression("NAME = 'Smith'");
    EXPECT_TRUE(accepts(smith));

    // Raw text keeps the blanks, so the same text no longer equals the field.
    filter.SetRawTextFields(true);
    EXPECT_EQ(filter.ExpressionText(), "NAME = 'Smith'");
    EXPECT_EQ(filter.FieldVars().size(), 1u);
    // Raw text binds a RawStringFieldVar, whose blank padding makes "Smith" unequal to the 30-byte
    // field.
    EXPECT_NE(dynamic_cast<const RawStringFieldVar*>(filter.FieldVars()[0].variable.get()), nullptr);
}

TEST(DbfParser, TranslatedTextIsInTheAnsiCodePage)
{
    // Code page 850: 0x82 is e acute, which is 0xE9 in the ANSI code page 1252.
    Table t(PeopleLayout(0x02));
    ASSERT_EQ(t.file.EffectiveCodePage(), 850);
    auto record = t.Record({{"NAME", "Ren\x82"}});
    DbfParser parser(&t.file);
    parser.SetExpression("NAME");
    // Raw evaluation gives the stored bytes unchanged, here the first five of the field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parser.EvaluateRecord(record.data())), 5), "Ren\x82 ");
    parser.SetRawTextFields(false);
    EXPECT_STREQ(reinterpret_cast<const char*>(parser.EvaluateRecord(record.data())), "Ren\xE9");
    parser.SetExpression("NAME = 'Ren\xE9'");
    EXPECT_EQ(parser.EvaluateRecord(record.data())[0], 1);
}

TEST(DbfParser, FieldNamedLikeABuiltInWord)
{
    TableLayout layout;
    layout.fields = {{"AND", 'C', 5}, {"UPPER", 'C', 5}, {"X", 'C', 5}};
    Table t(layout);
    DbfParser parser(&t.file);
    // A field named like the AND operator cannot be bound; the compiler refuses it and nothing
    // stays bound.
    EXPECT_EQ(CompileError(parser, "AND"), "Cannot replace variable/function MaxFunctionArg doesn't match");
    EXPECT_TRUE(parser.FieldVars().empty());
    auto record = t.Record({{"X", "ab"}, {"UPPER", "cd"}});
    // A function's name alone is the field; called, the function.
    parser.SetExpression("upper");
    // The bare name, in any case, is the 5-byte field: "cd" and three blanks.
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), "S:cd   ");
    parser.SetExpression("UPPER(X)");
    EXPECT_EQ(parser.FieldVars().size(), 1u);
    // Called, UPPER is the function, so only X is bound.
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), "S:AB   ");
    parser.SetExpression("UPPER(UPPER) + X");
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), "S:CD   ab   ");
}

TEST(DbfParser, FieldKeepsItsMeaningOverAFunctionWord)
{
    TableLayout layout;
    layout.fields = {{"LEFT", 'C', 4}, {"TRIM", 'C', 4}, {"DATE", 'D', 8}, {"RECNO", 'N', 3}};
    Table t(layout);
    auto record = t.Record({{"LEFT", "ab"}, {"TRIM", "cd"}, {"DATE", "20040301"}, {"RECNO", " 12"}});
    const Case cases[] = {
        {"LEFT", "S:ab  "},
        {"TRIM(LEFT) + TRIM", "S:abcd  "},
        {"LEFT(TRIM, 1) + LEFT", "S:cab  "},
        {"DTOS(DATE)", "S:20040301"},
        {"RECNO + 1", "I:13"},
    };
    for (const Case& c : cases) {
        DbfParser parser(&t.file);
        parser.SetExpression(c.text);
        EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), c.expected) << c.text;
    }
}

TEST(DbfParser, CaseMapsInTheTablesCodePage)
{
    struct CodePageCase {
        uint8_t languageId;
        const char* stored;
        const char* expression;
        const char* expected;
    };
    const CodePageCase cases[] = {
        // 866: ящик / ЯЩИК
        {0x26, "\xEF\xE9\xA8\xAA", "UPPER(NAME)", "\x9F\x99\x88\x8A"},
        {0x26, "\x9F\x99\x88\x8A", "LOWER(NAME)", "\xEF\xE9\xA8\xAA"},
        // 850: Über / ÜBER, and Straße keeps its sharp s (keys keep their length)
        {0x02, "\x9A" "ber", "UPPER(NAME)", "\x9A" "BER"},
        {0x02, "\x9A" "BER", "LOWER(NAME)", "\x81" "ber"},
        {0x02, "Stra\xE1" "e", "UPPER(NAME)", "STRA\xE1" "E"},
        // Caseless comparison and patterns take the same code page.
        {0x26, "\xEF\xE9\xA8\xAA", "IIF(TRIM(NAME) = '\x9F\x99\x88\x8A', 'y', 'n')", "y"},
    };
    for (const CodePageCase& c : cases) {
        SCOPED_TRACE(c.expression);
        TableLayout layout;
        layout.languageId = c.languageId;
        layout.fields = {{"NAME", 'C', 6}};
        Table t(layout);
        auto record = t.Record({{"NAME", c.stored}});
        DbfParser parser(&t.file);
        parser.SetExpression(c.expression);
        const std::string value(reinterpret_cast<const char*>(parser.EvaluateRecord(record.data())));
        EXPECT_EQ(TrimRight(value), c.expected);
        // IIF's width is not the field's, so only UPPER and LOWER are checked to keep 6 bytes.
        if (std::string(c.expression).rfind("IIF", 0) != 0) {
            EXPECT_EQ(parser.ResultWidth(), 6);
        }
    }
    // The star pattern ignoring case in an 866 table.
    TableLayout layout;
    layout.languageId = 0x26;
    layout.fields = {{"NAME", 'C', 6}};
    Table t(layout);
    auto record = t.Record({{"NAME", "\xEF\xE9\xA8\xAA"}});
    DbfParser parser(&t.file);
    parser.SetPartialCompare(true);
    parser.SetExpression("TRIM(NAME) = '*\x99\x88*'");
    EXPECT_EQ(parser.EvaluateRecord(record.data())[0], 1);
}

TEST(DbfParser, RecordFunctions)
{
    Table t(PeopleLayout());
    auto live = t.Record({{"NAME", "Ann"}});
    auto deleted = live;
    // The first record byte is the deletion flag; '*' marks the record deleted.
    deleted[0] = '*';
    DbfParser parser(&t.file);
    // Computed for each record, never folded at compile time.
    parser.SetExpression(".NOT.DELETED()");
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(live.data())), "B:1");
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(deleted.data())), "B:0");
    // Keys know no record number.
    EXPECT_EQ(CompileError(parser, "STR(RECNO())"),
              "RECNO() cannot be used in \"STR(RECNO())\": no record number is known there.");
    EXPECT_THROW(parser.SetExpression("RECNO() + 1"), UnknownFunctionError);
    parser.SetSuppliesRecNo(true);
    parser.SetExpression("RECNO() + 1");
    parser.SetRecNo(7);
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(live.data())), "I:8");
}

TEST(DbfParser, MessagesNameTheExpression)
{
    Table t(PeopleLayout());
    DbfParser key(&t.file);
    EXPECT_EQ(CompileError(key, "UPPER(NAME) + Surname"), "Index based on unknown field \"Surname\".");
    // Index key wording is the default; SetForIndexKey(false) below switches to filter wording and
    // allows .AND. and patterns.
    EXPECT_EQ(CompileError(key, "FOO(NAME)"), "The function FOO in index key \"FOO(NAME)\" is unknown to this program.");
    EXPECT_EQ(CompileError(key, "NAME(1)"), "Missing operator between constant/variable and (");
    try {
        key.SetExpression("NAME + Bar(CITY)");
        FAIL();
    } catch (const UnknownFunctionError& e) {
        // FunctionName keeps the spelling used in the text, "Bar".
        EXPECT_EQ(e.FunctionName(), "Bar");
    }
    DbfParser filter(&t.file);
    filter.SetForIndexKey(false);
    filter.SetRawTextFields(false);
    EXPECT_EQ(CompileError(filter, "UPPER(NAME) + Surname"),
              "Unknown field \"Surname\" in expression \"UPPER(NAME) + Surname\".");
    EXPECT_EQ(CompileError(filter, "FOO(NAME)"), "Unknown function FOO in expression \"FOO(NAME)\".");
    EXPECT_EQ(CompileError(filter, "AGE > 50 .AND. CITY = 'Ber*'"), "no error");
}

TEST(DbfParser, WithoutTableNoNameIsAField)
{
    // With no table every name is an unknown field, yet constant expressions compile and evaluate
    // with a null record.
    DbfParser parser(nullptr);
    EXPECT_EQ(CompileError(parser, "NAME"), "Index based on unknown field \"NAME\".");
    parser.SetExpression("'ab' + 'c'");
    EXPECT_EQ(parser.ResultWidth(), 3);
    EXPECT_EQ(Show(parser, parser.EvaluateRecord(nullptr)), "S:abc");
}

TEST(DbfParser, AnotherTableDropsTheExpression)
{
    Table first(PeopleLayout());
    TableLayout layout;
    layout.fields = {{"NAME", 'C', 10}};
    Table second(layout);
    DbfParser parser(&first.file);
    parser.SetExpression("UPPER(NAME)");
    EXPECT_EQ(parser.ResultWidth(), 30);
    // Binding another table drops the compiled expression and its fields; compiled again, NAME has
    // the second table's width of 10.
    parser.SetBoundTable(&second.file);
    EXPECT_FALSE(parser.IsCompiled());
    EXPECT_TRUE(parser.FieldVars().empty());
    parser.SetExpression("UPPER(NAME)");
    EXPECT_EQ(parser.ResultWidth(), 10);
}

// A header that places a field past the record end: the field reads only the
// bytes inside the record.
TEST(DbfParser, RealTables)
{
    DBF_NEEDS_REAL_TABLES();
    {
        Table t(dbftest::RealTable("dans-dbf-lib/dbase3plus/cars/cars.dbf"));
        std::vector<std::vector<uint8_t>> records;
        for (int i = 1; i <= t.file.CountRecords(); ++i) {
            records.emplace_back(static_cast<size_t>(t.file.RecordLength()));
            // Records are numbered from 1; a full fetch returns the record length.
            ASSERT_EQ(t.file.FetchRecord(i, records.back().data()), t.file.RecordLength());
        }
        ASSERT_EQ(records.size(), 4u);
        struct Case {
            const char* text;
            bool raw;
            int32_t width;
            std::vector<std::string> values;
        };
        // NAME is 15 bytes, so the key is 15 + 8 = 23; the fourth record's blank date gives
        // 18991230.
        const std::vector<Case> cases = {
            {"UPPER(NAME)+DTOS(PROD_DATE)", true, 23,
             {"S:PASSAT         19770101", "S:POLO           19011203", "S:JETTA          19900212",
              "S:" + Blanks(15) + "18991230"}},
            {"YEAR", true, 4, {"I:0", "I:2000", "I:1990", "I:0"}},
            {"CC * 2", true, 8, {"F:0", "F:666.888", "F:1999.998", "F:0"}},
            {"SEDAN = 'T' OR YEAR > 1995", false, 1, {"B:0", "B:1", "B:1", "B:0"}},
            {"NAME = 'P*'", false, 1, {"B:1", "B:1", "B:0", "B:0"}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            DbfParser parser(&t.file);
            parser.SetRawTextFields(c.raw);
            // Partial comparison goes with translated text, so 'P*' matches the first two names.
            parser.SetPartialCompare(!c.raw);
            parser.SetExpression(c.text);
            EXPECT_EQ(parser.ResultWidth(), c.width);
            for (size_t i = 0; i < records.size(); ++i)
                EXPECT_EQ(Show(parser, parser.EvaluateRecord(records[i].data())), c.values[i]) << i;
        }
        DbfParser parser(&t.file);
        EXPECT_EQ(CompileError(parser, "DESCR"), "Field \"DESCR\" is an invalid field type to base index on.");
    }
    {
        // dBase 7: autoincrement, binary integer, large integer, timestamp,
        // and the memo, blob and OLE fields that cannot be bound.
        Table t(dbftest::RealTable("php-xbase/dBase/dBaseVII.dbf"));
        std::vector<uint8_t> record(static_cast<size_t>(t.file.RecordLength()));
        // Record 3 of the dBase 7 table, read once and evaluated under each expression.
        ASSERT_EQ(t.file.FetchRecord(3, record.data()), t.file.RecordLength());
        struct Case {
            const char* text;
            const char* value;
        };
        const Case cases[] = {
            {"AUTO_INC + INTEGER * 10", "I:32"},
            {"LARGE_INT", "L:6"},
            {"MONEY", "F:0"},
            {"DTOS(DATETIME) + DTOS(BIRTHDAY)", "S:2020022019760101"},
            {"IS_MAN", "S:T"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            DbfParser parser(&t.file);
            parser.SetExpression(c.text);
            EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), c.value);
        }
        // Memo, blob and OLE fields are refused with the same message as the memo above.
        for (const char* field : {"BIO", "BLOB", "DBASE_OLE"}) {
            DbfParser parser(&t.file);
            EXPECT_EQ(CompileError(parser, field),
                      "Field \"" + std::string(field) + "\" is an invalid field type to base index on.");
        }
    }
}

// AND and OR that pass over their right operand when the left one decides
// give the values of the full evaluation for every record, nested either
// way; a right operand that may raise is still evaluated and still raises.
TEST(DbfParser, AndOrGiveTheFullValuesAndKeepErrors)
{
    Table t(PeopleLayout());
    DbfParser filter(&t.file);
    filter.SetRawTextFields(false);
    filter.SetPartialCompare(true);
    filter.SetIgnoreCase(false);
    const std::vector<std::vector<uint8_t>> records = {
        t.Record({{"NAME", "Smith"}, {"CITY", "Bergen"}, {"AGE", " 60"}}),
        t.Record({{"NAME", "Jones"}, {"CITY", "Berlin"}, {"AGE", " 40"}}),
        t.Record({{"NAME", "Smith"}, {"CITY", "Graz"}, {"AGE", " 70"}}),
        t.Record({{"NAME", "Brown"}, {"CITY", "Cork"}, {"AGE", " 20"}}),
    };
    struct Truths {
        const char* text;
        const char* values;  // one digit a record
    };
    const Truths cases[] = {
        {"AGE > 50 AND CITY = 'Ber*'", "1000"},
        {"AGE > 50 OR CITY = 'Ber*'", "1110"},
        {"AGE > 50 AND (CITY = 'Ber*' OR NAME = 'Smith')", "1010"},
        {"(AGE < 50 OR NAME = 'Smith') AND CITY <> 'Graz'", "1101"},
        {"NOT (AGE > 50 AND NAME = 'Smith') OR CITY = 'Graz'", "0111"},
        {"AGE > 50 AND NAME = 'Smith' AND CITY = 'Bergen' OR AGE < 30", "1001"},
        {"CITY = 'Berl' OR CITY = 'Bergen' OR AGE = 20", "1001"},
        {"AGE > 10 AND AGE < 65 AND CITY = 'B*'", "1100"},
        // A field passed over in one operand is read where another needs it.
        {"AGE > 50 AND CITY = 'Graz' OR CITY = 'Cork'", "0011"},
    };
    for (const Truths& c : cases) {
        filter.SetExpression(c.text);
        std::string values;
        // Two rounds over the same records, keeping the second, show that what one evaluation
        // passes over does not change the next one's values.
        for (int round = 0; round < 2; ++round) {
            values.clear();
            for (const auto& record : records) values += filter.EvaluateRecord(record.data())[0] ? '1' : '0';
        }
        EXPECT_EQ(values, c.values) << c.text;
    }
    // STR(AGE, 300) raises whenever it runs. AGE > 100 is false and AGE > 0 true for all four
    // records, so the right operand is not needed, yet every record still raises.
    filter.SetExpression("AGE > 100 AND STR(AGE, 300) = 'x'");
    for (const auto& record : records) EXPECT_THROW(filter.EvaluateRecord(record.data()), Exception);
    filter.SetExpression("AGE > 0 OR STR(AGE, 300) = 'x'");
    for (const auto& record : records) EXPECT_THROW(filter.EvaluateRecord(record.data()), Exception);
}

// A whole-number field is read in place when it holds blanks, a minus and
// digits; every other text goes the general way. Either way the expression
// sees the value ReadFieldValue gives.
TEST(DbfParser, NumberFieldTextsReadAsTheTableReadsThem)
{
    Table t(PeopleLayout());
    // Seven bytes each to fill MID, including texts with signs, decimals, stars, letters and zero
    // bytes.
    const std::string texts[] = {
        "      5", "     -5", "-000005", "   -0  ", "      0", "   5   ", "  - 5  ", "   +12", "  1.5  ", "   2.5 ",
        "      -", "       ", "*******", "9999999", "-999999", "  1e3  ", "  12a  ", "--5    ", " 1 2   ",
        std::string("\0\0\0\0\0\0" "7", 7), std::string("  3\0\0\0\0", 7), std::string(7, '\0'),
    };
    const DbfFieldDef& mid = *t.file.FindField("MID");
    DbfParser parser(&t.file);
    parser.SetExpression("MID * 1");
    for (const std::string& text : texts) {
        SCOPED_TRACE("[" + text + "]");
        const auto record = t.Record({{"MID", text}});
        int32_t expected = 0;
        // The table's own reading of MID is the expected value, and 0 when ReadFieldValue refuses
        // the text.
        if (!t.file.ReadFieldValue(mid, FieldType::ftInteger, &expected, record.data())) expected = 0;
        EXPECT_EQ(Show(parser, parser.EvaluateRecord(record.data())), "I:" + std::to_string(expected));
    }
}
