/*
 * Keeps field definitions in a collection that owns each one through unique_ptr. Each definition
 * points back to its collection, so its position is found by a linear scan, and its child
 * definitions are made on first request.
 */
#include "platform/field_def.h"
#include "platform/ascii.h"

#include <strings.h>

namespace dbf {

FieldDef::FieldDef(FieldDefs* collection) : collection_(collection) {}

FieldDef::~FieldDef() = default;

FieldDefs& FieldDef::ChildDefs()
{
    // HasChildDefs never creates the collection, so it reports false until children are added
    // here.
    if (!childDefs_) childDefs_ = std::make_unique<FieldDefs>();
    return *childDefs_;
}

bool FieldDef::HasChildDefs() const { return childDefs_ && childDefs_->Count() > 0; }

int FieldDef::Index() const { return collection_ ? collection_->IndexOf(this) : -1; }

FieldDef& FieldDefs::AddFieldDef()
{
    items_.push_back(std::make_unique<FieldDef>(this));
    return *items_.back();
}

FieldDef& FieldDefs::Add(const std::string& name, FieldType type, int32_t size, bool required)
{
    FieldDef& def = AddFieldDef();
    def.SetName(name);
    def.SetDataType(type);
    def.SetSize(size);
    def.SetRequired(required);
    return def;
}

int FieldDefs::IndexOf(const FieldDef* def) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == def) return static_cast<int>(i);
    return -1;
}

FieldDef* FieldDefs::Find(const std::string& name)
{
    // The first match wins, so among names that differ only in ASCII case the earlier definition
    // is returned.
    for (auto& item : items_)
        if (EqualsIgnoringAsciiCase(item->Name(), name)) return item.get();
    return nullptr;
}

}  // namespace dbf
