// The functions other programs' keys and filters use beyond the first set,
// and the dotted words (.AND., .OR., .NOT., .T., .F.).
#include "expr/parser_exception.h"
#include "expr_test_support.h"
#include "platform/date_time.h"

#include <gtest/gtest.h>

using namespace dbf;
using exprtest::ParserFixture;

namespace {
// One expression and the text ParserFixture::Show is expected to give for it: a kind letter, a
// colon, then the value.
struct Case {
    const char* text;
    const char* expected;
};
}  // namespace

TEST(ExprAddedWords, TextFunctions)
{
    ParserFixture f;
    // Two blanks on each side let the trim cases show which side each function cuts; TRIM is
    // expected to cut like RTRIM.
    f.vars.name = "  Smith  ";
    const Case cases[] = {
        {"LEFT('abcdef', 2)", "S:ab"},
        {"LEFT('abc', 9)", "S:abc"},
        {"LEFT('abc', 0)", "S:"},
        {"RIGHT('abcdef', 2)", "S:ef"},
        {"RIGHT('abc', 9)", "S:abc"},
        {"LTRIM(NAME) + '|'", "S:Smith  |"},
        {"RTRIM(NAME) + '|'", "S:  Smith|"},
        {"TRIM(NAME) + '|'", "S:  Smith|"},
        {"ALLTRIM(NAME) + '|'", "S:Smith|"},
        {"ALLTRIM('   ')", "S:"},
        {"PADL('ab', 5)", "S:   ab"},
        {"PADR('ab', 5) + '|'", "S:ab   |"},
        {"PADL('ab', 5, '*')", "S:***ab"},
        {"PADL('abcdef', 3)", "S:abc"},
        {"PADR('ab', 0)", "S:"},
        {"SUBSTR('abcdef', 3)", "S:cdef"},
        {"SUBSTR('abc', 4)", "S:"},
        {"SUBSTR('abc', 5)", "S:"},
        {"SUBSTR('abc', 2, 5)", "S:"},
        {"STRZERO(42, 5)", "S:00042"},
        {"STRZERO(AGE - 47, 4)", "S:-005"},
        {"STRZERO(3.14159, 8, 2)", "S:00003.14"},
        {"STRZERO(42)", "S:0000000042"},
        {"STRZERO(12345, 3)", "S:***"},
        {"IIF(AGE > 40, 'old', 'young')", "S:old"},
        {"IIF(AGE > 50, 'old', 'young')", "S:young"},
        {"IIF(AGE > 40, AGE, 0)", "I:42"},
        {"IIF(AGE > 50, PRICE, 1.5)", "F:1.5"},
        {"IIF(AGE > 40, AGE = 42, AGE = 1)", "B:1"},
        {"VAL('  12.5kg')", "F:12.5"},
        {"VAL(' -3')", "F:-3"},
        {"VAL('abc')", "F:0"},
        {"DTOS(CTOD('03/01/2004'))", "S:20040301"},
        {"DTOS(CTOD('12/31/99'))", "S:19991231"},
        {"DTOC(CTOD('03/01/2004'))", "S:03/01/04"},
        {"DTOS(CTOD('02/30/2004'))", "S:18991230"},
        {"DTOC(CTOD(''))", "S:  /  /  "},
    };
    // Streaming the text into each failure names the case that went wrong, since all cases share
    // one loop. SUBSTR is expected to give empty text rather than clipping when the length runs
    // past the end ('abc' from 2 for 5). An invalid date such as 30 February, or empty text,
    // becomes day zero, which DTOS shows as 18991230. STRZERO fills the width with stars when the
    // number does not fit.
    for (const Case& c : cases) EXPECT_EQ(f.Show(c.text), c.expected) << c.text;
    // IIF needs both branches of one kind, so integer and string are refused; two floats, as in
    // 'IIF(AGE > 50, PRICE, 1.5)', are accepted.
    EXPECT_EQ(f.Error("IIF(AGE > 40, 'a', 1)"), "Argument type mismatch");
    EXPECT_EQ(f.Error("PADL('a', 256)"), "PAD length out of range");
    EXPECT_EQ(f.Error("LEFT('abc')"), "Function or operand has too few arguments");
}

TEST(ExprAddedWords, DottedWords)
{
    ParserFixture f;
    const Case cases[] = {
        {"AGE > 40 .AND. CITY = 'Leeds'", "B:1"},
        {"AGE > 50 .or. CITY = 'Leeds'", "B:1"},
        {".NOT. AGE > 50", "B:1"},
        {".NOT.(AGE > 40)", "B:0"},
        {"AGE>40.AND.AGE<50", "B:1"},
        {".T. .AND. .f.", "B:0"},
        {".T.", "B:1"},
        {"AGE > 40 AND .T.", "B:1"},
        // Numbers keep their decimal point.
        {".5 + 1", "F:1.5"},
        {"AGE = 42.", "B:1"},
    };
    // The cases show that dotted words are caseless (.or., .f.) and need no blanks around them, so
    // in 'AGE>40.AND.AGE<50' the 40 still reads as an integer. They also mix with plain words such
    // as AND.
    for (const Case& c : cases) EXPECT_EQ(f.Show(c.text), c.expected) << c.text;
    // Dots that form no known word stay what they were.
    EXPECT_EQ(f.Error(".X."), "'.' is not a valid floating point value");
    // A dotted operator with nothing on either side compiles as an operator missing its arguments,
    // not as a number.
    EXPECT_EQ(f.Error(".AND."), "Function or operand has too few arguments");
}

TEST(ExprAddedWords, FunctionsWithoutArgumentsTakeEmptyBrackets)
{
    ParserFixture f;
    // No record behind a plain parser: number 0, not deleted.
    EXPECT_EQ(f.Show("RECNO()"), "I:0");
    EXPECT_EQ(f.Show(".NOT.DELETED()"), "B:1");
    // Blanks between the name and the brackets, and inside them, still read as a call with no
    // arguments.
    EXPECT_EQ(f.Show("RECNO ( ) + 1"), "I:1");
    // Empty brackets are refused for UPPER, which needs one argument.
    EXPECT_EQ(f.Error("UPPER()"), "Empty brackets ()");
    EXPECT_EQ(f.Error("RECNO(1)"), "Function or operand has too many arguments");
    EXPECT_EQ(f.Error("NOSUCH(1)"), "Unknown function 'NOSUCH' found.");
    // Compiling alone raises this class, before any RunSteps.
    EXPECT_THROW(f.parser.SetExpression("NOSUCH(NAME)"), UnknownFunctionError);
}

TEST(ExprAddedWords, VariableNamedLikeAFunction)
{
    ParserFixture f;
    const char* left = "abc";
    int32_t trim = 7;
    f.parser.AddStringVar("LEFT", &left);
    // Registered as 'Trim' but found as TRIM below, so variable names match without regard to
    // case.
    f.parser.AddIntegerVar("Trim", &trim);
    // Brackets call the function; the bare name is the variable.
    EXPECT_EQ(f.Show("LEFT(LEFT, 2)"), "S:ab");
    EXPECT_EQ(f.Show("TRIM + 1"), "I:8");
    // STR of the integer 7 with no width gives '7' with no padding, so the concatenation is
    // exactly abc7.
    EXPECT_EQ(f.Show("ALLTRIM(LEFT) + STR(TRIM)"), "S:abc7");
}
