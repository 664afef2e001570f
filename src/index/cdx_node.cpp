// Decoding the pages of a FoxPro compact index tree.
#include "index/cdx_node.h"

#include "platform/byte_order.h"
#include "platform/exception.h"

#include <cstring>

namespace dbf {

namespace {

constexpr int32_t kNodePrefix = 12;
constexpr int32_t kLeafPrefix = 24;

std::string DecodeInterior(const uint8_t* page, int count, CdxNode& node)
{
    const int32_t keyLength = node.keyLength;
    const int32_t entryLength = keyLength + 8;
    if (count < 1) return "an interior node holds no entries";
    if (kNodePrefix + count * entryLength > kCdxPageSize)
        return Format("an interior node holds %d entries of %d bytes, more than a page has room for", count,
                      entryLength);
    node.keys.resize(static_cast<size_t>(count) * static_cast<size_t>(keyLength));
    node.recNos.resize(static_cast<size_t>(count));
    node.children.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const uint8_t* entry = page + kNodePrefix + i * entryLength;
        std::memcpy(node.keys.data() + static_cast<size_t>(i) * static_cast<size_t>(keyLength), entry,
                    static_cast<size_t>(keyLength));
        node.recNos[static_cast<size_t>(i)] = ReadBE32(entry + keyLength);
        node.children[static_cast<size_t>(i)] = CdxLink(ReadBE32(entry + keyLength + 4));
        if (node.children[static_cast<size_t>(i)] < 0) return "an interior entry points to no page";
    }
    return std::string();
}

std::string DecodeLeaf(const uint8_t* page, int count, uint8_t fill, CdxNode& node)
{
    const int32_t keyLength = node.keyLength;
    const int recordBits = page[20], duplicateBits = page[21], trailBits = page[22], entryBytes = page[23];
    if (entryBytes < 1 || entryBytes > 8 || recordBits + duplicateBits + trailBits != 8 * entryBytes ||
        recordBits < 1 || recordBits > 32 || duplicateBits > 16 || trailBits > 16)
        return Format("a leaf gives its entries a layout that cannot be (%d bytes of %d, %d and %d bits)", entryBytes,
                      recordBits, duplicateBits, trailBits);
    if (kLeafPrefix + count * entryBytes > kCdxPageSize)
        return Format("a leaf holds %d entries, more than a page has room for", count);
    const uint64_t recordMask = (uint64_t{1} << recordBits) - 1;
    const uint64_t duplicateMask = (uint64_t{1} << duplicateBits) - 1;
    const uint64_t trailMask = (uint64_t{1} << trailBits) - 1;
    node.keys.resize(static_cast<size_t>(count) * static_cast<size_t>(keyLength));
    node.recNos.resize(static_cast<size_t>(count));
    // Key bytes go down from the page's end, never into the entries.
    const int32_t lowest = kLeafPrefix + count * entryBytes;
    int32_t position = kCdxPageSize;
    for (int j = 0; j < count; ++j) {
        uint64_t value = 0;
        const uint8_t* entry = page + kLeafPrefix + j * entryBytes;
        for (int b = entryBytes - 1; b >= 0; --b) value = (value << 8) | entry[b];
        const auto recNo = static_cast<uint32_t>(value & recordMask);
        const auto duplicates = static_cast<int32_t>((value >> recordBits) & duplicateMask);
        const auto trail = static_cast<int32_t>((value >> (recordBits + duplicateBits)) & trailMask);
        if (j == 0 && duplicates != 0) return "the first key of a leaf shares bytes with a key before it";
        const int32_t own = keyLength - duplicates - trail;
        if (own < 0)
            return Format("a leaf entry shares %d bytes and cuts %d from a key of %d bytes", duplicates, trail,
                          keyLength);
        if (position - own < lowest) return "the keys of a leaf overlap its entries";
        position -= own;
        uint8_t* key = node.keys.data() + static_cast<size_t>(j) * static_cast<size_t>(keyLength);
        if (duplicates > 0) std::memcpy(key, key - keyLength, static_cast<size_t>(duplicates));
        std::memcpy(key + duplicates, page + position, static_cast<size_t>(own));
        std::memset(key + duplicates + own, fill, static_cast<size_t>(trail));
        node.recNos[static_cast<size_t>(j)] = recNo;
    }
    return std::string();
}

}  // namespace

std::string DecodeCdxNode(const uint8_t* page, int64_t offset, int32_t keyLength, uint8_t fill, CdxNode& node)
{
    node.offset = offset;
    node.attributes = ReadLE16(page);
    node.left = CdxLink(ReadLE32(page + 4));
    node.right = CdxLink(ReadLE32(page + 8));
    node.keyLength = keyLength;
    node.keys.clear();
    node.recNos.clear();
    node.children.clear();
    const int count = ReadLE16(page + 2);
    if (node.attributes & CdxNode::kLeaf) return DecodeLeaf(page, count, fill, node);
    return DecodeInterior(page, count, node);
}

}  // namespace dbf
