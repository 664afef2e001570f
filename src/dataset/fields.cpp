/*
 * Owns a dataset's fields in order and binds each one to the owning dataset when it is added.
 */
#include "dataset/fields.h"

#include "dataset/db_errors.h"
#include "platform/ascii.h"

namespace dbf {

Field& Fields::operator[](int index) const
{
    // Checked against Count, so a negative or too-large index throws ListError.
    if (index < 0 || index >= Count()) throw ListError(dbmsg::kListIndexError, index);
    return *items_[static_cast<size_t>(index)];
}

int Fields::IndexOf(const Field* field) const
{
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == field) return static_cast<int>(i);
    return -1;
}

Field* Fields::FindField(const std::string& name) const
{
    // Returns the first match in list order.
    for (const auto& field : items_)
        if (EqualsIgnoringAsciiCase(field->FieldName(), name)) return field.get();
    return nullptr;
}

Field& Fields::FieldByName(const std::string& name) const
{
    Field* field = FindField(name);
    if (!field) DatabaseErrorIn(owner_, dbmsg::kFieldNotFound, name.c_str());
    return *field;
}

Field& Fields::Add(std::unique_ptr<Field> field)
{
    // Fields with empty names skip the duplicate check, so several of them may exist together.
    if (!field->FieldName().empty() && FindField(field->FieldName()))
        DatabaseErrorIn(owner_, dbmsg::kDuplicateFieldName, field->FieldName().c_str());
    field->dataSet_ = owner_;
    items_.push_back(std::move(field));
    return *items_.back();
}

// Destroys the fields, since the list owns them.
void Fields::Clear() { items_.clear(); }

}  // namespace dbf
