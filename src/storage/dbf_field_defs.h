// Field definitions of a table: each pairs the type letter stored in the file
// with the dataset type it reads as, and keeps the size, precision, offset in
// the record and the dBase 7 extras (required, default, minimum, maximum,
// next autoincrement value).
#pragma once

#include "platform/field_def.h"
#include "platform/field_type.h"
#include "storage/field_letters.h"
#include "storage/table_format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DbfFieldDefs;

class DbfFieldDef {
public:
    explicit DbfFieldDef(DbfFieldDefs* collection = nullptr);
    DbfFieldDef(const DbfFieldDef&) = delete;
    DbfFieldDef& operator=(const DbfFieldDef&) = delete;

    const std::string& FieldName() const { return fieldName_; }
    void SetFieldName(std::string name) { fieldName_ = std::move(name); }
    // The display name shown by editors and in messages.
    const std::string& DisplayName() const { return fieldName_; }

    dbf::FieldType FieldType() const { return fieldType_; }
    // Sets the dataset type, chooses its letter for the table format (raises
    // DbfError when the format has none) and gives the type's default size.
    void SetFieldType(dbf::FieldType type);

    // The type letter; 0 when none.
    uint8_t NativeFieldType() const { return nativeFieldType_; }
    // Stores the letter (a-z in upper case), derives the dataset type and
    // clamps size and precision to the letter's rules.
    void SetNativeFieldType(uint8_t letter);
    // How the field's bytes hold its value (the letter's rule for the table
    // format and the stored length); None without a known letter.
    FieldEncoding Encoding() const { return encoding_; }
    // The letter's row (null for a letter without one).
    const FieldLetterRule* Rule() const { return rule_; }
    // Whether a new record holds zero bytes in the field rather than blanks.
    bool IsBinary() const { return rule_ && rule_->binary; }

    int32_t Size() const { return size_; }
    void SetSize(int32_t size);
    int32_t Precision() const { return precision_; }
    void SetPrecision(int32_t precision);

    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    int32_t NullPosition() const { return nullPosition_; }
    void SetNullPosition(int32_t position) { nullPosition_ = position; }
    // Bit in _NULLFLAGS that says a V or Q field holds fewer bytes than its
    // length (the count is then its last byte); -1 = none.
    int32_t VarLengthPosition() const { return varLengthPosition_; }
    void SetVarLengthPosition(int32_t position) { varLengthPosition_ = position; }
    int32_t FieldOffset() const { return fieldOffset_; }
    void SetFieldOffset(int32_t offset) { fieldOffset_ = offset; }
    // Bytes the field takes in the record as its descriptor states them,
    // which may differ from the clamped Size; -1 when not read from a file.
    int32_t StoredLength() const { return storedLength_; }
    void SetStoredLength(int32_t length);
    int32_t AutoIncNext() const { return autoIncNext_; }
    void SetAutoIncNext(int32_t value) { autoIncNext_ = value; }
    int32_t SourceIndex() const { return sourceIndex_; }

    bool HasDefault() const { return hasDefault_; }
    void SetHasDefault(bool on) { hasDefault_ = on; }
    bool HasMinimum() const { return hasMinimum_; }
    void SetHasMinimum(bool on) { hasMinimum_ = on; }
    bool HasMaximum() const { return hasMaximum_; }
    void SetHasMaximum(bool on) { hasMaximum_ = on; }

    // Raw field values in the record encoding; null until AllocateValueBuffers.
    // Each is ValueBufferSize() bytes long.
    uint8_t* DefaultValue() { return BufferPart(0); }
    uint8_t* MinimumValue() { return BufferPart(1); }
    uint8_t* MaximumValue() { return BufferPart(2); }
    const uint8_t* DefaultValue() const { return BufferPart(0); }
    const uint8_t* MinimumValue() const { return BufferPart(1); }
    const uint8_t* MaximumValue() const { return BufferPart(2); }
    int32_t ValueBufferSize() const { return allocatedSize_; }
    void AllocateValueBuffers();
    void ReleaseValueBuffers();

    // Letters B, G, M (and W) keep their data in the memo file, except the
    // 8-byte B of Visual FoxPro, which is a double.
    bool UsesMemoFile() const { return rule_ && rule_->memo; }

    // A copy of another definition as it stands (nothing re-derived or clamped).
    void Assign(const DbfFieldDef& source);
    void Assign(const FieldDef& source) { AssignFromFieldDef(source); }
    // From a dataset field definition: name, type, size, precision, required;
    // then the letter for the format and the type's default size.
    void AssignFromFieldDef(const FieldDef& source);
    // Onto a dataset field definition.
    void AssignTo(FieldDef& destination) const;

    // Position in the owning collection, -1 without one.
    int Index() const;
    DbfFieldDefs* Collection() const { return collection_; }

private:
    friend class DbfFieldDefs;

    uint8_t* BufferPart(int part) const;
    dbf::TableFormat OwnerFormat() const;
    void DeriveFieldType();
    void FindRule();
    void DeriveNativeType();
    void ApplyDefaultSize();
    void ClampSizeAndPrecision();

    DbfFieldDefs* collection_;
    std::string fieldName_;
    dbf::FieldType fieldType_ = dbf::FieldType::ftUnknown;
    uint8_t nativeFieldType_ = 0;
    const FieldLetterRule* rule_ = nullptr;
    FieldEncoding encoding_ = FieldEncoding::None;
    std::unique_ptr<uint8_t[]> valueBuffers_;
    int32_t size_ = 0;
    int32_t precision_ = 0;
    bool hasDefault_ = false;
    bool hasMinimum_ = false;
    bool hasMaximum_ = false;
    int32_t allocatedSize_ = 0;
    int32_t sourceIndex_ = -1;
    int32_t fieldOffset_ = 0;
    int32_t autoIncNext_ = 0;
    bool required_ = false;
    int32_t nullPosition_ = -1;
    int32_t varLengthPosition_ = -1;
    int32_t storedLength_ = -1;
};

class DbfFieldDefs {
public:
    DbfFieldDefs() = default;
    DbfFieldDefs(const DbfFieldDefs&) = delete;
    DbfFieldDefs& operator=(const DbfFieldDefs&) = delete;

    dbf::TableFormat TableFormat() const { return tableFormat_; }
    void SetTableFormat(dbf::TableFormat format) { tableFormat_ = format; }
    bool UseFloatFields() const { return useFloatFields_; }
    void SetUseFloatFields(bool on) { useFloatFields_ = on; }

    int Count() const { return static_cast<int>(items_.size()); }
    DbfFieldDef& FieldAt(int index) { return *items_.at(static_cast<size_t>(index)); }
    const DbfFieldDef& FieldAt(int index) const { return *items_.at(static_cast<size_t>(index)); }
    // Appends a definition with the defaults of a new one.
    DbfFieldDef& AddFieldDef();
    void Clear() { items_.clear(); }
    int IndexOf(const DbfFieldDef* def) const;

    // Replaces the definitions by copies of another collection's (Assign each).
    void Assign(const DbfFieldDefs& source);

private:
    dbf::TableFormat tableFormat_ = dbf::TableFormat::tfDbase4;
    bool useFloatFields_ = false;
    std::vector<std::unique_ptr<DbfFieldDef>> items_;
};

}  // namespace dbf
