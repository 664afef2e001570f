/*
 * Text fields keep their value in a buffer of Size()+1 bytes, so a terminator always fits after
 * the widest value. GetValue reads that buffer and, when Transliterate is on, converts it in place
 * through the owning dataset. SetAsString cuts or refuses an over-long value, converts it the
 * other way and stores it. Every typed setter formats its value as text and goes through
 * SetAsString. Every typed getter parses AsString and raises ConvertError when the text does not
 * parse.
 */
#include "dataset/string_field.h"

#include "dataset/data_set.h"
#include "dataset/db_errors.h"
#include "dataset/utf8_values.h"
#include "dataset/value_text.h"
#include "storage/code_page_file.h"
#include "storage/dbf_errors.h"
#include "platform/text_conversion.h"

#include <cstring>
#include <vector>

namespace dbf {

StringField::StringField(std::string name, int32_t size) : Field(std::move(name), FieldType::ftString, size)
{
    // String fields convert between the table's code page and the program's by default.
    SetTransliterate(true);
}

bool StringField::GetValue(std::string& value) const
{
    // Short values (the usual case) are read without a heap buffer.
    char local[256];
    std::vector<char> large;
    char* buffer = local;
    // One byte more than the width, for the terminator. A width of 20 uses the stack buffer; a
    // width of 300 needs 301 bytes and uses the heap.
    const size_t needed = static_cast<size_t>(Size()) + 1;
    if (needed > sizeof local) {
        large.assign(needed, 0);
        buffer = large.data();
    } else {
        std::memset(local, 0, needed);
    }
    // False means null; value is left as it was.
    if (!GetData(buffer)) return false;
    if (Transliterate()) DataSet()->Translate(buffer, buffer, false);
    // The length is bounded by needed, so a buffer without a terminator cannot be overrun.
    value.assign(buffer, strnlen(buffer, needed));
    return true;
}

std::string StringField::AsString() const
{
    std::string value;
    // A null field gives an empty string.
    GetValue(value);
    return value;
}

void StringField::SetAsString(const std::string& value)
{
    // UTF-8 text cut to the width could end inside a character: a value
    // whose bytes do not fit is refused whole.
    if (value.size() > static_cast<size_t>(Size()) && Transliterate() && DataSet() &&
        FieldTextCodePage(*DataSet()) == kUtf8CodePage)
        throw DbfError(msg::kValueTooLong, static_cast<int>(value.size()), static_cast<int>(Size()));
    // Outside UTF-8, an over-long value is cut to the width: "ABCDEFGHIJ" into a width of 8 stores
    // "ABCDEFGH". The buffer is zero-filled, so the terminator is always present.
    std::vector<char> buffer(static_cast<size_t>(Size()) + 1, 0);
    std::memcpy(buffer.data(), value.data(), std::min(value.size(), static_cast<size_t>(Size())));
    // Converted after cutting, in place, from the program's code page to the table's.
    if (Transliterate() && DataSet()) DataSet()->Translate(buffer.data(), buffer.data(), true, this);
    SetData(buffer.data());
}

int32_t StringField::AsInteger() const
{
    const std::string text = AsString();
    int32_t value = 0;
    if (!TryStrToInt(text, value)) throw ConvertError(dbmsg::kInvalidInteger, text.c_str());
    return value;
}

void StringField::SetAsInteger(int32_t value) { SetAsString(std::to_string(value)); }

int64_t StringField::AsLargeInt() const
{
    const std::string text = AsString();
    int64_t value = 0;
    if (!TryStrToInt64(text, value)) throw ConvertError(dbmsg::kInvalidInteger, text.c_str());
    return value;
}

void StringField::SetAsLargeInt(int64_t value) { SetAsString(std::to_string(value)); }

double StringField::AsFloat() const
{
    const std::string text = AsString();
    double value = 0;
    if (!TryStrToFloat(text, value)) throw ConvertError(dbmsg::kInvalidFloat, text.c_str());
    return value;
}

void StringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

Currency StringField::AsCurrency() const
{
    const std::string text = AsString();
    dbf::Currency value;
    if (!TryStrToCurr(text, value)) throw ConvertError(dbmsg::kInvalidFloat, text.c_str());
    return value;
}

void StringField::SetAsCurrency(dbf::Currency value) { SetAsString(CurrToStr(value)); }

DateTime StringField::AsDateTime() const
{
    const std::string text = AsString();
    DateTime value = 0;
    if (!TryStrToDateTime(text, value)) throw ConvertError(dbmsg::kInvalidDateTime, text.c_str());
    return value;
}

void StringField::SetAsDateTime(DateTime value) { SetAsString(DateTimeToStr(value)); }

bool StringField::AsBoolean() const
{
    const std::string text = AsString();
    return !text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
}

void StringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

Variant StringField::AsVariant() const
{
    std::string value;
    if (!GetValue(value)) return {};
    return Variant(std::move(value));
}

void StringField::SetAsVariant(const Variant& value)
{
    // A null variant clears the field; anything else is stored by its text form.
    if (value.IsNull()) Clear();
    else SetAsString(value.AsString());
}

}  // namespace dbf
