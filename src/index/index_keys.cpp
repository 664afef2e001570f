/*
 * Encodes, orders, decodes and prints index keys: 12-byte decimal keys (exponent byte,
 * sign-and-length byte, ten bytes of packed digits), 8-byte little-endian doubles, and NUL-ended
 * byte strings. Both EncodeBcdKey overloads reduce the value to ASCII digits and an exponent for
 * StoreDecimal, and the other decimal functions read that same layout back.
 */
#include "index/index_keys.h"

#include "platform/byte_order.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace dbf {

namespace {

// Digits (ASCII, no leading zeros) and the exponent x of 0.d1d2... x 10^x.
void StoreDecimal(bool negative, const char* digits, int count, int exponent, uint8_t* key)
{
    while (count > 0 && digits[count - 1] == '0') --count;
    std::memset(key, 0, kBcdKeyLength);
    if (count == 0) {
        key[0] = 0x34;
        key[1] = 0x01;
        return;
    }
    if (count > 20) count = 20;  // ten digit bytes
    key[0] = static_cast<uint8_t>((exponent + 0x34) & 0xFF);
    // Byte 1 is 8 per digit byte plus 1, plus 0x80 when negative. Example: 25 gives digits "25"
    // and exponent 2, so key[0] = 0x36, key[1] = 9, key[2] = 0x25.
    key[1] = static_cast<uint8_t>(8 * ((count + 1) / 2) + 1 + (negative ? 0x80 : 0));
    for (int i = 0; i < count; ++i) {
        const uint8_t digit = static_cast<uint8_t>(digits[i] - '0');
        key[2 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(digit << 4) : digit;
    }
}

bool DigitsZero(const uint8_t* key)
{
    for (int i = 2; i < 10; ++i)
        if (key[i] != 0) return false;
    return true;
}

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

}  // namespace

void EncodeBcdKey(int64_t value, uint8_t* key)
{
    const bool negative = value < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN: its magnitude fits uint64_t but not
    // int64_t.
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
    const int count = static_cast<int>(result.ptr - digits);
    if (magnitude == 0) {
        StoreDecimal(false, digits, 0, 0, key);
        return;
    }
    // The exponent is the digit count, as the value is 0.d1d2... times 10^count; 1000 keeps digit
    // "1" with exponent 4.
    StoreDecimal(negative, digits, count, count, key);
}

void EncodeBcdKey(double value, uint8_t* key)
{
    // NaN, infinities and zero all become the zero key.
    if (!std::isfinite(value) || value == 0) {
        StoreDecimal(false, nullptr, 0, 0, key);
        return;
    }
    // d.dddddddddddddde+X: fifteen significant digits, locale-free.
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific, 14);
    const char* end = result.ptr;
    char digits[16];
    int count = 0;
    const char* p = text;
    for (; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[count++] = *p;
    int exponent = 0;
    // from_chars takes a minus but no plus, so a '+' after the 'e' is skipped.
    if (p < end) std::from_chars(p[1] == '+' ? p + 2 : p + 1, end, exponent);
    // d.ddd x 10^X is 0.dddd x 10^(X+1); 0.5 prints as 5.00000000000000e-01 and gets exponent 0.
    StoreDecimal(value < 0, digits, count, exponent + 1, key);
}

int CompareBcdKeys(const uint8_t* a, const uint8_t* b)
{
    const bool negativeA = (a[1] & 0x80) != 0;
    const bool negativeB = (b[1] & 0x80) != 0;
    // Any negative key sorts below any other; the zero key has the sign bit clear.
    if (negativeA != negativeB) return negativeA ? -1 : 1;
    int result;
    if (a[0] == b[0]) result = Sign(std::memcmp(a + 2, b + 2, 8));
    else if (DigitsZero(a)) result = -1;  // zero has the exponent of 0.1 to 0.9
    else if (DigitsZero(b)) result = 1;
    else result = Sign(static_cast<int>(a[0]) - static_cast<int>(b[0]));
    // Between negative keys the order of magnitudes flips, so -30 sorts below -25.
    return negativeA ? -result : result;
}

double DecodeBcdKey(const uint8_t* key)
{
    double value = 0;
    double scale = 0.1;
    for (int i = 0; i < 20; ++i) {
        const int digit = (i % 2 == 0) ? key[2 + i / 2] >> 4 : key[2 + i / 2] & 0x0F;
        value += digit * scale;
        scale /= 10;
    }
    // The exponent byte minus 0x34 is read as a signed byte; key[0] = 0x36 with digits 25 gives
    // 0.25 x 10^2 = 25.
    const int exponent = static_cast<int8_t>(static_cast<uint8_t>(key[0] - 0x34));
    value *= std::pow(10.0, exponent);
    return (key[1] & 0x80) ? -value : value;
}

std::string BcdKeyText(const uint8_t* key)
{
    std::string digits;
    for (int i = 0; i < 20; ++i) digits += static_cast<char>('0' + ((i % 2 == 0) ? key[2 + i / 2] >> 4 : key[2 + i / 2] & 0x0F));
    for (char& c : digits)
        if (c > '9') c = '0';  // not a decimal digit: a damaged key
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return "0";
    const int exponent = static_cast<int8_t>(static_cast<uint8_t>(key[0] - 0x34));
    const int count = static_cast<int>(digits.size());
    std::string text = (key[1] & 0x80) ? "-" : "";
    // Exponent 0 with "5" gives "0.5", exponent 4 with "1" gives "1000", exponent 1 with "25"
    // gives "2.5".
    if (exponent <= 0) {
        text += "0." + std::string(static_cast<size_t>(-exponent), '0') + digits;
    } else if (exponent >= count) {
        text += digits + std::string(static_cast<size_t>(exponent - count), '0');
    } else {
        text += digits.substr(0, static_cast<size_t>(exponent)) + "." + digits.substr(static_cast<size_t>(exponent));
    }
    return text;
}

std::string DoubleKeyText(const uint8_t* key)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, DecodeDoubleKey(key));
    return std::string(text, result.ptr);
}

void EncodeDoubleKey(double value, uint8_t* key) { WriteLE64(key, DoubleToBits(value)); }

double DecodeDoubleKey(const uint8_t* key) { return BitsToDouble(ReadLE64(key)); }

int CompareDoubleKeys(const uint8_t* a, const uint8_t* b)
{
    const double x = DecodeDoubleKey(a);
    const double y = DecodeDoubleKey(b);
    // A NaN on either side is neither less nor greater and compares equal.
    return x < y ? -1 : x > y ? 1 : 0;
}

int CompareBinaryKeys(const uint8_t* a, const uint8_t* b, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t x = a[i];
        const uint8_t y = b[i];
        // A NUL is byte 0, so where only one key ends it is the smaller.
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;  // both hold a NUL here
    }
    return 0;
}

}  // namespace dbf
