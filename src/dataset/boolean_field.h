// Logical fields, shown and entered as True and False.
#pragma once

#include "dataset/field.h"

namespace dbf {

class BooleanField : public Field {
public:
    explicit BooleanField(std::string name = {}) : Field(std::move(name), FieldType::ftBoolean, 0) {}

    int32_t DataSize() const override { return 2; }

    bool GetValue(bool& value) const;
    // "True" or "False"; empty when null.
    std::string AsString() const override;
    // Any leading part of "True" or "False" (either case); blank clears.
    void SetAsString(const std::string& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    int DefaultDisplayWidth() const override { return 5; }
};

}  // namespace dbf
