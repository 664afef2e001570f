// dbftool copy SRC.dbf DST.dbf [--create]: appends every live record of SRC
// to DST field by field by position, memos included, each record posted on
// its own, through the datasets of both tables; --create first makes DST
// anew, empty, in SRC's layout, level and language driver.
#include "commands.h"
#include "dataset/record_copy.h"
#include "dataset_access.h"
#include "storage/dbf_file.h"

#include <ostream>

namespace dbftool {

int RunCopy(const std::vector<std::string>& args, std::ostream& out)
{
    std::vector<std::string> paths;
    bool create = false;
    for (const std::string& arg : args) {
        if (arg == "--create") create = true;
        else if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
        else paths.push_back(arg);
    }
    if (paths.size() != 2) throw UsageError("copy needs a source and a target table");

    dbf::DbfDataset source;
    SetDatasetPath(source, paths[0]);
    source.SetReadOnly(true);
    OpenDataset(source);

    dbf::DbfDataset target;
    if (create) {
        // A table takes the language driver of the table its component opened
        // last: the target's component reads the source's first.
        SetDatasetPath(target, paths[0]);
        target.SetReadOnly(true);
        OpenDataset(target);
        target.Close();
        target.SetReadOnly(false);
        SetDatasetPath(target, paths[1]);
        target.CreateEmptyTableFrom(source.GetTableFieldDefs());
    } else {
        SetDatasetPath(target, paths[1]);
    }
    OpenDataset(target);

    // Text goes through the program's code page only between tables whose
    // code pages differ; otherwise it is copied as the source holds it.
    if (source.TableFile()->EffectiveCodePage() == target.TableFile()->EffectiveCodePage()) {
        for (int i = 0; i < source.FieldCount(); ++i) source.Fields()[i].SetTransliterate(false);
        for (int i = 0; i < target.FieldCount(); ++i) target.Fields()[i].SetTransliterate(false);
    }
    const int copied = dbf::AppendAllRecords(source, target);
    target.Close();
    out << copied << (copied == 1 ? " record copied\n" : " records copied\n");
    return 0;
}

}  // namespace dbftool
