/*
 * Implements Variant's conversions and its loose equality. Each AsX switches on the active
 * alternative, whose index matches VariantType's order. Numbers convert directly and text goes
 * through the value_text parsers. Every case left over ends in ConvertError, which throws
 * VariantError naming the source and target type names. operator== picks a common kind for mixed
 * operands and treats a failed conversion as inequality.
 */
#include "dataset/variant.h"

#include "dataset/db_errors.h"
#include "dataset/value_text.h"
#include "platform/ascii.h"
#include "platform/text_conversion.h"

#include <cmath>
#include <limits>

namespace dbf {

namespace {

// Boolean and Date count as numbers here, so operator== compares them by value with the other
// numeric kinds.
bool IsNumberType(VariantType type)
{
    switch (type) {
    case VariantType::varBoolean:
    case VariantType::varInteger:
    case VariantType::varInt64:
    case VariantType::varDouble:
    case VariantType::varCurrency:
    case VariantType::varDate: return true;
    default: return false;
    }
}

}  // namespace

const char* Variant::TypeName(VariantType type)
{
    switch (type) {
    case VariantType::varNull: return "Null";
    case VariantType::varBoolean: return "Boolean";
    case VariantType::varInteger: return "Integer";
    case VariantType::varInt64: return "Int64";
    case VariantType::varDouble: return "Double";
    case VariantType::varCurrency: return "Currency";
    case VariantType::varDate: return "Date";
    case VariantType::varString: return "String";
    case VariantType::varBytes: return "Array Byte";
    }
    // Reached only for a value outside the enumerators.
    return "Unknown";
}

void Variant::ConvertError(VariantType target) const
{
    throw VariantError(dbmsg::kVariantConvert, TypeName(Type()), TypeName(target));
}

std::string Variant::AsString() const
{
    switch (Type()) {
    case VariantType::varNull: return {};
    case VariantType::varBoolean: return *Get<bool>() ? "True" : "False";
    case VariantType::varInteger: return std::to_string(*Get<int32_t>());
    case VariantType::varInt64: return std::to_string(*Get<int64_t>());
    case VariantType::varDouble: return FloatToStr(*Get<double>());
    case VariantType::varCurrency: return CurrToStr(*Get<dbf::Currency>());
    // Goes through DateTimeToStr, so a midnight value prints as the date alone.
    case VariantType::varDate: return DateTimeToStr(Get<DateValue>()->value);
    case VariantType::varString: return *Get<std::string>();
    case VariantType::varBytes: {
        const dbf::Bytes& bytes = *Get<dbf::Bytes>();
        return std::string(bytes.begin(), bytes.end());
    }
    }
    return {};
}

int64_t Variant::AsInt64() const
{
    // std::nearbyint rounds in the current mode, which by default sends halves to even (2.5 gives
    // 2). NaN fails both comparisons and is rejected, and the upper bound 2^63 is exclusive.
    auto fromDouble = [&](double value) -> int64_t {
        const double rounded = std::nearbyint(value);
        if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) ConvertError(VariantType::varInt64);
        return static_cast<int64_t>(rounded);
    };
    switch (Type()) {
    // True becomes -1, not 1.
    case VariantType::varBoolean: return *Get<bool>() ? -1 : 0;  // as VARIANT_TRUE
    case VariantType::varInteger: return *Get<int32_t>();
    case VariantType::varInt64: return *Get<int64_t>();
    case VariantType::varDouble: return fromDouble(*Get<double>());
    case VariantType::varCurrency: return fromDouble(Get<dbf::Currency>()->ToDouble());
    case VariantType::varDate: return fromDouble(Get<DateValue>()->value);
    case VariantType::varString: {
        int64_t value = 0;
        // Integer text is read as Int64 first, so long integers do not pass through a double.
        // Otherwise the float reading is rounded, so "12.6" gives 13.
        if (TryStrToInt64(*Get<std::string>(), value)) return value;
        double number = 0;
        if (TryStrToFloat(*Get<std::string>(), number)) return fromDouble(number);
        break;
    }
    default: break;
    }
    // Null, bytes and unparsable text end here.
    ConvertError(VariantType::varInt64);
}

int32_t Variant::AsInteger() const
{
    int64_t value = 0;
    try {
        // The Int64 failure is rethrown with Integer as the target, so the message names the type
        // the caller asked for.
        value = AsInt64();
    } catch (const VariantError&) {
        ConvertError(VariantType::varInteger);
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        ConvertError(VariantType::varInteger);
    return static_cast<int32_t>(value);
}

double Variant::AsFloat() const
{
    switch (Type()) {
    case VariantType::varBoolean: return *Get<bool>() ? -1.0 : 0.0;
    case VariantType::varInteger: return *Get<int32_t>();
    // Int64 values beyond 2^53 may lose their lowest digits in the double.
    case VariantType::varInt64: return static_cast<double>(*Get<int64_t>());
    case VariantType::varDouble: return *Get<double>();
    case VariantType::varCurrency: return Get<dbf::Currency>()->ToDouble();
    case VariantType::varDate: return Get<DateValue>()->value;
    case VariantType::varString: {
        double value = 0;
        if (TryStrToFloat(*Get<std::string>(), value)) return value;
        break;
    }
    default: break;
    }
    ConvertError(VariantType::varDouble);
}

Currency Variant::AsCurrency() const
{
    switch (Type()) {
    case VariantType::varCurrency: return *Get<dbf::Currency>();
    // An Integer scales exactly, since 2^31 * 10000 fits in int64.
    case VariantType::varInteger: return {static_cast<int64_t>(*Get<int32_t>()) * 10000};
    case VariantType::varString: {
        dbf::Currency value;
        if (TryStrToCurr(*Get<std::string>(), value)) return value;
        break;
    }
    case VariantType::varNull:
    // Null and bytes fail with Currency as the target, instead of the Double target that AsFloat
    // would report.
    case VariantType::varBytes: break;
    default: {
        const double value = AsFloat();
        // Boolean, Int64, Double and Date go through the double and must stay under
        // 922337203685477 in magnitude. True thus gives -10000 scaled.
        if (std::fabs(value) < 922337203685477.0) return dbf::Currency::FromDouble(value);
        break;
    }
    }
    ConvertError(VariantType::varCurrency);
}

DateTime Variant::AsDateTime() const
{
    switch (Type()) {
    case VariantType::varDate: return Get<DateValue>()->value;
    case VariantType::varInteger:
    case VariantType::varInt64:
    case VariantType::varDouble:
    // Numbers are taken as the date serial, while Boolean is refused.
    case VariantType::varCurrency: return AsFloat();
    case VariantType::varString: {
        DateTime value = 0;
        if (TryStrToDateTime(*Get<std::string>(), value)) return value;
        break;
    }
    default: break;
    }
    ConvertError(VariantType::varDate);
}

bool Variant::AsBoolean() const
{
    switch (Type()) {
    case VariantType::varBoolean: return *Get<bool>();
    case VariantType::varInteger:
    case VariantType::varInt64:
    case VariantType::varDouble:
    case VariantType::varCurrency: return AsFloat() != 0;
    case VariantType::varString: {
        const std::string& text = *Get<std::string>();
        // Matches "true" and "false" in any ASCII case, but only as the whole untrimmed text.
        // Otherwise the text is taken as a number and any nonzero value is true.
        if (EqualsIgnoringAsciiCase(text, "true")) return true;
        if (EqualsIgnoringAsciiCase(text, "false")) return false;
        double value = 0;
        if (TryStrToFloat(text, value)) return value != 0;
        break;
    }
    default: break;
    }
    ConvertError(VariantType::varBoolean);
}

Bytes Variant::AsBytes() const
{
    // Only Bytes and String convert, with the string's chars copied as bytes.
    if (const auto* bytes = Get<dbf::Bytes>()) return *bytes;
    if (const auto* text = Get<std::string>()) return dbf::Bytes(text->begin(), text->end());
    ConvertError(VariantType::varBytes);
}

bool operator==(const Variant& a, const Variant& b)
{
    const VariantType ta = a.Type(), tb = b.Type();
    if (ta == VariantType::varNull || tb == VariantType::varNull) return ta == tb;
    // Same-kind values use std::variant's equality, so a NaN Double is not equal to itself.
    if (ta == tb) return a.value_ == b.value_;
    try {
        // Text converts to the other operand's kind. "1" equals true because "1" reads as the
        // number 1, which is nonzero. A text that cannot convert throws, and the catch turns that
        // into false.
        if (ta == VariantType::varString || tb == VariantType::varString) {
            const Variant& text = ta == VariantType::varString ? a : b;
            const Variant& other = ta == VariantType::varString ? b : a;
            switch (other.Type()) {
            case VariantType::varBoolean: return text.AsBoolean() == *other.Get<bool>();
            case VariantType::varDate: return text.AsDateTime() == other.Get<DateValue>()->value;
            case VariantType::varBytes: return text.AsBytes() == *other.Get<dbf::Bytes>();
            default: return text.AsFloat() == other.AsFloat();
            }
        }
        if (IsNumberType(ta) && IsNumberType(tb)) {
            // Two integer kinds compare exactly as Int64, without going through a double.
            if ((ta == VariantType::varInteger || ta == VariantType::varInt64) &&
                (tb == VariantType::varInteger || tb == VariantType::varInt64))
                return a.AsInt64() == b.AsInt64();
            // With a Currency on one side both become Currency: Double 1.23456 rounds to 12346
            // scaled and equals Currency 12346.
            if (ta == VariantType::varCurrency || tb == VariantType::varCurrency)
                return a.AsCurrency() == b.AsCurrency();
            return a.AsFloat() == b.AsFloat();
        }
    } catch (const VariantError&) {
        return false;
    }
    // Reached when a non-text kind meets Bytes, or another pair that is not both numeric.
    return false;
}

}  // namespace dbf
