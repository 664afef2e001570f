// The texts of numbers, amounts, dates and times as fields show and accept
// them: "." as the decimal point and ISO dates (2024-03-01 13:05:00),
// whatever the process locale says.
#pragma once

#include "dataset/variant.h"
#include "platform/date_time.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dbf {

// At most `precision` (2 to 15) significant digits; exponent form
// ("1.5E20", "1E-5") beyond them and for values below 0.0001; "NAN", "INF",
// "-INF".
std::string FloatToStr(double value, int precision = 15);
// Fixed notation with the given number of decimals.
std::string FloatToStrFixed(double value, int decimals);
// An amount without trailing zeros after the point ("12.5", "-3").
std::string CurrToStr(Currency value);
std::string DateToStr(DateTime value);      // 2024-03-01
std::string TimeToStr(DateTime value);      // 13:05:00
// The date, and the time when it is not midnight.
std::string DateTimeToStr(DateTime value);

// Leading and trailing blanks allowed; the whole text must be the value.
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToCurr(std::string_view text, Currency& value);
// YYYY-MM-DD (also YYYYMMDD).
bool TryStrToDate(std::string_view text, DateTime& value);
// hh:nn[:ss[.zzz]].
bool TryStrToTime(std::string_view text, DateTime& value);
// A date, optionally followed by a time (after a blank or "T"), or a time alone.
bool TryStrToDateTime(std::string_view text, DateTime& value);

}  // namespace dbf
