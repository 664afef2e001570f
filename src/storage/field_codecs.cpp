// The codecs of the field letters: each turns the stored bytes of its form
// into a value of the dataset type asked for, and back.
#include "storage/field_codecs.h"

#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_field_defs.h"
#include "storage/dbf_field_text.h"
#include "storage/field_letters.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace dbf {

namespace {

using enum FieldType;

bool AllZero(const uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

int64_t CurrencyFromDouble(double value)
{
    const double scaled = std::trunc(value * 10000.0);
    if (std::isnan(scaled)) return 0;
    // Values beyond the 64-bit range are held at its ends.
    if (scaled >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (scaled <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(scaled);
}

template <typename T>
T Load(const void* source)
{
    T value;
    std::memcpy(&value, source, sizeof value);
    return value;
}

template <typename T>
void Store(void* destination, T value)
{
    std::memcpy(destination, &value, sizeof value);
}

// Number and date fields: other writers pad them with NUL bytes as well as blanks.
bool IsPad(char c, bool nulIsBlank) { return c == ' ' || (nulIsBlank && c == '\0'); }

// Bit 7 of each byte of the result is set where that byte of v is not zero
// (no carry crosses a byte: 0x7F + 0x7F < 0x100).
uint64_t NonZeroBytes(uint64_t v)
{
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return (((v & kLow7) + kLow7) | v) & ~kLow7;
}

// Where a field's text ends without its trailing pads. Eight bytes are
// looked at at a time, the word ending at `end`; the `before` bytes of the
// record in front of the text may be read too, so that short fields take one
// word as well, their bytes counted as pads.
int TrimmedEnd(const char* text, int end, int before, bool nulIsBlank)
{
    constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
    while (end > 0) {
        if (end + before < 8) {
            while (end > 0 && IsPad(text[end - 1], nulIsBlank)) --end;
            return end;
        }
        const uint64_t word = ReadLE64(reinterpret_cast<const uint8_t*>(text + end - 8));
        uint64_t solid = NonZeroBytes(word ^ kEightBlanks);
        if (nulIsBlank) solid &= NonZeroBytes(word);
        if (end < 8) solid &= ~0ull << ((8 - end) * 8);
        // Byte k of the word is text[end - 8 + k].
        if (solid != 0) return end - 8 + (63 - std::countl_zero(solid)) / 8 + 1;
        end = std::max(end - 8, 0);
    }
    return end;
}

bool HasDigit(const char* text, int length)
{
    for (int i = 0; i < length; ++i)
        if (text[i] >= '0' && text[i] <= '9') return true;
    return false;
}

// Whether the V or Q field holds fewer bytes than its length; the count is then its last byte.
bool VarLengthBitSet(const DbfFieldDef* flagsField, const DbfFieldDef& field, const uint8_t* record, int32_t flagsSpan)
{
    const int32_t position = field.VarLengthPosition();
    if (!flagsField || position < 0 || position / 8 >= flagsSpan) return false;
    return (record[flagsField->FieldOffset() + position / 8] & (1u << (position % 8))) != 0;
}

// The date of a D field: eight digits (year, month, day) from the field's
// first byte that make a date of the calendar. Anything else (a date cut
// short, padded with blanks or NULs, with separators, or of a day the month
// lacks) is no date.
bool ReadStoredDate(const char* field, int span, DateTime& date)
{
    date = 0;
    if (span < 8) return false;
    // All eight digits at once: byte k of the word is character k.
    const uint64_t word = ReadLE64(reinterpret_cast<const uint8_t*>(field));
    constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0ull;
    constexpr uint64_t kZeros = 0x3030303030303030ull;
    // Each byte is 0x30 to 0x39: its high half is 3, and adding 6 to its
    // low half carries nothing into it.
    if ((word & kHighNibbles) != kZeros || ((word + 0x0606060606060606ull) & kHighNibbles) != kZeros) return false;
    const uint64_t digits = word - kZeros;
    // Each 16-bit lane: ten times its first digit plus its second.
    const uint64_t pairs = (digits * 10 + (digits >> 8)) & 0x00FF00FF00FF00FFull;
    const int year = static_cast<int>((pairs & 0xFF) * 100 + ((pairs >> 16) & 0xFF));
    const int month = static_cast<int>((pairs >> 32) & 0xFF);
    const int day = static_cast<int>(pairs >> 48);
    return TryEncodeDate(year, month, day, date);
}

// Two digits of a time of day, or -1.
int TwoDigits(const char* text, int span, int start)
{
    if (span < start + 2) return -1;
    const char a = text[start], b = text[start + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

// "N 5,2" for a number field, "C 10" for others.
std::string FieldLayoutText(const DbfFieldDef& field)
{
    std::string text(1, static_cast<char>(field.NativeFieldType()));
    text += ' ' + std::to_string(field.Size());
    if (field.Encoding() == FieldEncoding::Number) text += ',' + std::to_string(field.Precision());
    return text;
}

[[noreturn]] void RaiseTooWide(const DbfFieldDef& field, const std::string& valueText)
{
    throw DbfError(msg::kValueTooWide, valueText.c_str(), field.FieldName().c_str(),
                          FieldLayoutText(field).c_str());
}

// A whole number right-aligned in width bytes; one that needs more is
// refused rather than losing its leading digits.
void FormatWholeNumber(const DbfFieldDef& field, int64_t value, int width, char* out, char pad)
{
    char digits[24];
    const int needed = FormatInt64Digits(digits, value) + (value < 0 ? 1 : 0);
    if (needed > width) RaiseTooWide(field, std::to_string(value));
    FormatInt64Padded(width, out, pad, value);
}

void FormatFractionNumber(const DbfFieldDef& field, double value, int width, char* out)
{
    if (FormatDecimalText(width, field.Precision(), out, value)) return;
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    RaiseTooWide(field, std::string(text, result.ptr));
}


// ---- Binary forms.

bool ReadInteger(const FieldPlace& place, const uint8_t* record, FieldType, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 4) return false;
    if (place.foxPro) {
        if (destination) Store<int32_t>(destination, static_cast<int32_t>(ReadLE32(bytes)));
        return true;
    }
    if (AllZero(bytes, 4)) return false;
    if (destination) Store<int32_t>(destination, static_cast<int32_t>(ReadBE32(bytes) ^ 0x80000000u));
    return true;
}

void WriteInteger(const FieldPlace& place, uint8_t* record, FieldType, const void* source)
{
    uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 4) return;
    const int32_t value = source ? Load<int32_t>(source) : 0;
    if (place.foxPro)
        WriteLE32(bytes, static_cast<uint32_t>(value));
    else
        WriteBE32(bytes, source ? static_cast<uint32_t>(value) ^ 0x80000000u : 0);
}

bool ReadSortedDouble(const FieldPlace& place, const uint8_t* record, FieldType, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8 || AllZero(bytes, 8)) return false;
    uint64_t bits = ReadBE64(bytes);
    if (bits & 0x8000000000000000ull)
        bits &= ~0x8000000000000000ull;
    else
        bits = ~bits;
    if (destination) Store<double>(destination, BitsToDouble(bits));
    return true;
}

void WriteSortedDouble(const FieldPlace& place, uint8_t* record, FieldType, const void* source)
{
    uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return;
    if (!source) {
        std::memset(bytes, 0, 8);
        return;
    }
    uint64_t bits = DoubleToBits(Load<double>(source));
    // Byte order then sorts like the value: non-negative values get their
    // sign bit set, negative ones have every bit inverted.
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    WriteBE64(bytes, bits);
}

bool ReadTimestamp(const FieldPlace& place, const uint8_t* record, FieldType, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8 || AllZero(bytes, 4) || AllZero(bytes + 4, 4)) return false;
    double value = BitsToDouble(ReadBE64(bytes));
    if (place.dateTimeHandling == DateTimeHandling::dtBDETimeStamp) value = MillisecondsToDateTime(value);
    if (destination) Store<double>(destination, value);
    return true;
}

void WriteTimestamp(const FieldPlace& place, uint8_t* record, FieldType, const void* source)
{
    uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return;
    if (!source) {
        std::memset(bytes, 0, 8);
        return;
    }
    double value = Load<double>(source);
    if (place.dateTimeHandling == DateTimeHandling::dtBDETimeStamp) value = DateTimeToMilliseconds(value);
    WriteBE64(bytes, DoubleToBits(value));
}

bool ReadDateTime(const FieldPlace& place, const uint8_t* record, FieldType, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return false;
    const int32_t day = static_cast<int32_t>(ReadLE32(bytes));
    const int32_t ms = static_cast<int32_t>(ReadLE32(bytes + 4));
    if (day == 0 && ms == 0) return false;
    // A day outside years 1 to 9999 or a time outside the day is damage: no value.
    constexpr int64_t kLastDay = 3652059;  // 31 December 9999, day 1 being 1 January of year 1
    const int64_t dayNumber = static_cast<int64_t>(day) - kJulianDayOfDayZero;
    if (dayNumber < 1 || dayNumber > kLastDay || ms < 0 || ms >= 86400000) return false;
    TimeStamp stamp;
    stamp.date = static_cast<int32_t>(static_cast<int64_t>(day) - kJulianDayOfDayZero);
    stamp.time = ms;
    const DateTime value = TimeStampToDateTime(stamp);
    if (destination) Store<double>(destination, value);
    return true;
}

void WriteDateTime(const FieldPlace& place, uint8_t* record, FieldType, const void* source)
{
    uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return;
    if (!source) {
        std::memset(bytes, 0, 8);
        return;
    }
    const TimeStamp stamp = DateTimeToTimeStamp(Load<double>(source));
    WriteLE32(bytes, static_cast<uint32_t>(static_cast<int64_t>(stamp.date) + kJulianDayOfDayZero));
    WriteLE32(bytes + 4, static_cast<uint32_t>(stamp.time));
}

bool ReadCurrency(const FieldPlace& place, const uint8_t* record, FieldType type, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return false;
    const int64_t amount = static_cast<int64_t>(ReadLE64(bytes));
    if (destination) {
        if (type == ftCurrency) Store<double>(destination, static_cast<double>(amount) / 10000.0);
        else if (type == ftBCD) Store<int64_t>(destination, amount);
    }
    return true;
}

void WriteCurrency(const FieldPlace& place, uint8_t* record, FieldType type, const void* source)
{
    uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return;
    if (!source) {
        std::memset(bytes, 0, 8);
        return;
    }
    if (type == ftCurrency)
        WriteLE64(bytes, static_cast<uint64_t>(CurrencyFromDouble(Load<double>(source))));
    else if (type == ftBCD)
        WriteLE64(bytes, static_cast<uint64_t>(Load<int64_t>(source)));
}

bool ReadLittleDouble(const FieldPlace& place, const uint8_t* record, FieldType type, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return false;
    if (destination && (type == ftFloat || type == ftCurrency))
        Store<double>(destination, BitsToDouble(ReadLE64(bytes)));
    return true;
}

void WriteLittleDouble(const FieldPlace& place, uint8_t* record, FieldType type, const void* source)
{
    uint8_t* bytes = record + place.field.FieldOffset();
    if (place.span < 8) return;
    if (!source) std::memset(bytes, 0, 8);
    else if (type == ftFloat || type == ftCurrency) WriteLE64(bytes, DoubleToBits(Load<double>(source)));
}

bool ReadMemoBinary(const FieldPlace& place, const uint8_t* record, FieldType type, void* destination)
{
    // Block 0 is no memo.
    if (place.span < 4) return false;
    const uint32_t block = ReadLE32(record + place.field.FieldOffset());
    if (block == 0) return false;
    if (destination) {
        if (type == ftInteger) Store<int32_t>(destination, static_cast<int32_t>(block));
        else if (type == ftLargeint) Store<int64_t>(destination, block);
    }
    return true;
}

void WriteMemoBinary(const FieldPlace& place, uint8_t* record, FieldType type, const void* source)
{
    if (place.span < 4) return;
    int64_t block = 0;
    if (source && type == ftInteger) block = Load<int32_t>(source);
    else if (source && type == ftLargeint) block = Load<int64_t>(source);
    WriteLE32(record + place.field.FieldOffset(), static_cast<uint32_t>(block));
}

bool ReadVarLength(const FieldPlace& place, const uint8_t* record, FieldType type, void* destination)
{
    const uint8_t* bytes = record + place.field.FieldOffset();
    const int32_t span = place.span;
    int32_t length = span;
    // A length mark beyond what the field holds (or a field of no bytes
    // with its mark set) is damage: the bytes within the field are read.
    if (span > 0 && VarLengthBitSet(place.nullFlags, place.field, record, place.nullFlagsSpan))
        length = std::min<int32_t>(bytes[span - 1], span - 1);
    if (type == ftString) {
        if (destination) {
            std::memcpy(destination, bytes, static_cast<size_t>(length));
            static_cast<char*>(destination)[length] = 0;
        }
    } else if (type == ftVarBytes || type == ftBytes) {
        if (destination) {
            WriteLE16(static_cast<uint8_t*>(destination), static_cast<uint16_t>(length));
            std::memcpy(static_cast<uint8_t*>(destination) + 2, bytes, static_cast<size_t>(length));
        }
    }
    return length > 0;
}

void WriteVarLengthValue(const FieldPlace& place, uint8_t* record, FieldType type, const void* source)
{
    const int32_t span = place.span;
    if (span <= 0) return;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    if (source && type == ftString) {
        data = static_cast<const uint8_t*>(source);
        length = static_cast<int32_t>(strnlen(static_cast<const char*>(source), static_cast<size_t>(span)));
    } else if (source && (type == ftVarBytes || type == ftBytes)) {
        data = static_cast<const uint8_t*>(source) + 2;
        length = std::min<int32_t>(ReadLE16(static_cast<const uint8_t*>(source)), span);
    }
    WriteVarLength(place, record, data, length);
}

// ---- Text forms. Number and date fields take NUL bytes for blanks, and a
// number text without a single digit (a lone point, overflow stars) is no
// number at all.

template <bool kNulIsBlank, bool kNeedsDigit>
bool ReadText(const FieldPlace& place, const uint8_t* record, FieldType type, void* destination)
{
    const DbfFieldDef& field = place.field;
    const int32_t span = place.span;
    const char* text = reinterpret_cast<const char*>(record + field.FieldOffset());
    const int end = TrimmedEnd(text, place.textSpan, field.FieldOffset(), kNulIsBlank);
    int begin = 0;
    if (type != ftString || kNulIsBlank)
        while (begin < end && IsPad(text[begin], kNulIsBlank)) ++begin;
    if (begin >= end || (kNeedsDigit && !HasDigit(text + begin, end - begin))) {
        if (type == ftString && destination) static_cast<char*>(destination)[0] = 0;
        return false;
    }
    const int length = end - begin;
    switch (type) {
    case ftString:
        if (destination) {
            // Leading blanks stay; leading NULs of a number or date do not.
            int from = 0;
            while (from < begin && text[from] == ' ') ++from;
            from = from == begin ? 0 : begin;
            std::memcpy(destination, text + from, static_cast<size_t>(end - from));
            static_cast<char*>(destination)[end - from] = 0;
        }
        return true;
    case ftSmallint:
    case ftInteger:
    case ftLargeint: {
        // A number outside the type's range (or one with decimals that
        // rounds outside it) is no value of the type: null, never 0.
        const int64_t min = type == ftSmallint ? INT16_MIN : type == ftInteger ? INT32_MIN : INT64_MIN;
        const int64_t max = type == ftSmallint ? INT16_MAX : type == ftInteger ? INT32_MAX : INT64_MAX;
        int64_t value = 0;
        if (!ParseWholeNumberText(text + begin, length, min, max, value)) return false;
        if (destination) {
            if (type == ftSmallint) Store<int16_t>(destination, static_cast<int16_t>(value));
            else if (type == ftInteger) Store<int32_t>(destination, static_cast<int32_t>(value));
            else Store<int64_t>(destination, value);
        }
        return true;
    }
    case ftFloat:
    case ftCurrency: {
        // A text that is no number (a thousands separator, letters) has no value.
        double number = 0;
        if (!ParseDecimalText(text + begin, length, number)) return false;
        if (destination) Store<double>(destination, number);
        return true;
    }
    case ftDate:
    case ftDateTime: {
        DateTime value = 0;
        if (!ReadStoredDate(text, span, value)) return false;
        if (type == ftDateTime && field.FieldType() == ftDateTime) {
            DateTime time = 0;
            if (!TryEncodeTime(TwoDigits(text, span, 8), TwoDigits(text, span, 10), TwoDigits(text, span, 12), 0,
                               time))
                return false;
            value = value >= 0 ? value + time : value - time;
        }
        if (destination) Store<double>(destination, value);
        return true;
    }
    default: break;
    }
    if (!destination) return true;
    switch (type) {
    case ftBoolean: {
        const char c = text[begin];
        Store<uint16_t>(destination, (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0);
        break;
    }
    default: break;
    }
    return true;
}

// Composed at the field's full size and stored as far as the field lies
// inside the record.
void WriteText(const FieldPlace& place, uint8_t* record, FieldType type, const void* source)
{
    const DbfFieldDef& field = place.field;
    const int32_t span = place.span;
    if (span <= 0) return;
    uint8_t* bytes = record + field.FieldOffset();
    const int32_t size = field.Size();
    // Composed on the stack for the usual widths.
    const size_t width = static_cast<size_t>(std::max(size, span));
    char local[256];
    std::vector<char> large;
    char* out = local;
    if (width > sizeof local) {
        large.resize(width);
        out = large.data();
    }
    std::memset(out, ' ', width);
    std::memcpy(out, bytes, static_cast<size_t>(span));
    if (!source) {
        std::memset(out, ' ', width);
    } else {
        switch (type) {
        case ftString: {
            const char* s = static_cast<const char*>(source);
            const size_t length = strnlen(s, static_cast<size_t>(size));
            std::memset(out, ' ', width);
            std::memcpy(out, s, length);
            break;
        }
        case ftSmallint: FormatWholeNumber(field, Load<int16_t>(source), size, out, ' '); break;
        case ftInteger: {
            const bool memo = field.UsesMemoFile();
            FormatWholeNumber(field, Load<int32_t>(source), size, out, memo ? '0' : ' ');
            break;
        }
        case ftBoolean: out[0] = Load<uint16_t>(source) != 0 ? 'T' : 'F'; break;
        case ftFloat:
        case ftCurrency: FormatFractionNumber(field, Load<double>(source), size, out); break;
        case ftDate:
        case ftDateTime: {
            const DateTime value = Load<double>(source);
            int year = 0, month = 0, day = 0;
            DecodeDate(value, year, month, day);
            char stamp[14];
            FormatIntPadded(year, 4, stamp, '0');
            FormatIntPadded(month, 2, stamp + 4, '0');
            FormatIntPadded(day, 2, stamp + 6, '0');
            int length = 8;
            if (type == ftDateTime && size >= 14) {
                int hour = 0, minute = 0, second = 0, msec = 0;
                DecodeTime(value, hour, minute, second, msec);
                FormatIntPadded(hour, 2, stamp + 8, '0');
                FormatIntPadded(minute, 2, stamp + 10, '0');
                FormatIntPadded(second, 2, stamp + 12, '0');
                length = 14;
            }
            std::memcpy(out, stamp, static_cast<size_t>(std::min<int>(length, static_cast<int>(width))));
            break;
        }
        case ftLargeint: FormatWholeNumber(field, Load<int64_t>(source), size, out, ' '); break;
        default: break;
        }
    }
    SetFieldNullFlag(place, record, source == nullptr);
    const int32_t wide = place.textSpan;
    if (wide > span) {
        // Right-aligned in the whole stored width, blanks on the left.
        std::memset(bytes, ' ', static_cast<size_t>(wide - span));
        std::memcpy(bytes + (wide - span), out, static_cast<size_t>(span));
        return;
    }
    std::memcpy(bytes, out, static_cast<size_t>(span));
}

}  // namespace

const FieldCodec kTextCodec{ReadText<false, false>, WriteText, true};
const FieldCodec kNumberCodec{ReadText<true, true>, WriteText, true};
const FieldCodec kDateCodec{ReadText<true, false>, WriteText, true};
const FieldCodec kIntegerCodec{ReadInteger, WriteInteger, false};
const FieldCodec kSortedDoubleCodec{ReadSortedDouble, WriteSortedDouble, false};
const FieldCodec kTimestampCodec{ReadTimestamp, WriteTimestamp, false};
const FieldCodec kDateTimeCodec{ReadDateTime, WriteDateTime, false};
const FieldCodec kCurrencyCodec{ReadCurrency, WriteCurrency, false};
const FieldCodec kLittleDoubleCodec{ReadLittleDouble, WriteLittleDouble, false};
const FieldCodec kMemoBinaryCodec{ReadMemoBinary, WriteMemoBinary, false};
const FieldCodec kVarLengthCodec{ReadVarLength, WriteVarLengthValue, false};

const FieldCodec& CodecOf(const DbfFieldDef& field)
{
    const FieldLetterRule* rule = field.Rule();
    return rule && rule->codec ? *rule->codec : kTextCodec;
}

void SetFieldNullFlag(const FieldPlace& place, uint8_t* record, bool isNull)
{
    const int32_t position = place.field.NullPosition();
    if (!place.nullFlags || position < 0) return;
    if (position / 8 >= place.nullFlagsSpan) return;
    uint8_t& flags = record[place.nullFlags->FieldOffset() + position / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (position % 8));
    flags = isNull ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
}

void WriteVarLength(const FieldPlace& place, uint8_t* record, const uint8_t* data, int32_t length)
{
    // A value shorter than the field keeps its length in the last byte and
    // sets the field's bit in _NULLFLAGS; without that bit the field can
    // only hold its whole length, blank padded.
    const DbfFieldDef& field = place.field;
    const int32_t span = place.span;
    uint8_t* bytes = record + field.FieldOffset();
    const int32_t position = field.VarLengthPosition();
    const bool canMark = place.nullFlags && position >= 0 && position / 8 < place.nullFlagsSpan;
    const bool shorter = length < span;
    std::memset(bytes, canMark ? 0 : ' ', static_cast<size_t>(span));
    if (length > 0) std::memcpy(bytes, data, static_cast<size_t>(std::min(length, canMark && shorter ? span - 1 : span)));
    if (!canMark) return;
    if (shorter) bytes[span - 1] = static_cast<uint8_t>(std::min(length, span - 1));
    uint8_t& flags = record[place.nullFlags->FieldOffset() + position / 8];
    const uint8_t bit = static_cast<uint8_t>(1u << (position % 8));
    flags = shorter ? static_cast<uint8_t>(flags | bit) : static_cast<uint8_t>(flags & ~bit);
}

}  // namespace dbf
