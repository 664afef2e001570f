// dbftool copy SRC.dbf DST.dbf [--create [--codepage N]]: appends every live
// record of SRC to DST field by field by position, memos included, each
// record posted on its own, through the datasets of both tables; text goes
// from SRC's code page straight to DST's. --create first makes DST anew,
// empty, in SRC's image (version byte, field descriptors and their flags,
// language driver, memo block length) and copies the records as SRC stores
// them; --codepage N gives DST the language driver of code page N instead,
// and the text is converted to it.
#include "code_page_option.h"
#include "commands.h"
#include "dataset/record_copy.h"
#include "dataset_access.h"
#include "platform/paths.h"
#include "storage/dbf_globals.h"
#include "storage/code_page_file.h"
#include "storage/dbf_common.h"
#include "storage/dbf_file.h"

#include <optional>
#include <ostream>
#include <stdexcept>

namespace dbftool {

namespace {

std::string CountText(int copied) { return std::to_string(copied) + (copied == 1 ? " record copied" : " records copied"); }

std::string FullPath(const std::string& path) { return dbf::IsAbsolutePath(path) ? path : dbf::ExpandFullPath(path); }

}  // namespace

int RunCopy(const std::vector<std::string>& args, std::ostream& out)
{
    std::vector<std::string> paths;
    bool create = false;
    std::optional<std::string> codePage;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--create") {
            create = true;
        } else if (arg == "--codepage") {
            if (i + 1 >= args.size()) throw UsageError("--codepage needs a value");
            codePage = args[++i];
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2) throw UsageError("copy needs a source and a target table");
    if (codePage && !create) throw UsageError("--codepage needs --create");

    dbf::DbfDataset source;
    SetDatasetPath(source, paths[0]);
    source.SetReadOnly(true);
    OpenDataset(source);
    // Nothing is written to a target that is the source under another name.
    dbf::RefuseCopyOntoItself(source.TableFile()->PathName(), FullPath(paths[1]));
    // UTF-8 is stated by language driver 0 and a code-page file.
    const bool utf8 = codePage && NamesUtf8(*codePage);
    const int languageDriver =
        utf8 ? 0 : codePage ? LanguageDriverForCodePage(*codePage, source.TableFile()->TableFormat()) : -1;

    dbf::DbfDataset target;
    SetDatasetPath(target, paths[1]);
    if (create) target.CreateEmptyTableLike(source, languageDriver);
    if (utf8) {
        try {
            dbf::WriteCodePageFile(FullPath(paths[1]), dbf::LabelForCodePage(dbf::kUtf8CodePage));
        } catch (...) {
            // The target is no copy without the file stating its code page.
            dbf::EngineGlobals().Files->Remove(dbf::NativePath(FullPath(paths[1])));
            throw;
        }
    }
    OpenDataset(target);

    int copied = 0;
    dbf::RecordCopyOptions options;
    options.progress = [&copied](int count) { copied = count; };
    try {
        if (create) dbf::CopyStoredRecords(source, target, options);
        else dbf::AppendAllRecords(source, target, options);
        target.Close();
    } catch (const std::exception& e) {
        // The records before the one that failed are in the target.
        throw std::runtime_error(std::string(e.what()) + " (" + CountText(copied) + " before the error)");
    }
    out << CountText(copied) << '\n';
    return 0;
}

}  // namespace dbftool
