// Pointing a dataset at a table by a path as a library user means it: a
// relative path is taken from the process's current folder. (The dataset's
// own FilePath and TableName take a relative folder from the program's
// folder, which is what the songmerge programs rely on.)
#pragma once

#include <string>

namespace dbf {

class DbfDataset;

/// Sets FilePath and TableName of a closed dataset from path: an absolute
/// path is used as it stands, a relative one is completed against the
/// current folder first. Raises the dataset's error on an open dataset.
void SetTablePath(DbfDataset& dataSet, const std::string& path);

}  // namespace dbf
