// The checks the main window makes before it opens or copies a table, and
// the file names it adds to the engine's messages, so that every message
// says which file it is about and nothing is written when a copy cannot be
// right.
#pragma once

#include <string>

namespace dbf {
class DataSet;
class DbfDataset;
}  // namespace dbf

namespace songmerge {

// The file the dataset opens: its folder and table name.
std::string TableFile(const dbf::DbfDataset& table);

// The message with the file named after it, unless it names the file already.
std::string WithFileName(const std::string& message, const std::string& file);

// Opens the table (nothing when it is open); an error names its file.
void OpenTable(dbf::DbfDataset& table);

// Refuses (DbfError) a copy of a whole table onto itself: the source and
// the target are the same file, under whatever names.
void CheckNotSameFile(const dbf::DbfDataset& source, const dbf::DbfDataset& target);

// Refuses (DbfError, naming the field) a copy by position between tables
// whose fields do not match: the target has fewer fields, or a field holds
// another kind of value (text, number, date, logical, binary) than the
// field at its place in the other table. Tables that are not open pass.
void CheckLayouts(dbf::DbfDataset& source, dbf::DbfDataset& target);

}  // namespace songmerge
