// Number fields: integers of 16, 32 and 64 bits, floating-point numbers and
// amounts (currency as a double, BCD as a scaled 64-bit integer).
#pragma once

#include "dataset/field.h"

#include <cstdint>

namespace dbf {

// 16- and 32-bit integers (ftSmallint, ftInteger, ftWord, ftAutoInc).
class IntegerField : public Field {
public:
    // Defaults to ftInteger. The small-integer, word and autoincrement subclasses pass their own
    // type through the protected constructor instead.
    explicit IntegerField(std::string name = {}) : IntegerField(std::move(name), FieldType::ftInteger) {}

    int32_t DataSize() const override;
    dbf::Alignment Alignment() const override { return Alignment::taRightJustify; }

    bool GetValue(int32_t& value) const;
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
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    IntegerField(std::string name, FieldType type);
    int DefaultDisplayWidth() const override;

private:
    int64_t minValue_;
    int64_t maxValue_;
};

// Differs from IntegerField only in the FieldType it passes; all reading, writing and conversion
// is inherited.
class SmallintField : public IntegerField {
public:
    explicit SmallintField(std::string name = {}) : IntegerField(std::move(name), FieldType::ftSmallint) {}
};

class WordField : public IntegerField {
public:
    explicit WordField(std::string name = {}) : IntegerField(std::move(name), FieldType::ftWord) {}
};

class AutoIncField : public IntegerField {
public:
    explicit AutoIncField(std::string name = {}) : IntegerField(std::move(name), FieldType::ftAutoInc) {}
};

class LargeintField : public Field {
public:
    // Passes a size of 0 to Field; the stored width comes from DataSize, fixed at 8 bytes for an
    // int64_t.
    explicit LargeintField(std::string name = {}) : Field(std::move(name), FieldType::ftLargeint, 0) {}

    int32_t DataSize() const override { return 8; }
    dbf::Alignment Alignment() const override { return Alignment::taRightJustify; }

    bool GetValue(int64_t& value) const;
    // A number beyond the 64-bit range, as the double it spells (see Field::GetDataBeyondRange).
    bool GetValueBeyondRange(double& value) const { return GetDataBeyondRange(value); }
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    int32_t AsInteger() const override;
    void SetAsInteger(int32_t value) override;
    int64_t AsLargeInt() const override;
    void SetAsLargeInt(int64_t value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    // Fifteen characters are shown by default, whatever the value's digit count.
    int DefaultDisplayWidth() const override { return 15; }
};

// Doubles (ftFloat); the currency subclass shows two decimals.
class FloatField : public Field {
public:
    // Delegates with ftFloat; CurrencyField reuses the protected constructor with ftCurrency and
    // shares all conversions except AsVariant and GetText.
    explicit FloatField(std::string name = {}) : FloatField(std::move(name), FieldType::ftFloat) {}

    int32_t DataSize() const override { return 8; }
    dbf::Alignment Alignment() const override { return Alignment::taRightJustify; }
    // Significant digits shown (15 at most).
    int Precision() const { return precision_; }
    // Clamps into 2..15. For example, 1 becomes 2, 20 becomes 15 and 8 stays 8.
    void SetPrecision(int precision) { precision_ = precision < 2 ? 2 : (precision > 15 ? 15 : precision); }

    bool GetValue(double& value) const;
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
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    FloatField(std::string name, FieldType type) : Field(std::move(name), type, 0) {}
    // Overridden again by CurrencyField, so the display text of a currency field comes from that
    // class, not from this one.
    std::string GetText(bool display) const override;

private:
    // Starts at the maximum SetPrecision accepts.
    int precision_ = 15;
};

class CurrencyField : public FloatField {
public:
    explicit CurrencyField(std::string name = {}) : FloatField(std::move(name), FieldType::ftCurrency) {}
    // The only conversion CurrencyField replaces; every typed getter and setter is FloatField's.
    Variant AsVariant() const override;

protected:
    std::string GetText(bool display) const override;
};

// Amounts held exactly as 64-bit integers scaled by 10,000 (ftBCD).
class BCDField : public Field {
public:
    // The size argument is handed to Field, but DataSize stays 8 whatever size is given.
    explicit BCDField(std::string name = {}, int32_t size = 4) : Field(std::move(name), FieldType::ftBCD, size) {}

    int32_t DataSize() const override { return 8; }
    dbf::Alignment Alignment() const override { return Alignment::taRightJustify; }

    // Gives the stored amount as a Currency rather than a double, so no rounding through floating
    // point is involved.
    bool GetValue(dbf::Currency& value) const;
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
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
};

}  // namespace dbf
