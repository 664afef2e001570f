// Computing the keys of a FoxPro compound index tag from record images.
#include "index/cdx_key_maker.h"

#include "expr/fox_dialect.h"
#include "index/cdx_keys.h"
#include "index/cdx_table.h"
#include "index/index_keys.h"
#include "platform/ascii.h"
#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/text_conversion.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace dbf {

namespace {

// The Julian day number of a YYYYMMDD text (0 when it is none).
double JulianDayOf(const std::string& text)
{
    // Digits 1 to 4 build the year, 5 to 6 the month and 7 to 8 the day. A text shorter than eight
    // characters, or any non-digit among the first eight, gives 0.
    int y = 0, m = 0, d = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;
        int& part = i < 4 ? y : i < 6 ? m : d;
        part = part * 10 + (text[i] - '0');
    }
    return static_cast<double>(JulianDayNumber(y, m, d));
}

}  // namespace

CdxKeyMaker::CdxKeyMaker(DbfFile& table, const CdxTagInfo& tag)
    : table_(table), tag_(tag), key_(&table), filter_(&table)
{
    // A key that is a lone field is built from the field's bytes by FieldKey. Any other key
    // expression is compiled and evaluated for each record.
    lone_ = CdxLoneField(table, tag.expression);
    if (lone_) {
        const char letter = AsciiUpper(static_cast<char>(lone_->NativeFieldType()));
        // Only these field types have a key layout in FieldKey. Any other type is refused when the
        // tag is opened, not when a record is keyed.
        if (std::string("CVQLINFBDT").find(letter) == std::string::npos)
            throw Exception(Format("keys of a field of type %c are not known here", letter));
    } else {
        key_.SetSuppliesRecNo(true);
        // An expression's text result is held to the longest key a tag can store.
        key_.SetMaxResultWidth(kCdxMaxKeyLength);
        key_.SetExpression(FoxProExpression(tag.expression));
    }
    if (!tag.forExpression.empty()) {
        filter_.SetSuppliesRecNo(true);
        filter_.SetForIndexKey(false);
        filter_.SetExpression(FoxProExpression(tag.forExpression));
        // A FOR clause must compile to a logical value; Takes reads the first byte of its result
        // as that value.
        if (filter_.CompiledKind() != ExprValueKind::vkBoolean)
            throw Exception("its FOR clause does not give a logical value");
        hasFilter_ = true;
    }
    if (tag.Nullable()) {
        // Only a lone field tells whether the value is null.
        nullable_ = lone_;
        // Null is read from the table's null flags field at the lone field's position, so both
        // must exist.
        if (!nullable_ || !table.NullFlagsFieldDef())
            throw Exception("its key on a nullable value is not a lone field of the table");
    }
}

bool CdxKeyMaker::Takes(int32_t recNo, const uint8_t* record)
{
    // Without a FOR clause every record is taken.
    if (!hasFilter_) return true;
    filter_.SetRecNo(recNo);
    return filter_.EvaluateRecord(record)[0] != 0;
}

std::vector<uint8_t> CdxKeyMaker::Make(int32_t recNo, const uint8_t* record)
{
    const size_t length = static_cast<size_t>(tag_.keyLength);
    // The key starts out filled with the tag kind's fill byte, so a shorter text or field leaves
    // the fill in its tail.
    std::vector<uint8_t> key(length, CdxFillByte(tag_.kind));
    size_t at = 0;
    if (nullable_) {
        // A null value gives a key of all zero bytes. Present values get a marker byte first and
        // the value after it.
        if (IsNull(record)) return std::vector<uint8_t>(length, 0);
        key[at++] = kCdxValuePresent;
    }
    if (lone_) {
        FieldKey(record, key.data() + at, length - at);
        return key;
    }
    key_.SetRecNo(recNo);
    const uint8_t* value = key_.EvaluateRecord(record);
    const ExprValueKind kind = key_.CompiledKind();
    double number = 0;
    int64_t whole = 0;
    // Each numeric result is held both as a double and as a 64-bit whole, since the tag kind alone
    // decides the encoding below.
    if (kind == ExprValueKind::vkInteger) {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        whole = v;
        number = v;
    } else if (kind == ExprValueKind::vkLargeInt) {
        std::memcpy(&whole, value, sizeof whole);
        number = static_cast<double>(whole);
    } else if (kind == ExprValueKind::vkFloat || kind == ExprValueKind::vkDateTime) {
        std::memcpy(&number, value, sizeof number);
        // A date-time of 0 is left as 0. Any other date-time is shifted by kJulianDayOf18991230 to
        // count Julian days.
        if (kind == ExprValueKind::vkDateTime && number != 0) number += kJulianDayOf18991230;
    }
    switch (tag_.kind) {
    case CdxKeyKind::Character: {
        if (kind != ExprValueKind::vkString) throw Exception("its key expression does not give text");
        // TextResultLength limits the copy to the room left after any null marker.
        const size_t n = key_.TextResultLength(value, length - at);
        std::memcpy(key.data() + at, value, n);
        break;
    }
    case CdxKeyKind::Double:
        if (length - at < 8) throw Exception("its keys are too short for numbers");
        EncodeCdxDouble(number, key.data() + at);
        break;
    case CdxKeyKind::Integer:
        if (length - at < 4) throw Exception("its keys are too short for integers");
        // The whole value is cast to 32 bits before it is encoded.
        EncodeCdxInteger(static_cast<int32_t>(whole), key.data() + at);
        break;
    case CdxKeyKind::Logical:
        if (kind != ExprValueKind::vkBoolean) throw Exception("its key expression does not give a logical value");
        key[at] = value[0] ? 'T' : 'F';
        break;
    }
    return key;
}

void CdxKeyMaker::FieldKey(const uint8_t* record, uint8_t* key, size_t room) const
{
    const uint8_t* bytes = record + lone_->FieldOffset();
    const auto size = static_cast<size_t>(lone_->Size());
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    double number = 0;
    switch (AsciiUpper(static_cast<char>(lone_->NativeFieldType()))) {
    case 'C': case 'V': case 'Q':
        if (tag_.kind != CdxKeyKind::Character) throw Exception("its keys are not text");
        // Text is copied at most up to the room left; a longer field is cut.
        std::memcpy(key, bytes, std::min(size, room));
        return;
    case 'L':
        if (tag_.kind != CdxKeyKind::Logical) throw Exception("its keys are not logical values");
        // T, t, Y and y give 'T'; every other byte, a blank included, gives 'F'.
        key[0] = (bytes[0] == 'T' || bytes[0] == 't' || bytes[0] == 'Y' || bytes[0] == 'y') ? 'T' : 'F';
        return;
    case 'I': {
        if (tag_.kind != CdxKeyKind::Integer || room < 4 || size < 4) throw Exception("its keys are not integers");
        EncodeCdxInteger(static_cast<int32_t>(ReadLE32(bytes)), key);
        return;
    }
    case 'B': number = size == 8 ? BitsToDouble(ReadLE64(bytes)) : 0; break;
    case 'N': case 'F': {
        const std::string trimmed = TrimBlanks(text);
        // A blank field, or a text that does not parse as a number, keys as 0.
        if (!trimmed.empty() && !TryTextToFloat(trimmed, number)) number = 0;
        break;
    }
    case 'D': {
        const std::string trimmed = TrimBlanks(text);
        // The untrimmed text is parsed, so a date must fill its first eight bytes with digits, or
        // it keys as 0.
        if (!trimmed.empty()) number = JulianDayOf(text);
        break;
    }
    case 'T':
        // The first four bytes hold the day number and the next four the milliseconds into the
        // day. For example, 43200000 ms adds 0.5. A day number of 0 leaves 0.
        if (size == 8 && ReadLE32(bytes) != 0)
            number = static_cast<double>(ReadLE32(bytes)) + ReadLE32(bytes + 4) / 86400000.0;
        break;
    }
    // Fields of types B, N, F, D and T end here, and each is encoded as a Double key of eight
    // bytes.
    if (tag_.kind != CdxKeyKind::Double || room < 8) throw Exception("its keys are not numbers");
    EncodeCdxDouble(number, key);
}

bool CdxKeyMaker::IsNull(const uint8_t* record) const
{
    const int32_t bit = nullable_->NullPosition();
    if (bit < 0) return false;
    const DbfFieldDef& flags = *table_.NullFlagsFieldDef();
    if (bit / 8 >= flags.Size()) return false;
    // Flag bits run from the least significant bit up within each byte. For example, position 10
    // is bit 2 of the flags field's byte 1.
    return (record[flags.FieldOffset() + bit / 8] >> (bit % 8)) & 1;
}

}  // namespace dbf
