/*
 * Reads and writes the FoxPro memo file's header and block fields as big-endian numbers: the next
 * free block at the header's start, the block length as 16 bits at offset 6, and a memo's length
 * at offset 4 of its block. Without a header buffer the header getters return 0 and the setters do
 * nothing.
 */
#include "storage/foxpro_memo_file.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <climits>

namespace dbf {

int32_t FoxProMemoFile::BlockLengthFromHeader()
{
    const uint8_t* h = HeaderBuffer();
    return h ? ReadBE16(h + 6) : 0;
}

int32_t FoxProMemoFile::StoredMemoLength()
{
    // Clamped so that a stored length above INT32_MAX does not turn negative.
    return static_cast<int32_t>(std::min<uint32_t>(ReadBE32(BlockBuffer() + 4), INT32_MAX));
}

int32_t FoxProMemoFile::NextFreeBlock()
{
    const uint8_t* h = HeaderBuffer();
    return h ? static_cast<int32_t>(ReadBE32(h)) : 0;
}

void FoxProMemoFile::SetNextFreeBlock(int32_t number)
{
    if (uint8_t* h = HeaderBuffer()) WriteBE32(h, static_cast<uint32_t>(number));
}

void FoxProMemoFile::SetBlockLengthInHeader(int32_t length)
{
    if (uint8_t* h = HeaderBuffer()) WriteBE16(h + 6, static_cast<uint16_t>(length));
}

}  // namespace dbf
