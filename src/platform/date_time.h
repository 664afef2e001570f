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

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Compose a date (proleptic Gregorian); false for an invalid date.
bool TryEncodeDate(int year, int month, int day, DateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime& result);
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
