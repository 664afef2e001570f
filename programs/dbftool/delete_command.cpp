// dbftool delete FILE.dbf RECNO... [--ndx FILE.ndx]: marks records deleted, each under its
// record lock, with the table open shared.
#include "commands.h"
#include "index_access.h"
#include "record_input.h"
#include "storage/dbf_errors.h"
#include "table_access.h"

#include <charconv>

namespace dbftool {

// --ndx options are taken out of a copy of the arguments first. The first remaining operand is the
// table; every other operand is a record number.
int RunDelete(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    std::string path;
    std::vector<int32_t> numbers;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!IsOperand(arg, optionsEnded)) continue;
        if (path.empty()) {
            path = arg;
            continue;
        }
        int32_t n = 0;
        const auto [ptr, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), n);
        // Rejects 0, negatives, non-digits and int32 overflow. A repeated number is allowed: on
        // its second turn the record is already marked and is skipped.
        if (ec != std::errc() || ptr != arg.data() + arg.size() || n < 1)
            throw UsageError("bad record number " + arg);
        numbers.push_back(n);
    }
    if (path.empty()) throw UsageError("no table file given");
    if (numbers.empty()) throw UsageError("no record numbers given");

    auto table = OpenTableForWriting(path);
    OpenNdxFiles(*table, ndxFiles);
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    for (const int32_t n : numbers) {
        // Existence is checked per record as it comes, so records deleted before a bad number stay
        // deleted.
        if (n > table->CountRecords())
            throw InputError("record " + std::to_string(n) + " does not exist (the table has " +
                             std::to_string(table->CountRecords()) + ")");
        // After BeginRecordEdit fills `record`, a record already marked deleted only has its lock
        // released and is not written again.
        table->BeginRecordEdit(n, record.data());
        if (record[0] == '*') {
            table->Locks().Release(n);
            continue;
        }
        // NoteRecordDeleted is given the image while it still carries its live mark, before the
        // '*' is set.
        table->NoteRecordDeleted(n, record.data());
        record[0] = '*';
        table->FinishRecordEdit(n, record.data());
        // A write failure is checked after each record and cleared before it is raised.
        if (table->WriteFailed()) {
            table->ClearWriteFailure();
            throw dbf::DbfWriteError(dbf::msg::kWriteError);
        }
    }
    table->CloseTable();
    (void)out;
    return 0;
}

}  // namespace dbftool
