// The dataset framework's field definitions: the description of one field
// (name, data type, size, precision, attributes) kept in a FieldDefs
// collection, independent of any storage engine.
#pragma once

#include "platform/field_type.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class FieldDefs;

// Field attributes (a set of flags).
enum class FieldAttribute : uint8_t {
    faHiddenCol = 0,
    faReadonly,
    faRequired,
    faLink,
    faUnNamed,
    faFixed,
};

class FieldDef {
public:
    explicit FieldDef(FieldDefs* collection = nullptr);
    ~FieldDef();
    FieldDef(const FieldDef&) = delete;
    FieldDef& operator=(const FieldDef&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    FieldType DataType() const { return dataType_; }
    void SetDataType(FieldType type) { dataType_ = type; }
    int32_t Size() const { return size_; }
    void SetSize(int32_t size) { size_ = size; }
    int32_t Precision() const { return precision_; }
    void SetPrecision(int32_t precision) { precision_ = precision; }

    bool HasAttribute(FieldAttribute a) const { return (attributes_ & Bit(a)) != 0; }
    void SetAttribute(FieldAttribute a, bool on) { attributes_ = on ? (attributes_ | Bit(a)) : (attributes_ & ~Bit(a)); }
    void ClearAttributes() { attributes_ = 0; }
    bool Required() const { return HasAttribute(FieldAttribute::faRequired); }
    void SetRequired(bool required) { SetAttribute(FieldAttribute::faRequired, required); }

    // Definitions of the parts of a structured field; made on first use.
    FieldDefs& ChildDefs();
    bool HasChildDefs() const;

    // Position in the owning collection, -1 when it has none.
    int Index() const;
    FieldDefs* Collection() const { return collection_; }

private:
    static uint32_t Bit(FieldAttribute a) { return 1u << static_cast<unsigned>(a); }

    FieldDefs* collection_;
    std::string name_;
    FieldType dataType_ = FieldType::ftUnknown;
    int32_t size_ = 0;
    int32_t precision_ = 0;
    uint32_t attributes_ = 0;
    std::unique_ptr<FieldDefs> childDefs_;
};

class FieldDefs {
public:
    FieldDefs() = default;
    FieldDefs(const FieldDefs&) = delete;
    FieldDefs& operator=(const FieldDefs&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    FieldDef& operator[](int index) { return *items_.at(static_cast<size_t>(index)); }
    const FieldDef& operator[](int index) const { return *items_.at(static_cast<size_t>(index)); }
    FieldDef& AddFieldDef();
    // Adds a definition with the given attributes.
    FieldDef& Add(const std::string& name, FieldType type, int32_t size = 0, bool required = false);
    void Clear() { items_.clear(); }
    int IndexOf(const FieldDef* def) const;
    // The definition with that name (ASCII case ignored), or null.
    FieldDef* Find(const std::string& name);

private:
    std::vector<std::unique_ptr<FieldDef>> items_;
};

}  // namespace dbf
