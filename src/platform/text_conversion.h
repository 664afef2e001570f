// Conversions between text and numbers as the component library does them:
// integers the way its StrToInt reads them (leading blanks, a sign, decimal
// digits or a hexadecimal prefix), decimals with "." as the decimal point
// whatever the user's locale, and fixed-point formatting.
#pragma once

#include "platform/exception.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace dbf {

// Leading blanks, an optional sign, then decimal digits or hexadecimal digits
// after "$", "x" or "0x"; nothing may follow. A zero byte ends the text.
// False for an empty, malformed or out-of-range text.
bool TryStrToInt(std::string_view text, int32_t& value);
bool TryStrToInt64(std::string_view text, int64_t& value);
// Raises ConvertError "'<text>' is not a valid integer value".
int32_t StrToInt(std::string_view text);

enum class FloatTextResult {
    Ok,
    BadShape,
    OutOfRange,  // value holds 0 (underflow) or the largest magnitude (overflow), signed
};
// Exactly an optional sign, digits with an optional "." and an optional
// exponent, at least one digit; nothing else (no blanks, "inf", "nan" or hex).
FloatTextResult ParseFloatText(std::string_view text, double& value);

// Leading and trailing blanks, a sign, digits with an optional "." and an
// optional exponent. A zero byte ends the text. False when unparsable;
// underflow reads as 0 and overflow as the largest magnitude.
bool TryTextToFloat(std::string_view text, double& value);

// The one writer of number texts for number fields and STR; it uses neither
// the process locale nor the heap, and "." is always the decimal point.
// Writes value with `decimals` (0 to 18) digits after the point, rounded half
// away from zero on the binary value (0.125 with 2 decimals is 0.13), with at
// most 18 significant digits (later digits are 0); "-" only before a text
// that is not all zeros. When the integer part needs more than
// `integerDigits` (1 to 18) digits, the exponent form "1.5E25" is written
// instead, with as many mantissa digits (rounded the same way) as
// `maxLength` leaves room for, and maxLength stars when not even one digit
// fits. NaN and infinities are "NAN", "INF" and "-INF". Returns the length;
// out holds kNumberTextCapacity bytes.
inline constexpr int kNumberTextCapacity = 64;
int FormatDecimalNumber(char* out, double value, int decimals, int integerDigits, int maxLength);

}  // namespace dbf
