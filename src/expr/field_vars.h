// Field variables: each holds the current value of one table field for the
// variable word an expression reads it through, and reloads it from a record
// image before every evaluation.
#pragma once

#include "expr/expr_value.h"
#include "expr/expr_words.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class DbfFieldDef;

class FieldVar : public ValueLoader {
public:
    FieldVar(const DbfFieldDef& definition, const DbfFile& ownerTable);
    ~FieldVar() override = default;
    FieldVar(const FieldVar&) = delete;
    FieldVar& operator=(const FieldVar&) = delete;

    // The address the variable word reads at every evaluation.
    virtual const void* FieldValueRef() const = 0;
    virtual ExprValueKind FieldValueKind() const = 0;
    // The record is a full record image of the owner table's record length.
    void LoadFromRecord(const uint8_t* record) override = 0;

    const DbfFieldDef& Definition() const { return definition_; }
    const DbfFile& OwnerTable() const { return ownerTable_; }
    const std::string& BoundName() const { return boundName_; }
    // The bytes of the field that lie inside a record (the size for any sound
    // table; less when a damaged header places the field past the record end).
    int32_t FieldSpan() const { return span_; }

private:
    const DbfFieldDef& definition_;
    const DbfFile& ownerTable_;
    std::string boundName_;
    int32_t span_;
};

class StringFieldVar : public FieldVar {
public:
    using FieldVar::FieldVar;
    // The word reads the text pointer stored here.
    const void* FieldValueRef() const override { return &textRef_; }
    ExprValueKind FieldValueKind() const override { return ExprValueKind::vkString; }
    const char* const* TextRefAddress() const { return &textRef_; }

protected:
    const char* textRef_ = nullptr;
};

// Points into the caller's record: the field's bytes, blanks included, not
// zero-terminated; nothing is copied.
class RawStringFieldVar : public StringFieldVar {
public:
    using StringFieldVar::StringFieldVar;
    void LoadFromRecord(const uint8_t* record) override;
};

// Its own copy of the text without trailing blanks, zero-terminated and in
// the system's ANSI code page.
class AnsiStringFieldVar : public StringFieldVar {
public:
    AnsiStringFieldVar(const DbfFieldDef& definition, const DbfFile& ownerTable);
    void LoadFromRecord(const uint8_t* record) override;

private:
    std::vector<char> text_;
};

class FloatFieldVar : public FieldVar {
public:
    using FieldVar::FieldVar;
    const void* FieldValueRef() const override { return &value_; }
    ExprValueKind FieldValueKind() const override { return ExprValueKind::vkFloat; }
    void LoadFromRecord(const uint8_t* record) override;
    const double* ValueAddress() const { return &value_; }

private:
    double value_ = 0.0;
};

class IntegerFieldVar : public FieldVar {
public:
    IntegerFieldVar(const DbfFieldDef& definition, const DbfFile& ownerTable);
    const void* FieldValueRef() const override { return &value_; }
    ExprValueKind FieldValueKind() const override { return ExprValueKind::vkInteger; }
    void LoadFromRecord(const uint8_t* record) override;
    const int32_t* ValueAddress() const { return &value_; }

private:
    int32_t value_ = 0;
    // A number field's text, read in place when it holds plain digits.
    int32_t digitsOffset_ = 0;
    int32_t digitsSpan_ = 0;  // 0: the field is not number text
};

class LargeIntFieldVar : public FieldVar {
public:
    using FieldVar::FieldVar;
    const void* FieldValueRef() const override { return &value_; }
    ExprValueKind FieldValueKind() const override { return ExprValueKind::vkLargeInt; }
    void LoadFromRecord(const uint8_t* record) override;
    const int64_t* ValueAddress() const { return &value_; }

private:
    int64_t value_ = 0;
};

// Days since 1899-12-30 with the time as fraction, for date and date-time fields.
class DateTimeFieldVar : public FieldVar {
public:
    using FieldVar::FieldVar;
    const void* FieldValueRef() const override { return &value_; }
    ExprValueKind FieldValueKind() const override { return ExprValueKind::vkDateTime; }
    void LoadFromRecord(const uint8_t* record) override;
    const double* ValueAddress() const { return &value_; }

private:
    double value_ = 0.0;
};

}  // namespace dbf
