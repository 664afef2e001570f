/*
 * Pins the record and header lengths at zero whatever is passed; fetches read zero bytes and
 * stores are dropped.
 */
#include "storage/null_memo_file.h"

namespace dbf {

void NullMemoFile::SetRecordLength(int32_t) { MemoFile::SetRecordLength(0); }
void NullMemoFile::SetHeaderLength(int32_t) { MemoFile::SetHeaderLength(0); }
int32_t NullMemoFile::FetchRecord(int32_t, void*) { return 0; }
void NullMemoFile::StoreRecord(int32_t, const void*) {}

}  // namespace dbf
