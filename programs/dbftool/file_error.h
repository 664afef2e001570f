// An error about a file other than the command's table (an SQLite database
// export writes, say): its message names that file itself.
#pragma once

#include <stdexcept>
#include <string>

namespace dbftool {

class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, const std::string& message) : std::runtime_error(path + ": " + message) {}
};

}  // namespace dbftool
