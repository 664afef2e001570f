// Fixed-width binary fields (ftBytes); the variable-width kind (ftVarBytes)
// exchanges a 16-bit length before its bytes.
#pragma once

#include "dataset/field.h"

namespace dbf {

class BytesField : public Field {
public:
    explicit BytesField(std::string name = {}, int32_t size = 16)
        : BytesField(std::move(name), FieldType::ftBytes, size) {}

    int32_t DataSize() const override;

    bool GetValue(dbf::Bytes& value) const;
    void SetValue(const dbf::Bytes& value);
    // The bytes as they are.
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    BytesField(std::string name, FieldType type, int32_t size) : Field(std::move(name), type, size) {}
    // Shown as hexadecimal digits.
    std::string GetText(bool display) const override;
    int DefaultDisplayWidth() const override { return Size() * 2; }
};

class VarBytesField : public BytesField {
public:
    explicit VarBytesField(std::string name = {}, int32_t size = 16)
        : BytesField(std::move(name), FieldType::ftVarBytes, size) {}
};

}  // namespace dbf
