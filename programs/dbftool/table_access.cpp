/*
 * Opens tables through the engine and turns field values into the text that dump writes. FieldCell
 * turns one field of the dataset's active record into a Cell, a kind plus its text.
 * AppendFieldValue writes the same value straight into a JSON or CSV line, reusing the
 * ValueScratch buffers. PlanStoredColumn decides once per field whether the value can be read from
 * the record bytes alone, and AppendStoredValue then reads it that way, asking the table's
 * ReadFieldValue only when the fast reading fails. A 256-entry byte-traits table and eight-byte
 * word tests decide whether text needs code-page conversion, CSV quotes or JSON escapes.
 */
#include "table_access.h"

#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/bytes_fields.h"
#include "dataset/data_set.h"
#include "dataset/date_time_fields.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_field.h"
#include "json_writer.h"
#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_field_text.h"
#include "storage/dbf_globals.h"
#include "storage/memo_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dbftool {

using dbf::FieldType;

namespace {

// The mode and the ignore-cdx setting take effect only because they are set before OpenTable. A
// table the engine quietly gives up on (AbortOpen) becomes a DbfError, so callers get either an
// open table or an exception.
std::unique_ptr<dbf::DbfFile> OpenTableIn(const std::string& path, dbf::FileAccessMode mode, bool ignoreCdx = false)
{
    auto table = std::make_unique<dbf::DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(mode);
    table->SetIgnoreCdx(ignoreCdx);
    table->OpenTable();
    if (table->AbortOpen()) throw dbf::DbfError(dbf::msg::kInvalidDbfFile);
    return table;
}

}  // namespace

std::unique_ptr<dbf::DbfFile> OpenTableForReading(const std::string& path)
{
    return OpenTableIn(path, dbf::FileAccessMode::amSharedReadOnly);
}

std::unique_ptr<dbf::DbfFile> OpenTableForWriting(const std::string& path, bool ignoreCdx)
{
    return OpenTableIn(path, dbf::FileAccessMode::amSharedExisting, ignoreCdx);
}

const char* FormatName(dbf::TableFormat format)
{
    switch (format) {
    case dbf::TableFormat::tfDbase3: return "dBase III";
    case dbf::TableFormat::tfDbase4: return "dBase IV";
    case dbf::TableFormat::tfFoxPro: return "FoxPro";
    case dbf::TableFormat::tfDbase7: return "dBase 7";
    }
    // Reached only for a value outside the four named formats, which gets empty text.
    return "";
}

int TextCodePage(const dbf::DbfFile& table)
{
    // The table's own page is used when it can be converted here, then the engine's fallback, and
    // 1252 last. For example, an unavailable 866 with an available fallback of 850 gives 850.
    const int codePage = table.EffectiveCodePage();
    if (dbf::IsCodePageAvailable(codePage)) return codePage;
    const int fallback = dbf::EngineGlobals().FallbackCodePage;
    return dbf::IsCodePageAvailable(fallback) ? fallback : 1252;
}

std::string ToUtf8(int codePage, std::string_view bytes)
{
    return dbf::CodePageToUtf8(codePage, bytes);
}

namespace {

// Digits of value, zero-padded to width, written at out.
char* PutDigits(char* out, int value, int width)
{
    // Fills from the right, so short values are zero-padded and extra leading digits are dropped.
    // Value 7 at width 2 gives "07"; 12345 at width 4 gives "2345".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// YYYY-MM-DD, and with the time THH:MM:SS[.mmm]; returns the end.
char* PutDateTime(char* out, dbf::DateTime value, bool withTime)
{
    int year = 0, month = 0, day = 0;
    dbf::DecodeDate(value, year, month, day);
    out = PutDigits(out, year, 4);
    *out++ = '-';
    out = PutDigits(out, month, 2);
    *out++ = '-';
    out = PutDigits(out, day, 2);
    if (!withTime) return out;
    int hour = 0, minute = 0, second = 0, msec = 0;
    dbf::DecodeTime(value, hour, minute, second, msec);
    *out++ = 'T';
    out = PutDigits(out, hour, 2);
    *out++ = ':';
    out = PutDigits(out, minute, 2);
    *out++ = ':';
    out = PutDigits(out, second, 2);
    // Milliseconds are written only when they are not zero, so a time with msec 0 ends at the
    // seconds, and 250 ms gives ".250".
    if (msec != 0) {
        *out++ = '.';
        out = PutDigits(out, msec, 3);
    }
    return out;
}

std::string DateText(dbf::DateTime value)
{
    // A date takes 10 characters (YYYY-MM-DD), which fits in 16.
    char buffer[16];
    return std::string(buffer, PutDateTime(buffer, value, false));
}

std::string DateTimeText(dbf::DateTime value)
{
    // The longest form, YYYY-MM-DDTHH:MM:SS.mmm, takes 23 characters.
    char buffer[32];
    return std::string(buffer, PutDateTime(buffer, value, true));
}

// An amount scaled by 10,000 as a decimal number without trailing zeros.
std::string CurrencyText(int64_t scaled)
{
    const bool negative = scaled < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN well defined. Worked through the trimming
    // below: 12500 prints "1.2500" and ends as "1.25"; 30000 gives "3." and then "3"; 0 gives "0";
    // -5 gives "-0.0005".
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%s%" PRIu64 ".%04" PRIu64, negative ? "-" : "", magnitude / 10000,
                  magnitude % 10000);
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

std::string HexText(const uint8_t* bytes, int count)
{
    std::string text;
    char buffer[4];
    for (int i = 0; i < count; ++i) {
        // Two lowercase hex digits per byte plus the terminator fit in the buffer. The bytes 0x0a
        // and 0xff give "0aff".
        std::snprintf(buffer, sizeof buffer, "%02x", bytes[i]);
        text += buffer;
    }
    return text;
}

Cell Number(std::string text) { return {Cell::Kind::Number, std::move(text)}; }

}  // namespace

Cell FieldCell(dbf::Field& field, int codePage)
{
    switch (field.DataType()) {
    case FieldType::ftString: {
        std::string text;
        // GetValue returns false for a null value, and a default Cell has Kind::Null.
        if (!static_cast<dbf::StringField&>(field).GetValue(text)) return {};
        return {Cell::Kind::Text, ToUtf8(codePage, text)};
    }
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftAutoInc: {
        int32_t value = 0;
        if (!static_cast<dbf::IntegerField&>(field).GetValue(value)) return {};
        return Number(std::to_string(value));
    }
    case FieldType::ftLargeint: {
        int64_t value = 0;
        auto& whole = static_cast<dbf::LargeintField&>(field);
        if (whole.GetValue(value)) return Number(std::to_string(value));
        // A number beyond 64 bits reads as the double it spells.
        double beyond = 0;
        if (!whole.GetValueBeyondRange(beyond)) return {};
        const std::string text = JsonNumber(beyond);
        // JsonNumber's "null" text turns into a null cell rather than a number cell whose text
        // reads null.
        return text == "null" ? Cell{} : Number(text);
    }
    case FieldType::ftFloat:
    case FieldType::ftCurrency: {
        double value = 0;
        if (!static_cast<dbf::FloatField&>(field).GetValue(value)) return {};
        const std::string text = JsonNumber(value);
        return text == "null" ? Cell{} : Number(text);
    }
    case FieldType::ftBCD: {
        dbf::Currency value;
        if (!static_cast<dbf::BCDField&>(field).GetValue(value)) return {};
        // The BCD value comes as a Currency scaled by 10,000 and is printed exactly, without going
        // through a double.
        return Number(CurrencyText(value.scaled));
    }
    case FieldType::ftBoolean: {
        bool value = false;
        if (!static_cast<dbf::BooleanField&>(field).GetValue(value)) return {};
        return {Cell::Kind::Boolean, value ? "true" : "false"};
    }
    case FieldType::ftDate:
    case FieldType::ftDateTime: {
        dbf::DateTime value = 0;
        if (!static_cast<dbf::DateTimeField&>(field).GetValue(value)) return {};
        return {Cell::Kind::Text, field.DataType() == FieldType::ftDate ? DateText(value) : DateTimeText(value)};
    }
    case FieldType::ftBytes:
    case FieldType::ftVarBytes: {
        dbf::Bytes value;
        if (!static_cast<dbf::BytesField&>(field).GetValue(value)) return {};
        // Byte fields show as lowercase hex, two digits per byte.
        return {Cell::Kind::Text, HexText(value.data(), static_cast<int>(value.size()))};
    }
    default:
        if (field.IsBlob()) {
            // The memo's text; no block (or a memo file that is missing) is null.
            if (field.IsNull()) return {};
            const std::string value = field.AsString();
            // An empty memo and no memo at all both come out as null.
            if (value.empty()) return {};
            return {Cell::Kind::Text, ToUtf8(codePage, value)};
        }
        // Any other field type shows as null.
        return {};
    }
}

namespace {

// What a byte asks of the output: conversion from the code page (all but
// printable ASCII), quotes in CSV, an escape in JSON.
enum : uint8_t { kNotAscii = 1, kCsvQuote = 2, kJsonEscape = 4 };

// A byte gets kNotAscii when it is below 0x20 or above 0x7E. '"' and '\\' get the JSON escape bit,
// and so does every control byte. Comma, '"', CR and LF get the CSV quote bit. So 'A' has no
// traits, '\n' has all three, ',' has only the CSV bit, and tab has no CSV bit.
constexpr std::array<uint8_t, 256> MakeByteTraits()
{
    std::array<uint8_t, 256> traits{};
    for (int c = 0; c < 256; ++c) {
        uint8_t t = 0;
        if (c < 0x20 || c > 0x7E) t |= kNotAscii;
        if (c < 0x20 || c == '"' || c == '\\') t |= kJsonEscape;
        if (c == ',' || c == '"' || c == '\r' || c == '\n') t |= kCsvQuote;
        traits[static_cast<size_t>(c)] = t;
    }
    return traits;
}

constexpr std::array<uint8_t, 256> kByteTraits = MakeByteTraits();

// Eight bytes at a time while none of them asks for anything.
bool PlainWord(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    auto hasZeroByte = [](uint64_t v) { return ((v - ones) & ~v & highs) != 0; };
    // Any byte at or above 0x80 is not ASCII.
    if ((w & highs) != 0) return false;
    // Bytes below 0x20 (all bytes are below 0x80 here).
    if (((w - ones * 0x20) & highs) != 0) return false;
    // With every byte below 0x80, subtracting 0x20 from each byte borrows into a high bit exactly
    // when some byte is below 0x20. The XOR tests below find bytes equal to '"', '\\', ',' or
    // 0x7F, because such a byte becomes zero. True therefore means all eight bytes have no traits
    // at all.
    return !hasZeroByte(w ^ (ones * '"')) && !hasZeroByte(w ^ (ones * '\\')) && !hasZeroByte(w ^ (ones * ',')) &&
           !hasZeroByte(w ^ (ones * 0x7F));
}

// The result ORs the traits of every byte. A plain eight-byte word contributes nothing and is
// skipped, and any other word is checked byte by byte, as is the tail. memcpy allows unaligned
// reads. "Smith, J" is one word holding a comma, so it yields kCsvQuote.
uint8_t TextTraits(std::string_view text)
{
    uint8_t traits = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        if (PlainWord(w)) continue;
        for (size_t k = i; k < i + 8; ++k) traits |= kByteTraits[static_cast<unsigned char>(text[k])];
    }
    for (; i < text.size(); ++i) traits |= kByteTraits[static_cast<unsigned char>(text[i])];
    return traits;
}

// Text as a JSON string or a CSV field (quoted only when it has to be);
// traits are those of the text (TextTraits).
void AppendText(std::string_view utf8, ValueForm form, uint8_t traits, std::string& line)
{
    if (form == ValueForm::Csv) {
        // A CSV field is quoted only for commas, quotes, CR or LF, and inner quotes are doubled:
        // a"b becomes "a""b". Tabs and other control bytes stay unquoted.
        if ((traits & kCsvQuote) == 0) {
            line.append(utf8);
            return;
        }
        line += '"';
        for (const char c : utf8) {
            if (c == '"') line += '"';
            line += c;
        }
        line += '"';
        return;
    }
    line += '"';
    if ((traits & kJsonEscape) == 0) {
        line.append(utf8);
        line += '"';
        return;
    }
    // Runs of bytes that need no escape are copied whole between escapes. Bytes at 0x80 and above
    // carry no JSON bit, so UTF-8 passes through unchanged.
    size_t plain = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((kByteTraits[c] & kJsonEscape) == 0) continue;
        line.append(utf8.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
        case '"': line += "\\\""; break;
        case '\\': line += "\\\\"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\t': line += "\\t"; break;
        case '\b': line += "\\b"; break;
        case '\f': line += "\\f"; break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            line.append(escape, sizeof escape);
        }
        }
    }
    line.append(utf8.substr(plain));
    line += '"';
}

void AppendText(std::string_view utf8, ValueForm form, std::string& line)
{
    AppendText(utf8, form, TextTraits(utf8), line);
}

// Bytes in the code page: printable ASCII needs no conversion (asciiPage:
// the code page keeps it as it is).
void AppendCodePageText(std::string_view bytes, int codePage, bool asciiPage, ValueForm form, ValueScratch& scratch,
                        std::string& line)
{
    const uint8_t traits = TextTraits(bytes);
    // Conversion is skipped only when every byte is printable ASCII and the code page keeps such
    // bytes unchanged. Otherwise the converted UTF-8 is written, and its traits are computed
    // afresh because conversion changes the bytes.
    if ((traits & kNotAscii) == 0 && asciiPage) {
        AppendText(bytes, form, traits, line);
        return;
    }
    scratch.converted = ToUtf8(codePage, bytes);
    AppendText(scratch.converted, form, line);
}

void AppendCodePageText(std::string_view bytes, int codePage, ValueForm form, ValueScratch& scratch,
                        std::string& line)
{
    // This overload asks the code page for every value; AppendStoredValue takes the same answer
    // from its caller once.
    AppendCodePageText(bytes, codePage, dbf::KeepsPrintableAscii(codePage), form, scratch, line);
}

template <typename T>
void AppendNumber(T value, std::string& line)
{
    char buffer[32];
    // to_chars writes the shortest text that reads back the same value, which fits in 32 bytes for
    // these integer and double types.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    line.append(buffer, result.ptr);
}

}  // namespace

void AppendFieldValue(dbf::Field& field, int codePage, ValueForm form, ValueScratch& scratch, std::string& line)
{
    // In CSV a null is an empty field.
    const char* null = form == ValueForm::Json ? "null" : "";
    switch (field.DataType()) {
    case FieldType::ftString: {
        // One byte beyond the data size. strnlen cuts the text at its first zero byte and never
        // reads past the buffer.
        scratch.text.resize(static_cast<size_t>(field.DataSize()) + 1);
        if (!field.GetData(scratch.text.data())) {
            line += null;
            return;
        }
        const char* text = scratch.text.data();
        AppendCodePageText(std::string_view(text, strnlen(text, scratch.text.size())), codePage, form, scratch, line);
        return;
    }
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftAutoInc: {
        int32_t value = 0;
        if (!static_cast<dbf::IntegerField&>(field).GetValue(value)) line += null;
        else AppendNumber(value, line);
        return;
    }
    case FieldType::ftLargeint: {
        int64_t value = 0;
        double beyond = 0;
        auto& whole = static_cast<dbf::LargeintField&>(field);
        if (whole.GetValue(value)) AppendNumber(value, line);
        // A number beyond 64 bits reads as the double it spells.
        else if (whole.GetValueBeyondRange(beyond) && std::isfinite(beyond)) AppendNumber(beyond, line);
        else line += null;
        return;
    }
    case FieldType::ftFloat:
    case FieldType::ftCurrency: {
        double value = 0;
        if (!static_cast<dbf::FloatField&>(field).GetValue(value) || !std::isfinite(value)) line += null;
        else if (value == 0) line += '0';
        else AppendNumber(value, line);
        return;
    }
    case FieldType::ftBoolean: {
        bool value = false;
        if (!static_cast<dbf::BooleanField&>(field).GetValue(value)) line += null;
        else line += value ? "true" : "false";
        return;
    }
    case FieldType::ftDate:
    case FieldType::ftDateTime: {
        dbf::DateTime value = 0;
        if (!static_cast<dbf::DateTimeField&>(field).GetValue(value)) {
            line += null;
            return;
        }
        char buffer[32];
        const char* end = PutDateTime(buffer, value, field.DataType() == FieldType::ftDateTime);
        AppendText(std::string_view(buffer, static_cast<size_t>(end - buffer)), form, line);
        return;
    }
    default:
        if (field.IsBlob()) {
            // The memo's text; no block (or a memo file that is missing) is null.
            if (field.IsNull()) {
                line += null;
                return;
            }
            auto stream = field.DataSet()->CreateBlobStream(field, dbf::BlobStreamMode::bmRead);
            // A negative stream size counts as zero. After the read, the buffer is cut to the
            // bytes actually read, so a short read leaves no stale bytes behind.
            scratch.memo.resize(static_cast<size_t>(std::max<int64_t>(stream->Size(), 0)));
            stream->Seek(0);
            const int64_t got = stream->Read(scratch.memo.data(), static_cast<int64_t>(scratch.memo.size()));
            scratch.memo.resize(static_cast<size_t>(std::max<int64_t>(got, 0)));
            if (scratch.memo.empty()) line += null;
            else AppendCodePageText(scratch.memo, codePage, form, scratch, line);
            return;
        }
        // The rarer kinds as FieldCell shows them.
        const Cell cell = FieldCell(field, codePage);
        if (cell.kind == Cell::Kind::Null) line += null;
        else if (cell.kind == Cell::Kind::Text) AppendText(cell.text, form, line);
        else line += cell.text;
    }
}

StoredColumn PlanStoredColumn(const dbf::DbfFile& table, const dbf::Field& field)
{
    StoredColumn column;
    const dbf::DbfFieldDefs& defs = table.FieldDefinitions();
    // A table with a null-flags field, a field number outside the definitions, or a field without
    // an offset keeps kind None.
    if (table.NullFlagsFieldDef() || field.FieldNo() <= 0 || field.FieldNo() > defs.Count()) return column;
    const dbf::DbfFieldDef& def = defs.FieldAt(field.FieldNo() - 1);
    if (def.FieldOffset() < 0) return column;
    column.def = &def;
    column.type = field.DataType();
    column.offset = def.FieldOffset();
    // A negative text span counts as zero.
    column.span = std::max(table.NumberTextSpan(def), 0);
    switch (field.DataType()) {
    case FieldType::ftString:
        // Only strings stored as text, and 16- or 32-bit numbers stored as number text, are read
        // from the record bytes. The types listed below stay None.
        if (def.Encoding() == dbf::FieldEncoding::Text) column.kind = StoredColumn::Kind::Text;
        break;
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
        if (def.Encoding() == dbf::FieldEncoding::Number) column.kind = StoredColumn::Kind::Whole;
        break;
    case FieldType::ftDate:
        column.kind = StoredColumn::Kind::Date;
        // The digit fast path reads eight bytes, so it needs a 'D' field of at least eight bytes
        // that lies wholly inside the record.
        column.digitDate = def.NativeFieldType() == 'D' && def.Size() >= 8 && def.FieldOffset() + 8 <= table.RecordLength();
        break;
    case FieldType::ftWord:
    case FieldType::ftAutoInc:
    case FieldType::ftLargeint:
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBoolean:
    case FieldType::ftDateTime:
        break;
    default:
        if (field.IsBlob()) {
            column.kind = StoredColumn::Kind::Memo;
            // With the MemoNumber encoding, an all-blank block number means the record has no
            // memo.
            column.blankMeansNone = def.Encoding() == dbf::FieldEncoding::MemoNumber;
        }
    }
    return column;
}

namespace {

// The text's length without its trailing blanks, eight at a time while it can.
size_t TrimmedLength(const char* text, size_t end)
{
    // Whole eight-byte words of blanks are dropped from the end, then single blanks. For "AB"
    // followed by ten blanks (end 12), the word at bytes 4 to 11 is all blanks, leaving end 4, and
    // the byte loop then trims it to 2.
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    while (end >= 8) {
        uint64_t w;
        std::memcpy(&w, text + end - 8, 8);
        if (w != kBlanks) break;
        end -= 8;
    }
    while (end > 0 && text[end - 1] == ' ') --end;
    return end;
}

}  // namespace

void AppendStoredValue(const StoredColumn& column, dbf::DbfFile& table, const uint8_t* record, int codePage,
                       bool asciiPage, ValueForm form, ValueScratch& scratch, std::string& line)
{
    const char* null = form == ValueForm::Json ? "null" : "";
    const uint8_t* bytes = record + column.offset;
    switch (column.kind) {
    case StoredColumn::Kind::Text: {
        // The text up to its trailing blanks, cut at a zero byte, as the
        // field gives it; all blanks is null.
        const auto* text = reinterpret_cast<const char*>(bytes);
        const size_t end = TrimmedLength(text, static_cast<size_t>(column.span));
        if (end == 0) {
            line += null;
            return;
        }
        // Printable ASCII holds no zero byte: only other text is looked through for one.
        std::string_view value(text, end);
        // A zero byte carries kNotAscii, so only text with that trait is cut at a zero byte, and
        // the traits are taken again on the shorter text. "AB\0CD" is cut to "AB".
        uint8_t traits = TextTraits(value);
        if ((traits & kNotAscii) != 0) {
            value = value.substr(0, strnlen(text, end));
            traits = TextTraits(value);
        }
        if ((traits & kNotAscii) == 0 && asciiPage) {
            AppendText(value, form, traits, line);
        } else {
            scratch.converted = ToUtf8(codePage, value);
            AppendText(scratch.converted, form, line);
        }
        return;
    }
    case StoredColumn::Kind::Whole: {
        const bool smallint = column.type == FieldType::ftSmallint;
        int32_t value = 0;
        // A 16-bit field's value outside its range is null, as the field reads it.
        if (dbf::ReadPlainWholeNumber(bytes, column.span, value) &&
            (!smallint || (value >= INT16_MIN && value <= INT16_MAX))) {
            AppendNumber(value, line);
        } else if (smallint) {
            int16_t small = 0;
            if (table.ReadFieldValue(*column.def, FieldType::ftSmallint, &small, record)) AppendNumber(small, line);
            else line += null;
        } else if (table.ReadFieldValue(*column.def, FieldType::ftInteger, &value, record)) {
            AppendNumber(value, line);
        } else {
            line += null;
        }
        return;
    }
    case StoredColumn::Kind::Date: {
        if (column.digitDate) {
            const auto* d = reinterpret_cast<const char*>(bytes);
            bool digits = true;
            // All eight bytes must be digits, read as YYYYMMDD. TryEncodeDate rejects impossible
            // days such as month 13, and those fall through to the table's own reading below.
            for (int i = 0; i < 8; ++i) digits = digits && d[i] >= '0' && d[i] <= '9';
            dbf::DateTime value = 0;
            if (digits &&
                dbf::TryEncodeDate((d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0'),
                                   (d[4] - '0') * 10 + (d[5] - '0'), (d[6] - '0') * 10 + (d[7] - '0'), value)) {
                // The stored digits are copied with dashes put in, as d0d1d2d3-d4d5-d6d7. The
                // surrounding quotes are kept only for JSON.
                const char text[12] = {'"', d[0], d[1], d[2], d[3], '-', d[4], d[5], '-', d[6], d[7], '"'};
                if (form == ValueForm::Json) line.append(text, sizeof text);
                else line.append(text + 1, sizeof text - 2);
                return;
            }
        }
        dbf::DateTime value = 0;
        // Blank or invalid dates that the table cannot read come out as null.
        if (!table.ReadFieldValue(*column.def, FieldType::ftDate, &value, record)) {
            line += null;
            return;
        }
        char buffer[32];
        const char* end = PutDateTime(buffer, value, false);
        AppendText(std::string_view(buffer, static_cast<size_t>(end - buffer)), form, line);
        return;
    }
    case StoredColumn::Kind::Memo: {
        // An all-blank block number is null without asking the table.
        if (column.blankMeansNone && column.span > 0 &&
            std::all_of(bytes, bytes + column.span, [](uint8_t c) { return c == ' '; })) {
            line += null;
            return;
        }
        // No block, or a memo file that is missing, is null; the memo comes
        // into the one buffer the walk keeps.
        int32_t block = 0;
        // A block number that cannot be read, a block of zero or less, or no memo store all give
        // null.
        if (!table.ReadFieldValue(*column.def, FieldType::ftInteger, &block, record) || block <= 0 ||
            !table.MemoStore()) {
            line += null;
            return;
        }
        // LoadMemo fills the one reused stream, and an empty memo is null.
        table.MemoStore()->LoadMemo(block, scratch.memoStream);
        const std::vector<uint8_t>& memo = scratch.memoStream.Data();
        if (memo.empty()) line += null;
        else AppendCodePageText(std::string_view(reinterpret_cast<const char*>(memo.data()), memo.size()), codePage,
                                asciiPage, form, scratch, line);
        return;
    }
    // Kind None appends nothing.
    case StoredColumn::Kind::None:
        break;
    }
}

}  // namespace dbftool
