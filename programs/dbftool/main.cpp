// dbftool: looks into dBase tables from the command line.
#include "commands.h"
#include "index/index_engine.h"

#include <clocale>
#include <cerrno>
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
        << "       [--filter EXPR [--ignore-case] [--no-partial]]\n"
        << "                                only the records for which the expression\n"
        << "                                holds (text compared trimmed, case sensitive\n"
        << "                                unless --ignore-case; 'abc*' matches a prefix\n"
        << "                                unless --no-partial)\n"
        << "  eval FILE.dbf EXPR            the expression's value for every live record,\n"
        << "                                one JSON value per line (text fields raw,\n"
        << "                                as in index keys)\n"
        << "  create FILE.dbf --level 3|4|7|25 [--codepage N] [--force] FIELD...\n"
        << "                                a new empty table; each FIELD is\n"
        << "                                NAME:LETTER[:LENGTH[:DECIMALS]], for example\n"
        << "                                TITLE:C:60 WORDS:M AGE:N:3:0 BORN:D\n"
        << "  append FILE.dbf               appends a record for every line of standard\n"
        << "                                input: a JSON object as dump writes it (keys\n"
        << "                                are field names, missing keys are empty)\n"
        << "  delete FILE.dbf RECNO...      marks records deleted\n"
        << "  index list FILE.dbf [--json]  the tags of the production index (and of\n"
        << "                                NDX files given with --ndx FILE.ndx)\n"
        << "  index create FILE.dbf TAG EXPR [--unique|--distinct] [--descending]\n"
        << "                                a new tag, filled from the records (with\n"
        << "                                --ndx FILE.ndx a new NDX file, tag FILE)\n"
        << "  index drop FILE.dbf TAG       removes a tag (or with --ndx its file)\n"
        << "  index check FILE.dbf          walks every tag; exit status 1 when a key is\n"
        << "                                out of order, missing or dangling\n"
        << "  dump FILE.dbf --index TAG [--from KEY] [--to KEY]\n"
        << "                                the records in the tag's order, within keys\n"
        << "                                (other dump options, --filter too, apply)\n"
        << "  seek FILE.dbf TAG KEY [--nearest]\n"
        << "                                the records with that key (or the next key)\n"
        << "  locate FILE.dbf FIELD=VALUE... [--partial] [--ignore-case]\n"
        << "                                the first record whose fields hold the values\n"
        << "                                (--partial: the last value may be a prefix;\n"
        << "                                dates as YYYY-MM-DD); exit status 1 when none\n"
        << "  copy SRC.dbf DST.dbf [--create [--codepage N]]\n"
        << "                                appends every live record of SRC to DST,\n"
        << "                                field by field by position, memos included;\n"
        << "                                --create first makes DST empty in SRC's image\n"
        << "                                and copies the records as SRC stores them\n"
        << "                                (--codepage N: DST's text in code page N)\n"
        << "                                (SRC is read read-only, DST written shared)\n"
        << "  help                          this text\n\n"
        << "info and dump open tables read-only; append and delete open them shared for\n"
        << "reading and writing, under the locking protocol, so that several programs\n"
        << "can use one table at once; they keep the production index and NDX files\n"
        << "given with --ndx up to date. Memo values are text; an empty memo is null.\n"
        << "-- ends the options: an expression after it may begin with \"-\".\n";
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
        std::cerr << kUsage << '\n';
        return 2;
    }
    const std::string command = argv[1];
    // Tables open their production index and keep it up to date.
    dbf::StartIndexEngine();
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "--help" || command == "-h" || command == "help") {
            PrintHelp(std::cout);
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

}  // namespace

int main(int argc, char** argv) { return FinishOutput(RunTool(argc, argv)); }
