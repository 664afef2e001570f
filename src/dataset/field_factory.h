// The field class for each data type: the default fields a dataset makes
// from its field definitions when the program gave it none.
#pragma once

#include "dataset/field.h"
#include "platform/field_def.h"

#include <memory>

namespace dbf {

// A new field of the class for the definition's type, with its name and size;
// DatabaseError "Field '%s' is of an unknown type" for types without one.
std::unique_ptr<Field> CreateFieldFor(const FieldDef& def);

// The type's name as messages show it ("String", "Integer", ...).
const char* FieldTypeDisplayName(FieldType type);

}  // namespace dbf
