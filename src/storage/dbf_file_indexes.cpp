// Index maintenance on behalf of the table's index files. No index file is
// opened by the table yet, so there is nothing to maintain: each operation
// stands where the table file informs its index files of appended, changed
// and deleted records.
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

namespace dbf {

int DbfFile::IndexFileCount() const { return 0; }
bool DbfFile::IndexHasKeyViolation(int, const uint8_t*) { return false; }
void DbfFile::IndexRaiseKeyViolation(int, int32_t number, const uint8_t*)
{
    throw DbfError(Format(msg::kKeyViolation, "", number, ""));
}
void DbfFile::IndexAddRecordKeys(int, int32_t, const uint8_t*) {}
void DbfFile::IndexRemoveRecordKeys(int, int32_t, const uint8_t*) {}
void DbfFile::IndexChangeRecordKeys(int, int32_t, const uint8_t*, const uint8_t*) {}
void DbfFile::IndexRemoveDistinctKeys(int, int32_t, const uint8_t*) {}
bool DbfFile::IndexWriteFailed(int) const { return false; }
void DbfFile::IndexClearWriteFailure(int) {}
void DbfFile::IndexBeginExclusiveAccess(int) {}
void DbfFile::IndexEndExclusiveAccess(int) {}
void DbfFile::CloseIndexFiles() {}

}  // namespace dbf
