#include "table_access.h"

#include "json_writer.h"
#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"
#include "storage/memo_file.h"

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

Cell ReadCell(const dbf::DbfFile& table, const dbf::DbfFieldDef& field, const uint8_t* record, int codePage)
{
    // A field marked null in _NULLFLAGS is null whatever its bytes hold.
    if (table.NullFlagsFieldDef() && field.NullPosition() >= 0 &&
        !table.ReadFieldValue(field, field.FieldType(), nullptr, record))
        return {};

    switch (field.FieldType()) {
    case FieldType::ftString: {
        std::vector<char> text(static_cast<size_t>(field.Size()) + 1, 0);
        if (!table.ReadFieldValue(field, FieldType::ftString, text.data(), record)) return {};
        return {Cell::Kind::Text, ToUtf8(codePage, text.data())};
    }
    case FieldType::ftSmallint: {
        int16_t value = 0;
        if (!table.ReadFieldValue(field, FieldType::ftSmallint, &value, record)) return {};
        return Number(std::to_string(value));
    }
    case FieldType::ftInteger:
    case FieldType::ftAutoInc: {
        int32_t value = 0;
        if (!table.ReadFieldValue(field, field.FieldType(), &value, record)) return {};
        return Number(std::to_string(value));
    }
    case FieldType::ftLargeint: {
        int64_t value = 0;
        if (!table.ReadFieldValue(field, FieldType::ftLargeint, &value, record)) return {};
        return Number(std::to_string(value));
    }
    case FieldType::ftFloat:
    case FieldType::ftCurrency: {
        double value = 0;
        if (!table.ReadFieldValue(field, field.FieldType(), &value, record)) return {};
        const std::string text = JsonNumber(value);
        return text == "null" ? Cell{} : Number(text);
    }
    case FieldType::ftBCD: {
        int64_t value = 0;
        if (!table.ReadFieldValue(field, FieldType::ftBCD, &value, record)) return {};
        return Number(CurrencyText(value));
    }
    case FieldType::ftBoolean: {
        uint16_t value = 0;
        if (!table.ReadFieldValue(field, FieldType::ftBoolean, &value, record)) return {};
        return {Cell::Kind::Boolean, value ? "true" : "false"};
    }
    case FieldType::ftDate: {
        dbf::DateTime value = 0;
        if (!table.ReadFieldValue(field, FieldType::ftDate, &value, record)) return {};
        return {Cell::Kind::Text, DateText(value)};
    }
    case FieldType::ftDateTime: {
        dbf::DateTime value = 0;
        if (!table.ReadFieldValue(field, FieldType::ftDateTime, &value, record)) return {};
        return {Cell::Kind::Text, DateTimeText(value)};
    }
    case FieldType::ftMemo:
    case FieldType::ftBlob:
    case FieldType::ftDBaseOle: {
        // The memo's text; no block (or a memo file that is missing) is null.
        int32_t block = 0;
        if (!table.ReadFieldValue(field, FieldType::ftInteger, &block, record) || block == 0) return {};
        dbf::MemoFile* memo = table.MemoStore();
        if (!memo) return {};
        dbf::MemoryStream value;
        memo->LoadMemo(block, value);
        if (value.Size() == 0) return {};
        const std::vector<uint8_t>& bytes = value.Data();
        return {Cell::Kind::Text, ToUtf8(codePage, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))};
    }
    case FieldType::ftVarBytes: {
        std::vector<uint8_t> value(static_cast<size_t>(field.Size()) + 2, 0);
        if (!table.ReadFieldValue(field, FieldType::ftVarBytes, value.data(), record)) return {};
        return {Cell::Kind::Text, HexText(value.data() + 2, value[0] | (value[1] << 8))};
    }
    case FieldType::ftBytes: {
        const int32_t offset = field.FieldOffset();
        const int32_t count = std::min(field.Size(), table.RecordLength() - offset);
        if (offset < 0 || count <= 0) return {};
        return {Cell::Kind::Text, HexText(record + offset, count)};
    }
    default: return {};
    }
}

}  // namespace dbftool
