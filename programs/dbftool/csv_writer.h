// Writing CSV fields (RFC 4180: a field with a comma, quote or line break is
// quoted, quotes doubled).
#pragma once

#include <string>
#include <string_view>

namespace dbftool {

std::string CsvField(std::string_view text);

}  // namespace dbftool
