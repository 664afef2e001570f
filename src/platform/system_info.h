// Facts of the host and the process: the computer name the engine records,
// the environment the programs consult, and whether standard input has
// bytes at hand.
#pragma once

#include <string>

namespace dbf {

// GetComputerNameA: the host name cut at its first dot, upper case, at most 15 characters.
std::string ComputerName();

// Whether the environment variable is set to a text that is not empty.
bool EnvironmentSet(const char* name);

// Whether standard input can be read now without waiting: a regular file,
// or a pipe or terminal with bytes (or its end) ready.
bool StandardInputReady();

}  // namespace dbf
