// Key encodings of FoxPro compact indexes.
#include "index/cdx_keys.h"

#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/exception.h"

#include <cmath>
#include <cstring>

namespace dbf {

void EncodeCdxDouble(double value, uint8_t* key)
{
    // Comparing equal to zero catches -0, whose set sign bit would otherwise put it below +0 after
    // the flip.
    if (value == 0) value = 0;  // -0 sorts with +0
    uint64_t bits = DoubleToBits(value);
    // Positive values above all negative ones; negative ones in reverse.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    // Example: 1.0 (0x3FF0000000000000) gains the top bit and becomes 0xBFF0000000000000, while
    // -1.0 (0xBFF0000000000000) is inverted to 0x400FFFFFFFFFFFFF, so -1.0 sorts first byte by
    // byte.
    WriteBE64(key, bits);
}

double DecodeCdxDouble(const uint8_t* key)
{
    uint64_t bits = ReadBE64(key);
    // A set top bit marks a value that was positive, so only that bit is cleared; otherwise every
    // bit is inverted back.
    bits = (bits >> 63) ? bits & ~(uint64_t{1} << 63) : ~bits;
    return BitsToDouble(bits);
}

void EncodeCdxInteger(int32_t value, uint8_t* key)
{
    // Flipping the sign bit puts signed values in unsigned order: -1 becomes 0x7FFFFFFF and 0
    // becomes 0x80000000.
    WriteBE32(key, static_cast<uint32_t>(value) ^ 0x80000000u);
}

int32_t DecodeCdxInteger(const uint8_t* key) { return static_cast<int32_t>(ReadBE32(key) ^ 0x80000000u); }

namespace {

// A Julian day number as YYYY-MM-DD (proleptic Gregorian).
std::string JulianDayText(double day)
{
    // Non-finite values and days outside this range come back as the number itself rather than as
    // a date.
    if (!std::isfinite(day) || day < 1721426 || day > 5373484) return Format("%.17g", day);
    int year = 0, month = 0, dayOfMonth = 0;
    DecodeDate(std::floor(day) - kJulianDayOfDayZero - kDateDelta, year, month, dayOfMonth);
    return Format("%04d-%02d-%02d", year, month, dayOfMonth);
}

}  // namespace

std::string CdxKeyText(const uint8_t* key, int32_t keyLength, CdxKeyKind kind, bool nullable, bool dates)
{
    if (nullable) {
        if (keyLength < 1) return std::string();
        // Any first byte other than the present flag is the null key; otherwise the flag byte is
        // skipped and the value follows.
        if (key[0] != kCdxValuePresent) return "NULL";
        ++key;
        --keyLength;
    }
    switch (kind) {
    case CdxKeyKind::Double: {
        if (keyLength < 8) break;
        const double value = DecodeCdxDouble(key);
        // A zero day is an empty date and shows as empty text.
        if (dates) return value == 0 ? std::string() : JulianDayText(value);
        return Format("%.15g", value);
    }
    case CdxKeyKind::Integer:
        if (keyLength < 4) break;
        return std::to_string(DecodeCdxInteger(key));
    case CdxKeyKind::Logical:
    case CdxKeyKind::Character: break;
    }
    // Logical and character keys, and number keys too short to decode, fall through to their bytes
    // with trailing blanks cut.
    int32_t length = keyLength;
    while (length > 0 && key[length - 1] == ' ') --length;
    return std::string(reinterpret_cast<const char*>(key), static_cast<size_t>(length));
}

}  // namespace dbf
