// What the page objects of a tag's B+-tree need of the tag beyond the
// blocks they are read from and written to: the layout of its entries, the
// order of its keys, and the tag's own bookkeeping when the tree takes a
// page or grows a level. The index file implements it for its selected tag.
#pragma once

#include "index/index_block_store.h"

#include <cstdint>

namespace dbf {

class IndexPage;

// How entries lie in a page of the selected tag.
struct TagGeometry {
    int32_t keyLength = 0;
    int32_t entrySize = 0;
    int32_t maxEntries = 0;
    int32_t entryPrefix = 8;  // the pointers in front of the key
    int32_t pageHeader = 4;   // the entry count (and more) in front of the entries
    // MDX: one pointer (a record in a leaf, a child in an inner page), and
    // an inner page holds one child more than keys. NDX: the child, then
    // the record, and an inner page's pointers all name children.
    bool singlePointer = false;
};

class TagTree {
public:
    // Trees deeper than this are taken for damaged (a sound tree of 2^31
    // keys with the fewest entries a page can hold is 17 levels deep).
    static constexpr int kMaxDepth = 32;

    // Changes as another tag is selected; page objects keep a reference.
    virtual const TagGeometry& Geometry() const = 0;
    // The search key against a stored key, and two stored keys, negated for
    // descending tags.
    virtual int CompareSearchKey(const uint8_t* stored) = 0;
    virtual int CompareEntryKeys(const uint8_t* a, const uint8_t* b) = 0;
    // The next free page (IndexBlockStore::TakeFreeBlock), counted in the tag too.
    virtual int32_t TakeFreePage(const BlockImage* content = nullptr) = 0;
    // Puts a new root (at pageNo, taken before) above the old one; holds
    // the operation lock until ReleaseHeaderLock.
    virtual void GrowTree(IndexPage& oldRoot, int32_t pageNo) = 0;
    virtual void ReleaseHeaderLock() = 0;
    // The chain is being set up (opening, a new root): the keys of the
    // pages are checked as walks and searches go through them.
    virtual bool LoadingChain() const = 0;
    // The page object is the recorded leaf of the selected tag.
    virtual bool IsLeafObject(const IndexPage* page) const = 0;

protected:
    ~TagTree() = default;
};

}  // namespace dbf
