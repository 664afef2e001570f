#include "table_access.h"

#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/bytes_fields.h"
#include "dataset/date_time_fields.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_field.h"
#include "json_writer.h"
#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

namespace dbftool {

using dbf::FieldType;

std::unique_ptr<dbf::DbfFile> OpenTableForReading(const std::string& path)
{
    auto table = std::make_unique<dbf::DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(dbf::FileAccessMode::amSharedReadOnly);
    table->OpenTable();
    if (table->AbortOpen()) throw dbf::DbfError(dbf::msg::kInvalidDbfFile);
    return table;
}

std::unique_ptr<dbf::DbfFile> OpenTableForWriting(const std::string& path)
{
    auto table = std::make_unique<dbf::DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(dbf::FileAccessMode::amSharedExisting);
    table->OpenTable();
    if (table->AbortOpen()) throw dbf::DbfError(dbf::msg::kInvalidDbfFile);
    return table;
}

const char* FormatName(dbf::TableFormat format)
{
    switch (format) {
    case dbf::TableFormat::tfDbase3: return "dBase III";
    case dbf::TableFormat::tfDbase4: return "dBase IV";
    case dbf::TableFormat::tfFoxPro: return "FoxPro";
    case dbf::TableFormat::tfDbase7: return "dBase 7";
    }
    return "";
}

int TextCodePage(const dbf::DbfFile& table)
{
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

std::string DateText(dbf::DateTime value)
{
    int year = 0, month = 0, day = 0;
    dbf::DecodeDate(value, year, month, day);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

std::string DateTimeText(dbf::DateTime value)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    dbf::DecodeTime(value, hour, minute, second, msec);
    char buffer[32];
    if (msec != 0)
        std::snprintf(buffer, sizeof buffer, "T%02d:%02d:%02d.%03d", hour, minute, second, msec);
    else
        std::snprintf(buffer, sizeof buffer, "T%02d:%02d:%02d", hour, minute, second);
    return DateText(value) + buffer;
}

// An amount scaled by 10,000 as a decimal number without trailing zeros.
std::string CurrencyText(int64_t scaled)
{
    const bool negative = scaled < 0;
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
        if (!static_cast<dbf::LargeintField&>(field).GetValue(value)) return {};
        return Number(std::to_string(value));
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
        return {Cell::Kind::Text, HexText(value.data(), static_cast<int>(value.size()))};
    }
    default:
        if (field.IsBlob()) {
            // The memo's text; no block (or a memo file that is missing) is null.
            if (field.IsNull()) return {};
            const std::string value = field.AsString();
            if (value.empty()) return {};
            return {Cell::Kind::Text, ToUtf8(codePage, value)};
        }
        return {};
    }
}

}  // namespace dbftool
