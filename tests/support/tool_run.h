// Running the built dbftool (or any command line) from tests.
#pragma once

#include <string>
#include <vector>

namespace dbftest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The argument quoted for the shell.
std::string Quote(const std::string& arg);
// Runs a shell command line with the given standard input; collects its
// output, error output and exit status.
ToolRun Shell(const std::string& command, const std::string& input = "");
// Runs the dbftool built beside the tests.
ToolRun Dbftool(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace dbftest
