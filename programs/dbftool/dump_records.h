// Writing records as dump does, for the commands that pick them by key.
#pragma once

#include "index/index_file.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

namespace dbftool {

// The live records of the selected tag from the first key not below `from`
// to the last key not above `to`, one JSON object a line; returns how many.
long DumpIndexRange(dbf::DbfFile& table, dbf::IndexFile& index, const std::optional<std::vector<uint8_t>>& from,
                    const std::optional<std::vector<uint8_t>>& to, std::ostream& out);

}  // namespace dbftool
