// dbftool append FILE.dbf [--ndx FILE.ndx]: appends one record for every JSON line read from
// standard input, under the table's locking protocol, with the table open
// shared so that other programs may use it at the same time.
#include "commands.h"
#include "index_access.h"
#include "json_input.h"
#include "record_input.h"
#include "table_access.h"

#include <istream>

namespace dbftool {

int RunAppend(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    std::string path;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && !arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
        if (!path.empty()) throw UsageError("more than one file given");
        path = arg;
    }
    if (path.empty()) throw UsageError("no table file given");

    auto table = OpenTableForWriting(path);
    OpenNdxFiles(*table, ndxFiles);
    RecordInput input(*table, TextCodePage(*table));
    std::vector<uint8_t> record;
    std::string line;
    long lineNumber = 0;
    long appended = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        try {
            input.Fill(ParseJsonObjectLine(line), record);
        } catch (const std::exception& e) {
            throw InputError("line " + std::to_string(lineNumber) + ": " + e.what() + " (" +
                             std::to_string(appended) + " records appended)");
        }
        table->AppendRecord(record.data());
        ++appended;
    }
    // Closing reports what the destructor would swallow (a table file removed meanwhile).
    table->CloseTable();
    (void)out;
    return 0;
}

}  // namespace dbftool
