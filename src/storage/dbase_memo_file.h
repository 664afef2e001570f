// The .dbt memo file of dBase III, dBase IV and dBase 7 tables.
#pragma once

#include "storage/memo_file.h"

namespace dbf {

class DbaseMemoFile : public MemoFile {
public:
    using MemoFile::MemoFile;

    int32_t BlockLengthFromHeader() override;
    int32_t StoredMemoLength() override;
    int32_t NextFreeBlock() override;
    void SetNextFreeBlock(int32_t number) override;
    void SetBlockLengthInHeader(int32_t length) override;
};

}  // namespace dbf
