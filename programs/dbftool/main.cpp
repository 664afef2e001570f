// dbftool: looks into dBase tables from the command line.
#include "commands.h"
#include "file_error.h"
#include "help_text.h"
#include "index/index_engine.h"
#include "platform/ascii.h"

#include <clocale>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

// The table a command works on: its first argument that names a .dbf file
// or a database container's .dbc (none for copy, whose messages say which
// of its two tables they mean).
std::string TableArgument(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "copy") return {};
    for (const std::string& arg : args) {
        if (arg.size() <= 4) continue;
        const std::string_view extension = std::string_view(arg).substr(arg.size() - 4);
        if (dbf::EqualsIgnoringAsciiCase(extension, ".dbf") || dbf::EqualsIgnoringAsciiCase(extension, ".dbc"))
            return arg;
    }
    return {};
}

// Whether a message names the file already (its path or its file name).
bool NamesFile(const std::string& message, const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return message.find(path) != std::string::npos || message.find(name) != std::string::npos;
}

// Whether the user asks for help on the command (--help or -h before "--").
bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

// "index" with its subcommand, when one is given; the command otherwise.
std::string HelpTopic(const std::string& command, const std::vector<std::string>& args)
{
    if (command == "index" && !args.empty() && !args.front().empty() && args.front()[0] != '-')
        return command + " " + args.front();
    return command;
}

// Output that could not all be written (a full disk, a closed pipe) is a
// failure, whatever the command made of it.
int FinishOutput(int status)
{
    std::cout.flush();
    if (std::cout) return status;
    // The stream keeps no reason; the last failed call's is named when it
    // is one a write gives.
    const int error = errno;
    const bool writeReason = error == ENOSPC || error == EPIPE || error == EIO || error == EFBIG || error == EDQUOT;
    std::cerr << "dbftool: cannot write the output" << (writeReason ? std::string(": ") + std::strerror(error) : "")
              << '\n';
    return 1;
}

int RunTool(int argc, char** argv)
{
    // The user's locale, as programs take it; nothing the engine or the tool
    // reads or writes depends on it.
    std::setlocale(LC_ALL, "");
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        std::cerr << dbftool::kToolUsage << "\nTry 'dbftool --help' for more information.\n";
        return 2;
    }
    const std::string command = argv[1];
    // Tables open their production index and keep it up to date.
    dbf::StartIndexEngine();
    const std::vector<std::string> args(argv + 2, argv + argc);
    const std::string topic = HelpTopic(command, args);
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            if (!args.empty() && !args.front().empty() && args.front()[0] != '-') {
                const std::string asked = HelpTopic(args.front(), {args.begin() + 1, args.end()});
                if (!dbftool::PrintCommandHelp(asked, std::cout)) throw dbftool::UsageError("unknown command " + asked);
            } else {
                dbftool::PrintToolHelp(std::cout);
            }
            return 0;
        }
        if (command == "--version" || command == "version") {
            std::cout << "dbftool " << DBFTOOL_VERSION << '\n';
            return 0;
        }
        if (AsksForHelp(args)) {
            if (!dbftool::PrintCommandHelp(topic, std::cout)) throw dbftool::UsageError("unknown command " + topic);
            return 0;
        }
        if (command == "info") return dbftool::RunInfo(args, std::cout);
        if (command == "dump") return dbftool::RunDump(args, std::cout);
        if (command == "create") return dbftool::RunCreate(args, std::cout);
        if (command == "append") return dbftool::RunAppend(args, std::cin, std::cout);
        if (command == "delete") return dbftool::RunDelete(args, std::cout);
        if (command == "eval") return dbftool::RunEval(args, std::cout);
        if (command == "index") return dbftool::RunIndex(args, std::cout);
        if (command == "seek") return dbftool::RunSeek(args, std::cout);
        if (command == "copy") return dbftool::RunCopy(args, std::cout);
        if (command == "locate") return dbftool::RunLocate(args, std::cout);
        if (command == "export") return dbftool::RunExport(args, std::cout);
        throw dbftool::UsageError("unknown command " + command);
    } catch (const dbftool::UsageError& e) {
        std::cout.flush();
        const std::string usage = dbftool::CommandUsage(topic);
        std::cerr << "dbftool: " << e.what() << '\n'
                  << (usage.empty() ? dbftool::kToolUsage : usage) << '\n'
                  << "Try 'dbftool " << (usage.empty() ? "" : topic + " ") << "--help' for more information.\n";
        return 2;
    } catch (const dbftool::FileError& e) {
        std::cout.flush();
        std::cerr << "dbftool: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        // Every error line names the table it is about, unless the engine's
        // message names the file already.
        const std::string message = e.what();
        const std::string table = TableArgument(command, args);
        std::cerr << "dbftool: " << (table.empty() || NamesFile(message, table) ? "" : table + ": ") << message
                  << '\n';
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) { return FinishOutput(RunTool(argc, argv)); }
