/*
 * Runs command lines for tests through the shell, with standard input, output and error passed
 * through files in a temporary folder that is removed on return. Dbftool quotes the configured
 * tool path and each argument, then hands the line to Shell.
 */
#include "tool_run.h"

#include "test_support.h"

#include <cstdlib>
#include <sys/wait.h>

namespace dbftest {
namespace {

std::string ReadText(const std::string& path)
{
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string Quote(const std::string& arg)
{
    std::string q = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so it's becomes
    // 'it'\''s'.
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolRun Shell(const std::string& command, const std::string& input)
{
    TempDir dir;
    WriteFileBytes(dir.File("in"), std::vector<uint8_t>(input.begin(), input.end()));
    const std::string full = command + " <" + Quote(dir.File("in")) + " >" + Quote(dir.File("out")) + " 2>" +
                             Quote(dir.File("err"));
    ToolRun run;
    const int status = std::system(full.c_str());
    // A shell ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(dir.File("out"));
    run.err = ReadText(dir.File("err"));
    return run;
}

ToolRun Dbftool(const std::vector<std::string>& args, const std::string& input)
{
    std::string command = Quote(DBF_DBFTOOL);
    for (const std::string& a : args) command += " " + Quote(a);
    return Shell(command, input);
}

}  // namespace dbftest
