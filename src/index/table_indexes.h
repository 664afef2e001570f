// The table's side of its index files that needs the index engine: opening
// the production index with the table, opening or creating an index file
// or tag on request, and filling a new tag from the table's records.
#pragma once

#include "index/index_defs.h"
#include "platform/exception.h"

#include <memory>
#include <string>

namespace dbf {

class DbfFile;
class IndexFile;
class TableIndex;

// The production index opener the engine registers with the storage layer:
// opens path with the table's access mode; null when the collation is
// refused, or, for a table opened read-only, when the file cannot be used
// (the table is then read without it).
std::unique_ptr<TableIndex> OpenProductionIndexFile(DbfFile& table, const std::string& path);

// The index file registered under the name (a tag of the production index,
// or an index file), or null.
IndexFile* FindIndexFile(DbfFile& table, const std::string& name);
IndexFile* ProductionIndexOf(const DbfFile& table);

// Opens the index named (a tag name without extension, or an index file
// name with one) and, when create is set or the production index lacks the
// tag, creates it from expression and fills it. Errors while creating undo
// what was added and are swallowed; when error is given it receives the
// message of such an error (empty when none), and errorKind its kind.
void OpenOrCreateIndex(DbfFile& table, const std::string& name, const std::string& expression, IndexOptions options,
                       bool create, std::string* error = nullptr, ErrorKind* errorKind = nullptr);

// Fills a tag (or, with an empty name, the whole file) from every record.
void FillIndex(DbfFile& table, IndexFile& index, const std::string& tagName);

}  // namespace dbf
