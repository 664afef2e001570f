/*
 * Converts a date or time field's stored 8-byte DateTime (days as the whole part, time of day as
 * the fraction) to and from strings, floats and variants. DataType() picks the form used: date
 * only, time only or both. Every setter ends in SetAsDateTime, which cuts the value down to what
 * the field type keeps before SetData stores it.
 */
#include "dataset/date_time_fields.h"

#include "dataset/db_errors.h"
#include "dataset/value_text.h"

#include <cmath>

namespace dbf {

int DateTimeField::DefaultDisplayWidth() const
{
    switch (DataType()) {
    // The widths fit the ISO texts: "2024-03-01" has 10 characters, "13:05:00" has 8, and both
    // together with a space have 19.
    case FieldType::ftDate: return 10;
    case FieldType::ftTime: return 8;
    default: return 19;
    }
}

bool DateTimeField::GetValue(DateTime& value) const { return GetData(&value); }

std::string DateTimeField::AsString() const
{
    DateTime value = 0;
    // A null field gives an empty string.
    if (!GetValue(value)) return {};
    switch (DataType()) {
    case FieldType::ftDate: return DateToStr(value);
    case FieldType::ftTime: return TimeToStr(value);
    default: return DateTimeToStr(value);
    }
}

void DateTimeField::SetAsString(const std::string& value)
{
    // Empty text, or text of only spaces and tabs, clears the field instead of failing the parse.
    if (value.find_first_not_of(" \t") == std::string::npos) {
        Clear();
        return;
    }
    DateTime parsed = 0;
    switch (DataType()) {
    case FieldType::ftDate:
        if (!TryStrToDate(value, parsed)) throw ConvertError(dbmsg::kInvalidDate, value.c_str());
        break;
    case FieldType::ftTime:
        if (!TryStrToTime(value, parsed)) throw ConvertError(dbmsg::kInvalidTime, value.c_str());
        break;
    default:
        if (!TryStrToDateTime(value, parsed)) throw ConvertError(dbmsg::kInvalidDateTime, value.c_str());
        break;
    }
    SetAsDateTime(parsed);
}

double DateTimeField::AsFloat() const { return AsDateTime(); }

void DateTimeField::SetAsFloat(double value) { SetAsDateTime(value); }

// A null field reads as 0 here, whereas AsString and AsVariant report it as empty.
DateTime DateTimeField::AsDateTime() const
{
    DateTime value = 0;
    GetValue(value);
    return value;
}

// Example: 45352.75 becomes 45352 in a date field and 0.75 (18:00) in a time field. For -1.25,
// trunc gives -1, and fabs(-0.25) leaves 0.25.
void DateTimeField::SetAsDateTime(DateTime value)
{
    // A date field keeps the day only; a time field the time of day only.
    if (DataType() == FieldType::ftDate) value = std::trunc(value);
    else if (DataType() == FieldType::ftTime) value = std::fabs(value - std::trunc(value));
    SetData(&value);
}

Variant DateTimeField::AsVariant() const
{
    DateTime value = 0;
    if (!GetValue(value)) return {};
    return Variant(DateValue{value});
}

void DateTimeField::SetAsVariant(const Variant& value)
{
    // A null variant clears the field; any other variant goes through its DateTime conversion.
    if (value.IsNull()) Clear();
    else SetAsDateTime(value.AsDateTime());
}

}  // namespace dbf
