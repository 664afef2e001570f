// FoxPro's expressions as index keys and FOR clauses hold them: the exact
// comparison ==, and STR without a width (10 characters in FoxPro).
#include "expr/fox_dialect.h"
#include "expr_test_support.h"

#include <gtest/gtest.h>

using namespace dbf;
using exprtest::ParserFixture;

TEST(FoxDialect, ExactComparisonComparesWholeTextsAndNumbers)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // NAME is Smith; the caseless comparison setting does not reach ==.
    const Case cases[] = {
        {"NAME == 'Smith'", "B:1"},
        {"NAME == 'smith'", "B:0"},
        {"NAME == 'Smi'", "B:0"},
        {"NAME == 'Smith '", "B:0"},
        {"NAME + ' ' == 'Smith '", "B:1"},
        {"TRIM(UPPER(NAME)) == 'SMITH'", "B:1"},
        {"AGE == 42", "B:1"},
        {"PRICE == 2.5", "B:1"},
        {"AGE == 41", "B:0"},
        {"NAME == 'Smith' .AND. AGE = 42", "B:1"},
    };
    ParserFixture f(true);
    for (const Case& c : cases) EXPECT_EQ(f.Show(c.text), c.expected) << c.text;
    // A text against a number is refused as with =.
    EXPECT_THROW(f.Show("NAME == 42"), std::exception);
}

TEST(FoxDialect, StrWithoutWidthIsTenWide)
{
    struct Case {
        const char* fox;
        const char* engine;
        const char* value;
    };
    const Case cases[] = {
        {"STR(AGE)", "STR(AGE, 10)", "S:        42"},
        {"str( age )+NAME", "str( age , 10)+NAME", "S:        42Smith"},
        {"STR(AGE, 4)", "STR(AGE, 4)", "S:  42"},
        {"STR(PRICE, 6, 2)", "STR(PRICE, 6, 2)", "S:  2.50"},
        {"STR(PRICE)", "STR(PRICE, 10)", "S:         3"},
        {"UPPER(STR(LEFT('1)', 1)))", "UPPER(STR(LEFT('1)', 1), 10))", ""},
        {"STR(VAL(STR(AGE)))", "STR(VAL(STR(AGE, 10)), 10)", "S:        42"},
        {"MYSTR(AGE)", "MYSTR(AGE)", ""},
        {"NAME + \"STR(\"", "NAME + \"STR(\"", "S:SmithSTR("},
    };
    ParserFixture f;
    for (const Case& c : cases) {
        EXPECT_EQ(FoxProExpression(c.fox), c.engine) << c.fox;
        if (*c.value) {
            EXPECT_EQ(f.Show(FoxProExpression(c.fox)), c.value) << c.fox;
        }
    }
}
