// Keeping one tag of a FoxPro compound index (or its tag directory) in
// order as entries come and go: an entry (key, record number) is put into
// its leaf in key-then-record order or taken out of it; a leaf or interior
// node that overflows is split in two (a new root above a split root), the
// entries above a node whose last key changed follow it, siblings stay
// linked both ways, and an emptied node is unlinked and its page given back
// to the free list. All through the file's page store, under its lock.
#pragma once

#include "index/cdx_node.h"
#include "index/cdx_page_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

struct CdxTagShape {
    std::string name;        // for messages ("directory" for the tag directory)
    int64_t headerOffset = 0;
    int32_t keyLength = 0;
    uint8_t fill = ' ';
};

class CdxTagWriter {
public:
    CdxTagWriter(CdxPageStore& pages, CdxTagShape shape);

    const CdxTagShape& Shape() const { return shape_; }

    // Puts the entry in its place (an entry already there stays once).
    void Insert(const uint8_t* key, uint32_t recNo);
    // Takes the entry out; false when the tag does not hold it.
    bool Remove(const uint8_t* key, uint32_t recNo);
    // The record number of the first entry holding key, or 0 for none.
    uint32_t FindKey(const uint8_t* key);
    // Whether the tag holds the entry.
    bool Contains(const uint8_t* key, uint32_t recNo);

private:
    struct Step {
        CdxNode node;
        int index = 0;  // the entry followed down (interior) or the position (leaf)
    };

    int64_t Root();
    void ReadNode(int64_t offset, CdxNode& node);
    // Descends towards (key, recNo): path ends in the leaf, its index at the
    // first entry not below it.
    void Descend(const uint8_t* key, uint32_t recNo, std::vector<Step>& path);
    // Writes the node at depth of path (changed), splitting it when it does
    // not fit and carrying the change up the path.
    void Store(std::vector<Step>& path, size_t depth);
    // Whether the node fits one page; encodes it into page when it does.
    bool Encode(const CdxNode& node, uint8_t* page) const;
    void WriteNode(const CdxNode& node);
    // Sets the parent's entry for the node at depth to its last entry.
    void RaiseLastKey(std::vector<Step>& path, size_t depth);
    void Split(std::vector<Step>& path, size_t depth);
    void Unlink(std::vector<Step>& path, size_t depth);
    void SetSiblingLink(int64_t offset, bool leftLink, int64_t value);
    [[noreturn]] void RaiseDamaged(const std::string& detail) const;

    CdxPageStore& pages_;
    CdxTagShape shape_;
};

}  // namespace dbf
