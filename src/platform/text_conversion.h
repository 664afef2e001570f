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

// Fixed-point text of value with `digits` digits after the point and at most
// `precision` significant digits before it (scientific notation beyond that);
// "." is the decimal point.
std::string FloatToTextFixed(double value, int precision, int digits);

}  // namespace dbf
