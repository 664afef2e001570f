// Calendar dates to day numbers and back, over every day of years 1 to 9999.
#include "platform/date_time.h"

#include <gtest/gtest.h>

using namespace dbf;

namespace {

// Days in a month counted from the rules themselves, not from the code under test.
int CalendarDays(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

TEST(DateTime, EveryDayEncodesAsTheNextNumberAndDecodesBack)
{
    // 0001-01-01 is day 1, which is 1 - 693594 days from 1899-12-30.
    int64_t expected = 1 - 693594;
    for (int year = 1; year <= 9999; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const int last = CalendarDays(year, month);
            for (int day = 1; day <= last; ++day, ++expected) {
                DateTime date = -1e9;
                ASSERT_TRUE(TryEncodeDate(year, month, day, date)) << year << '-' << month << '-' << day;
                ASSERT_EQ(date, static_cast<double>(expected)) << year << '-' << month << '-' << day;
                // Julian day 2415019 is 1899-12-30.
                ASSERT_EQ(JulianDayNumber(year, month, day), expected + 2415019) << year << '-' << month << '-' << day;
                int y = 0, m = 0, d = 0;
                DecodeDate(date, y, m, d);
                ASSERT_TRUE(y == year && m == month && d == day) << year << '-' << month << '-' << day;
            }
            // The day after the month's last, and day 0, are no dates.
            DateTime untouched = 7;
            ASSERT_FALSE(TryEncodeDate(year, month, last + 1, untouched)) << year << '-' << month;
            ASSERT_FALSE(TryEncodeDate(year, month, 0, untouched)) << year << '-' << month;
            ASSERT_EQ(untouched, 7);
        }
    }
    EXPECT_EQ(expected, 2958465 + 1);  // 9999-12-31 was the last, 2958465
}

// Index keys hold the Julian day of whatever digits a date field holds:
// parts out of range count on from the nearest date, and the values keys
// were stored with stay as they were.
TEST(DateTime, JulianDaysOfPartsOutsideTheCalendar)
{
    struct Case {
        int year, month, day;
        int64_t julian;
    };
    const Case cases[] = {
        {2000, 1, 1, 2451545},
        {2020, 0, 15, JulianDayNumber(2019, 12, 15)},
        {2020, 13, 1, JulianDayNumber(2021, 1, 1)},
        {2021, 2, 29, JulianDayNumber(2021, 3, 1)},
        {2020, 1, 0, JulianDayNumber(2019, 12, 31)},
        {2020, 15, 1, 2459277},
        {1999, 99, 99, 2454261},
        {0, 0, 0, 1721028},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JulianDayNumber(c.year, c.month, c.day), c.julian) << c.year << '-' << c.month << '-' << c.day;
}

TEST(DateTime, PartsOutsideTheCalendarAreRejected)
{
    struct Case {
        int year, month, day;
    };
    const Case cases[] = {{0, 1, 1},      {10000, 1, 1}, {-400, 3, 1}, {2000, 0, 1},      {2000, 13, 1},
                          {2000, -1, 15}, {2000, 1, -1}, {2000, 1, 32}, {1900, 2, 29},     {2100, 2, 29},
                          {2023, 2, 29},  {2000, 4, 31}, {2000, 2, 30}, {INT32_MIN, 1, 1}, {2000, 1, INT32_MAX}};
    for (const Case& c : cases) {
        DateTime value = 7;
        EXPECT_FALSE(TryEncodeDate(c.year, c.month, c.day, value)) << c.year << '-' << c.month << '-' << c.day;
        EXPECT_EQ(value, 7);
    }
    DateTime leapDay = 0;
    ASSERT_TRUE(TryEncodeDate(2000, 2, 29, leapDay));
    EXPECT_EQ(leapDay, 36585);  // 2000-02-29 is day 36585 after 1899-12-30
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(1600));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2100));
}

}  // namespace
