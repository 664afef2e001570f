// Tables seen through DbfDataset: pointing a dataset at a command-line path
// and opening it.
#pragma once

#include "dataset/dbf_dataset.h"

#include <memory>
#include <string>

namespace dbftool {

// Points a closed dataset at a command-line path; a relative path is taken
// from the current folder.
void SetDatasetPath(dbf::DbfDataset& dataSet, const std::string& path);

// Opens the dataset; a table the engine gives up quietly raises "Invalid DBF file.".
// Read-only datasets write nothing to the table, not even the date of last update.
void OpenDataset(dbf::DbfDataset& dataSet);

}  // namespace dbftool
