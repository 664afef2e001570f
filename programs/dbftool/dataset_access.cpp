#include "dataset_access.h"

#include "dataset/db_errors.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"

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
        throw dbf::DbfError(dbf::msg::kInvalidDbfFile);
    }
}

}  // namespace dbftool
