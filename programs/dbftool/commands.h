// The commands of dbftool. Each takes the arguments after its name and
// returns the exit status; usage errors raise UsageError.
#pragma once

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace dbftool {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For commands with no options of their own left to read: whether arg is an
// operand. "--" ends the options (and is no operand); before it, a word that
// starts with '-' is an unknown option.
inline bool IsOperand(const std::string& arg, bool& optionsEnded)
{
    if (!optionsEnded && arg == "--") {
        optionsEnded = true;
        return false;
    }
    if (!optionsEnded && !arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
    return true;
}

int RunInfo(const std::vector<std::string>& args, std::ostream& out);
int RunDump(const std::vector<std::string>& args, std::ostream& out);
int RunCreate(const std::vector<std::string>& args, std::ostream& out);
int RunAppend(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
int RunDelete(const std::vector<std::string>& args, std::ostream& out);
int RunEval(const std::vector<std::string>& args, std::ostream& out);
int RunIndex(const std::vector<std::string>& args, std::ostream& out);
int RunIndexList(const std::vector<std::string>& args, std::ostream& out);
int RunIndexCreate(const std::vector<std::string>& args, std::ostream& out);
int RunIndexDrop(const std::vector<std::string>& args, std::ostream& out);
int RunIndexCheck(const std::vector<std::string>& args, std::ostream& out);
int RunSeek(const std::vector<std::string>& args, std::ostream& out);
int RunCopy(const std::vector<std::string>& args, std::ostream& out);
int RunLocate(const std::vector<std::string>& args, std::ostream& out);
int RunExport(const std::vector<std::string>& args, std::ostream& out);

}  // namespace dbftool
