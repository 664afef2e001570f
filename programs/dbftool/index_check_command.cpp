// dbftool index check FILE.dbf [--ndx FILE.ndx]...: walks every tag and
// reports keys out of order, live records missing from a tag and entries
// pointing at no record; exit status 1 when anything is wrong. A damaged
// index file is reported, never trusted.
#include "commands.h"
#include "index/index_check.h"
#include "index/table_indexes.h"
#include "index_access.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "table_access.h"

namespace dbftool {

namespace {

bool Report(dbf::DbfFile& table, dbf::IndexFile& index, std::ostream& out)
{
    bool sound = true;
    for (const dbf::IndexCheckResult& result : dbf::CheckIndexFile(table, index)) {
        const std::string tag = index.IsMdx() ? result.tag : dbf::ExtractFileName(result.tag);
        if (result.problems.empty()) {
            out << tag << ": " << result.entries << " keys, sound\n";
            continue;
        }
        sound = false;
        out << tag << ": damaged\n";
        for (const std::string& problem : result.problems) out << "  " << problem << '\n';
    }
    return sound;
}

}  // namespace

int RunIndexCheck(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    for (const std::string& arg : args)
        if (arg.size() > 1 && arg[0] == '-') throw UsageError("unknown option " + arg);
    if (args.size() != 1) throw UsageError("index check needs FILE.dbf");

    auto table = OpenTableForReading(args[0]);
    bool sound = true;
    try {
        RequireUsableProductionIndex(*table);
    } catch (const std::exception& e) {
        out << dbf::ExtractFileName(dbf::ChangeFileExt(table->PathName(), ".mdx")) << ": cannot be used: " << e.what()
            << '\n';
        sound = false;
    }
    if (dbf::IndexFile* production = dbf::ProductionIndexOf(*table)) sound = Report(*table, *production, out) && sound;
    for (const std::string& file : ndxFiles) {
        try {
            OpenNdxFiles(*table, {file});
        } catch (const std::exception& e) {
            out << dbf::ExtractFileName(file) << ": cannot be used: " << e.what() << '\n';
            sound = false;
            continue;
        }
        sound = Report(*table, *dbf::FindIndexFile(*table, file), out) && sound;
    }
    return sound ? 0 : 1;
}

}  // namespace dbftool
