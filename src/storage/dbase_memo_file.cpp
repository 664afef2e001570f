#include "storage/dbase_memo_file.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <climits>

namespace dbf {

int32_t DbaseMemoFile::BlockLengthFromHeader()
{
    // dBase III always uses 512-byte blocks, whatever the header says.
    if (IsDbase3()) return 512;
    const uint8_t* h = HeaderBuffer();
    return h ? ReadLE16(h + 20) : 0;
}

int32_t DbaseMemoFile::StoredMemoLength()
{
    const uint8_t* b = BlockBuffer();
    if (!(b[0] == 0xFF && b[1] == 0xFF && b[2] == 0x08 && b[3] == 0x00)) return -1;
    // The stored length counts the 8 bytes of the block header.
    const uint32_t total = ReadLE32(b + 4);
    if (total < 8) return 0;
    return static_cast<int32_t>(std::min<uint32_t>(total - 8, INT32_MAX));
}

int32_t DbaseMemoFile::NextFreeBlock()
{
    const uint8_t* h = HeaderBuffer();
    return h ? static_cast<int32_t>(ReadLE32(h)) : 0;
}

void DbaseMemoFile::SetNextFreeBlock(int32_t number)
{
    if (uint8_t* h = HeaderBuffer()) WriteLE32(h, static_cast<uint32_t>(number));
}

void DbaseMemoFile::SetBlockLengthInHeader(int32_t length)
{
    if (uint8_t* h = HeaderBuffer()) WriteLE16(h + 20, static_cast<uint16_t>(length));
}

}  // namespace dbf
