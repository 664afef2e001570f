// A position in one tag of a FoxPro compact index: walks the keys in stored
// (ascending) order both ways along the leaves' sibling links, and seeks a
// key exactly or the nearest one after it by descending from the root.
// Every link is checked both ways and every walk is bounded by the file's
// page count, so a damaged file raises instead of looping. The interior
// pages of the last descent are kept for the walk that follows (positions
// within the tree are measured on them); every new positioning reads the
// tree afresh, unless the owner knows that nobody else changes the file
// (KeepPages): then decoded pages are kept across positionings.
#pragma once

#include "index/cdx_file.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace dbf {

class CdxCursor {
public:
    // The tag must outlive the cursor (a tag of file).
    CdxCursor(const CdxFile& file, const CdxTagInfo& tag);

    // Whether decoded pages are kept across positionings (nobody else
    // writes the file meanwhile).
    void KeepPages(bool keep);
    // What tells, without reading the file, whether this process's own
    // upkeep wrote it: the writer and its count of changes. With kept pages
    // and a probe, the file is read again only when the mark moved.
    struct ChangeMark {
        const void* writer = nullptr;
        uint64_t changes = 0;
        bool operator==(const ChangeMark&) const = default;
    };
    void SetChangeProbe(std::function<ChangeMark()> probe)
    {
        probe_ = std::move(probe);
        probed_ = false;
    }
    // Forgets the kept pages (the file changed).
    void DropKeptPages()
    {
        kept_.clear();
        path_.clear();
        leaf_.offset = -1;
    }

    // Each answers whether the cursor is on an entry afterwards.
    bool First();
    bool Last();
    bool Next();
    bool Prior();
    // The first entry whose key (KeyLength bytes) is not below key.
    bool SeekNearest(const uint8_t* key);
    // The first entry whose key equals key.
    bool Seek(const uint8_t* key);
    // The last entry whose key is not above key.
    bool SeekLastNotAbove(const uint8_t* key);
    // The first entry whose key is above key.
    bool SeekAfter(const uint8_t* key);
    // The first entry not below (key, recNo) in the tag's stored order
    // (equal keys by record number); whether it is that very entry.
    bool SeekEntry(const uint8_t* key, uint32_t recNo);
    // The entry at a fraction (0 to below 1) of the tree, each level's
    // entries taken as equal shares of their parent's.
    bool SeekFraction(double fraction);
    // Where the current leaf's share of the tree starts, and how wide it
    // is, in the fractions SeekFraction takes.
    void LeafShare(double& start, double& width);

    bool OnEntry() const { return on_; }
    const uint8_t* Key() const { return leaf_.KeyAt(position_); }
    uint32_t RecNo() const { return leaf_.recNos[static_cast<size_t>(position_)]; }
    int32_t KeyLength() const { return tag_.keyLength; }
    const CdxTagInfo& Tag() const { return tag_; }
    // The offset of the leaf the cursor is on.
    int64_t LeafOffset() const { return leaf_.offset; }
    // The entry's index in its leaf, and the leaf's entry count.
    int Position() const { return position_; }
    int LeafCount() const { return leaf_.Count(); }

private:
    enum class Edge { Left, Right };
    // Descends to the leaf at one edge of the tree.
    void DescendToEdge(Edge edge);
    // Descends to the first entry whose key compares >= key (strict: >);
    // with a record number, the first whose (key, record) is >= both.
    bool DescendTo(const uint8_t* key, bool strict, const uint32_t* recNo = nullptr);
    // The node at offset and depth of a descent: an interior node kept from
    // the last descent, or read (a leaf becomes leaf_ unless !intoLeaf).
    const CdxNode& Visit(int64_t offset, int depth, bool intoLeaf = true);
    // A new positioning: the pages read so far are forgotten unless kept.
    void ForgetPath();
    // The page at offset, from the kept pages or read and kept.
    const CdxNode& KeptPage(int64_t offset);
    void StepToSibling(int64_t next, bool rightwards);
    bool SettleForward();
    bool SettleBackward();

    const CdxFile& file_;
    const CdxTagInfo& tag_;
    CdxNode leaf_;
    std::vector<CdxNode> path_;  // interior nodes of the last descent, by depth
    bool keepPages_ = false;
    std::function<ChangeMark()> probe_;
    bool probed_ = false;
    ChangeMark mark_;
    std::unordered_map<int64_t, CdxNode> kept_;  // decoded pages by offset (keepPages_)
    int position_ = 0;
    bool on_ = false;
    int64_t hops_ = 0;  // leaves stepped over since the last positioning
};

}  // namespace dbf
