// What each field type letter is: how its bytes hold a value, which dataset
// type it reads as, its sizes, whether it lives in the memo file, and at which
// table levels a new table may have it. One row a letter (a few letters have a
// second row for the form Visual FoxPro gives them); the reader, the writer,
// the creator and dbftool all ask here.
#pragma once

#include "platform/field_type.h"
#include "storage/table_format.h"

#include <cstdint>
#include <string>

namespace dbf {

struct FieldCodec;

// How a field's bytes hold its value.
enum class FieldEncoding : uint8_t {
    None,         // unknown letter
    Text,         // C: text, blank padded
    Number,       // N, F: number text, right-aligned
    Logical,      // L: one letter
    Date,         // D: YYYYMMDD
    MemoNumber,   // M, B, G: first memo block as text
    MemoBinary,   // M, G, W of Visual FoxPro (4 bytes): first block, 32-bit little-endian
    Integer,      // I, +: 32-bit integer (little-endian in FoxPro, sign-flipped big-endian elsewhere)
    SortedDouble, // O: double whose bytes sort like its value
    LittleDouble, // B of Visual FoxPro (8 bytes): little-endian double
    Timestamp,    // @: big-endian double of milliseconds or days
    DateTime,     // T: Julian day and milliseconds
    Currency,     // Y: 64-bit integer of ten-thousandths
    NullFlags,    // 0: the _NULLFLAGS bits
    VarText,      // V: text whose length is in its last byte when shorter than the field
    VarBytes,     // Q: bytes, the same way
};

// A bit for each table format, for the levels a letter is allowed at.
inline constexpr uint8_t FormatBit(TableFormat format) { return static_cast<uint8_t>(1u << static_cast<int>(format)); }

// Precision of a letter: a fixed count, or one of these.
inline constexpr int32_t kFreePrecision = -1;  // N, F: 0 up to MaxDecimals(size)
inline constexpr int32_t kKeepPrecision = -2;  // "0": as given

struct FieldLetterRule {
    uint8_t letter;
    // A row that holds only for one format and one stored length (-1: any);
    // Visual FoxPro gives some letters a binary form of its own.
    int8_t onlyFormat;
    int32_t onlyLength;
    FieldEncoding encoding;
    // Reads the stored bytes into a value and writes a value into them.
    const FieldCodec* codec;
    // The dataset type; ftUnknown for N and F (by size and precision) and
    // Y (by the engine's currency setting).
    FieldType type;
    // Sizes a definition is clamped to; a fixed size when both are equal.
    // keepsSize: the size stays as given ("0").
    int32_t minSize;
    int32_t maxSize;
    bool keepsSize;
    int32_t precision;
    bool memo;    // the value is kept in the memo file
    bool binary;  // a new record holds zero bytes, not blanks
    // Table levels at which a new table may have the letter (0: read only).
    uint8_t creatableAt;
};

// The rule of a letter as a table of the format stores it, the field's
// length as its descriptor states it (-1 for a definition not read from a
// file); null for a letter this engine cannot read.
const FieldLetterRule* FindLetterRule(uint8_t letter, TableFormat format, int32_t storedLength = -1);

// The size of a letter with one size; 0 when it is free.
inline int32_t FixedLetterSize(const FieldLetterRule& rule)
{
    return !rule.keepsSize && rule.minSize == rule.maxSize ? rule.minSize : 0;
}
// The longest a new field of the letter may be at the format (the header's
// length bytes: C 255, FoxPro C 65534 with the high byte in the decimal count).
int32_t MaxCreateSize(const FieldLetterRule& rule, TableFormat format);
// The most decimals a number field of that size may have (a digit and the point stay).
inline int32_t MaxDecimals(int32_t size) { return size - 2 > 0 ? size - 2 : 0; }

// The letters a new table of the format may have, in the table's order.
std::string CreatableLetters(TableFormat format);

// Table structure limits.
inline constexpr int32_t kMaxFields = 4095;
int32_t MaxFieldNameLength(TableFormat format);

}  // namespace dbf
