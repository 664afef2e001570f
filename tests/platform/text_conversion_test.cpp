#include "platform/text_conversion.h"

#include <gtest/gtest.h>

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
    EXPECT_FALSE(TryStrToInt("2147483648", v));
    EXPECT_FALSE(TryStrToInt("-", v));
    EXPECT_FALSE(TryStrToInt("0x", v));
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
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
    EXPECT_TRUE(TryTextToFloat("1e-400", d));
    EXPECT_EQ(d, 0);
    EXPECT_FALSE(TryTextToFloat("nan", d));
    EXPECT_FALSE(TryTextToFloat("0x1p3", d));
    EXPECT_EQ(FloatToTextFixed(-0.0001, 10, 2), "0.00");
    EXPECT_EQ(FloatToTextFixed(2.5, 10, 0), "2");
    EXPECT_EQ(FloatToTextFixed(1.5e25, 10, 2), "1.5E25");
    EXPECT_EQ(FloatToTextFixed(-123.456, 10, 1), "-123.5");
}
