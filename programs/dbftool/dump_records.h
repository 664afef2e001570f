// Writing records as dump does, for the commands that pick them by key.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dbftool {

// The live records of a tag (of the table's production index, or of one of
// the NDX files) from the first key not below `from` to the last key not
// above `to`, one JSON object a line; with nearest, those with the first
// key not below `from` (the key found stands for both ends). Returns how
// many were written.
long DumpIndexRange(const std::string& path, const std::vector<std::string>& ndxFiles, const std::string& tag,
                    const std::optional<std::string>& fromText, const std::optional<std::string>& toText,
                    bool nearest, std::ostream& out);

}  // namespace dbftool
