// The chain of page objects through which a tag's B+-tree is walked: one
// object per tree level, each holding one page of that level (the one on the
// current path) with a cursor, the bounds of the entries it may use (the
// whole page, or its part of a key range) and a weight for approximate
// positions. Searching, stepping, inserting with splits and deleting with
// repair of the parents all happen on the chain.
#pragma once

#include "index/index_block_store.h"
#include "index/tag_tree.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dbf {

class IndexPage {
public:
    // Where the cursor stands when it is on no entry.
    enum class Marker { None, BeforeFirst, AfterLast };

    IndexPage(IndexBlockStore& blocks, TagTree& tree);
    ~IndexPage();
    IndexPage(const IndexPage&) = delete;
    IndexPage& operator=(const IndexPage&) = delete;

    void ResetState();
    void TakeNewPageNo();
    void AssignPageNo(int32_t pageNo) { pageNo_ = pageNo; }
    void MarkModified() { modified_ = true; }
    void AcquireLock();
    void ReleaseLock();

    void LoadPage(int32_t pageNo);
    void LoadChild();
    void SavePage();
    void SaveAll();

    void MoveToEntry(int32_t index);
    void DescendFirst();
    void DescendLast();
    bool StepForward();
    bool StepBack();
    int32_t RecNoOrNone() const;

    // Record number r sought, or -2 (first key not below the search key) or
    // -3 (first key above it).
    int32_t SearchPage(int32_t r);
    int CompareCurrent() const;

    void InsertEntry(int32_t recNo, const uint8_t* key, int32_t child);
    void WriteCurrentEntry(int32_t recNo, const uint8_t* key, int32_t child);
    void ResolveEndSentinel();
    void SplitPage();
    void DeleteEntry();

    void SetParent(IndexPage* parent);
    void RecomputeWeight();
    void UpdateWeights();
    void SetLowBoundPage(int32_t pageNo);
    void SetHighBoundPage(int32_t pageNo);
    void RecomputeBounds();
    bool IsSingleEntryPath() const;

    // Layout of the loaded page. The non-const EntryAt is for changing the
    // page: it gives the page an image of its own first.
    uint8_t* EntryAt(int32_t index);
    const uint8_t* EntryAt(int32_t index) const;
    const uint8_t* KeyAt(int32_t index) const;
    const uint8_t* CurrentKey() const;
    int32_t CurrentChildPage() const;
    int32_t EntryRecNo() const;
    int32_t ChildPageAt(int32_t index) const;
    int32_t RecNoAt(int32_t index) const;
    int32_t EntryCount() const;
    bool IsInnerPage() const;
    void SetEntryCount(int32_t count);
    void SetPointersAt(int32_t index, int32_t recNo, int32_t child);
    void SetCurrentPointers(int32_t recNo, int32_t child) { SetPointersAt(cursor_, recNo, child); }
    // Free slots: M - n, one fewer for an inner page.
    int32_t FreeSlots() const;

    IndexPage* Child() const { return child_.get(); }
    IndexPage* Parent() const { return parent_; }
    // Hands the child object over (when a new root is put above this one).
    void AdoptChild(std::unique_ptr<IndexPage> child);
    // Makes this fresh page an inner page whose only child is the old root.
    void MakeRootAbove(std::unique_ptr<IndexPage> oldRoot);
    // Puts the cursor of this page and every page below on a marker
    // without loading anything.
    void ForceMarker(Marker marker);
    const uint8_t* Buffer() const { return block_.get(); }
    int32_t Cursor() const { return cursor_; }
    Marker CursorMarker() const { return marker_; }
    bool OnEntry() const { return marker_ == Marker::None; }
    int32_t PageNo() const { return pageNo_; }
    int64_t Weight() const { return weight_; }
    int32_t LowBound() const { return lowBound_; }
    int32_t HighBound() const { return highBound_; }
    bool Inner() const { return inner_; }
    int32_t Depth() const;

    void SetRangeLow(int32_t entry, int32_t pageNo) { rangeLowEntry_ = entry; SetLowBoundPage(pageNo); }
    void SetRangeHigh(int32_t entry, int32_t pageNo) { rangeHighEntry_ = entry; SetHighBoundPage(pageNo); }

private:
    void CheckLoadedPage();
    // The child loaded for the current entry holds the keys the entry and
    // the one before it bound (raises the damage otherwise).
    void CheckChildKeys();
    const uint8_t* Data() const { return block_.get(); }
    // The image, made the page's own (copied when the cache shares it).
    uint8_t* Writable();

    IndexBlockStore& blocks_;
    TagTree& tree_;
    const TagGeometry& geometry_;  // the selected tag's
    KeyOrder& order_;              // the selected tag's
    std::unique_ptr<IndexPage> child_;
    IndexPage* parent_ = nullptr;
    BlockImage block_;
    Marker marker_ = Marker::BeforeFirst;
    int32_t cursor_ = -1;
    int32_t lockCount_ = 0;
    bool modified_ = false;
    bool inner_ = false;
    int32_t pageNo_ = -1;
    uint64_t readUnder_ = 0;  // the file's lock generation when the page was read
    bool keysChecked_ = false;  // its keys were found where its parent names them
    int64_t weight_ = 1;
    int32_t rangeLowEntry_ = 0;
    int32_t lowBound_ = 0;
    int32_t rangeLowPage_ = 0;
    int32_t rangeHighEntry_ = 0;
    int32_t highBound_ = -1;
    int32_t rangeHighPage_ = 0;
};

}  // namespace dbf
