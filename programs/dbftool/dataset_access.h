// Tables seen through DbfDataset: opening one for reading or writing from a
// command-line path, and one field value of the active record as output
// shows it.
#pragma once

#include "dataset/dbf_dataset.h"
#include "table_access.h"

#include <memory>
#include <string>

namespace dbftool {

// Points a closed dataset at a command-line path; a relative path is taken
// from the current folder.
void SetDatasetPath(dbf::DbfDataset& dataSet, const std::string& path);

// Opens the dataset; a table the engine gives up quietly raises "Invalid DBF file.".
// Read-only datasets write nothing to the table, not even the date of last update.
void OpenDataset(dbf::DbfDataset& dataSet);

// The field's value in the active record, text converted from codePage
// (the field must not transliterate).
Cell FieldCell(dbf::Field& field, int codePage);

}  // namespace dbftool
