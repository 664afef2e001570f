/*
 * Checks conversions between text and numbers against fixed inputs and exact expected results.
 * Integer text goes through TryStrToInt and StrToInt, which accept leading blanks and an "x"
 * prefix for hexadecimal, stop at a zero byte, and refuse anything beyond 32 bits. Decimal text
 * goes through TryTextToFloat. Numbers go back to text through FormatDecimalNumber, which gives
 * fixed decimals while the integer digits fit, then switches to exponent form, and then to
 * asterisks.
 */
#include "platform/text_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace dbf;

TEST(TextConversion, IntegersAsTheComponentLibraryReadsThem)
{
    int32_t v = 0;
    EXPECT_TRUE(TryStrToInt("  -42", v));
    EXPECT_EQ(v, -42);
    EXPECT_TRUE(TryStrToInt("x7f", v));
    EXPECT_EQ(v, 127);
    EXPECT_TRUE(TryStrToInt(std::string_view("12\0 9", 5), v));  // a zero byte ends the text
    EXPECT_EQ(v, 12);
    // 2147483648 is one past the largest int32_t, so it is refused here, while 2147483647 on the
    // line below is accepted.
    EXPECT_FALSE(TryStrToInt("2147483648", v));
    EXPECT_FALSE(TryStrToInt("-", v));
    EXPECT_FALSE(TryStrToInt("0x", v));
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    // StrToInt throws ConvertError with the input quoted in its message; ADD_FAILURE is reached
    // only if nothing was thrown.
    try {
        StrToInt("1US");
        ADD_FAILURE();
    } catch (const ConvertError& e) {
        EXPECT_STREQ(e.what(), "'1US' is not a valid integer value");
    }
}

TEST(TextConversion, DecimalsAndFixedPointText)
{
    double d = 0;
    EXPECT_TRUE(TryTextToFloat(" 1.25E+2 ", d));
    EXPECT_EQ(d, 125);
    // 1e-400 is below the smallest double, so it comes back as 0 instead of being refused; "nan"
    // and hexadecimal float text are refused.
    EXPECT_TRUE(TryTextToFloat("1e-400", d));
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(TryTextToFloat("nan", d));
    EXPECT_FALSE(TryTextToFloat("0x1p3", d));
}

// Half away from zero on the binary value: a tie only where the double is
// exactly halfway (0.125, 2.5), never where its decimal text looks like one
// (2.675 is 2.67499999...).
TEST(TextConversion, DecimalNumberText)
{
    struct Case {
        double value;
        int decimals, integerDigits, maxLength;
        const char* text;
    };
    const Case cases[] = {
        {0.125, 2, 18, 18, "0.13"},          {-0.125, 2, 18, 18, "-0.13"},
        {2.5, 0, 18, 18, "3"},               {-2.5, 0, 18, 18, "-3"},
        {0.5, 0, 18, 18, "1"},               {1.5, 0, 18, 18, "2"},
        {2.675, 2, 18, 18, "2.67"},          {1.005, 2, 18, 18, "1.00"},
        {1234.5, 2, 10, 10, "1234.50"},      {-0.0001, 2, 10, 10, "0.00"},
        {-123.456, 1, 10, 10, "-123.5"},     {9.96, 1, 18, 18, "10.0"},
        {0.1, 18, 18, 20, "0.100000000000000006"},
        {123456.789, 18, 18, 30, "123456.789000000004000000"},
        {1e18, 0, 18, 20, "1E18"},           {999999999999999999.0, 0, 18, 20, "1E18"},
        {1.5e25, 2, 10, 10, "1.5E25"},       {-1.5e25, 0, 4, 5, "-2E25"},
        {12345678901234567890.0, 0, 18, 18, "1.2345678901235E19"},
        {123456, 0, 5, 5, "1.2E5"},          {155000, 0, 5, 5, "1.6E5"},
        {1e100, 0, 3, 3, "***"},             {7, 0, 1, 1, "7"},
        {0, 3, 5, 5, "0.000"},               {-0.0, 0, 5, 5, "0"},
        {std::nan(""), 2, 10, 10, "NAN"},    {-HUGE_VAL, 2, 10, 10, "-INF"},
    };
    // n is the number of characters written, and the text is built from out and n, so the output
    // does not need to end in a zero byte.
    for (const Case& c : cases) {
        char out[kNumberTextCapacity];
        const int n = FormatDecimalNumber(out, c.value, c.decimals, c.integerDigits, c.maxLength);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << c.value << " " << c.decimals;
    }
}
