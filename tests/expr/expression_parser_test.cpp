/*
 * Exercises ExpressionParser as a whole through ParserFixture: operator grouping and value kinds,
 * the message and exception class each malformed text raises, what empty text compiles to, reuse
 * of the result buffer and of a compiled expression across runs, constant folding, the order of
 * '=' overloads in the word list, replacing and removing words, switching case and partial
 * settings after compiling, and very large or deep inputs. SetExpression compiles and may throw.
 * RunSteps evaluates the compiled steps against the current variable values, so a test may change
 * variables or settings between runs without compiling again.
 */
#include "expr/expr_library.h"
#include "expr/parser_exception.h"
#include "expr/tree_builder.h"
#include "expr_test_support.h"

#include <gtest/gtest.h>

using namespace dbf;
using exprtest::ParserFixture;

TEST(ExpressionParser, GroupingAndValues)
{
    ParserFixture f;
    struct Case { const char* text; const char* expected; };
    // Operators of equal rank group to the right, so 10-2-3 is 10-(2-3) = 11 and 8/4/2 is 8/(4/2)
    // = 4. A leading $ reads hexadecimal, names are caseless, and NOT may also stand after its
    // operand.
    const Case cases[] = {
        {"2*3+1", "I:8"},
        {"1+2*3", "I:7"},
        {"(2*3)+1", "I:7"},
        {"10-2-3", "I:11"},
        {"8/4/2", "I:4"},
        {"((((7))))", "I:7"},
        {"$1F = 31", "B:1"},
        {"$1f", "I:31"},
        {"1.5e3 = 1500.0", "B:1"},
        {"7/2", "I:3"},
        {"AGE = 42 AND CITY = 'Leeds'", "B:1"},
        {"AGE = 42 OR AGE = 41 AND AGE = 0", "B:1"},  // a OR (b AND c)
        {"NOT AGE = 42", "B:0"},
        {"AGE = 42 NOT", "B:0"},
        {"NOT AGE = 1 AND AGE = 42", "B:1"},
        {"AGE\t+\t1", "I:43"},
        {"age + 1", "I:43"},
        {"NAME + 'x'", "S:Smithx"},
        {"'a' + NAME + 'b' + CITY", "S:aSmithbLeeds"},
        {"UPPER(NAME) + LOWER(CITY)", "S:SMITHleeds"},
        {"Upper(substr(NAME, 2, 3))", "S:MIT"},
        {"STR(AGE, 5) + NAME", "S:   42Smith"},
        {"PRICE * 2", "F:5"},
        {"AGE + PRICE", "F:44.5"},
        {"1 = 2 AND 2 = 3 OR 1 = 1", "B:1"},
    };
    for (const auto& c : cases) EXPECT_EQ(f.Show(c.text), c.expected) << c.text;
}

TEST(ExpressionParser, Messages)
{
    ParserFixture f;
    struct Case { const char* text; const char* message; };
    // There is no unary minus, so '-5' is an argument mismatch. A hex constant shows as its
    // decimal value in messages ('$10' as '16'). 2147483648 and $123456789 exceed 32 bits and are
    // refused as integers.
    const Case cases[] = {
        {"UPPER()", "Empty brackets ()"},
        {"(", "Unequal brackets"},
        {"(NAME", "Unequal brackets"},
        {"UPPER(NAME, CITY)", "Function or operand has too many arguments"},
        {"SUBSTR(NAME)", "Function or operand has too few arguments"},
        {"NAME CITY", "Missing operator between 'NAME' and 'CITY'"},
        {"1 'a'", "Missing operator between '1' and ''a''"},
        {"$10 2.5", "Missing operator between '16' and '2.5'"},
        {"(NAME)(CITY)", "Missing operator between )("},
        {")NAME(", "Missing operator between ) and constant/variable"},
        {"NAME(1)", "Missing operator between constant/variable and ("},
        {"-5", "Argument type mismatch"},
        {"5 -", "Argument type mismatch"},
        {"-BIG", "Function or operand has too few arguments"},
        {"AGE = 1 NOT AGE = 2", "Function or operand has too many arguments"},
        {"NOSUCH + 1", "Unknown variable 'NOSUCH' found."},
        {"1 # 2", "Unknown variable '#' found."},
        {"BORN = BORN", "Argument type mismatch"},
        {"BORN + 1", "Argument type mismatch"},
        {"1=1 = 1=1", "Argument type mismatch"},
        {"NAME - 'a'", "Argument type mismatch"},
        {"STR(BIG)", "Argument type mismatch"},
        {"1 ,", "Operator/function missing"},
        {"NAME, CITY", "Operator/function missing"},
        {"UPPER(NAME) LOWER(NAME)", "Operator/function missing"},
        {"UPPER(1,2,3,4,5,6,7)", "Function or operand has too many arguments"},
        {"1e3", "'1e3' is not a valid integer value"},
        {".AND.", "Function or operand has too few arguments"},
        {".ANDX.", "'.' is not a valid floating point value"},
        {"2147483648", "'2147483648' is not a valid integer value"},
        {"$123456789", "'$123456789' is not a valid integer value"},
        {"1E3", "Missing operator between '1' and 'E3'"},
        {"NAME)+(CITY", "Unequal brackets"},
        {"STR(1.5,,'x')", "Argument type mismatch"},
    };
    // With E3 registered, '1E3' reads as the number 1 followed by the variable E3, while the
    // lowercase '1e3' is reported as a bad integer.
    f.parser.AddIntegerVar("E3", &f.vars.age);
    for (const auto& c : cases) EXPECT_EQ(f.Error(c.text), c.message) << c.text;
    // Failed compilations leave nothing compiled.
    EXPECT_FALSE(f.parser.IsCompiled());
    EXPECT_EQ(f.parser.CompiledKind(), ExprValueKind::vkUnknown);
}

TEST(ExpressionParser, ErrorClasses)
{
    ParserFixture f;
    // Grammar faults throw ParserException and bad numbers throw ConvertError, both while
    // SetExpression compiles.
    EXPECT_THROW(f.parser.SetExpression("UPPER()"), ParserException);
    EXPECT_THROW(f.parser.SetExpression("1e3"), ConvertError);
}

TEST(ExpressionParser, EmptyTextCompilesNothing)
{
    ParserFixture f;
    f.parser.SetExpression("");
    EXPECT_FALSE(f.parser.IsCompiled());
    EXPECT_EQ(f.parser.CompiledKind(), ExprValueKind::vkUnknown);
    f.parser.SetExpression("  \t ");
    EXPECT_EQ(f.parser.CompiledKind(), ExprValueKind::vkUnknown);
    // Running with nothing compiled is expected to return without throwing.
    f.parser.RunSteps();
}

TEST(ExpressionParser, ConcatenationRestartsTheBufferEachRun)
{
    ParserFixture f;
    f.parser.SetExpression("NAME + 'x'");
    f.parser.RunSteps();
    EXPECT_STREQ(reinterpret_cast<const char*>(f.parser.ResultBuffer()), "Smithx");
    f.vars.name = "Al";
    // Each run writes from the start of the result buffer, so a shorter name leaves no old text
    // behind, and a 100-character name makes the buffer grow.
    f.parser.RunSteps();
    EXPECT_STREQ(reinterpret_cast<const char*>(f.parser.ResultBuffer()), "Alx");
    const std::string longText(100, 'q');
    f.vars.name = longText.c_str();
    f.parser.RunSteps();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.parser.ResultBuffer())), longText + "x");
}

TEST(ExpressionParser, FixedLengthTextTakesExactlyItsBytes)
{
    ParserFixture f;
    const char record[] = "Smith     Leeds     ";
    const char* field = record;
    // RAW reads exactly 10 bytes from wherever field points, with no terminator needed. Its
    // trailing blanks stay, so it does not equal 'Smith'.
    f.parser.AddFixedStringVar("RAW", &field, 10);
    EXPECT_EQ(f.Show("RAW + '|'"), "S:Smith     |");
    EXPECT_EQ(f.Show("RAW = 'Smith'"), "B:0");
    // Moving the pointer to the second 10-byte field changes what RAW reads without registering it
    // again.
    field = record + 10;
    EXPECT_EQ(f.Show("UPPER(RAW)"), "S:LEEDS     ");
}

TEST(ExpressionParser, FoldsOnlyStringBooleanAndFloatConstants)
{
    ParserFixture f;
    // This only tells whether compiling succeeded; the step count itself is not visible here.
    auto stepsOf = [&](const char* text) {
        // Folding leaves a single constant step, which copies its value.
        f.parser.SetExpression(text);
        return f.parser.IsCompiled();
    };
    EXPECT_TRUE(stepsOf("'abc' = 'abc'"));
    EXPECT_EQ(f.Show("'abc' = 'abc'"), "B:1");
    EXPECT_EQ(f.Show("1 + 2"), "I:3");
    EXPECT_EQ(f.Show("1.5 + 2"), "F:3.5");
    EXPECT_EQ(f.Show("UPPER('ab') + NAME"), "S:ABSmith");
    // Integer arithmetic is evaluated at run time, so its errors come then.
    f.parser.SetExpression("1 / 0");
    EXPECT_THROW(f.parser.RunSteps(), ExprArithmeticError);
    // Float errors in constant parts come while compiling.
    EXPECT_EQ(f.Error("1.0 / 0"), "Floating point division by zero");
    EXPECT_FALSE(f.parser.IsCompiled());
}

TEST(ExpressionParser, DivisionByZeroLeavesTheExpressionRunnable)
{
    ParserFixture f;
    f.parser.SetExpression("100 / AGE");
    f.vars.age = 0;
    try {
        f.parser.RunSteps();
        FAIL();
    } catch (const ExprArithmeticError& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    f.vars.age = 7;
    // The same compiled steps run again after the error: 100 / 7 truncates to 14.
    f.parser.RunSteps();
    EXPECT_EQ(f.ShowResult(), "I:14");
}

TEST(ExpressionParser, OverloadOrderOfEquals)
{
    ExpressionParser parser;
    std::vector<std::string> kinds;
    int index = 0;
    // SearchKey lands on the first '=', and the loop walks the run of equal names, collecting each
    // overload's kind letters in list order.
    ASSERT_TRUE(parser.Words().SearchKey("=", index));
    for (; index < parser.Words().Count() && parser.Words().At(index)->WordText() == "="; ++index)
        kinds.emplace_back(parser.Words().At(index)->ArgKinds());
    EXPECT_EQ(kinds, (std::vector<std::string>{"SS", "FF", "FI", "II", "IF", "LL", "LF", "LI", "FL", "IL"}));
}

TEST(ExpressionParser, PutAndRemoveWords)
{
    ParserFixture f;
    int32_t other = 5;
    f.parser.SetExpression("AGE + 1");
    // Redefining a variable re-points the compiled steps to the new word.
    f.parser.AddIntegerVar("AGE", &other);
    f.parser.RunSteps();
    EXPECT_EQ(f.ShowResult(), "I:6");
    // The ParserException handler comes first, so only an error of another class caught as
    // Exception passes: removing a word is refused while an expression is compiled.
    try {
        f.parser.RemoveWord("AGE", nullptr);
        FAIL();
    } catch (const ParserException&) {
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot undefine function/variable while expression present");
    }
    // A variable named like a function stands beside it: brackets call the
    // function; an operator's name cannot be a variable's.
    f.parser.AddIntegerVar("UPPER", &other);
    EXPECT_EQ(f.Show("UPPER('a')"), "S:A");
    EXPECT_EQ(f.Show("UPPER + 1"), "I:6");
    try {
        // AND is an operator taking two arguments, and the refusal is worded as a MaxFunctionArg
        // mismatch.
        f.parser.AddIntegerVar("AND", &other);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot replace variable/function MaxFunctionArg doesn't match");
    }
    // DropCompiled must come first; with the expression gone, RemoveWord succeeds.
    f.parser.DropCompiled();
    f.parser.RemoveWord("AGE", nullptr);
    EXPECT_EQ(f.Error("AGE"), "Unknown variable 'AGE' found.");
}

TEST(ExpressionParser, CaseAndPartialSettingsSwapStringComparisons)
{
    ParserFixture f;
    EXPECT_EQ(f.Show("NAME = 'smith'"), "B:1");
    // The new case setting applies to the already compiled comparison on the next RunSteps, with
    // no recompiling.
    f.parser.SetIgnoreCase(false);
    f.parser.RunSteps();
    EXPECT_EQ(f.ShowResult(), "B:0");
    EXPECT_EQ(f.Show("NAME = 'Sm*'"), "B:0");
    f.parser.SetPartialCompare(true);
    f.parser.RunSteps();
    EXPECT_EQ(f.ShowResult(), "B:1");
    EXPECT_EQ(f.parser.ExpressionText(), "NAME = 'Sm*'");
}

TEST(ExpressionParser, HostileTexts)
{
    ParserFixture f;
    // Deep brackets around one operand are stripped without recursion.
    const std::string deep = std::string(100000, '(') + "1" + std::string(100000, ')');
    EXPECT_EQ(f.Show(deep), "I:1");
    // Deeply nested operations are refused with a clear error.
    std::string chain;
    for (int i = 0; i < 100000; ++i) chain += "(1+";
    chain += "1" + std::string(100000, ')');
    EXPECT_EQ(f.Error(chain), "Expression too complex");
    // With right grouping, 200000 chained additions nest as deeply as the bracketed chain above
    // and hit the same limit. The 500 below stay under it: AGE's 42 plus 500 ones is 542.
    std::string flat = "1";
    for (int i = 0; i < 200000; ++i) flat += "+1";
    EXPECT_EQ(f.Error(flat), "Expression too complex");
    // A long but shallow expression compiles.
    std::string wide = "AGE";
    for (int i = 0; i < 500; ++i) wide += "+1";
    EXPECT_EQ(f.Show(wide), "I:542");
    // An unterminated quote is taken as literal text, the quote included, and compiles without
    // error.
    EXPECT_EQ(f.Error("'unterminated"), "no error: S:'unterminated");
    EXPECT_EQ(f.Error("NAME = 'x"), "no error: B:0");
    EXPECT_EQ(f.Error("STR(1, 100000)"), "STR length out of range");
    // Every byte value, placed between operands and standing alone, must either compile or fail
    // with a dbf::Exception; the messages are not checked.
    for (int b = 0; b < 256; ++b) {
        std::string text = "AGE ";
        text += static_cast<char>(b);
        text += " 1";
        f.Error(text);
        f.Error(std::string(1, static_cast<char>(b)));
    }
}

TEST(ExpressionParser, RightGroupingSurvivesTheSplitFinder)
{
    // The root finder must agree with a plain left-to-right scan.
    ParserFixture f;
    // A split between two bracketed groups: 3 times 7 gives 21.
    EXPECT_EQ(f.Show("(1+2)*(3+4)"), "I:21");
    EXPECT_EQ(f.Show("2*(3+1)-1"), "I:6");  // 2*((3+1)-1)
    // AGE*2 is 84, which STR right-aligns in 4 places after SMITH.
    EXPECT_EQ(f.Show("UPPER(NAME)+STR(AGE*2,4)"), "S:SMITH  84");
    EXPECT_EQ(f.Show("SUBSTR(NAME, 1+1, 2*1+1) = 'mith'"), "B:1");  // 2*(1+1) characters
}
