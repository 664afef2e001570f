/*
 * Holds the rows of the field-letter table and answers questions asked of them. FindLetterRule
 * scans the rows in order and returns the first whose letter, format and stored length all match,
 * so a Visual FoxPro row placed before its letter's general row wins only where its format and
 * length hold. MaxCreateSize and CreatableLetters read the same rows, and the row order also fixes
 * the order in which CreatableLetters lists letters.
 */
#include "storage/field_letters.h"

#include "storage/field_codecs.h"

namespace dbf {

namespace {

using enum FieldType;
using E = FieldEncoding;

// Bits for the four table formats; a row marked kAll may be created in dBase III, dBase IV, FoxPro
// and dBase 7 tables alike.
constexpr uint8_t kAll = FormatBit(TableFormat::tfDbase3) | FormatBit(TableFormat::tfDbase4) |
                         FormatBit(TableFormat::tfFoxPro) | FormatBit(TableFormat::tfDbase7);
constexpr uint8_t kD7 = FormatBit(TableFormat::tfDbase7);
constexpr uint8_t kFox = FormatBit(TableFormat::tfFoxPro);
// kAny in the format column lets a row hold at every format; kFoxPro is the FoxPro format as the
// signed value onlyFormat is compared with.
constexpr int8_t kAny = -1;
constexpr int8_t kFoxPro = static_cast<int8_t>(TableFormat::tfFoxPro);

// Rows with a format or length of their own come before the general row of
// their letter: the first row that matches holds.
constexpr FieldLetterRule kRules[] = {
    // letter, format, length, encoding, codec, type, min, max, keeps size, precision, memo, binary, creatable
    {'C', kAny, -1, E::Text, &kTextCodec, ftString, 0, 65534, false, 0, false, false, kAll},
    {0x91, kAny, -1, E::Text, &kTextCodec, ftString, 0, 65534, false, 0, false, false, 0},
    {'N', kAny, -1, E::Number, &kNumberCodec, ftUnknown, 1, 20, false, kFreePrecision, false, false, kAll},
    {'F', kAny, -1, E::Number, &kNumberCodec, ftUnknown, 1, 20, false, kFreePrecision, false, false, kAll},
    {'L', kAny, -1, E::Logical, &kTextCodec, ftBoolean, 1, 1, false, 0, false, false, kAll},
    {'D', kAny, -1, E::Date, &kDateCodec, ftDate, 8, 8, false, 0, false, false, kAll},
    {'M', kFoxPro, 4, E::MemoBinary, &kMemoBinaryCodec, ftMemo, 4, 4, false, 0, true, true, 0},
    {'M', kAny, -1, E::MemoNumber, &kTextCodec, ftMemo, 10, 10, false, 0, true, false, kAll},
    {'B', kFoxPro, 8, E::LittleDouble, &kLittleDoubleCodec, ftFloat, 8, 8, false, 0, false, true, 0},
    {'B', kAny, -1, E::MemoNumber, &kTextCodec, ftBlob, 10, 10, false, 0, true, false, kAll},
    {'G', kFoxPro, 4, E::MemoBinary, &kMemoBinaryCodec, ftDBaseOle, 4, 4, false, 0, true, true, 0},
    {'G', kAny, -1, E::MemoNumber, &kTextCodec, ftDBaseOle, 10, 10, false, 0, true, false, kAll},
    {'I', kAny, -1, E::Integer, &kIntegerCodec, ftInteger, 4, 4, false, 0, false, true, kD7 | kFox},
    {'+', kAny, -1, E::Integer, &kIntegerCodec, ftAutoInc, 4, 4, false, 0, false, true, kD7 | kFox},
    {'O', kAny, -1, E::SortedDouble, &kSortedDoubleCodec, ftFloat, 8, 8, false, 0, false, true, kD7 | kFox},
    {'@', kAny, -1, E::Timestamp, &kTimestampCodec, ftDateTime, 8, 8, false, 0, false, true, kD7},
    {'T', kFoxPro, -1, E::DateTime, &kDateTimeCodec, ftDateTime, 8, 8, false, 0, false, true, kFox},
    {'T', kAny, -1, E::DateTime, &kDateTimeCodec, ftDateTime, 14, 14, false, 0, false, true, 0},
    {'Y', kAny, -1, E::Currency, &kCurrencyCodec, ftUnknown, 8, 8, false, 4, false, true, kFox},
    {'0', kAny, -1, E::NullFlags, &kTextCodec, ftBytes, 0, 0, true, kKeepPrecision, false, true, 0},
    {'V', kFoxPro, -1, E::VarText, &kVarLengthCodec, ftString, 1, 255, false, 0, false, true, 0},
    {'Q', kFoxPro, -1, E::VarBytes, &kVarLengthCodec, ftVarBytes, 1, 255, false, 0, false, true, 0},
    {'W', kFoxPro, -1, E::MemoBinary, &kMemoBinaryCodec, ftBlob, 4, 4, false, 0, true, true, 0},
};

}  // namespace

const FieldLetterRule* FindLetterRule(uint8_t letter, TableFormat format, int32_t storedLength)
{
    // Example: a FoxPro 'B' stored 8 bytes long matches the LittleDouble row, while one stored 10
    // bytes long skips it and takes the general MemoNumber row; a dBase 7 'T' skips the FoxPro row
    // and gets the 14-byte row.
    for (const FieldLetterRule& rule : kRules) {
        if (rule.letter != letter) continue;
        if (rule.onlyFormat != kAny && rule.onlyFormat != static_cast<int8_t>(format)) continue;
        // A definition not read from a file passes -1, which never equals a row's fixed length, so
        // a new FoxPro 'M' field gets the 10-byte MemoNumber row, not the 4-byte binary one.
        if (rule.onlyLength >= 0 && rule.onlyLength != storedLength) continue;
        return &rule;
    }
    // No row has the letter at this format and length.
    return nullptr;
}

int32_t MaxCreateSize(const FieldLetterRule& rule, TableFormat format)
{
    // One length byte, unless FoxPro C fields lend it the decimal count.
    if (rule.keepsSize) return 255;
    // Example: 'C' may be 255 bytes in a dBase IV table and 65534 in a FoxPro one; 'N' stays at
    // its row's 20 at any format.
    if (rule.encoding == FieldEncoding::Text) return format == TableFormat::tfFoxPro ? rule.maxSize : 255;
    return rule.maxSize;
}

std::string CreatableLetters(TableFormat format)
{
    std::string letters;
    for (const FieldLetterRule& rule : kRules)
        if ((rule.creatableAt & FormatBit(format)) != 0 && letters.find(static_cast<char>(rule.letter)) == std::string::npos)
            letters += static_cast<char>(rule.letter);
    return letters;
}

// dBase 7 names may be 31 characters long, all other formats 10.
int32_t MaxFieldNameLength(TableFormat format) { return format == TableFormat::tfDbase7 ? 31 : 10; }

}  // namespace dbf
