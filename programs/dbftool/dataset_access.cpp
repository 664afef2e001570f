/*
 * Points DbfDataset at command-line paths and opens it. SetDatasetPath makes the path absolute
 * before handing it over, and OpenDataset turns an engine AbortError into an invalid-file error.
 * It then warns on standard error when memo fields lack their memo file.
 */
#include "dataset_access.h"

#include "dataset/db_errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <iostream>

namespace dbftool {

void SetDatasetPath(dbf::DbfDataset& dataSet, const std::string& path)
{
    const std::string full = dbf::IsAbsolutePath(path) ? path : dbf::ExpandFullPath(path);
    dataSet.SetTableName(full);
}

void OpenDataset(dbf::DbfDataset& dataSet)
{
    try {
        dataSet.Open();
    } catch (const dbf::AbortError&) {
        // The AbortError's own details are dropped in favour of the invalid-file message.
        throw dbf::DbfError(dbf::msg::kInvalidDbfFile);
    }
    // The memo check runs only when the dataset has a table file.
    if (dataSet.TableFile()) WarnIfMemoFileMissing(*dataSet.TableFile(), std::cerr);
}

void WarnIfMemoFileMissing(const dbf::DbfFile& table, std::ostream& err)
{
    if (!table.HasMemoFields()) return;
    const std::string memo = dbf::ChangeFileExt(table.PathName(), table.MemoFileExtension());
    if (table.Files().IsRegularFile(dbf::NativePath(memo))) return;
    // Only the file name is printed, cut after the last '/' or '\'.
    const size_t slash = memo.find_last_of("/\\");
    err << (slash == std::string::npos ? memo : memo.substr(slash + 1)) << " is missing: memo fields read as null\n";
}

}  // namespace dbftool
