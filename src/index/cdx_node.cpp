// Decoding and encoding the pages of a FoxPro compact index tree.
#include "index/cdx_node.h"

#include "platform/byte_order.h"
#include "platform/exception.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// Interior entries start after 12 header bytes (attributes, count, left and right links); a leaf
// has 12 more bytes describing its bit layout, so its entries start at 24.
constexpr int32_t kNodePrefix = 12;
constexpr int32_t kLeafPrefix = 24;

std::string DecodeInterior(const uint8_t* page, int count, CdxNode& node)
{
    const int32_t keyLength = node.keyLength;
    // Each interior entry is the full key, then a big-endian record number and a big-endian child
    // offset; with 10-byte keys an entry takes 18 bytes, so at most 27 fit after the header.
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
    // Bytes 20 to 23 give the record-number bits, duplicate-count bits, trailing-count bits and
    // the entry width in bytes, as EncodeCdxLeaf writes them.
    const int recordBits = page[20], duplicateBits = page[21], trailBits = page[22], entryBytes = page[23];
    // The three fields must fill the entry exactly: with 3-byte entries, 16 record bits and two
    // 4-bit counts add up to 24.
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
        // Entries are little-endian: the last byte read ends up highest.
        for (int b = entryBytes - 1; b >= 0; --b) value = (value << 8) | entry[b];
        // The low bits hold the record number, the next ones the duplicate count, the top ones the
        // trailing count.
        const auto recNo = static_cast<uint32_t>(value & recordMask);
        const auto duplicates = static_cast<int32_t>((value >> recordBits) & duplicateMask);
        const auto trail = static_cast<int32_t>((value >> (recordBits + duplicateBits)) & trailMask);
        if (j == 0 && duplicates != 0) return "the first key of a leaf shares bytes with a key before it";
        // Example: an 8-byte key sharing 5 bytes with the key before and ending in 2 fill bytes
        // stores only 1 byte of its own.
        const int32_t own = keyLength - duplicates - trail;
        if (own < 0)
            return Format("a leaf entry shares %d bytes and cuts %d from a key of %d bytes", duplicates, trail,
                          keyLength);
        if (position - own < lowest) return "the keys of a leaf overlap its entries";
        position -= own;
        uint8_t* key = node.keys.data() + static_cast<size_t>(j) * static_cast<size_t>(keyLength);
        // Shared bytes are copied from the previous key as already rebuilt, so the keys must be
        // decoded in order.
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
    // The vectors are emptied first, so a node reused for another page keeps none of the earlier
    // page's entries.
    node.keys.clear();
    node.recNos.clear();
    node.children.clear();
    const int count = ReadLE16(page + 2);
    // Only the leaf bit picks the decoder; the root flag does not change how entries are laid out.
    if (node.attributes & CdxNode::kLeaf) return DecodeLeaf(page, count, fill, node);
    return DecodeInterior(page, count, node);
}

// ---- writing ----------------------------------------------------------------

int CdxCountBits(int32_t keyLength)
{
    int bits = 0;
    // The bit length of the key length: 10 (binary 1010) needs 4 bits and 240 needs 8, enough for
    // any count from 0 to the key length.
    for (auto v = static_cast<uint32_t>(keyLength); v != 0; v >>= 1) ++bits;
    return bits;
}

CdxLeafLayout CdxLayoutFor(int32_t keyLength, uint32_t maxRecNo, int minEntryBytes)
{
    // needed becomes the bit length of maxRecNo, at least 1 and at most 32: 1000 gives 10.
    int needed = 1;
    while (needed < 32 && (maxRecNo >> needed) != 0) ++needed;
    CdxLeafLayout layout;
    layout.countBits = CdxCountBits(keyLength);
    layout.entryBytes = std::max(minEntryBytes, 1);
    while (8 * layout.entryBytes - 2 * layout.countBits < needed) ++layout.entryBytes;
    layout.recordBits = 8 * layout.entryBytes - 2 * layout.countBits;
    if (layout.recordBits > 32) {
        // The record-number mask has four bytes: the counts take the rest
        // (readers go by the widths each leaf states).
        layout.recordBits = 32;
        // Example: 8-byte entries with 4-bit counts would leave 56 record bits; capped at 32, each
        // count gets (64 - 32) / 2 = 16 bits.
        layout.countBits = (8 * layout.entryBytes - 32) / 2;
    }
    return layout;
}

namespace {

struct PackedEntry {
    int32_t duplicates = 0;
    int32_t trail = 0;
};

// The duplicate and trailing counts of each key and the key bytes stored.
int32_t PackLeafKeys(const CdxNode& node, uint8_t fill, std::vector<PackedEntry>& packed)
{
    const int32_t keyLength = node.keyLength;
    packed.resize(static_cast<size_t>(node.Count()));
    int32_t stored = 0;
    int32_t previousTrail = 0;
    for (int j = 0; j < node.Count(); ++j) {
        const uint8_t* key = node.KeyAt(j);
        PackedEntry& entry = packed[static_cast<size_t>(j)];
        while (entry.trail < keyLength && key[keyLength - 1 - entry.trail] == fill) ++entry.trail;
        if (j > 0) {
            // Shared bytes stop where either key's cut-off fill begins.
            const int32_t limit = keyLength - std::max(entry.trail, previousTrail);
            const uint8_t* before = node.KeyAt(j - 1);
            while (entry.duplicates < limit && key[entry.duplicates] == before[entry.duplicates]) ++entry.duplicates;
        }
        previousTrail = entry.trail;
        // Duplicates never pass keyLength minus trail, so each key's own byte count is zero or
        // more; stored is their sum.
        stored += keyLength - entry.duplicates - entry.trail;
    }
    return stored;
}

uint32_t MaxRecNo(const CdxNode& node)
{
    uint32_t highest = 0;
    // The highest record number sets the record field's width; an empty node gives 0.
    for (uint32_t recNo : node.recNos) highest = std::max(highest, recNo);
    return highest;
}

}  // namespace

int CdxLeafFree(const CdxNode& node, uint8_t fill)
{
    std::vector<PackedEntry> packed;
    const int32_t stored = PackLeafKeys(node, fill, packed);
    const CdxLeafLayout layout = CdxLayoutFor(node.keyLength, MaxRecNo(node));
    // The 488 bytes after the leaf header hold the entries and the stored key bytes together; what
    // they leave is free.
    return kCdxLeafSpace - node.Count() * layout.entryBytes - stored;
}

int EncodeCdxLeaf(const CdxNode& node, uint8_t fill, uint8_t* page, int minEntryBytes)
{
    std::vector<PackedEntry> packed;
    const int32_t stored = PackLeafKeys(node, fill, packed);
    const CdxLeafLayout layout = CdxLayoutFor(node.keyLength, MaxRecNo(node), minEntryBytes);
    const int count = node.Count();
    const int free = kCdxLeafSpace - count * layout.entryBytes - stored;
    // A leaf that does not fit returns its shortfall before the page is touched.
    if (free < 0) return free;
    std::memset(page, 0, kCdxPageSize);
    WriteLE16(page, node.attributes);
    WriteLE16(page + 2, static_cast<uint16_t>(count));
    WriteLE32(page + 4, CdxStoredLink(node.left));
    WriteLE32(page + 8, CdxStoredLink(node.right));
    // Header bytes 12 to 23: the free bytes, the record-number mask, the two count masks, then the
    // three bit widths and the entry width that DecodeLeaf reads.
    WriteLE16(page + 12, static_cast<uint16_t>(free));
    const uint64_t countMask = (uint64_t{1} << layout.countBits) - 1;
    WriteLE32(page + 14, static_cast<uint32_t>((uint64_t{1} << layout.recordBits) - 1));
    page[18] = static_cast<uint8_t>(countMask);
    page[19] = static_cast<uint8_t>(countMask);
    page[20] = static_cast<uint8_t>(layout.recordBits);
    page[21] = static_cast<uint8_t>(layout.countBits);
    page[22] = static_cast<uint8_t>(layout.countBits);
    page[23] = static_cast<uint8_t>(layout.entryBytes);
    int32_t position = kCdxPageSize;
    for (int j = 0; j < count; ++j) {
        const PackedEntry& entry = packed[static_cast<size_t>(j)];
        // The record number goes low, the duplicate count above it and the trailing count on top,
        // and the value is stored little-endian, mirroring DecodeLeaf.
        const uint64_t value = node.recNos[static_cast<size_t>(j)] |
                               (static_cast<uint64_t>(entry.duplicates) << layout.recordBits) |
                               (static_cast<uint64_t>(entry.trail) << (layout.recordBits + layout.countBits));
        uint8_t* at = page + kLeafPrefix + j * layout.entryBytes;
        for (int b = 0; b < layout.entryBytes; ++b) at[b] = static_cast<uint8_t>(value >> (8 * b));
        const int32_t own = node.keyLength - entry.duplicates - entry.trail;
        // Each key's own bytes go just below the previous key's, so DecodeLeaf can walk them back
        // from the page's end in entry order.
        position -= own;
        std::memcpy(page + position, node.KeyAt(j) + entry.duplicates, static_cast<size_t>(own));
    }
    return free;
}

bool EncodeCdxInterior(const CdxNode& node, uint8_t* page)
{
    const int count = node.Count();
    // The limit matches the room DecodeInterior allows: the 12-byte header plus count full entries
    // within one page.
    if (count > CdxInteriorCapacity(node.keyLength)) return false;
    std::memset(page, 0, kCdxPageSize);
    WriteLE16(page, node.attributes);
    WriteLE16(page + 2, static_cast<uint16_t>(count));
    WriteLE32(page + 4, CdxStoredLink(node.left));
    WriteLE32(page + 8, CdxStoredLink(node.right));
    const int32_t entryLength = node.keyLength + 8;
    for (int i = 0; i < count; ++i) {
        uint8_t* entry = page + kNodePrefix + i * entryLength;
        std::memcpy(entry, node.KeyAt(i), static_cast<size_t>(node.keyLength));
        // Interior record numbers and child links are big-endian, unlike the little-endian page
        // header.
        WriteBE32(entry + node.keyLength, node.recNos[static_cast<size_t>(i)]);
        WriteBE32(entry + node.keyLength + 4, CdxStoredLink(node.children[static_cast<size_t>(i)]));
    }
    return true;
}

}  // namespace dbf
