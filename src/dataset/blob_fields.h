// Blob fields: values kept apart from the record (memo text, binary data,
// pictures), read and written whole through the dataset's blob streams.
#pragma once

#include "dataset/field.h"

namespace dbf {

class BlobField : public Field {
public:
    explicit BlobField(std::string name = {}) : BlobField(std::move(name), FieldType::ftBlob) {}

    int32_t DataSize() const override { return 0; }
    bool IsBlob() const override { return true; }
    // A value was written in the current edit (not yet posted or cancelled).
    bool Modified() const { return modified_; }
    void SetModified(bool value) { modified_ = value; }

    bool IsNull() const override;
    // Writes the empty value.
    void Clear() override;
    // The whole value.
    std::string AsString() const override;
    void SetAsString(const std::string& value) override;
    // Text for memo fields, bytes for the others; null when empty.
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;

protected:
    BlobField(std::string name, FieldType type) : Field(std::move(name), type, 0) {}
    // "(MEMO)" for a value, "(Memo)" for none (and so for the other kinds).
    std::string GetText(bool display) const override;

private:
    bool modified_ = false;
};

class MemoField : public BlobField {
public:
    explicit MemoField(std::string name = {}) : BlobField(std::move(name), FieldType::ftMemo) { SetTransliterate(true); }
};

class GraphicField : public BlobField {
public:
    explicit GraphicField(std::string name = {}) : BlobField(std::move(name), FieldType::ftGraphic) {}
};

// The other binary kinds a table may hold (OLE objects and the like).
class TypedBlobField : public BlobField {
public:
    TypedBlobField(std::string name, FieldType type) : BlobField(std::move(name), type) {}
};

}  // namespace dbf
