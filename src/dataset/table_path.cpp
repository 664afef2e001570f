// A table path completed against the current folder.
#include "dataset/table_path.h"

#include "dataset/dbf_dataset.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"

namespace dbf {

void SetTablePath(DbfDataset& dataSet, const std::string& path)
{
    dataSet.SetTableName(IsAbsolutePath(path) ? path : ExpandFullPath(path));
}

}  // namespace dbf
