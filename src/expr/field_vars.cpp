/*
 * Each field variable keeps one table field's current value at a fixed address, which
 * FieldValueRef hands to the expression, and LoadFromRecord refreshes that value from a full
 * record image. String variables either point into the record or copy, trim and translate its text
 * into their own buffer. Numeric and date variables zero their value and then let the owner table
 * decode the field, so a field the table cannot read reads as zero. Integer number fields first
 * try reading plain digits in place.
 */
#include "expr/field_vars.h"

#include "platform/code_pages.h"
#include "storage/dbf_common.h"
#include "storage/dbf_field_text.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>

namespace dbf {

// The span is the record length less the field offset, held between 0 and the size. Record length
// 100, offset 95 and size 10 give 5, and an offset of 110 gives 0.
FieldVar::FieldVar(const DbfFieldDef& definition, const DbfFile& ownerTable)
    : definition_(definition), ownerTable_(ownerTable), boundName_(definition.FieldName()),
      span_(std::clamp(ownerTable.RecordLength() - definition.FieldOffset(), 0, std::max(definition.Size(), 0)))
{
}

void RawStringFieldVar::LoadFromRecord(const uint8_t* record)
{
    // Only an address inside the caller's buffer is kept, so the value follows that buffer's
    // contents.
    textRef_ = reinterpret_cast<const char*>(record + Definition().FieldOffset());
}

AnsiStringFieldVar::AnsiStringFieldVar(const DbfFieldDef& definition, const DbfFile& ownerTable)
    : StringFieldVar(definition, ownerTable), text_(static_cast<size_t>(FieldSpan()) + 1, 0)
{
    // The buffer holds the span plus a terminator and is not resized in this file, so this pointer
    // is set once.
    textRef_ = text_.data();
}

void AnsiStringFieldVar::LoadFromRecord(const uint8_t* record)
{
    const char* field = reinterpret_cast<const char*>(record + Definition().FieldOffset());
    int length = FieldSpan();
    while (length > 0 && field[length - 1] == ' ') --length;
    std::memcpy(text_.data(), field, static_cast<size_t>(length));
    text_[static_cast<size_t>(length)] = 0;
    // UTF-8 text stays as it is, as the dataset's fields give it.
    if (OwnerTable().EffectiveCodePage() != kUtf8CodePage)
        TranslateText(OwnerTable().EffectiveCodePage(), AnsiCodePage(), text_.data(), length, text_.data());
}

void FloatFieldVar::LoadFromRecord(const uint8_t* record)
{
    // Zeroed first so that a failed read does not leave the previous record's value behind.
    value_ = 0.0;
    double value = 0.0;
    if (OwnerTable().ReadFieldValue(Definition(), Definition().FieldType(), &value, record)) value_ = value;
}

IntegerFieldVar::IntegerFieldVar(const DbfFieldDef& definition, const DbfFile& ownerTable)
    : FieldVar(definition, ownerTable)
{
    if (definition.Encoding() == FieldEncoding::Number &&
        (definition.FieldType() == FieldType::ftInteger || definition.FieldType() == FieldType::ftSmallint)) {
        digitsOffset_ = definition.FieldOffset();
        digitsSpan_ = std::max(ownerTable.NumberTextSpan(definition), 0);
    }
}

void IntegerFieldVar::LoadFromRecord(const uint8_t* record)
{
    const bool smallint = Definition().FieldType() == FieldType::ftSmallint;
    // A 16-bit field's value outside its range is none: the general way says so.
    if (digitsSpan_ > 0 && ReadPlainWholeNumber(record + digitsOffset_, digitsSpan_, value_) &&
        (!smallint || (value_ >= INT16_MIN && value_ <= INT16_MAX)))
        return;
    // Cleared because the in-place read may already have stored a number, such as 40000 for a
    // 16-bit field.
    value_ = 0;
    if (smallint) {
        int16_t small = 0;
        if (OwnerTable().ReadFieldValue(Definition(), FieldType::ftSmallint, &small, record)) value_ = small;
        return;
    }
    int32_t value = 0;
    if (OwnerTable().ReadFieldValue(Definition(), Definition().FieldType(), &value, record)) value_ = value;
}

void LargeIntFieldVar::LoadFromRecord(const uint8_t* record)
{
    value_ = 0;
    int64_t value = 0;
    if (OwnerTable().ReadFieldValue(Definition(), FieldType::ftLargeint, &value, record)) value_ = value;
}

void DateTimeFieldVar::LoadFromRecord(const uint8_t* record)
{
    value_ = 0.0;
    double value = 0.0;
    if (OwnerTable().ReadFieldValue(Definition(), FieldType::ftDateTime, &value, record)) value_ = value;
}

}  // namespace dbf
