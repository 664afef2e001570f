// The memo file on disk of every table format: the .dbt of dBase III, IV and
// 7 and the .fpt of FoxPro, one class whose format differences are one row
// of a layout table.
#pragma once

#include "storage/memo_file.h"

namespace dbf {

// Where a memo file's format keeps what differs between formats.
struct MemoLayout {
    bool bigEndian;             // numbers in the header and block headers (FoxPro)
    int32_t blockLengthOffset;  // header offset of the stated block length (16 bits)
    int32_t fixedBlockLength;   // the length used whatever the header states; 0: as stated
    // A memo's first block starts FF FF 08 00 and a length that counts those
    // 8 bytes (dBase IV and 7); otherwise the length is the second 32-bit
    // number of the block (FoxPro). dBase III blocks carry neither.
    bool markedBlocks;
};

const MemoLayout& MemoLayoutFor(TableFormat format);

class DiskMemoFile : public MemoFile {
public:
    explicit DiskMemoFile(const MemoFileSettings& settings);

    int32_t BlockLengthFromHeader() override;
    int32_t StoredMemoLength() override;
    int32_t NextFreeBlock() override;
    void SetNextFreeBlock(int32_t number) override;
    void SetBlockLengthInHeader(int32_t length) override;

private:
    const MemoLayout& layout_;
};

}  // namespace dbf
