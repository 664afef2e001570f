// Field: one column of a dataset. A field reads and writes the value of its
// column in the dataset's active record, converting between the kinds of
// value a program asks for (text, numbers, dates, variants).
#pragma once

#include "dataset/variant.h"
#include "platform/date_time.h"
#include "platform/field_type.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dbf {

class DataSet;

enum class FieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };
enum class Alignment { taLeftJustify, taRightJustify, taCenter };

class Field {
public:
    Field(std::string name, FieldType dataType, int32_t size);
    virtual ~Field();
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name);
    // The caption shown for the field: its name.
    const std::string& DisplayLabel() const { return fieldName_; }
    const std::string& DisplayName() const { return DisplayLabel(); }

    FieldType DataType() const { return dataType_; }
    FieldKind Kind() const { return kind_; }
    void SetFieldKind(FieldKind kind);
    bool Calculated() const { return kind_ == FieldKind::fkCalculated || kind_ == FieldKind::fkLookup; }
    // 1-based position of the column in the dataset's records while bound; 0
    // otherwise (and for calculated fields).
    int FieldNo() const { return fieldNo_; }
    // Position in the dataset's field list.
    int Index() const;
    int32_t Size() const { return size_; }
    void SetSize(int32_t size);
    // Bytes of the value as GetData and SetData exchange it.
    virtual int32_t DataSize() const = 0;
    // Offset of a calculated field's value in the dataset's calculated-field area.
    int32_t Offset() const { return offset_; }

    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool Required() const { return required_; }
    void SetRequired(bool value) { required_ = value; }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { visible_ = value; }
    // Characters a grid column shows.
    int DisplayWidth() const { return DefaultDisplayWidth(); }
    virtual dbf::Alignment Alignment() const { return Alignment::taLeftJustify; }
    // Text values cross the code page of the table (string and memo fields).
    bool Transliterate() const { return transliterate_; }
    void SetTransliterate(bool value) { transliterate_ = value; }
    virtual bool IsBlob() const { return false; }
    // Whether a value can be written now (dataset editable, field not read-only).
    bool CanModify() const;

    dbf::DataSet* DataSet() const { return dataSet_; }

    virtual bool IsNull() const;
    virtual void Clear();

    virtual std::string AsString() const;
    virtual void SetAsString(const std::string& value);
    virtual int32_t AsInteger() const;
    virtual void SetAsInteger(int32_t value);
    virtual int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(int64_t value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual dbf::Currency AsCurrency() const;
    virtual void SetAsCurrency(dbf::Currency value);
    virtual DateTime AsDateTime() const;
    virtual void SetAsDateTime(DateTime value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual Variant AsVariant() const;
    virtual void SetAsVariant(const Variant& value);

    // The text to show, and the text to edit (set back with SetText).
    std::string DisplayText() const { return GetText(true); }
    std::string Text() const { return GetText(false); }
    void SetText(const std::string& value) { SetAsString(value); }

    // The value in its exchange form (DataSize bytes); false when null. A
    // null buffer only asks whether there is a value.
    bool GetData(void* buffer) const;
    // A whole-number value beyond the range of the field's type (a number
    // field wide enough to spell one), as the floating-point value it spells;
    // false when the field holds none such.
    bool GetDataBeyondRange(double& value) const;
    // Writes the value in its exchange form; null writes null.
    void SetData(const void* buffer);

    // Called after the field's value changed.
    std::function<void(Field&)> OnChange;

protected:
    virtual std::string GetText(bool display) const { (void)display; return AsString(); }
    virtual int DefaultDisplayWidth() const { return 10; }
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void RangeError(const std::string& value, const std::string& min, const std::string& max) const;

private:
    friend class DataSet;
    friend class Fields;

    dbf::DataSet* dataSet_ = nullptr;
    std::string fieldName_;
    FieldType dataType_;
    FieldKind kind_ = FieldKind::fkData;
    int fieldNo_ = 0;
    int32_t size_;
    int32_t offset_ = 0;
    bool readOnly_ = false;
    bool required_ = false;
    bool visible_ = true;
    bool transliterate_ = false;
};

}  // namespace dbf
