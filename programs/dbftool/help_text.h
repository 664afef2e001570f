// The usage and help texts of dbftool and of each of its commands.
#pragma once

#include <ostream>
#include <string>

namespace dbftool {

// "usage: dbftool COMMAND [OPTIONS] FILE.dbf"
extern const char* const kToolUsage;

// The whole help: every command with its options.
void PrintToolHelp(std::ostream& out);

// The help of one command ("dump", "index", "index create", ...); false
// when there is no such command.
bool PrintCommandHelp(const std::string& command, std::ostream& out);

// The usage lines of the command, each starting with "usage: dbftool"; empty
// when there is no such command.
std::string CommandUsage(const std::string& command);

}  // namespace dbftool
