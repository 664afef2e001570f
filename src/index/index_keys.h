// Index keys: the 12-byte decimal form of numeric keys in MDX files, the
// 8-byte doubles of NDX files, and the byte-wise order of character keys
// without a locale. Comparisons answer -1, 0 or 1.
#pragma once

#include "platform/date_time.h"

#include <cstdint>
#include <string>

namespace dbf {

inline constexpr int32_t kBcdKeyLength = 12;
inline constexpr int32_t kDoubleKeyLength = 8;
// Days between the day numbers of dBase date keys (Julian day numbers) and
// the engine's days since 30 December 1899.
inline constexpr double kJulianDayOf18991230 = kJulianDayOfDayZero + kDateDelta;
static_assert(kJulianDayOf18991230 == 2415019.0);

// The decimal key of an integer: every decimal digit, trailing zeros removed.
void EncodeBcdKey(int64_t value, uint8_t* key);
// The decimal key of a floating-point value, rounded to 15 significant digits.
void EncodeBcdKey(double value, uint8_t* key);
// Decimal keys in numeric order: sign, exponent, then sixteen digits.
int CompareBcdKeys(const uint8_t* a, const uint8_t* b);
// The value a decimal key stands for (for display).
double DecodeBcdKey(const uint8_t* key);
// The number a decimal key stands for, as text ("-25", "0.5", "1000").
std::string BcdKeyText(const uint8_t* key);
// The number a double key stands for, as text (shortest form).
std::string DoubleKeyText(const uint8_t* key);

void EncodeDoubleKey(double value, uint8_t* key);
double DecodeDoubleKey(const uint8_t* key);
int CompareDoubleKeys(const uint8_t* a, const uint8_t* b);

// Unsigned bytes over length; the comparison also ends where either key
// holds a NUL, the key holding it being the smaller (equal when both do).
int CompareBinaryKeys(const uint8_t* a, const uint8_t* b, int32_t length);

}  // namespace dbf
