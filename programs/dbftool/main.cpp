// dbftool: looks into dBase tables from the command line.
#include "commands.h"

#include <cstring>
#include <exception>
#include <iostream>

namespace {

const char* const kUsage = "usage: dbftool COMMAND [OPTIONS] FILE.dbf";

void PrintHelp(std::ostream& out)
{
    out << kUsage << "\n\n"
        << "Commands:\n"
        << "  info [--json] FILE.dbf        format, header facts and fields of a table\n"
        << "  dump FILE.dbf [--format jsonl|csv] [--deleted]\n"
        << "                                the records in physical order (live ones\n"
        << "                                only unless --deleted is given)\n"
        << "  help                          this text\n\n"
        << "Tables are opened read-only and shared; nothing is written to them.\n";
}

}  // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    if (argc < 2) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            PrintHelp(std::cout);
            return 0;
        }
        if (command == "info") return dbftool::RunInfo(args, std::cout);
        if (command == "dump") return dbftool::RunDump(args, std::cout);
        throw dbftool::UsageError("unknown command " + command);
    } catch (const dbftool::UsageError& e) {
        std::cout.flush();
        std::cerr << "dbftool: " << e.what() << '\n' << kUsage << '\n';
        return 2;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << e.what() << '\n';
        return 1;
    }
}
