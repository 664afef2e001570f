// Host facts the engine records: the computer name.
#pragma once

#include <string>

namespace dbf {

// GetComputerNameA: the host name cut at its first dot, upper case, at most 15 characters.
std::string ComputerName();

}  // namespace dbf
