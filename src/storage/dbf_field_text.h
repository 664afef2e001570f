// Number text inside text-encoded fields: parsing with fallbacks, and the
// right-aligned fixed-point form written into numeric fields.
#pragma once

#include <cstdint>

namespace dbf {

// Exactly `length` characters as a decimal integer (leading blanks and a
// sign allowed); the fallback when they are no valid number.
int32_t ParseIntegerText(const char* text, int length, int32_t fallback);
// The same for 64-bit values; 0 when invalid.
int64_t ParseInt64Text(const char* text, int length);
// Exactly `length` characters other than plain digits (ParseWholeNumberText
// reads those) as a whole number of a type whose range is
// [min, max] (min = -(max + 1)): a decimal integer, or a number with
// decimals rounded half away from zero (other writers store "1234." in
// fields without decimals). False when the number lies outside the range
// (never held at its ends) or the text is no number.
bool ParseOtherWholeNumberText(const char* text, int length, int64_t min, int64_t max, int64_t& value);
// The same for every text.
inline bool ParseWholeNumberText(const char* text, int length, int64_t min, int64_t max, int64_t& value)
{
    // The common form, digits with perhaps a minus sign, needs no general
    // conversion (18 digits cannot overflow); every read of a number field
    // comes this way, so it is worked out where it is called.
    if (text && length > 0 && length <= 18) {
        const bool negative = text[0] == '-';
        int i = negative ? 1 : 0;
        int64_t whole = 0;
        for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) whole = whole * 10 + (text[i] - '0');
        if (i == length && length > (negative ? 1 : 0)) {
            whole = negative ? -whole : whole;
            const bool inRange = whole >= min && whole <= max;
            value = inRange ? whole : 0;
            return inRange;
        }
    }
    return ParseOtherWholeNumberText(text, length, min, max, value);
}
// A number field's stored text in the form writers give it: blanks, perhaps
// a minus, then one to nine digits up to the end of the text. True with its
// value (the one ReadFieldValue gives as a 32-bit integer); false for any
// other text, which then goes the general way.
inline bool ReadPlainWholeNumber(const uint8_t* text, int32_t span, int32_t& value)
{
    int32_t i = 0;
    while (i < span && text[i] == ' ') ++i;
    const bool negative = i < span && text[i] == '-';
    if (negative) ++i;
    const int32_t first = i;
    int32_t whole = 0;
    while (i < span && i - first < 9 && text[i] >= '0' && text[i] <= '9') whole = whole * 10 + (text[i++] - '0');
    if (i != span || i == first) return false;
    value = negative ? -whole : whole;
    return true;
}
// Exactly `length` characters as a decimal number with "." as the decimal
// point (exponents accepted); false (and 0) when they are no number.
bool ParseDecimalText(const char* text, int length, double& value);
// Writes exactly `width` bytes: value with `decimals` digits after "." in
// fixed-point form, right-aligned and padded with spaces on the left (zeros
// that end the decimals, and a zero before the point, are left out where
// only that makes it fit). Returns
// false, writing nothing, when that text is wider than `width`: cut, the
// field would hold another number.
bool FormatDecimalText(int width, int decimals, char* destination, double value);

}  // namespace dbf
