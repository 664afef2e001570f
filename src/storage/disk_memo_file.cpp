/*
 * Reads and writes the memo header fields and the first block header, whose layout depends on the
 * table format. One of three static layout rows is chosen by format. Header accessors go through
 * Header().Bytes() and return 0 or do nothing when no header bytes are loaded. StoredMemoLength
 * reads the block buffer that is already loaded.
 */
#include "storage/disk_memo_file.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <climits>

namespace dbf {

const MemoLayout& MemoLayoutFor(TableFormat format)
{
    // dBase III always uses 512-byte blocks, whatever the header says.
    static constexpr MemoLayout kDbase3{false, 20, 512, true};
    // dBase IV and 7, the default, take the block length from header offset 20.
    static constexpr MemoLayout kDbase{false, 20, 0, true};
    // FoxPro is big-endian, with the block length at offset 6 and no block marks.
    static constexpr MemoLayout kFoxPro{true, 6, 0, false};
    switch (format) {
    case TableFormat::tfDbase3: return kDbase3;
    case TableFormat::tfFoxPro: return kFoxPro;
    default: return kDbase;
    }
}

DiskMemoFile::DiskMemoFile(const MemoFileSettings& settings)
    : MemoFile(settings), layout_(MemoLayoutFor(settings.tableFormat))
{
}

int32_t DiskMemoFile::BlockLengthFromHeader()
{
    // A fixed length wins. For example, dBase III gives 512 even if the header states 1024.
    if (layout_.fixedBlockLength != 0) return layout_.fixedBlockLength;
    const uint8_t* h = Header().Bytes();
    if (!h) return 0;
    return layout_.bigEndian ? ReadBE16(h + layout_.blockLengthOffset) : ReadLE16(h + layout_.blockLengthOffset);
}

int32_t DiskMemoFile::StoredMemoLength()
{
    const uint8_t* b = BlockBuffer();
    // Unmarked blocks take the big-endian second word, clamped, so 0xFFFFFFFF gives INT32_MAX
    // rather than a negative length.
    if (!layout_.markedBlocks) return static_cast<int32_t>(std::min<uint32_t>(ReadBE32(b + 4), INT32_MAX));
    // -1 tells the caller that the first block lacks the mark.
    if (!(b[0] == 0xFF && b[1] == 0xFF && b[2] == 0x08 && b[3] == 0x00)) return -1;
    // The stored length counts the 8 bytes of the block header.
    const uint32_t total = ReadLE32(b + 4);
    // For example, a total of 100 gives 92 memo bytes. A total below 8 gives 0 instead of wrapping
    // around.
    if (total < 8) return 0;
    return static_cast<int32_t>(std::min<uint32_t>(total - 8, INT32_MAX));
}

int32_t DiskMemoFile::NextFreeBlock()
{
    const uint8_t* h = Header().Bytes();
    if (!h) return 0;
    return static_cast<int32_t>(layout_.bigEndian ? ReadBE32(h) : ReadLE32(h));
}

void DiskMemoFile::SetNextFreeBlock(int32_t number)
{
    uint8_t* h = Header().Bytes();
    if (!h) return;
    if (layout_.bigEndian) WriteBE32(h, static_cast<uint32_t>(number));
    else WriteLE32(h, static_cast<uint32_t>(number));
}

void DiskMemoFile::SetBlockLengthInHeader(int32_t length)
{
    uint8_t* h = Header().Bytes();
    if (!h) return;
    // Only the low 16 bits of the length are stored.
    if (layout_.bigEndian) WriteBE16(h + layout_.blockLengthOffset, static_cast<uint16_t>(length));
    else WriteLE16(h + layout_.blockLengthOffset, static_cast<uint16_t>(length));
}

}  // namespace dbf
