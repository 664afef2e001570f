// The keys of FoxPro compact indexes (.cdx, .idx): how each key kind is laid
// out so that unsigned byte order is the index order, and the byte that
// trailing compression leaves out for each kind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

enum class CdxKeyKind : uint8_t {
    Character,  // the text's bytes, blank-padded (also keys under a collation)
    Double,     // numbers and dates (Julian day numbers) as flipped big-endian doubles
    Integer,    // 32-bit integers offset by 2^31, big-endian
    Logical,    // 'T' or 'F'
};

// The byte trailing compression cuts off keys of the kind.
inline uint8_t CdxFillByte(CdxKeyKind kind) { return kind == CdxKeyKind::Character ? 0x20 : 0x00; }

// The flag byte before the value in keys of a nullable field.
inline constexpr uint8_t kCdxValuePresent = 0x80;

void EncodeCdxDouble(double value, uint8_t* key);  // 8 bytes
double DecodeCdxDouble(const uint8_t* key);
void EncodeCdxInteger(int32_t value, uint8_t* key);  // 4 bytes
int32_t DecodeCdxInteger(const uint8_t* key);

// The key's value as text: the number or the day ("2001-02-03" when the
// tag holds dates), T/F, or for character keys the bytes with trailing
// blanks dropped (in the table's code page). "NULL" for the null key of a
// nullable field.
std::string CdxKeyText(const uint8_t* key, int32_t keyLength, CdxKeyKind kind, bool nullable, bool dates);

}  // namespace dbf
