// dbftool index check FILE.dbf [--ndx FILE.ndx]...: walks every tag and
// reports keys out of order, live records missing from a tag and entries
// pointing at no record; exit status 1 when anything is wrong. A damaged
// index file is reported, never trusted.
#include "cdx_access.h"
#include "commands.h"
#include "index/cdx_check.h"
#include "index/cdx_table.h"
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

// The tags of a FoxPro compound index: stale when entries and records
// disagree (the file was not kept up to date), damaged when the tree is.
bool ReportCdx(dbf::DbfFile& table, const std::string& path, const std::string& note, std::ostream& out)
{
    const std::string name = dbf::ExtractFileName(path);
    std::unique_ptr<dbf::CdxFile> file;
    try {
        file = dbf::CdxFile::Open(path);
        dbf::ResolveCdxKeyKinds(*file, table);
    } catch (const std::exception& e) {
        out << name << ": cannot be used: " << e.what() << '\n';
        return false;
    }
    if (!note.empty()) out << name << ": " << note << '\n';
    bool sound = true;
    for (const dbf::CdxCheckResult& result : dbf::CheckCdxFile(*file, table)) {
        const std::string compared =
            result.keysNotCompared.empty() ? "" : " (keys not compared: " + result.keysNotCompared + ")";
        if (result.problems.empty()) {
            out << result.tag << ": " << result.entries << " keys, sound" << compared << '\n';
            continue;
        }
        sound = false;
        out << result.tag << ": " << (result.damaged ? "damaged" : "stale") << ", " << result.entries << " keys"
            << compared << '\n';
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
    // The table's FoxPro compound index; one of its name that the header
    // does not announce is left out of date by FoxPro too, and said so.
    const std::string cdx = dbf::StructuralCdxPath(*table);
    if (!cdx.empty()) {
        sound = ReportCdx(*table, cdx, "", out) && sound;
    } else if (!table->CdxPath().empty()) {
        sound = ReportCdx(*table, table->CdxPath(),
                          "not announced by the table's header, so FoxPro leaves it out of date", out) &&
                sound;
    }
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
