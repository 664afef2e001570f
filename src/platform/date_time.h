// Date-time values as the dataset framework carries them: days since
// 30 December 1899 as a double, the time of day as the fraction. Negative
// values count days back from that date with the time as an unsigned fraction.
#pragma once

#include <cstdint>

namespace dbf {

using DateTime = double;

inline constexpr int32_t kDateDelta = 693594;        // days from 0001-01-01 (day 1) to 1899-12-30
inline constexpr int64_t kMSecsPerDay = 86400000;

struct TimeStamp {
    int32_t time = 0;   // milliseconds since midnight
    int32_t date = 0;   // day 1 = 1 January of year 1
};

// A year divisible by 100 is divisible by 400 when it is by 16.
inline bool IsLeapYear(int year) { return (year % 4 == 0) && (year % 100 != 0 || year % 16 == 0); }
inline int DaysInMonth(int year, int month)
{
    static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return kDays[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
}

// Days from 0001-01-01 (as day 1) to a valid date of years 1 to 9999. The
// year is counted from March, so that the leap day ends it; the days before
// the year are whole 4-, 100- and 400-year cycles, worked out with shifts and
// a multiplication that is exact in that range rather than with divisions.
inline uint32_t DayNumber(uint32_t year, uint32_t month, uint32_t day)
{
    // Days from 1 March to the first of each month, January and February
    // ending the year.
    static constexpr uint16_t kFromMarch[12] = {306, 337, 0, 31, 61, 92, 122, 153, 184, 214, 245, 275};
    const uint32_t y = year - (month <= 2 ? 1 : 0);
    const uint32_t centuries = (y * 5243) >> 19;  // y / 100 for y below 43699
    const uint32_t daysBefore = y * 365 + y / 4 - centuries + centuries / 4;
    // 306 days run from 1 March of year 0 to 1 January of year 1.
    return daysBefore + kFromMarch[month - 1] + day - 1 - 305;
}

// Compose a date (proleptic Gregorian); false for an invalid date. Inline:
// every date field read comes this way.
inline bool TryEncodeDate(int year, int month, int day, DateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    const uint32_t number =
        DayNumber(static_cast<uint32_t>(year), static_cast<uint32_t>(month), static_cast<uint32_t>(day));
    result = static_cast<double>(static_cast<int32_t>(number) - kDateDelta);
    return true;
}
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime& result);

// Julian day numbers, as index keys and time stamps store dates: day 1 of
// DayNumber (1 January of year 1) is Julian day 1721426.
inline constexpr int32_t kJulianDayOfDayZero = 1721425;
// The Julian day number of a year, month and day taken as plain numbers: a
// valid date gives its day; months and days out of range give what the
// arithmetic gives (month 0 is December of the year before, day 0 the last
// day of the month before), which keys stored for them hold.
int64_t JulianDayNumber(int64_t year, int64_t month, int64_t day);
void DecodeDate(DateTime value, int& year, int& month, int& day);
void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec);

TimeStamp DateTimeToTimeStamp(DateTime value);
// Raises ConvertError for a time stamp whose date is not positive or whose time
// is out of range.
DateTime TimeStampToDateTime(const TimeStamp& stamp);

struct LocalTimeParts {
    int year, month, day, hour, minute, second, msec;
};
// GetLocalTime: the current local time.
LocalTimeParts CurrentLocalTime();
DateTime Now();

}  // namespace dbf
