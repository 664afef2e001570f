// dbftool index drop FILE.dbf TAG [--ndx FILE.ndx]: removes a tag of the
// production index, or of a FoxPro table's structural .cdx (the last one
// takes the index file and the table's link to it along), or an NDX file.
// Needs the table alone.
#include "cdx_access.h"
#include "commands.h"
#include "index/cdx_tags.h"
#include "index/table_indexes.h"
#include "index_access.h"
#include "platform/scope_exit.h"
#include "record_input.h"
#include "storage/dbf_errors.h"
#include "table_access.h"

namespace dbftool {

int RunIndexDrop(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    for (const std::string& arg : args)
        if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
    if (args.size() != 2) throw UsageError("index drop needs FILE.dbf TAG");
    if (ndxFiles.size() > 1) throw UsageError("index drop takes one --ndx file");
    const std::string& path = args[0];
    const std::string& tag = args[1];

    if (ndxFiles.empty() && TableIsFoxPro(path)) {
        // A tag of the structural .cdx, dropped with the table held alone.
        auto table = OpenTableForWriting(path, true);
        table->BeginExclusiveAccess();
        const dbf::ScopeExit endExclusive([&] { table->EndExclusiveAccess(); });
        table->RequireExclusiveAccess();
        dbf::DropCdxTag(*table, tag);
        return 0;
    }
    auto table = OpenTableForWriting(path);
    OpenNdxFiles(*table, ndxFiles);
    dbf::IndexFile* index = nullptr;
    if (!ndxFiles.empty()) {
        index = dbf::FindIndexFile(*table, ndxFiles.front());
    } else {
        index = dbf::ProductionIndexOf(*table);
        if (!index || index->FindTagNo(tag) < 0) throw InputError("the production index has no tag " + tag);
    }
    table->BeginExclusiveAccess();
    {
        const dbf::ScopeExit endExclusive([&] { table->EndExclusiveAccess(); });
        table->RequireExclusiveAccess();
        if (!ndxFiles.empty()) {
            index->RemoveIndex(tag);  // erases the file
            table->RemoveIndexFile(index);
        } else {
            index->RemoveIndex(tag);
            table->UnregisterIndexName(tag);
            if (index->TagCount() == 0) {
                std::unique_ptr<dbf::TableIndex> removed = table->RemoveIndexFile(index);
                index->CloseIndexFile();
                index->EraseFile();
                table->Header().Bytes()[28] = 0;
                table->SaveHeader();
            }
        }
    }
    (void)out;
    return 0;
}

}  // namespace dbftool
