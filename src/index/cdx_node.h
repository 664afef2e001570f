// One 512-byte page of a FoxPro compact index tree, decoded: an interior
// node's complete keys with their record numbers and child pages, or a
// leaf's keys rebuilt from its packed entries (record number, duplicate
// count and trailing count bit fields, key bytes stored from the page's end
// backwards). A page whose counts, bit fields or key lengths contradict
// themselves is refused with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

inline constexpr int32_t kCdxPageSize = 512;
inline constexpr int32_t kCdxMaxKeyLength = 240;

struct CdxNode {
    static constexpr uint16_t kRoot = 0x01;
    static constexpr uint16_t kLeaf = 0x02;

    int64_t offset = -1;
    uint16_t attributes = 0;
    int64_t left = -1;   // -1: none
    int64_t right = -1;  // -1: none
    int32_t keyLength = 0;
    std::vector<uint8_t> keys;      // Count() keys of keyLength bytes, fill included
    std::vector<uint32_t> recNos;
    std::vector<int64_t> children;  // interior nodes: the page below each entry

    bool IsLeaf() const { return (attributes & kLeaf) != 0; }
    bool IsRoot() const { return (attributes & kRoot) != 0; }
    int Count() const { return static_cast<int>(recNos.size()); }
    const uint8_t* KeyAt(int i) const { return keys.data() + static_cast<size_t>(i) * static_cast<size_t>(keyLength); }
};

// Decodes a page read at offset into node, leaf keys completed with fill.
// Returns the reason the page cannot be a node of keyLength-byte keys, or
// an empty text when it is sound.
std::string DecodeCdxNode(const uint8_t* page, int64_t offset, int32_t keyLength, uint8_t fill, CdxNode& node);

// A link as stored: 0xFFFFFFFF is none (-1).
inline int64_t CdxLink(uint32_t stored) { return stored == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(stored); }
inline uint32_t CdxStoredLink(int64_t link) { return link < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(link); }

// ---- writing ----------------------------------------------------------------

// The bytes a leaf has for its entries and their key bytes together.
inline constexpr int32_t kCdxLeafSpace = kCdxPageSize - 24;

// How a leaf packs its entries: bits for the record number, the duplicate
// count and the trailing count, and bytes per entry.
struct CdxLeafLayout {
    int recordBits = 0;
    int countBits = 0;  // the duplicate and the trailing count alike
    int entryBytes = 0;
};

// The bits each count takes in leaves of keyLength-byte keys (the bit
// length of the key length).
int CdxCountBits(int32_t keyLength);
// The narrowest layout that holds record numbers up to maxRecNo, at least
// minEntryBytes wide.
CdxLeafLayout CdxLayoutFor(int32_t keyLength, uint32_t maxRecNo, int minEntryBytes = 0);
// The entries an interior node has room for.
inline int CdxInteriorCapacity(int32_t keyLength) { return (kCdxPageSize - 12) / (keyLength + 8); }

// The free bytes a leaf holding the node's keys would have (negative: it
// does not fit one page), with the narrowest layout.
int CdxLeafFree(const CdxNode& node, uint8_t fill);
// Encodes a leaf (node.IsLeaf()) into page: entries in the node's order,
// duplicate counts against the key before, trailing fill cut, key bytes
// packed from the page's end, the gap zeroed. Returns the free bytes; when
// negative the page is not a node. minEntryBytes widens the entries.
int EncodeCdxLeaf(const CdxNode& node, uint8_t fill, uint8_t* page, int minEntryBytes = 0);
// Encodes an interior node into page, the bytes after its entries zeroed.
// False when it holds more entries than a page has room for.
bool EncodeCdxInterior(const CdxNode& node, uint8_t* page);

}  // namespace dbf
