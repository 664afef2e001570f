/*
 * Turns one parsed JSON object into the raw record buffer of a table. Fill first checks every key
 * and the UTF-8 of each text. It then writes ordinary fields through WriteValue and memo fields
 * last through WriteMemo. Each value is converted by a parser matched to the field's type: whole
 * numbers, doubles, exact scaled decimals or dates. Memo text either goes to the memo file at once
 * through StoreMemo, or, when deferMemos_ is set, is queued in pending_ with the field written as
 * null. Faults throw InputError naming the field, or the engine's own errors.
 */
#include "record_input.h"

#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "platform/stream.h"
#include "platform/utf8.h"
#include "storage/dbf_errors.h"
#include "storage/field_text_encoding.h"
#include "storage/memo_file.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace dbftool {

using dbf::FieldType;

namespace {

[[noreturn]] void Fail(const dbf::DbfFieldDef& field, const std::string& what)
{
    throw InputError("field " + field.FieldName() + ": " + what);
}

// from_chars must consume the whole text, so "1.5" or "1e3" fails as not a whole number, and
// values outside int64 fail too.
int64_t ParseInteger(const dbf::DbfFieldDef& field, const JsonValue& value)
{
    if (value.kind != JsonValue::Kind::Number) Fail(field, "expects a number");
    int64_t result = 0;
    const char* end = value.text.data() + value.text.size();
    const auto [ptr, ec] = std::from_chars(value.text.data(), end, result);
    if (ec != std::errc() || ptr != end) Fail(field, "expects a whole number, not " + value.text);
    return result;
}

double ParseDouble(const dbf::DbfFieldDef& field, const JsonValue& value)
{
    if (value.kind != JsonValue::Kind::Number) Fail(field, "expects a number");
    // JSON numbers always use "." whatever the locale.
    double result = 0;
    const char* end = value.text.data() + value.text.size();
    // An overflow such as 1e999 makes from_chars report out of range, which fails here.
    const auto [ptr, ec] = std::from_chars(value.text.data(), end, result);
    if (ec != std::errc() || ptr != end || !std::isfinite(result)) Fail(field, "bad number " + value.text);
    return result;
}

// A decimal amount as a count of ten-thousandths, exactly, over the whole
// range of the 64-bit count (-922337203685477.5808 to 922337203685477.5807).
int64_t ParseScaled(const dbf::DbfFieldDef& field, const JsonValue& value)
{
    if (value.kind != JsonValue::Kind::Number) Fail(field, "expects a number");
    const std::string& t = value.text;
    // Exponent forms fall back to double arithmetic and rounding, so only these can lose
    // exactness.
    if (t.find_first_of("eE") != std::string::npos) {
        const double scaled = std::round(ParseDouble(field, value) * 10000.0);
        // A huge finite value whose product is infinite fails this range test as well.
        if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) Fail(field, "out of range: " + t);
        return static_cast<int64_t>(scaled);
    }
    const bool negative = !t.empty() && t[0] == '-';
    const size_t start = negative ? 1 : 0;
    const size_t dot = t.find('.');
    const std::string whole = t.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::string fraction = dot == std::string::npos ? std::string() : t.substr(dot + 1);
    // For "12.5", whole is "12" and fraction becomes "5000", read together as the digits 125000
    // ten-thousandths.
    if (fraction.size() > 4) Fail(field, "more than four decimals in " + t);
    fraction.resize(4, '0');
    // The magnitude is gathered unsigned, so that the most negative amount fits.
    uint64_t magnitude = 0;
    // limit is 2^63 for negatives and 2^63-1 otherwise. The test before each step keeps
    // magnitude*10+digit within it.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    for (const char c : whole + fraction) {
        if (c < '0' || c > '9') Fail(field, "bad amount " + t);
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (magnitude > (limit - digit) / 10) Fail(field, "out of range: " + t);
        magnitude = magnitude * 10 + digit;
    }
    if (whole.empty()) Fail(field, "bad amount " + t);
    // 0 - magnitude wraps in unsigned arithmetic, so a magnitude of 2^63 becomes the most negative
    // int64.
    return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

// Reads the two ASCII digits at index at. Returns false when they run past the text or are not
// digits.
bool ParseTwo(const std::string& t, size_t at, int& out)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (at + 2 > t.size() || !digit(t[at]) || !digit(t[at + 1]))
        return false;
    out = (t[at] - '0') * 10 + (t[at + 1] - '0');
    return true;
}

// YYYY-MM-DD, optionally followed by THH:MM:SS and .mmm when withTime.
dbf::DateTime ParseDateTime(const dbf::DbfFieldDef& field, const JsonValue& value, bool withTime)
{
    if (value.kind != JsonValue::Kind::String) Fail(field, "expects a date text YYYY-MM-DD");
    const std::string& t = value.text;
    int year = 0, month = 0, day = 0;
    const bool dateOk = t.size() >= 10 && t[4] == '-' && t[7] == '-' &&
                        std::from_chars(t.data(), t.data() + 4, year).ec == std::errc() && ParseTwo(t, 5, month) &&
                        ParseTwo(t, 8, day);
    dbf::DateTime date = 0;
    if (!dateOk || !dbf::TryEncodeDate(year, month, day, date)) Fail(field, "bad date " + t);
    // Exactly ten characters is a day alone and returns the day count with no time part, even for
    // a date-time field.
    if (t.size() == 10) return date;
    int hour = 0, minute = 0, second = 0, msec = 0;
    // For a date field withTime is false, so any text longer than ten characters fails.
    bool timeOk = withTime && t.size() >= 19 && t[10] == 'T' && t[13] == ':' && t[16] == ':' &&
                  ParseTwo(t, 11, hour) && ParseTwo(t, 14, minute) && ParseTwo(t, 17, second);
    // Anything past the seconds must be a dot and three digits, as in "T12:30:00.250", which gives
    // msec 250.
    if (timeOk && t.size() > 19) {
        timeOk = t.size() == 23 && t[19] == '.' &&
                 std::from_chars(t.data() + 20, t.data() + 23, msec).ec == std::errc();
    }
    dbf::DateTime time = 0;
    if (!timeOk || !dbf::TryEncodeTime(hour, minute, second, msec, time)) Fail(field, "bad date and time " + t);
    // Before 30 December 1899 the day counts back and the time still runs
    // forward: -1.25 is 29 December, 6:00.
    return date >= 0 ? date + time : date - time;
}

}  // namespace

RecordInput::RecordInput(dbf::DbfFile& table, int codePage) : table_(table), codePage_(codePage) {}

// record is resized to the table's record length, zeroed and given the table's initial content, so
// fields absent from the object keep that initial state.
void RecordInput::Fill(const JsonObject& object, std::vector<uint8_t>& record)
{
    // pending_ holds only the deferred memos of the current line.
    pending_.clear();
    record.assign(static_cast<size_t>(table_.RecordLength()), 0);
    table_.InitializeRecord(record.data());
    const dbf::DbfFieldDefs& fields = table_.FieldDefinitions();
    // Every key and text is checked before anything is written; memos,
    // which go to the memo file at once, come last, so that a value refused
    // leaves nothing of its line behind.
    std::vector<std::pair<int, const JsonValue*>> memos;
    std::vector<std::pair<int, const JsonValue*>> values;
    for (const auto& [key, value] : object) {
        // _deleted sets the flag byte at offset 0: '*' for deleted, ' ' for live.
        if (key == "_deleted") {
            if (value.kind != JsonValue::Kind::Boolean) throw InputError("_deleted expects true or false");
            record[0] = value.boolean ? '*' : ' ';
            continue;
        }
        const dbf::DbfFieldDef* field = table_.FindField(key);
        // The error shows the key in upper case.
        if (!field) throw InputError("the table has no field " + dbf::AsciiUpperText(key));
        if (value.kind == JsonValue::Kind::String && !dbf::IsValidUtf8(value.text))
            throw InputError("field " + field->FieldName() + ": invalid UTF-8");
        (field->UsesMemoFile() ? memos : values).emplace_back(fields.IndexOf(field), &value);
    }
    for (const auto& [position, value] : values) WriteValue(position, *value, record.data());
    try {
        for (const auto& [position, value] : memos) WriteValue(position, *value, record.data());
    } catch (...) {
        // A refused line leaves no memo of its own behind for the caller.
        pending_.clear();
        throw;
    }
}

void RecordInput::WriteValue(int position, const JsonValue& value, uint8_t* record)
{
    const dbf::DbfFieldDef& field = table_.FieldDefinitions().FieldAt(position);
    if (field.UsesMemoFile()) {
        WriteMemo(position, value, record);
        return;
    }
    // The null flags follow the other fields; they are not written directly.
    if (&field == table_.NullFlagsFieldDef()) return;
    // A JSON null passes no data pointer to WriteFieldValue, whatever the field kind.
    if (value.kind == JsonValue::Kind::Null) {
        table_.WriteFieldValue(position, field.FieldType(), record, nullptr);
        return;
    }
    switch (field.FieldType()) {
    case FieldType::ftString: {
        if (value.kind != JsonValue::Kind::String) Fail(field, "expects text");
        // The length is checked in the code-page bytes stored, not in UTF-8 bytes or characters.
        const std::string bytes = dbf::Utf8ToFieldText(field.FieldName(), codePage_, value.text);
        if (static_cast<int64_t>(bytes.size()) > field.Size())
            throw dbf::DbfError(dbf::msg::kValueTooLong, static_cast<int>(bytes.size()), field.Size());
        table_.WriteFieldValue(position, FieldType::ftString, record, bytes.c_str());
        return;
    }
    case FieldType::ftSmallint: {
        const int64_t v = ParseInteger(field, value);
        // The range is checked on the int64 before narrowing.
        if (v < INT16_MIN || v > INT16_MAX) Fail(field, "out of range: " + value.text);
        const int16_t n = static_cast<int16_t>(v);
        table_.WriteFieldValue(position, FieldType::ftSmallint, record, &n);
        return;
    }
    case FieldType::ftInteger:
    case FieldType::ftAutoInc: {
        const int64_t v = ParseInteger(field, value);
        if (v < INT32_MIN || v > INT32_MAX) Fail(field, "out of range: " + value.text);
        const int32_t n = static_cast<int32_t>(v);
        table_.WriteFieldValue(position, field.FieldType(), record, &n);
        return;
    }
    case FieldType::ftLargeint: {
        const int64_t n = ParseInteger(field, value);
        table_.WriteFieldValue(position, FieldType::ftLargeint, record, &n);
        return;
    }
    // Currency is taken as a double here, while BCD goes through the exact scaled path.
    case FieldType::ftFloat:
    case FieldType::ftCurrency: {
        const double d = ParseDouble(field, value);
        table_.WriteFieldValue(position, field.FieldType(), record, &d);
        return;
    }
    case FieldType::ftBCD: {
        const int64_t scaled = ParseScaled(field, value);
        table_.WriteFieldValue(position, FieldType::ftBCD, record, &scaled);
        return;
    }
    case FieldType::ftBoolean: {
        if (value.kind != JsonValue::Kind::Boolean) Fail(field, "expects true or false");
        const uint16_t b = value.boolean ? 1 : 0;
        table_.WriteFieldValue(position, FieldType::ftBoolean, record, &b);
        return;
    }
    case FieldType::ftDate: {
        const dbf::DateTime d = ParseDateTime(field, value, false);
        table_.WriteFieldValue(position, FieldType::ftDate, record, &d);
        return;
    }
    case FieldType::ftDateTime: {
        const dbf::DateTime d = ParseDateTime(field, value, true);
        table_.WriteFieldValue(position, FieldType::ftDateTime, record, &d);
        return;
    }
    default: Fail(field, "values of this type cannot be written");
    }
}

void RecordInput::WriteMemo(int position, const JsonValue& value, uint8_t* record)
{
    const dbf::DbfFieldDef& field = table_.FieldDefinitions().FieldAt(position);
    if (value.kind != JsonValue::Kind::Null && value.kind != JsonValue::Kind::String) Fail(field, "expects text");
    const std::string bytes = value.kind == JsonValue::Kind::Null ? std::string()
                                                                    : dbf::Utf8ToFieldText(field.FieldName(), codePage_, value.text);
    // An empty value is no memo at all: no block is recorded.
    if (!bytes.empty() && !table_.MemoStore()) Fail(field, "the table has no memo file");
    // Empty text, and any text in immediate mode, is stored now. Only non-empty text under
    // deferMemos_ is queued, and the field holds null until the caller stores it.
    if (bytes.empty() || !deferMemos_) {
        StoreMemo(table_, position, bytes, record);
        return;
    }
    table_.WriteFieldValue(position, FieldType::ftInteger, record, nullptr);
    pending_.push_back({position, bytes});
}

// Saves the bytes as a new memo block and writes the block number into the record. Empty bytes, or
// a block number still zero, leave the field null.
void StoreMemo(dbf::DbfFile& table, int position, const std::string& bytes, uint8_t* record)
{
    int32_t block = 0;
    if (!bytes.empty()) {
        dbf::MemoFile* memo = table.MemoStore();
        dbf::MemoryStream stream;
        stream.WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
        memo->SaveMemo(block, 0, stream);
        // The failure flag is reset before the throw, so a later save starts without it.
        if (memo->WriteFailed()) {
            memo->ClearWriteFailure();
            throw dbf::DbfWriteError(dbf::msg::kWriteError);
        }
    }
    table.WriteFieldValue(position, FieldType::ftInteger, record, block != 0 ? &block : nullptr);
}

// Dashes are dropped wherever they stand. Any other length, or any character that is not a digit,
// returns false before std::stoi runs.
bool ParseDayText(const std::string& text, dbf::DateTime& value)
{
    std::string digits;
    for (const char c : text)
        if (c != '-') digits += c;
    if (digits.size() != 8 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    return dbf::TryEncodeDate(std::stoi(digits.substr(0, 4)), std::stoi(digits.substr(4, 2)),
                              std::stoi(digits.substr(6, 2)), value);
}

}  // namespace dbftool
