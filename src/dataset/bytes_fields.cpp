/*
 * ftBytes data takes exactly Size bytes. ftVarBytes takes Size + 2, with a 16-bit little-endian
 * length before the bytes. Values go in and out through a zeroed buffer of DataSize bytes.
 */
#include "dataset/bytes_fields.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <vector>

namespace dbf {

int32_t BytesField::DataSize() const { return DataType() == FieldType::ftVarBytes ? Size() + 2 : Size(); }

bool BytesField::GetValue(dbf::Bytes& value) const
{
    // The buffer never gets a negative size.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(DataSize(), 0)), 0);
    if (!GetData(buffer.data())) return false;
    if (DataType() == FieldType::ftVarBytes) {
        // The stored length is held to Size: with Size 16 and a stored length of 40, 16 bytes come
        // back, and the read stays within the buffer.
        const size_t length = std::min<size_t>(ReadLE16(buffer.data()), static_cast<size_t>(Size()));
        value.assign(buffer.begin() + 2, buffer.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    } else {
        value = std::move(buffer);
    }
    return true;
}

void BytesField::SetValue(const dbf::Bytes& value)
{
    std::vector<uint8_t> buffer(static_cast<size_t>(std::max(DataSize(), 0)), 0);
    // Longer values are cut to Size and shorter ones are padded with zeros: with Size 4, six bytes
    // keep their first four, and ftVarBytes records length 4.
    const size_t length = std::min(value.size(), static_cast<size_t>(Size()));
    if (DataType() == FieldType::ftVarBytes) {
        WriteLE16(buffer.data(), static_cast<uint16_t>(length));
        std::copy_n(value.begin(), length, buffer.begin() + 2);
    } else {
        std::copy_n(value.begin(), length, buffer.begin());
    }
    SetData(buffer.data());
}

std::string BytesField::AsString() const
{
    dbf::Bytes value;
    GetValue(value);
    return std::string(value.begin(), value.end());
}

void BytesField::SetAsString(const std::string& value) { SetValue(dbf::Bytes(value.begin(), value.end())); }

std::string BytesField::GetText(bool display) const
{
    // Text that is not for display is the raw bytes.
    if (!display) return AsString();
    dbf::Bytes value;
    if (!GetValue(value)) return {};
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : value) {
        // Each byte becomes two lowercase hex digits, high half first, so 0x3A shows as "3a".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

Variant BytesField::AsVariant() const
{
    dbf::Bytes value;
    if (!GetValue(value)) return {};
    return Variant(std::move(value));
}

void BytesField::SetAsVariant(const Variant& value)
{
    if (value.IsNull()) Clear();
    else SetValue(value.AsBytes());
}

}  // namespace dbf
