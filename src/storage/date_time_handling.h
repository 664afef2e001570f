// What a dBase 7 timestamp ("@") field holds.
#pragma once

#include <cstdint>

namespace dbf {

// dtBDETimeStamp: milliseconds on the day scale where 1 January of year 1 is
// day 1; dtDateTime: the date-time value itself.
enum class DateTimeHandling : uint8_t { dtDateTime = 0, dtBDETimeStamp };

}  // namespace dbf
