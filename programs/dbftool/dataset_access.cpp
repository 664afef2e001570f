#include "dataset_access.h"

#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/bytes_fields.h"
#include "dataset/date_time_fields.h"
#include "dataset/db_errors.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_field.h"
#include "json_writer.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"

#include <cinttypes>
#include <cstdio>

namespace dbftool {

using dbf::FieldType;

void SetDatasetPath(dbf::DbfDataset& dataSet, const std::string& path)
{
    const std::string full = dbf::IsAbsolutePath(path) ? path : dbf::ExpandFullPath(path);
    dataSet.SetTableName(full);
}

void OpenDataset(dbf::DbfDataset& dataSet)
{
    try {
        dataSet.Open();
    } catch (const dbf::AbortError&) {
        throw dbf::DbfError(dbf::msg::kInvalidDbfFile);
    }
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

std::string HexText(const dbf::Bytes& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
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
    case FieldType::ftBytes: {
        dbf::Bytes value;
        if (!static_cast<dbf::BytesField&>(field).GetValue(value)) return {};
        return {Cell::Kind::Text, HexText(value)};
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
