// Date, time and date-time fields. Values are days since 30 December 1899
// with the time of day as the fraction.
#pragma once

#include "dataset/field.h"

namespace dbf {

class DateTimeField : public Field {
public:
    explicit DateTimeField(std::string name = {}) : DateTimeField(std::move(name), FieldType::ftDateTime) {}

    int32_t DataSize() const override { return 8; }

    bool GetValue(DateTime& value) const;
    // ISO texts: 2024-03-01, 13:05:00, 2024-03-01 13:05:00 (no time at midnight).
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    DateTime AsDateTime() const override;
    void SetAsDateTime(DateTime value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    DateTimeField(std::string name, FieldType type) : Field(std::move(name), type, 0) {}
    int DefaultDisplayWidth() const override;
};

class DateField : public DateTimeField {
public:
    explicit DateField(std::string name = {}) : DateTimeField(std::move(name), FieldType::ftDate) {}
};

class TimeField : public DateTimeField {
public:
    explicit TimeField(std::string name = {}) : DateTimeField(std::move(name), FieldType::ftTime) {}
};

}  // namespace dbf
