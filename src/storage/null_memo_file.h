// Stands in for the memo file of a table whose memo file is missing: every
// memo reads as empty, and nothing can be stored.
#pragma once

#include "storage/memo_file.h"

namespace dbf {

class NullMemoFile : public MemoFile {
public:
    using MemoFile::MemoFile;

    void SetRecordLength(int32_t length) override;
    void SetHeaderLength(int32_t length) override;
    void CloseStorage() override {}
    void OpenStorage() override {}
    int32_t FetchRecord(int32_t number, void* buffer) override;
    void StoreRecord(int32_t number, const void* buffer) override;

    int32_t BlockLengthFromHeader() override { return 0; }
    int32_t StoredMemoLength() override { return 0; }
    int32_t NextFreeBlock() override { return 0; }
    void SetNextFreeBlock(int32_t) override {}
    void SetBlockLengthInHeader(int32_t) override {}
};

}  // namespace dbf
