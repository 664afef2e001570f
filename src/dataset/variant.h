// Variant: one field value of any of the framework's kinds, or null. Values
// cross between fields of different datasets through it (copying by position).
#pragma once

#include "platform/date_time.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dbf {

// A money amount as a 64-bit integer scaled by 10,000.
struct Currency {
    int64_t scaled = 0;
    friend bool operator==(Currency a, Currency b) { return a.scaled == b.scaled; }
    static Currency FromDouble(double value);
    double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
};

// A date-time kept apart from plain numbers, so that its text is a date.
struct DateValue {
    DateTime value = 0;
    friend bool operator==(DateValue a, DateValue b) { return a.value == b.value; }
};

using Bytes = std::vector<uint8_t>;

enum class VariantType { varNull, varBoolean, varInteger, varInt64, varDouble, varCurrency, varDate, varString, varBytes };

class Variant {
public:
    Variant() = default;  // null
    Variant(bool value) : value_(value) {}
    Variant(int32_t value) : value_(value) {}
    Variant(int64_t value) : value_(value) {}
    Variant(double value) : value_(value) {}
    Variant(Currency value) : value_(value) {}
    Variant(DateValue value) : value_(value) {}
    Variant(std::string value) : value_(std::move(value)) {}
    Variant(const char* value) : value_(std::string(value)) {}
    Variant(Bytes value) : value_(std::move(value)) {}

    VariantType Type() const { return static_cast<VariantType>(value_.index()); }
    bool IsNull() const { return value_.index() == 0; }
    // The type's name as messages show it ("Null", "String", ...).
    static const char* TypeName(VariantType type);

    // Conversions; VariantError when the value cannot be turned into the type
    // (null included, except AsString, which gives the empty text).
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsFloat() const;
    dbf::Currency AsCurrency() const;
    DateTime AsDateTime() const;
    bool AsBoolean() const;
    dbf::Bytes AsBytes() const;

    // Loose equality: two nulls are equal, null equals nothing else; numbers
    // compare by value, and a text against another kind compares as that kind.
    friend bool operator==(const Variant& a, const Variant& b);

    template <typename T>
    const T* Get() const { return std::get_if<T>(&value_); }

private:
    [[noreturn]] void ConvertError(VariantType target) const;

    std::variant<std::monostate, bool, int32_t, int64_t, double, dbf::Currency, DateValue, std::string, dbf::Bytes> value_;
};

}  // namespace dbf
