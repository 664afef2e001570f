// Tables seen through DbfDataset: pointing a dataset at a command-line path
// and opening it.
#pragma once

#include "dataset/dbf_dataset.h"

#include <memory>
#include <ostream>
#include <string>

namespace dbftool {

// Points a closed dataset at a command-line path; a relative path is taken
// from the current folder.
void SetDatasetPath(dbf::DbfDataset& dataSet, const std::string& path);

// Opens the dataset; a table the engine gives up quietly raises "Invalid DBF file.".
// Read-only datasets write nothing to the table, not even the date of last update.
// A table with memo fields whose memo file is missing is said on standard
// error ("songs.dbt is missing: memo fields read as null").
void OpenDataset(dbf::DbfDataset& dataSet);

// Says so on err when the table has memo fields and its memo file is missing.
void WarnIfMemoFileMissing(const dbf::DbfFile& table, std::ostream& err);

}  // namespace dbftool
