// The .fpt memo file of FoxPro tables (big-endian block headers).
#pragma once

#include "storage/memo_file.h"

namespace dbf {

class FoxProMemoFile : public MemoFile {
public:
    using MemoFile::MemoFile;

    int32_t BlockLengthFromHeader() override;
    int32_t StoredMemoLength() override;
    int32_t NextFreeBlock() override;
    void SetNextFreeBlock(int32_t number) override;
    void SetBlockLengthInHeader(int32_t length) override;
};

}  // namespace dbf
