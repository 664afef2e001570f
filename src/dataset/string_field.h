// Text fields: fixed-width character columns.
#pragma once

#include "dataset/field.h"

namespace dbf {

class StringField : public Field {
public:
    explicit StringField(std::string name = {}, int32_t size = 20);

    int32_t DataSize() const override { return Size() + 1; }

    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override;
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    dbf::Currency AsCurrency() const override;
    void SetAsCurrency(dbf::Currency value) override;
    DateTime AsDateTime() const override;
    void SetAsDateTime(DateTime value) override;
    // True when the text starts with T or Y (either case).
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

    // The value, or false when null, without building a text for nothing.
    bool GetValue(std::string& value) const;

protected:
    int DefaultDisplayWidth() const override { return Size(); }
};

}  // namespace dbf
