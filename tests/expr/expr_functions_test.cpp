/*
 * Checks, through ParserFixture, how compiled expressions compute: which value kind arithmetic
 * yields when integer, large integer and float operands meet, and how integer results wrap. It
 * also covers which faults surface as ExprArithmeticError and with what message, how strings
 * compare under the case and partial settings, and how STR, DTOS, SUBSTR and the case functions
 * format their results. Each case sets fixture variables, compiles and runs a text, then compares
 * the kind-prefixed result or the error message.
 */
#include "expr/parser_exception.h"
#include "expr_test_support.h"
#include "platform/date_time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

using namespace dbf;
using exprtest::ParserFixture;

namespace {
struct Case {
    const char* text;
    const char* expected;
};

// Runs every case on one fixture, so earlier variable changes carry over; the streamed text names
// a failing case.
void ExpectAll(ParserFixture& f, std::initializer_list<Case> cases)
{
    for (const auto& c : cases) EXPECT_EQ(f.Show(c.text), c.expected) << c.text;
}
}  // namespace

TEST(ExprFunctions, ArithmeticKindsAndIntegerDivision)
{
    ParserFixture f;
    f.vars.age = -7;
    f.vars.big = 5;
    // Dividing two integers truncates toward zero, so AGE = -7 over 2 gives -3, not -4. A large
    // integer meeting an integer gives L, and a float operand gives F.
    ExpectAll(f, {
        {"7/2", "I:3"},
        {"AGE/2", "I:-3"},
        {"7/2.0", "F:3.5"},
        {"BIG + 1", "L:6"},
        {"1 + BIG", "L:6"},
        {"BIG * BIG", "L:25"},
        {"BIG + 1.5", "F:6.5"},
        {"BIG / 2", "L:2"},
        {"AGE - 0.5", "F:-7.5"},
    });
}

TEST(ExprFunctions, IntegerArithmeticWraps)
{
    ParserFixture f;
    int32_t minusOne = -1;
    f.parser.AddIntegerVar("M1", &minusOne);
    // Integer results wrap instead of raising. INT32_MAX + 1 gives INT32_MIN, and INT32_MIN / -1,
    // whose true value 2147483648 does not fit, also gives INT32_MIN.
    f.vars.age = INT32_MAX;
    EXPECT_EQ(f.Show("AGE + 1"), "I:-2147483648");
    EXPECT_EQ(f.Show("AGE * 2"), "I:-2");
    f.vars.age = INT32_MIN;
    EXPECT_EQ(f.Show("AGE / M1"), "I:-2147483648");
    f.vars.big = INT64_MAX;
    EXPECT_EQ(f.Show("BIG + 1"), "L:-9223372036854775808");
    f.vars.big = INT64_MIN;
    EXPECT_EQ(f.Show("BIG / M1"), "L:-9223372036854775808");
}

TEST(ExprFunctions, ArithmeticFaultsAreErrors)
{
    ParserFixture f;
    int32_t zero = 0;
    f.parser.AddIntegerVar("Z", &zero);
    f.vars.big = 9;
    struct Fault { const char* text; const char* message; };
    const Fault faults[] = {
        {"AGE / Z", "Division by zero"},
        {"BIG / Z", "Division by zero"},
        {"AGE / (BIG - BIG)", "Division by zero"},
        {"PRICE / Z", "Floating point division by zero"},
        {"PRICE * 0.0 / (PRICE - PRICE)", "Floating point division by zero"},
    };
    // Each fault must throw from RunSteps; reaching ADD_FAILURE means the run finished without
    // one. Even 0 over 0 in floats is reported as division by zero.
    for (const auto& fault : faults) {
        f.parser.SetExpression(fault.text);
        try {
            f.parser.RunSteps();
            ADD_FAILURE() << fault.text;
        } catch (const ExprArithmeticError& e) {
            EXPECT_STREQ(e.what(), fault.message) << fault.text;
        }
    }
    // A float product beyond the double range, 1e308 times 10, is also expected to raise
    // ExprArithmeticError.
    f.vars.price = 1e308;
    f.parser.SetExpression("PRICE * 10");
    EXPECT_THROW(f.parser.RunSteps(), ExprArithmeticError);
}

TEST(ExprFunctions, LargeIntegersMeetFloatsExactly)
{
    ParserFixture f;
    // 2^53 + 1 has no exact double, so converting BIG to double would round it to 2^53 and make it
    // equal PRICE. The expected results show that comparisons keep the extra 1.
    f.vars.big = (int64_t{1} << 53) + 1;
    f.vars.price = 9007199254740992.0;  // 2^53
    ExpectAll(f, {
        {"BIG = PRICE", "B:0"},
        {"PRICE = BIG", "B:0"},
        {"BIG > PRICE", "B:1"},
        {"PRICE < BIG", "B:1"},
        {"BIG <> PRICE", "B:1"},
        {"BIG - PRICE", "F:1"},  // computed in extended precision
        {"BIG = BIG", "B:1"},
        {"AGE = 42.0", "B:1"},
        {"42 <= AGE", "B:1"},
        {"AGE >= BIG", "B:0"},
    });
}

TEST(ExprFunctions, StringComparisonsByCaseList)
{
    ParserFixture caseless;
    ParserFixture exact(false);
    EXPECT_EQ(caseless.Show("NAME = 'smith'"), "B:1");
    EXPECT_EQ(exact.Show("NAME = 'smith'"), "B:0");
    EXPECT_EQ(exact.Show("NAME = 'Smith'"), "B:1");
    // Trailing blanks count in '=': 'Smith   ' no longer equals 'smith' in either fixture.
    caseless.vars.name = exact.vars.name = "Smith   ";
    EXPECT_EQ(caseless.Show("NAME = 'smith'"), "B:0");
    EXPECT_EQ(exact.Show("NAME = 'Smith'"), "B:0");
    // Ordering puts 'a' before 'B' in both fixtures, so even with case kept it is not raw byte
    // order; the '<>' check below shows where the two fixtures differ.
    for (ParserFixture* f : {&caseless, &exact}) {
        ExpectAll(*f, {
            {"'a' < 'B'", "B:1"},
            {"'abc' < 'abd'", "B:1"},
            {"'b' >= 'a'", "B:1"},
            {"'b' <= 'a'", "B:0"},
            {"CITY <> 'York'", "B:1"},
            {"CITY > 'York'", "B:0"},
        });
    }
    EXPECT_EQ(caseless.Show("'A' <> 'a'"), "B:0");
    EXPECT_EQ(exact.Show("'A' <> 'a'"), "B:1");
    // Stars mean nothing without partial comparison.
    EXPECT_EQ(caseless.Show("'Smith' = 'Sm*'"), "B:0");
}

TEST(ExprFunctions, StarPatterns)
{
    // The second argument turns on partial comparison, which makes a star in the right-hand text
    // of '=' a wildcard.
    ParserFixture caseless(true, true);
    ParserFixture exact(false, true);
    struct StarCase { const char* value; const char* pattern; bool caselessResult; bool exactResult; };
    // A leading or trailing star matches any run of characters, including none ('Sm' against
    // 'Sm*', '' against '*'). A star in the middle, as in 'Sm*th', matches only itself, so 'Smith'
    // fails and 'Sm*th' passes.
    const StarCase cases[] = {
        {"Sm", "Sm*", true, true},
        {"Smith", "Sm*", true, true},
        {"Smithson", "Sm*", true, true},
        {"S", "Sm*", false, false},
        {"Smith", "sm*", true, false},
        {"Smithson", "*son", true, true},
        {"on", "*son", false, false},
        {"Smith", "*ITH*", true, false},
        {"Smith", "*ith*", true, true},
        {"Smith", "*x*", false, false},
        {"Smith", "Sm*th", false, false},
        {"Sm*th", "Sm*th", true, true},
        {"Smith", "smith", true, false},
        {"", "*", true, true},
        {"abc", "**", true, true},
        {"a*", "*", true, true},
    };
    for (const auto& c : cases) {
        for (ParserFixture* f : {&caseless, &exact}) {
            f->vars.name = c.value;
            const std::string expected = (f == &caseless ? c.caselessResult : c.exactResult) ? "B:1" : "B:0";
            EXPECT_EQ(f->Show(std::string("NAME = '") + c.pattern + "'"), expected)
                << c.value << " = " << c.pattern << (f == &caseless ? " caseless" : " exact");
        }
    }
    // Only "=" looks at stars.
    caseless.vars.name = "Smith";
    EXPECT_EQ(caseless.Show("NAME <> 'Sm*'"), "B:1");
}

TEST(ExprFunctions, Str)
{
    ParserFixture f;
    f.vars.age = -5;
    f.vars.price = -1.25;
    // With a float first argument, the width covers the whole text and halves round away from
    // zero: 2.5 gives 3, and -1.25 with 1 decimal gives -1.3. 2.675 gives 2.67 because the nearest
    // double lies just below it. With an integer first argument, the width counts only the digits
    // before the point, so 42 in 5 with 2 decimals gives eight characters. A too-narrow integer
    // keeps its last digits, so 4567 in 2 gives 67.
    ExpectAll(f, {
        {"STR(3.14159, 8, 2)", "S:    3.14"},
        {"STR(2.71, 6, 1)", "S:   2.7"},
        {"STR(4567, 2)", "S:67"},
        {"STR(42, 5, 2)", "S:   42.00"},
        {"STR(42, 5, 0)", "S:   42."},
        {"STR(AGE, 3, AGE)", "S: -5."},
        {"STR(42)", "S:42"},
        {"STR(AGE)", "S:-5"},
        {"STR(AGE, 4)", "S:  -5"},
        {"STR(AGE, 1)", "S:-"},
        {"STR(2.5)", "S:3"},
        {"STR(1.5, 3)", "S:  2"},
        {"STR(0.125, 5, 2)", "S: 0.13"},
        {"STR(PRICE, 6, 1)", "S:  -1.3"},
        {"STR(0.006, 4, 2)", "S:0.01"},
        {"STR(9.96, 5, 1)", "S: 10.0"},
        {"STR(1.0, 2, 3)", "S:1."},
        {"STR(123456.789, 3)", "S:123"},
        {"STR(0.001 - 0.002, 5, 2)", "S: 0.00"},
        {"STR(0.1, 20, 18)", "S:0.100000000000000006"},
        {"STR(12345678901234567890.0)", "S:1.2345678901235E19"},  // the exponent form, in 18
        {"STR(12345678901234567890.0, 6)", "S:1.2E19"},
        {"STR(2.5)", "S:3"},
        {"STR(0.375, 6, 2)", "S:  0.38"},
        {"STR(2.675, 5, 2)", "S: 2.67"},
        {"STR(1.5, 0)", "S:"},
        {"STR(1.5, 4, 40)", "S:1.50"},
    });
    // A width or decimal count of 256 is refused, while 40 decimals above is accepted and cut to
    // fit the width.
    EXPECT_EQ(f.Error("STR(1, 256)"), "STR length out of range");
    EXPECT_EQ(f.Error("STR(1.0, 1, 256)"), "STR length out of range");
}

TEST(ExprFunctions, DtosSubstrAndCase)
{
    ParserFixture f;
    // TryEncodeDate writes the day number for 1 March 2004 into the double BORN and reports
    // success.
    ASSERT_TRUE(TryEncodeDate(2004, 3, 1, f.vars.born));
    f.vars.born += 0.75;  // the time of day does not show
    EXPECT_EQ(f.Show("DTOS(BORN)"), "S:20040301");
    EXPECT_EQ(f.Show("UPPER(NAME)+DTOS(BORN)"), "S:SMITH20040301");
    // Day number zero is 30 December 1899, which DTOS shows as 18991230.
    f.vars.born = 0;
    EXPECT_EQ(f.Show("DTOS(BORN)"), "S:18991230");
    // SUBSTR gives empty text when the start is 0 or when start plus length runs past the end,
    // instead of clipping. SUBS is accepted as another name for it.
    ExpectAll(f, {
        {"SUBSTR('abcdef', 2, 3)", "S:bcd"},
        {"SUBS('abcdef', 1, 6)", "S:abcdef"},
        {"SUBSTR('abc', 2, 5)", "S:"},
        {"SUBSTR('abc', 0, 1)", "S:"},
        {"SUBSTR('abc', 4, 0)", "S:"},
        {"SUBSTR(NAME, 2, 2) + 'x'", "S:mix"},
        {"UPPERCASE('Caf\xe9 \xff')", "S:CAF\xc9 \x9f"},
        {"LOWER('CAF\xc9 \xb5\xdf')", "S:caf\xe9 \xb5\xdf"},
        {"UPPER('\xb5\xdf')", "S:\xb5\xdf"},
    });
}
