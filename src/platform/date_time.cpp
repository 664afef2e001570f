/*
 * Composes and splits date-time doubles. A time of day becomes a fraction of a day. A serial value
 * splits into a day count from 0001-01-01 plus milliseconds, and the calendar date and clock time
 * are rebuilt from those two parts. Now reads the local clock through the file-system layer and
 * adds the encoded date to the encoded time. TimeStampToDateTime inverts DateTimeToTimeStamp, and
 * it rebuilds negative values as the day count minus the fraction.
 */
#include "platform/date_time.h"
#include "platform/file_system.h"

#include "platform/error_messages.h"
#include "platform/exception.h"

#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace dbf {
bool TryEncodeTime(int hour, int minute, int second, int msec, DateTime& result)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // Example: 12:30:00.000 gives 45000000 / 86400000 = 0.5208333.
    result = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / kMSecsPerDay;
    return true;
}

int64_t JulianDayNumber(int64_t year, int64_t month, int64_t day)
{
    // The year counted from March (the leap day ends it), 4800 years back
    // so that every term stays positive for the years a date field holds.
    const int64_t a = (14 - month) / 12, y = year + 4800 - a, m = month + 12 * a - 3;
    // Example for 2000-01-01: a=1, y=6799, m=10, (153*10+2)/5=306, and
    // 1+306+2481635+1699-67+16-32045 = 2451545.
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

void DecodeDate(DateTime value, int& year, int& month, int& day)
{
    const TimeStamp ts = DateTimeToTimeStamp(value);
    // The zero stamp, which marks out-of-range or non-finite input, decodes here as 0/0/0 rather
    // than a date.
    if (ts.date <= 0) {
        year = month = day = 0;
        return;
    }
    // Civil-from-days on a 400-year cycle, with day 1 = 0001-01-01.
    int64_t n = ts.date - 1;
    const int64_t cycles400 = n / 146097;
    n %= 146097;
    int64_t cycles100 = n / 36524;
    // The last day of a 400-year cycle (n=146096) divides to 4; clamping keeps it as day 36524 of
    // the fourth century.
    if (cycles100 == 4) cycles100 = 3;
    n -= cycles100 * 36524;
    const int64_t cycles4 = n / 1461;
    n %= 1461;
    int64_t years1 = n / 365;
    // Likewise, day 1460 of a 4-year block (31 December of its leap year) divides to 4 and stays
    // in the block's fourth year.
    if (years1 == 4) years1 = 3;
    n -= years1 * 365;
    year = static_cast<int>(cycles400 * 400 + cycles100 * 100 + cycles4 * 4 + years1 + 1);
    month = 1;
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    day = static_cast<int>(n + 1);
}

void DecodeTime(DateTime value, int& hour, int& minute, int& second, int& msec)
{
    int32_t t = DateTimeToTimeStamp(value).time;
    hour = t / 3600000;
    t %= 3600000;
    minute = t / 60000;
    t %= 60000;
    second = t / 1000;
    msec = t % 1000;
}

TimeStamp DateTimeToTimeStamp(DateTime value)
{
    TimeStamp ts;
    // Non-finite values, or values beyond 3,000,000 days either way, return the zero stamp, which
    // TimeStampToDateTime rejects.
    if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return ts;
    // Round to whole milliseconds first so that 0.9999999999 of a day does not
    // come out as 24:00:00.
    const double totalMs = std::round(std::fabs(value) * kMSecsPerDay);
    int64_t days = static_cast<int64_t>(totalMs / kMSecsPerDay);
    int64_t ms = static_cast<int64_t>(totalMs) - days * kMSecsPerDay;
    // The magnitude is split before the sign is restored, so the time stays positive: -1.25 gives
    // days -1 and 21600000 ms.
    if (value < 0) days = -days;
    ts.date = static_cast<int32_t>(days + kDateDelta);
    ts.time = static_cast<int32_t>(ms);
    return ts;
}

DateTime TimeStampToDateTime(const TimeStamp& stamp)
{
    if (stamp.time < 0 || stamp.time >= kMSecsPerDay || stamp.date <= 0)
        throw ConvertError(msg::kInvalidTimestamp, stamp.date, stamp.time);
    const double days = static_cast<double>(stamp.date - kDateDelta);
    const double frac = static_cast<double>(stamp.time) / kMSecsPerDay;
    // For days before 1899-12-30, the fraction is subtracted to mirror the split in
    // DateTimeToTimeStamp.
    return days < 0 ? days - frac : days + frac;
}

LocalTimeParts CurrentLocalTime() { return PosixFileSystem().LocalTime(); }

DateTime Now()
{
    const LocalTimeParts t = CurrentLocalTime();
    DateTime d = 0, tm = 0;
    TryEncodeDate(t.year, t.month, t.day, d);
    TryEncodeTime(t.hour, t.minute, t.second, t.msec, tm);
    return d + tm;
}

}  // namespace dbf
