/*
 * Implements integer, 64-bit, floating-point, currency and BCD fields on top of Field::GetData and
 * SetData. Each class reads its stored form through GetValue. The typed accessors convert to and
 * from that form, and every write goes through one setter per class (SetAsLargeInt, SetAsFloat or
 * SetAsCurrency), which checks the range before storing. Blank text clears the field to null, and
 * all float-to-integer conversions share one rounding helper.
 */
#include "dataset/numeric_fields.h"

#include "dataset/db_errors.h"
#include "dataset/value_text.h"
#include "platform/text_conversion.h"

#include <cmath>
#include <limits>

namespace dbf {

namespace {

// Text made only of spaces and tabs counts as blank, and so does empty text.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

// Rounds to the nearest integer (halves to even), false when out of range.
bool RoundToInt64(double value, int64_t& result)
{
    // nearbyint follows the current rounding mode, which rounds halves to even by default: 2.5
    // gives 2 and 3.5 gives 4.
    const double rounded = std::nearbyint(value);
    // The bounds are exactly -2^63 and 2^63 as doubles; NaN fails both comparisons, so it is
    // rejected too.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return false;
    result = static_cast<int64_t>(rounded);
    return true;
}

}  // namespace

// --- IntegerField ---

IntegerField::IntegerField(std::string name, FieldType type) : Field(std::move(name), type, 0)
{
    // The bounds follow the storage type: Smallint takes -32768..32767, Word takes 0..65535, and
    // every other type takes the int32 range.
    switch (type) {
    case FieldType::ftSmallint:
        minValue_ = std::numeric_limits<int16_t>::min();
        maxValue_ = std::numeric_limits<int16_t>::max();
        break;
    case FieldType::ftWord:
        minValue_ = 0;
        maxValue_ = std::numeric_limits<uint16_t>::max();
        break;
    default:
        minValue_ = std::numeric_limits<int32_t>::min();
        maxValue_ = std::numeric_limits<int32_t>::max();
        break;
    }
}

int32_t IntegerField::DataSize() const
{
    // Smallint and Word are stored in 2 bytes; every other integer type is stored in 4.
    return DataType() == FieldType::ftSmallint || DataType() == FieldType::ftWord ? 2 : 4;
}

int IntegerField::DefaultDisplayWidth() const
{
    switch (DataType()) {
    case FieldType::ftSmallint: return 6;
    case FieldType::ftWord: return 5;
    default: return 11;
    }
}

// Reads the value at its stored width and widens it to int32; when the field is null it returns
// false and leaves the value untouched.
bool IntegerField::GetValue(int32_t& value) const
{
    switch (DataType()) {
    case FieldType::ftSmallint: {
        int16_t v = 0;
        if (!GetData(&v)) return false;
        value = v;
        return true;
    }
    case FieldType::ftWord: {
        uint16_t v = 0;
        if (!GetData(&v)) return false;
        value = v;
        return true;
    }
    default: {
        int32_t v = 0;
        if (!GetData(&v)) return false;
        value = v;
        return true;
    }
    }
}

std::string IntegerField::AsString() const
{
    int32_t value = 0;
    return GetValue(value) ? std::to_string(value) : std::string();
}

void IntegerField::SetAsString(const std::string& value)
{
    if (IsBlank(value)) {
        Clear();
        return;
    }
    int64_t number = 0;
    // The text is parsed as 64-bit so that a number too large for the field reaches the range
    // check in SetAsLargeInt instead of failing as bad text.
    if (!TryStrToInt64(value, number)) throw ConvertError(dbmsg::kInvalidInteger, value.c_str());
    SetAsLargeInt(number);
}

int32_t IntegerField::AsInteger() const
{
    int32_t value = 0;
    // A null field reads as 0.
    GetValue(value);
    return value;
}

void IntegerField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

int64_t IntegerField::AsLargeInt() const { return AsInteger(); }

void IntegerField::SetAsLargeInt(int64_t value)
{
    // Checked before the narrowing cast: a Word field given 70000 raises RangeError "70000" with
    // bounds 0 and 65535 instead of wrapping.
    if (value < minValue_ || value > maxValue_)
        RangeError(std::to_string(value), std::to_string(minValue_), std::to_string(maxValue_));
    switch (DataType()) {
    case FieldType::ftSmallint: {
        const auto v = static_cast<int16_t>(value);
        SetData(&v);
        break;
    }
    case FieldType::ftWord: {
        const auto v = static_cast<uint16_t>(value);
        SetData(&v);
        break;
    }
    default: {
        const auto v = static_cast<int32_t>(value);
        SetData(&v);
        break;
    }
    }
}

double IntegerField::AsFloat() const { return AsInteger(); }

void IntegerField::SetAsFloat(double value)
{
    int64_t number = 0;
    // A value beyond int64 reports the field's own bounds. A rounded result is checked again in
    // SetAsLargeInt: 40000.4 rounds to 40000, which a Smallint rejects.
    if (!RoundToInt64(value, number)) RangeError(FloatToStr(value), std::to_string(minValue_), std::to_string(maxValue_));
    SetAsLargeInt(number);
}

// Currency holds the value scaled by 10000, so 5 becomes 50000.
Currency IntegerField::AsCurrency() const { return {static_cast<int64_t>(AsInteger()) * 10000}; }

void IntegerField::SetAsCurrency(dbf::Currency value) { SetAsFloat(value.ToDouble()); }

Variant IntegerField::AsVariant() const
{
    int32_t value = 0;
    if (!GetValue(value)) return {};
    return Variant(value);
}

void IntegerField::SetAsVariant(const Variant& value)
{
    if (value.IsNull()) Clear();
    else SetAsLargeInt(value.AsInt64());
}

// --- LargeintField ---

bool LargeintField::GetValue(int64_t& value) const { return GetData(&value); }

std::string LargeintField::AsString() const
{
    int64_t value = 0;
    // When GetValue finds no value, GetValueBeyondRange may still give a number too large for 64
    // bits, which is shown as floating-point text; otherwise the text is empty.
    if (GetValue(value)) return std::to_string(value);
    double beyond = 0;
    return GetValueBeyondRange(beyond) ? FloatToStr(beyond) : std::string();
}

void LargeintField::SetAsString(const std::string& value)
{
    if (IsBlank(value)) {
        Clear();
        return;
    }
    int64_t number = 0;
    if (!TryStrToInt64(value, number)) throw ConvertError(dbmsg::kInvalidInteger, value.c_str());
    SetAsLargeInt(number);
}

int32_t LargeintField::AsInteger() const
{
    const int64_t value = AsLargeInt();
    // A value outside the int32 range raises RangeError instead of being truncated.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        RangeError(std::to_string(value), std::to_string(std::numeric_limits<int32_t>::min()),
                   std::to_string(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(value);
}

void LargeintField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }

int64_t LargeintField::AsLargeInt() const
{
    int64_t value = 0;
    GetValue(value);
    return value;
}

void LargeintField::SetAsLargeInt(int64_t value) { SetData(&value); }

double LargeintField::AsFloat() const
{
    int64_t value = 0;
    if (GetValue(value)) return static_cast<double>(value);
    double beyond = 0;
    // Falls back the same way as AsString, and returns 0 when there is no value at all.
    return GetValueBeyondRange(beyond) ? beyond : 0;
}

void LargeintField::SetAsFloat(double value)
{
    int64_t number = 0;
    if (!RoundToInt64(value, number))
        RangeError(FloatToStr(value), std::to_string(std::numeric_limits<int64_t>::min()),
                   std::to_string(std::numeric_limits<int64_t>::max()));
    SetAsLargeInt(number);
}

Variant LargeintField::AsVariant() const
{
    int64_t value = 0;
    if (GetValue(value)) return Variant(value);
    double beyond = 0;
    // A value beyond the 64-bit range comes back as a floating-point Variant; a null field gives
    // an empty Variant.
    if (GetValueBeyondRange(beyond)) return Variant(beyond);
    return {};
}

void LargeintField::SetAsVariant(const Variant& value)
{
    if (value.IsNull()) Clear();
    else SetAsLargeInt(value.AsInt64());
}

// --- FloatField ---

bool FloatField::GetValue(double& value) const { return GetData(&value); }

std::string FloatField::AsString() const
{
    double value = 0;
    return GetValue(value) ? FloatToStr(value) : std::string();
}

std::string FloatField::GetText(bool display) const
{
    double value = 0;
    if (!GetValue(value)) return {};
    // Display text uses precision_ for the number of digits; edit text uses the default
    // conversion.
    return display ? FloatToStr(value, precision_) : FloatToStr(value);
}

void FloatField::SetAsString(const std::string& value)
{
    if (IsBlank(value)) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number)) throw ConvertError(dbmsg::kInvalidFloat, value.c_str());
    SetAsFloat(number);
}

int32_t FloatField::AsInteger() const
{
    const double value = AsFloat();
    int64_t number = 0;
    // Rounds first, then checks the int32 range: 2147483647.6 rounds to 2147483648 and raises
    // RangeError.
    if (!RoundToInt64(value, number) || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        RangeError(FloatToStr(value), std::to_string(std::numeric_limits<int32_t>::min()),
                   std::to_string(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(number);
}

void FloatField::SetAsInteger(int32_t value) { SetAsFloat(value); }

int64_t FloatField::AsLargeInt() const
{
    const double value = AsFloat();
    int64_t number = 0;
    if (!RoundToInt64(value, number))
        RangeError(FloatToStr(value), std::to_string(std::numeric_limits<int64_t>::min()),
                   std::to_string(std::numeric_limits<int64_t>::max()));
    return number;
}

void FloatField::SetAsLargeInt(int64_t value) { SetAsFloat(static_cast<double>(value)); }

double FloatField::AsFloat() const
{
    double value = 0;
    GetValue(value);
    return value;
}

void FloatField::SetAsFloat(double value) { SetData(&value); }

Currency FloatField::AsCurrency() const { return dbf::Currency::FromDouble(AsFloat()); }

void FloatField::SetAsCurrency(dbf::Currency value) { SetAsFloat(value.ToDouble()); }

Variant FloatField::AsVariant() const
{
    double value = 0;
    if (!GetValue(value)) return {};
    return Variant(value);
}

void FloatField::SetAsVariant(const Variant& value)
{
    if (value.IsNull()) Clear();
    else SetAsFloat(value.AsFloat());
}

Variant CurrencyField::AsVariant() const
{
    double value = 0;
    if (!GetValue(value)) return {};
    // The stored double is converted to Currency, so the Variant carries the currency type.
    return Variant(dbf::Currency::FromDouble(value));
}

std::string CurrencyField::GetText(bool display) const
{
    double value = 0;
    if (!GetValue(value)) return {};
    // Display text always has exactly two decimals, so 3.5 shows as 3.50.
    return display ? FloatToStrFixed(value, 2) : FloatToStr(value);
}

// --- BCDField ---

bool BCDField::GetValue(dbf::Currency& value) const { return GetData(&value.scaled); }

std::string BCDField::AsString() const
{
    dbf::Currency value;
    return GetValue(value) ? CurrToStr(value) : std::string();
}

void BCDField::SetAsString(const std::string& value)
{
    if (IsBlank(value)) {
        Clear();
        return;
    }
    dbf::Currency amount;
    if (!TryStrToCurr(value, amount)) throw ConvertError(dbmsg::kInvalidFloat, value.c_str());
    SetAsCurrency(amount);
}

int32_t BCDField::AsInteger() const
{
    const int64_t value = AsLargeInt();
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        RangeError(std::to_string(value), std::to_string(std::numeric_limits<int32_t>::min()),
                   std::to_string(std::numeric_limits<int32_t>::max()));
    return static_cast<int32_t>(value);
}

// The value is scaled by 10000 in 64 bits, so any int32 fits: 7 is stored as 70000.
void BCDField::SetAsInteger(int32_t value) { SetAsCurrency({static_cast<int64_t>(value) * 10000}); }

int64_t BCDField::AsLargeInt() const
{
    int64_t number = 0;
    // Rounds halves to even, so a stored 2.5 gives 2.
    RoundToInt64(AsCurrency().ToDouble(), number);
    return number;
}

void BCDField::SetAsLargeInt(int64_t value)
{
    // The limit is the int64 maximum divided by 10000, which is 922337203685477: the largest whole
    // number whose scaled form still fits. The bounds in the message spell the same number.
    if (value > std::numeric_limits<int64_t>::max() / 10000 || value < std::numeric_limits<int64_t>::min() / 10000)
        RangeError(std::to_string(value), "-922337203685477", "922337203685477");
    SetAsCurrency({value * 10000});
}

double BCDField::AsFloat() const { return AsCurrency().ToDouble(); }

void BCDField::SetAsFloat(double value)
{
    // Written as !(x < limit) so that NaN is rejected along with any magnitude at or above the
    // limit.
    if (!(std::fabs(value) < 922337203685477.0)) RangeError(FloatToStr(value), "-922337203685477", "922337203685477");
    SetAsCurrency(dbf::Currency::FromDouble(value));
}

Currency BCDField::AsCurrency() const
{
    dbf::Currency value;
    GetValue(value);
    return value;
}

// Stores the scaled 64-bit integer directly.
void BCDField::SetAsCurrency(dbf::Currency value) { SetData(&value.scaled); }

Variant BCDField::AsVariant() const
{
    dbf::Currency value;
    if (!GetValue(value)) return {};
    return Variant(value);
}

void BCDField::SetAsVariant(const Variant& value)
{
    // A null Variant clears the field; any other Variant is written through its Currency form.
    if (value.IsNull()) Clear();
    else SetAsCurrency(value.AsCurrency());
}

}  // namespace dbf
