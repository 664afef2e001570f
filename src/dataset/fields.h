// The fields of a dataset in their order, found by position or by name.
#pragma once

#include "dataset/field.h"

#include <memory>
#include <string>
#include <vector>

namespace dbf {

class Fields {
public:
    explicit Fields(dbf::DataSet* owner) : owner_(owner) {}
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    int Count() const { return static_cast<int>(items_.size()); }
    // The field at a position; ListError "List index out of bounds (%d)" past the end.
    Field& operator[](int index) const;
    int IndexOf(const Field* field) const;
    // By name, ASCII case ignored; null when there is none.
    Field* FindField(const std::string& name) const;
    // The same; DatabaseError "Field '%s' not found" when there is none.
    Field& FieldByName(const std::string& name) const;

    // Takes the field into the dataset ("Duplicate field name" when taken).
    Field& Add(std::unique_ptr<Field> field);
    void Clear();

private:
    dbf::DataSet* owner_;
    std::vector<std::unique_ptr<Field>> items_;
};

}  // namespace dbf
