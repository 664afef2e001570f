// What the benchmarks share: a scratch folder of their own and the making
// of their tables through the table file.
#pragma once

#include "storage/dbf_file.h"

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

namespace dbf::bench {

// The folder <base>/<prefix>_<process id>, created when it is not there.
std::string ScratchDir(const std::string& prefix,
                       const std::filesystem::path& base = std::filesystem::temp_directory_path());

// One field of a bench table.
struct BenchField {
    const char* name;
    char letter;
    int size;
    int decimals = 0;
};

// Creates the table at path with these fields (512-byte memo blocks), in the
// exclusive mode, and leaves it open.
void CreateTableOpen(DbfFile& table, const std::string& path, TableFormat format,
                     std::initializer_list<BenchField> fields, uint8_t languageId = 0);

// Saves text as a new memo of the open table and points the memo field at
// index field of record to it.
void StoreMemo(DbfFile& table, int field, uint8_t* record, const std::string& text);

}  // namespace dbf::bench
