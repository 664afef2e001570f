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

}  // namespace dbf
