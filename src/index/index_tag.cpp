/*
 * Reads and writes the header page as a little-endian 32-bit value at the entry's start, and the
 * NUL-padded name that follows it at byte 4.
 */
#include "index/index_tag.h"

#include "platform/byte_order.h"

#include <cstring>

namespace dbf {

int32_t MdxTagLayout::GetHeaderPage() const { return static_cast<int32_t>(ReadLE32(entry_)); }

void MdxTagLayout::SetHeaderPage(int32_t page) { WriteLE32(entry_, static_cast<uint32_t>(page)); }

std::string MdxTagLayout::GetName() const
{
    const char* name = reinterpret_cast<const char*>(entry_ + 4);
    size_t length = 0;
    while (length < static_cast<size_t>(nameField_) && name[length] != 0) ++length;
    return std::string(name, length);
}

void MdxTagLayout::SetName(const std::string& name)
{
    // At most nameField_ - 1 bytes are copied into the zeroed field, so at least one NUL always
    // follows the name.
    const size_t n = std::min(name.size(), static_cast<size_t>(NameCapacity()));
    std::memset(entry_ + 4, 0, static_cast<size_t>(nameField_));
    std::memcpy(entry_ + 4, name.data(), n);
}

}  // namespace dbf
