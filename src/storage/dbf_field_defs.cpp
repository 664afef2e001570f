/*
 * Keeps each field's dataset type and stored type letter consistent. Setting either one re-derives
 * the other through the letter rule, which is found from the letter, the collection's table format
 * and the stored length; size and precision are then brought within that rule. The collection owns
 * its definitions, gives them the table format and the float option, and finds positions by
 * identity. Each definition also owns one zeroed block, split into its default, minimum and
 * maximum values.
 */
#include "storage/dbf_field_defs.h"

#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"

#include <algorithm>
#include <cstring>

namespace dbf {

DbfFieldDef::DbfFieldDef(DbfFieldDefs* collection) : collection_(collection) {}

dbf::TableFormat DbfFieldDef::OwnerFormat() const
{
    return collection_ ? collection_->TableFormat() : dbf::TableFormat::tfDbase4;
}

int DbfFieldDef::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

// The three parts lie back to back, allocatedSize_ bytes each, so part 2 (the maximum) starts at 2
// * allocatedSize_.
uint8_t* DbfFieldDef::BufferPart(int part) const
{
    if (!valueBuffers_ || allocatedSize_ <= 0) return nullptr;
    return valueBuffers_.get() + static_cast<size_t>(part) * static_cast<size_t>(allocatedSize_);
}

// The letter is chosen first so that the rule is known when the default size is clamped. When the
// format has no letter, DeriveNativeType throws before any size changes.
void DbfFieldDef::SetFieldType(dbf::FieldType type)
{
    fieldType_ = type;
    DeriveNativeType();
    ApplyDefaultSize();
}

void DbfFieldDef::SetNativeFieldType(uint8_t letter)
{
    if (letter >= 'a' && letter <= 'z') letter = static_cast<uint8_t>(letter - 'a' + 'A');
    nativeFieldType_ = letter;
    DeriveFieldType();
    ClampSizeAndPrecision();
}

void DbfFieldDef::SetSize(int32_t size)
{
    size_ = size;
    ClampSizeAndPrecision();
}

void DbfFieldDef::SetPrecision(int32_t precision)
{
    precision_ = precision;
    ClampSizeAndPrecision();
}

void DbfFieldDef::SetStoredLength(int32_t length)
{
    storedLength_ = length;
    // The rule depends on the stored length, so it is looked up again once a letter is set.
    if (nativeFieldType_ != 0) FindRule();
}

void DbfFieldDef::FindRule()
{
    rule_ = FindLetterRule(nativeFieldType_, OwnerFormat(), storedLength_);
    encoding_ = rule_ ? rule_->encoding : FieldEncoding::None;
}

void DbfFieldDef::DeriveFieldType()
{
    using enum dbf::FieldType;
    FindRule();
    if (!rule_) {
        fieldType_ = ftUnknown;
        // Without a rule the letter is cleared, so NativeFieldType reports 0 and FindRule has left
        // the encoding at None.
        nativeFieldType_ = 0;
        return;
    }
    fieldType_ = rule_->type;
    // Number fields are read by precision and size. N with precision 2 is ftFloat; with precision
    // 0, size 4 is ftSmallint, size 7 ftInteger and size 12 ftLargeint. With UseFloatFields, any
    // size of 5 or more becomes ftFloat instead.
    if (rule_->encoding == FieldEncoding::Number) {
        if (precision_ != 0)
            fieldType_ = ftFloat;
        else if (size_ < 5)
            fieldType_ = ftSmallint;
        else if (collection_ && collection_->UseFloatFields())
            fieldType_ = ftFloat;
        else if (size_ < 10)
            fieldType_ = ftInteger;
        else
            fieldType_ = ftLargeint;
    } else if (rule_->encoding == FieldEncoding::Currency) {
        fieldType_ = EngineGlobals().CurrencyAsBCD ? ftBCD : ftCurrency;
    }
}

void DbfFieldDef::DeriveNativeType()
{
    using enum dbf::FieldType;
    const dbf::TableFormat format = OwnerFormat();
    const bool dbase7 = format == dbf::TableFormat::tfDbase7;
    const bool foxPro = format == dbf::TableFormat::tfFoxPro;
    uint8_t letter = 0;
    // Whether a type has a letter depends on the format. ftInteger gets 'I' only in dBase 7,
    // currency types get a letter only in FoxPro, and date-times only in FoxPro or dBase 7. A
    // letter of 0 means the format has none.
    switch (fieldType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString: letter = 'C'; break;
    case ftSmallint:
    case ftWord:
    case ftLargeint:
    case ftFloat: letter = 'N'; break;
    case ftInteger: letter = dbase7 ? 'I' : 'N'; break;
    case ftBoolean: letter = 'L'; break;
    case ftCurrency:
    case ftBCD: letter = foxPro ? 'Y' : 0; break;
    case ftDate: letter = 'D'; break;
    case ftDateTime: letter = foxPro ? 'T' : (dbase7 ? '@' : 0); break;
    case ftAutoInc: letter = '+'; break;
    case ftBlob: letter = 'B'; break;
    case ftMemo: letter = 'M'; break;
    case ftDBaseOle: letter = 'G'; break;
    default: letter = 0; break;
    }
    nativeFieldType_ = letter;
    // The rule is looked up before the throw, so a rejected type leaves no rule and an encoding of
    // None.
    FindRule();
    if (letter == 0)
        throw DbfError(msg::kFieldNotSupported, fieldName_.c_str(),
                              static_cast<unsigned>(FieldTypeOrdinal(fieldType_)));
}

void DbfFieldDef::ApplyDefaultSize()
{
    using enum dbf::FieldType;
    const bool dbase7 = OwnerFormat() == dbf::TableFormat::tfDbase7;
    switch (fieldType_) {
    case ftString:
    case ftFixedChar:
    case ftWideString: size_ = 30; precision_ = 0; break;
    case ftSmallint:
    case ftWord: size_ = 4; precision_ = 0; break;
    case ftInteger:
    // An integer takes 4 binary bytes in dBase 7 ('I'), and otherwise 9 digits of an 'N' field.
    case ftAutoInc: size_ = dbase7 ? 4 : 9; precision_ = 0; break;
    case ftLargeint: size_ = 18; precision_ = 0; break;
    case ftFloat: size_ = 18; precision_ = 9; break;
    case ftCurrency:
    case ftBCD: size_ = 8; precision_ = 4; break;
    default: break;
    }
    ClampSizeAndPrecision();
}

void DbfFieldDef::ClampSizeAndPrecision()
{
    if (!rule_ || rule_->keepsSize) return;  // "0" and no letter: unchanged
    size_ = std::clamp(size_, rule_->minSize, rule_->maxSize);
    // The rule does one of three things with precision: leaves it free within what the clamped
    // size allows, fixes it at the rule's value, or keeps whatever was set.
    if (rule_->precision == kFreePrecision)
        precision_ = std::clamp(precision_, 0, MaxDecimals(size_));
    else if (rule_->precision != kKeepPrecision)
        precision_ = rule_->precision;
}

void DbfFieldDef::AllocateValueBuffers()
{
    // Nothing happens while the buffers already match the size. Otherwise any held values are
    // discarded, and three zeroed parts of size_ bytes each are made.
    if (allocatedSize_ == size_ && (valueBuffers_ || size_ <= 0)) return;
    ReleaseValueBuffers();
    if (size_ <= 0) return;
    const size_t bytes = 3 * static_cast<size_t>(size_);
    valueBuffers_ = std::make_unique<uint8_t[]>(bytes);
    std::memset(valueBuffers_.get(), 0, bytes);
    allocatedSize_ = size_;
}

void DbfFieldDef::ReleaseValueBuffers()
{
    valueBuffers_.reset();
    allocatedSize_ = 0;
}

void DbfFieldDef::Assign(const DbfFieldDef& source)
{
    if (&source == this) return;
    fieldName_ = source.fieldName_;
    fieldType_ = source.fieldType_;
    nativeFieldType_ = source.nativeFieldType_;
    size_ = source.size_;
    precision_ = source.precision_;
    required_ = source.required_;
    nullPosition_ = source.nullPosition_;
    varLengthPosition_ = source.varLengthPosition_;
    fieldOffset_ = source.fieldOffset_;
    storedLength_ = source.storedLength_;
    autoIncNext_ = source.autoIncNext_;
    hasDefault_ = source.hasDefault_;
    hasMinimum_ = source.hasMinimum_;
    hasMaximum_ = source.hasMaximum_;
    // The rule is looked up with this definition's own collection format, which may differ from
    // the source's.
    FindRule();
    AllocateValueBuffers();
    if (valueBuffers_) {
        std::memset(valueBuffers_.get(), 0, 3 * static_cast<size_t>(allocatedSize_));
        if (source.valueBuffers_) {
            // Copy each third as far as both have it (the source's buffers may
            // have been made for another size).
            const size_t part = static_cast<size_t>(std::min(allocatedSize_, source.allocatedSize_));
            for (int i = 0; i < 3; ++i) std::memcpy(BufferPart(i), source.BufferPart(i), part);
        }
    }
    // This records where the source sat in its own collection, or -1 if it had none.
    sourceIndex_ = source.Index();
}

void DbfFieldDef::AssignFromFieldDef(const FieldDef& source)
{
    fieldName_ = source.Name();
    fieldType_ = source.DataType();
    size_ = source.Size();
    precision_ = source.Precision();
    required_ = source.Required();
    sourceIndex_ = source.Index();
    // -1 marks a stored length not read from a file. It is set before DeriveNativeType looks up
    // the rule with it.
    storedLength_ = -1;
    DeriveNativeType();
    ApplyDefaultSize();
    AllocateValueBuffers();
    hasDefault_ = hasMinimum_ = hasMaximum_ = false;
    fieldOffset_ = 0;
    autoIncNext_ = 0;
}

void DbfFieldDef::AssignTo(FieldDef& destination) const
{
    // Attributes and child definitions are cleared first, so nothing of the destination's earlier
    // definition remains.
    destination.ClearAttributes();
    if (destination.HasChildDefs()) destination.ChildDefs().Clear();
    destination.SetDataType(fieldType_);
    destination.SetRequired(required_);
    destination.SetSize(size_);
    destination.SetName(fieldName_);
}

DbfFieldDef& DbfFieldDefs::AddFieldDef()
{
    // Each definition is held by pointer, so the returned reference and the definition's
    // back-pointer stay valid when the vector grows.
    items_.push_back(std::make_unique<DbfFieldDef>(this));
    return *items_.back();
}

int DbfFieldDefs::IndexOf(const DbfFieldDef* def) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == def) return static_cast<int>(i);
    return -1;
}

void DbfFieldDefs::Assign(const DbfFieldDefs& source)
{
    if (&source == this) return;
    items_.clear();
    // Each copy's rule is found again against this collection's table format, through
    // DbfFieldDef::Assign.
    for (int i = 0; i < source.Count(); ++i) AddFieldDef().Assign(source.FieldAt(i));
}

}  // namespace dbf
