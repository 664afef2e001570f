// What the page objects of a tag's B+-tree need of the tag beyond the
// blocks they are read from and written to: the layout of its entries, the
// order of its keys, and the tag's own bookkeeping when the tree takes a
// page or grows a level (TagTree); and what the cursor of the selected tag
// needs beyond that: the tag's page chain, its root as the file holds it,
// and the other tags (TagSelection). The index file implements both for its
// selected tag.
#pragma once

#include "index/index_block_store.h"

#include <cstdint>

namespace dbf {

class IndexPage;
class KeyOrder;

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
    // The order of the selected tag's keys (one object for the file).
    virtual KeyOrder& Order() = 0;
    // The next free page (IndexBlockStore::TakeFreeBlock), counted in the tag too.
    virtual int32_t TakeFreePage(const BlockImage* content = nullptr) = 0;
    // Puts a new root (at pageNo, taken before) above the old one; holds
    // the operation lock until ReleaseHeaderLock.
    virtual void GrowTree(IndexPage& oldRoot, int32_t pageNo) = 0;
    virtual void ReleaseHeaderLock() = 0;
    // The chain is being set up (opening, a new root): the keys of the
    // pages are checked as walks and searches go through them.
    virtual bool LoadingChain() const = 0;
    // The page object recorded as the leaf of the selected tag's chain
    // (none before the chain's first descent).
    virtual IndexPage* CurrentLeaf() const = 0;

protected:
    ~TagTree() = default;
};

class TagSelection : public TagTree {
public:
    // The selected tag (-1 none) and the root object of its chain.
    virtual int CurrentTagNo() const = 0;
    virtual IndexPage* CurrentRoot() const = 0;
    // 0 duplicates allowed, 1 unique (first record only), 2 distinct.
    virtual int UniquenessMode() const = 0;
    // The selected tag's key of a record image, as the tag stores it.
    virtual const uint8_t* ComputeRecordKey(const uint8_t* record) = 0;
    // The root page the selected tag's header in memory names; ReadTagHead
    // reads that header's head again from the file (other processes move
    // the root), LoadTagChain sets a tag's chain up anew from its root.
    virtual int32_t RootPageNo() const = 0;
    virtual void ReadTagHead() = 0;
    virtual void LoadTagChain(int slot) = 0;
    // Whether some page object of the selected tag's chain holds a range mark.
    virtual bool ChainMarked() const = 0;
    virtual void SetChainMarked(bool marked) = 0;
    // The tags, to reach the chain of another one.
    virtual int TagCount() const = 0;
    virtual void SelectTagNo(int slot) = 0;

protected:
    ~TagSelection() = default;
};

}  // namespace dbf
