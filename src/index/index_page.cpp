/*
 * Holds one page of a tag's B-tree as a block image with a cursor over its entries, and chains one
 * IndexPage per level below through child_, each linked back by parent_. Moving the cursor of an
 * inner page onto an entry loads the page that entry names into the child, so searching and
 * stepping keep the chain on one path down to a leaf. InsertEntry, SplitPage and DeleteEntry edit
 * the image and keep each parent entry naming its page's greatest key. Edits only set modified_;
 * SavePage writes them before another page is loaded, on the outermost ReleaseLock under locking,
 * and on destruction.
 */
#include "index/index_page.h"

#include "index/key_order.h"
#include "platform/byte_order.h"
#include "platform/exception.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace dbf {

IndexPage::IndexPage(IndexBlockStore& blocks, TagTree& tree)
    : blocks_(blocks), tree_(tree), geometry_(tree.Geometry()), order_(tree.Order())
{
    ResetState();
}

uint8_t* IndexPage::Writable()
{
    // Copy on write: an image shared with other holders is copied (block length plus 16 bytes)
    // unless the store allows changing it in place.
    if (block_.use_count() > 1 && !blocks_.ChangeInPlace(pageNo_, block_)) {
        BlockImage own = blocks_.NewBlockImage();
        std::memcpy(own.get(), block_.get(), static_cast<size_t>(blocks_.BlockLength()) + 16);
        block_ = std::move(own);
    }
    return block_.get();
}

IndexPage::~IndexPage()
{
    child_.reset();
    try {
        SavePage();
    } catch (...) {
        // A failed write is already noted in the file's write-failure flag.
    }
}

void IndexPage::ResetState()
{
    block_ = blocks_.NewBlockImage();
    child_.reset();
    parent_ = nullptr;
    pageNo_ = -1;
    readUnder_ = 0;
    keysChecked_ = false;
    cursor_ = -1;
    weight_ = 1;
    modified_ = false;
    inner_ = false;
    marker_ = Marker::BeforeFirst;
    rangeLowPage_ = rangeHighPage_ = 0;
    rangeLowEntry_ = rangeHighEntry_ = 0;
    lowBound_ = 0;
    highBound_ = -1;
    lockCount_ = 0;
}

void IndexPage::TakeNewPageNo() { pageNo_ = tree_.TakeFreePage(); }

void IndexPage::AcquireLock()
{
    if (lockCount_++ == 0 && blocks_.LockingRequired()) blocks_.EnterOperation();
}

void IndexPage::ReleaseLock()
{
    DBF_ASSERT(lockCount_ > 0);
    if (--lockCount_ == 0 && blocks_.LockingRequired()) {
        // Only the outermost release writes the page, and does so before leaving the store's
        // operation.
        SavePage();
        blocks_.LeaveOperation();
    }
}

// ---- layout ------------------------------------------------------------------

uint8_t* IndexPage::EntryAt(int32_t index)
{
    return Writable() + geometry_.pageHeader + static_cast<size_t>(index) * geometry_.entrySize;
}

const uint8_t* IndexPage::EntryAt(int32_t index) const
{
    return Data() + geometry_.pageHeader + static_cast<size_t>(index) * geometry_.entrySize;
}

const uint8_t* IndexPage::KeyAt(int32_t index) const { return EntryAt(index) + geometry_.entryPrefix; }

const uint8_t* IndexPage::CurrentKey() const { return KeyAt(cursor_); }

int32_t IndexPage::ChildPageAt(int32_t index) const
{
    return static_cast<int32_t>(ReadLE32(EntryAt(index)));
}

int32_t IndexPage::RecNoAt(int32_t index) const
{
    const uint8_t* entry = EntryAt(index);
    // Single-pointer entries keep one 4-byte pointer before the key; otherwise the child page
    // comes first and the record number second.
    return static_cast<int32_t>(ReadLE32(geometry_.singlePointer ? entry : entry + 4));
}

int32_t IndexPage::CurrentChildPage() const { return ChildPageAt(cursor_); }

int32_t IndexPage::EntryRecNo() const { return RecNoAt(cursor_); }

int32_t IndexPage::EntryCount() const { return static_cast<int32_t>(ReadLE32(Data())); }

void IndexPage::SetEntryCount(int32_t count) { WriteLE32(Writable(), static_cast<uint32_t>(count)); }

bool IndexPage::IsInnerPage() const
{
    const int32_t n = EntryCount();
    // In the single-pointer layout an inner page has a nonzero pointer in the slot after its last
    // key; a full page has no such slot and counts as a leaf.
    if (geometry_.singlePointer) return n >= 0 && n < geometry_.maxEntries && ChildPageAt(n) != 0;
    return ChildPageAt(0) != 0;
}

void IndexPage::SetPointersAt(int32_t index, int32_t recNo, int32_t child)
{
    uint8_t* entry = EntryAt(index);
    if (geometry_.singlePointer) {
        WriteLE32(entry, static_cast<uint32_t>(child_ ? child : recNo));
    } else {
        WriteLE32(entry, static_cast<uint32_t>(child));
        WriteLE32(entry + 4, static_cast<uint32_t>(recNo));
    }
}

int32_t IndexPage::FreeSlots() const { return geometry_.maxEntries - EntryCount() - (inner_ ? 1 : 0); }

int32_t IndexPage::Depth() const
{
    int32_t depth = 0;
    for (const IndexPage* p = parent_; p; p = p->parent_) ++depth;
    return depth;
}

// ---- loading and saving ----------------------------------------------------

void IndexPage::CheckLoadedPage()
{
    const int32_t n = EntryCount();
    const int32_t m = geometry_.maxEntries;
    if (geometry_.keyLength < 1 || geometry_.entrySize < geometry_.keyLength + geometry_.entryPrefix ||
        static_cast<int64_t>(m) * geometry_.entrySize + geometry_.pageHeader > blocks_.BlockLength())
        blocks_.RaiseDamaged("the tag's page layout does not fit its pages");
    if (n < 0 || n > m)
        blocks_.RaiseDamaged("page " + std::to_string(pageNo_) + " holds " + std::to_string(n) + " keys, more than " +
                            std::to_string(m));
    inner_ = IsInnerPage();
    if (inner_ && n > m - 1)
        blocks_.RaiseDamaged("inner page " + std::to_string(pageNo_) + " holds " + std::to_string(n) + " keys");
    // Every page of one level is a leaf or none is: a chain object keeps its level.
    if (child_ && !inner_)
        blocks_.RaiseDamaged("page " + std::to_string(pageNo_) + " is a leaf where the tree has inner pages");
    if (!child_ && inner_ && tree_.CurrentLeaf() == this)
        blocks_.RaiseDamaged("page " + std::to_string(pageNo_) + " lies below the tree's leaf level");
}

void IndexPage::LoadPage(int32_t pageNo)
{
    // A loaded page is reused only while the store reports it current for the lock generation it
    // was read under.
    if (pageNo == pageNo_ && blocks_.BlockCurrent(readUnder_)) return;
    SavePage();
    DBF_ASSERT(lockCount_ == 0);
    pageNo_ = pageNo;
    readUnder_ = blocks_.LockGeneration();
    keysChecked_ = false;
    cursor_ = -1;
    marker_ = Marker::BeforeFirst;
    try {
        if (pageNo <= 0 || !blocks_.BlockInFile(pageNo))
            blocks_.RaiseDamaged("page number " + std::to_string(pageNo) + " lies outside the file");
        blocks_.ReadBlockImageInto(pageNo, block_);
        // The search touches a few lines of the block: ask for them all at once.
        for (int32_t at = 0; at < blocks_.BlockLength(); at += 64) __builtin_prefetch(block_.get() + at);
        CheckLoadedPage();
    } catch (...) {
        // Nothing of a page that failed its checks stays: the next load reads again.
        block_ = blocks_.NewBlockImage();
        pageNo_ = -1;
        inner_ = false;
        RecomputeBounds();
        throw;
    }
    RecomputeBounds();
    if (inner_) {
        if (!child_) {
            // The new child would sit at Depth() + 1; stopping at kMaxDepth ends pages that link
            // back instead of recursing without end.
            if (Depth() + 1 >= TagTree::kMaxDepth)
                blocks_.RaiseDamaged("the tree is more than " + std::to_string(TagTree::kMaxDepth) +
                                    " levels deep (its pages link back)");
            child_ = std::make_unique<IndexPage>(blocks_, tree_);
            child_->SetParent(this);
        }
    } else {
        // A leaf puts its cursor on its first entry in bounds; an inner page stays before its
        // first, and its child loads only when the cursor moves onto an entry.
        MoveToEntry(lowBound_);
    }
}

void IndexPage::LoadChild()
{
    if (!child_) blocks_.RaiseDamaged("inner page " + std::to_string(pageNo_) + " has no child level");
    child_->LoadPage(CurrentChildPage());
    CheckChildKeys();
}

void IndexPage::CheckChildKeys()
{
    // The entry names the greatest key below it, the entry before it the
    // greatest key in front: a child holding other keys was left half
    // written (a split cut short) or is damaged, and walks, searches and
    // insertions through it would go wrong.
    if (!child_ || child_->keysChecked_ || marker_ != Marker::None || tree_.LoadingChain()) return;
    IndexPage& child = *child_;
    const int32_t count = child.pageNo_ > 0 ? child.EntryCount() : 0;
    if (count <= 0) return;
    bool sound = true;
    // Index EntryCount() on an inner page is the pointer after the last key, which names no key,
    // so only the check below applies.
    if (cursor_ < EntryCount()) {
        // A leaf's last key is the greatest; an inner page's lies in front of it.
        const int c = order_.CompareEntryKeys(child.KeyAt(count - 1), CurrentKey());
        sound = child.inner_ ? c <= 0 : c == 0;
    }
    // Every child key must be at least the key of the entry in front of this one.
    if (sound && cursor_ > 0) sound = order_.CompareEntryKeys(KeyAt(cursor_ - 1), child.KeyAt(0)) <= 0;
    if (!sound)
        blocks_.RaiseDamaged("page " + std::to_string(child.pageNo_) + " holds other keys than inner page " +
                            std::to_string(pageNo_) + " names for it");
    // Until the page is read again: the engine's own changes keep the keys in step.
    child.keysChecked_ = true;
}

void IndexPage::SavePage()
{
    if (modified_ && pageNo_ > 0) blocks_.WriteBlockImage(pageNo_, block_);
    modified_ = false;
}

void IndexPage::SaveAll()
{
    SavePage();
    if (child_) child_->SaveAll();
}

// ---- cursor ----------------------------------------------------------------

void IndexPage::MoveToEntry(int32_t index)
{
    if (index == cursor_ && (marker_ == Marker::None) == (index >= lowBound_ && index <= highBound_)) return;
    // Leaving the bounds parks the cursor one step outside, so a step back lands on the edge
    // entry. Example: bounds 0 to 4, index 7 gives cursor 5, AfterLast.
    if (index < lowBound_) {
        cursor_ = lowBound_ - 1;
        marker_ = Marker::BeforeFirst;
    } else if (index > highBound_) {
        cursor_ = highBound_ + 1;
        marker_ = Marker::AfterLast;
    } else {
        cursor_ = index;
        marker_ = Marker::None;
        if (inner_) LoadChild();
    }
}

void IndexPage::DescendFirst()
{
    MoveToEntry(lowBound_);
    if (inner_ && marker_ == Marker::None && child_) child_->DescendFirst();
}

void IndexPage::DescendLast()
{
    MoveToEntry(highBound_);
    if (inner_ && marker_ == Marker::None && child_) child_->DescendLast();
}

bool IndexPage::StepForward()
{
    MoveToEntry(cursor_ + 1);
    if (marker_ == Marker::None) {
        if (inner_ && child_) child_->DescendFirst();
        return true;
    }
    if (!parent_) return false;
    parent_->CheckChildKeys();  // this page, left now, held what its parent names
    return parent_->StepForward();
}

bool IndexPage::StepBack()
{
    MoveToEntry(cursor_ - 1);
    if (marker_ == Marker::None) {
        if (inner_ && child_) child_->DescendLast();
        return true;
    }
    if (!parent_) return false;
    parent_->CheckChildKeys();
    return parent_->StepBack();
}

int32_t IndexPage::RecNoOrNone() const { return marker_ == Marker::None && !inner_ ? EntryRecNo() : -1; }

// ---- searching -------------------------------------------------------------

int IndexPage::CompareCurrent() const { return order_.CompareSearchKey(CurrentKey()); }

int32_t IndexPage::SearchPage(int32_t r)
{
    // Binary search for the first entry from lowBound_ whose comparison is 0 or below, or with r
    // == -3 the first below 0, passing over equal keys; a leaf with none ends AfterLast.
    int32_t lo = lowBound_;
    int32_t hi = EntryCount();
    while (hi > lo) {
        const int32_t mid = lo + (hi - lo) / 2;
        const int c = order_.CompareSearchKey(KeyAt(mid));
        if (c < 0 || (c == 0 && r != -3)) hi = mid;
        else lo = mid + 1;
    }
    cursor_ = -2;  // forces the move (and the child's loading)
    MoveToEntry(hi);
    // MoveToEntry has already loaded the child named by the entry found.
    if (inner_) return 0;
    if (marker_ != Marker::None) return 1;
    int c = CompareCurrent();
    // A positive r asks for that record among equal keys: walk on while keys compare equal until
    // the record number matches (0), a key differs (its comparison) or the page ends (1).
    if (r <= 0) return c;
    for (;;) {
        if (c != 0) return c;
        if (EntryRecNo() == r) return 0;
        MoveToEntry(cursor_ + 1);
        if (marker_ != Marker::None) return 1;
        c = CompareCurrent();
    }
}

// ---- changing --------------------------------------------------------------

void IndexPage::ResolveEndSentinel()
{
    if (marker_ == Marker::None) return;
    // From BeforeFirst the cursor goes to entry 0; from AfterLast it stays one past the last
    // entry, where InsertEntry then appends.
    if (cursor_ < 0) cursor_ = 0;
    marker_ = Marker::None;
}

void IndexPage::InsertEntry(int32_t recNo, const uint8_t* key, int32_t child)
{
    AcquireLock();
    const int32_t n = EntryCount();
    const int32_t free = FreeSlots();
    DBF_ASSERT(free >= 1);
    DBF_ASSERT(cursor_ >= 0 && cursor_ <= n);
    const size_t entrySize = static_cast<size_t>(geometry_.entrySize);
    // The pointer slot after the last key moves up too on an inner page, and on a leaf only if
    // another slot remains; with one free slot it would lie outside the entry area.
    const bool moveLastPointer = inner_ || free > 1;
    const size_t bytes = static_cast<size_t>(n - cursor_) * entrySize +
                         (moveLastPointer ? static_cast<size_t>(geometry_.entryPrefix) : 0);
    std::memmove(EntryAt(cursor_ + 1), EntryAt(cursor_), bytes);
    ++highBound_;
    SetEntryCount(n + 1);
    marker_ = Marker::None;
    WriteCurrentEntry(recNo, key, child);
    ReleaseLock();
}

void IndexPage::WriteCurrentEntry(int32_t recNo, const uint8_t* key, int32_t child)
{
    DBF_ASSERT(cursor_ >= 0 && cursor_ <= highBound_);
    // Writing a page's last entry changes its greatest key, so the parent's entry for this page is
    // rewritten, and so on upward.
    if (parent_ && cursor_ == highBound_) parent_->WriteCurrentEntry(0, key, pageNo_);
    uint8_t* keyBytes = EntryAt(cursor_) + geometry_.entryPrefix;
    if (key) std::memcpy(keyBytes, key, static_cast<size_t>(geometry_.keyLength));
    else keyBytes[0] = 0;
    SetCurrentPointers(recNo, child);
    modified_ = true;
}

void IndexPage::SplitPage()
{
    const int32_t n = EntryCount();
    // b entries stay, c go to the new page; an odd inner page keeps the extra one.
    int32_t b = n / 2;
    if (inner_ && n % 2 == 1) ++b;
    int32_t c = n - b;
    // One entry shifts away from the half the cursor is in, so the halves even out once the
    // pending insert lands. Example: a leaf of 5 gives b = 2, c = 3; with the cursor at 4, b = 3,
    // c = 2, and the insert makes the new page 3.
    if (c > b && cursor_ > b) {
        ++b;
        --c;
    } else if (c < b && cursor_ < b) {
        --b;
        ++c;
    }
    // Both halves keep a key: an inner page keeps b - 1 (its entry b - 1
    // goes up), the new page c. Other readers take an inner page without
    // keys for an empty one and lose the keys below it.
    const int32_t fewest = inner_ ? 2 : 1;
    if (n - 1 >= fewest) b = std::clamp(b, fewest, n - 1);
    c = n - b;
    const size_t entrySize = static_cast<size_t>(geometry_.entrySize);
    // The new page is written first, whole: a page the file cannot take (a
    // full disk, a size limit) fails the split before anything changed.
    IndexPage fresh(blocks_, tree_);
    fresh.inner_ = inner_;
    std::memcpy(fresh.EntryAt(0), static_cast<const IndexPage*>(this)->EntryAt(b),
                static_cast<size_t>(c) * entrySize + (inner_ ? static_cast<size_t>(geometry_.entryPrefix) : 0));
    fresh.SetEntryCount(c);
    // With no parent the tree must gain a level, so the root's page number is taken before the new
    // page's.
    const int32_t rootPage = parent_ ? 0 : tree_.TakeFreePage();
    fresh.AssignPageNo(tree_.TakeFreePage(&fresh.block_));
    if (!parent_) tree_.GrowTree(*this, rootPage);
    else parent_->AcquireLock();
    if (!parent_->OnEntry() || parent_->CurrentChildPage() != pageNo_)
        blocks_.RaiseDamaged("inner page " + std::to_string(parent_->PageNo()) + " does not point to page " +
                            std::to_string(pageNo_));
    AcquireLock();
    const int32_t saved = cursor_;
    modified_ = true;
    // A nonzero pointer after the last key marks an inner page in the single-pointer layout, so a
    // leaf clears slot b.
    if (!inner_) SetPointersAt(b, 0, 0);
    // An inner page drops key b - 1, which goes to the parent; pointer b - 1 stays as the one
    // after its last key.
    SetEntryCount(inner_ ? b - 1 : b);
    highBound_ = b - 1;
    // The parent's entry for this page now names this page's new greatest
    // key; the entry after it, with the old greatest key, the new page.
    parent_->InsertEntry(0, KeyAt(b - 1), pageNo_);
    // InsertEntry shifted the old entry, with the old greatest key, to cursor + 1; its pointer now
    // names the new page.
    parent_->SetPointersAt(parent_->cursor_ + 1, 0, fresh.pageNo_);
    parent_->MarkModified();
    ReleaseLock();
    parent_->ReleaseLock();
    tree_.ReleaseHeaderLock();
    // The cursor follows its entry: from saved >= b the parent steps to the new page, reloading
    // this object with it. Example: b = 3, saved 4 gives cursor 1 on the new page.
    if (saved < b) {
        cursor_ = saved;
        marker_ = Marker::None;
    } else {
        parent_->MoveToEntry(parent_->cursor_ + 1);
        cursor_ = saved - b;
        marker_ = Marker::None;
    }
}

void IndexPage::DeleteEntry()
{
    DBF_ASSERT(marker_ == Marker::None && cursor_ >= lowBound_ && cursor_ <= highBound_);
    const size_t entrySize = static_cast<size_t>(geometry_.entrySize);
    if (cursor_ < highBound_) {
        std::memmove(EntryAt(cursor_), EntryAt(cursor_ + 1), static_cast<size_t>(highBound_ - cursor_) * entrySize);
    } else if (parent_ && highBound_ > lowBound_) {
        // The greatest key goes: the parent's key follows the new greatest.
        MoveToEntry(cursor_ - 1);
        parent_->WriteCurrentEntry(0, CurrentKey(), pageNo_);
    }
    SetEntryCount(EntryCount() - 1);
    --highBound_;
    // The freed slot is cleared so a single-pointer leaf is not taken for an inner page.
    SetPointersAt(highBound_ + 1, 0, 0);
    if (highBound_ < cursor_) MoveToEntry(highBound_);
    modified_ = true;
    // An empty page is unlinked from its parent unless it and every page above hold at most one
    // entry in bounds.
    if (highBound_ < 0 && parent_ && !parent_->IsSingleEntryPath()) {
        parent_->DeleteEntry();  // unlinks this empty page; it is not reused
        return;
    }
    // The entry under the cursor now names another page, so the child is loaded again.
    if (inner_ && marker_ == Marker::None) LoadChild();
}

// ---- weights and bounds ----------------------------------------------------

void IndexPage::SetParent(IndexPage* parent)
{
    if (parent_ == parent) return;
    parent_ = parent;
    UpdateWeights();
}

void IndexPage::RecomputeWeight()
{
    // A leaf weighs 1 and each level above weighs maxEntries times its child, capped at INT32_MAX:
    // with 100 entries per page, 1, 100 and 10000 from leaf to root.
    weight_ = child_ ? std::min<int64_t>(child_->weight_ * geometry_.maxEntries, INT32_MAX) : 1;
    if (parent_) parent_->RecomputeWeight();
}

void IndexPage::UpdateWeights()
{
    IndexPage* lowest = this;
    while (lowest->child_) lowest = lowest->child_.get();
    lowest->RecomputeWeight();
}

void IndexPage::AdoptChild(std::unique_ptr<IndexPage> child)
{
    child_ = std::move(child);
    // parent_ is cleared first so SetParent's early return cannot skip the weight update.
    child_->parent_ = nullptr;
    child_->SetParent(this);
}

void IndexPage::MakeRootAbove(std::unique_ptr<IndexPage> oldRoot)
{
    const int32_t oldPage = oldRoot->PageNo();
    std::vector<uint8_t> firstKey(oldRoot->KeyAt(0), oldRoot->KeyAt(0) + geometry_.keyLength);
    inner_ = true;
    SetEntryCount(0);
    lowBound_ = 0;
    highBound_ = 0;
    cursor_ = 0;
    marker_ = Marker::None;
    AdoptChild(std::move(oldRoot));
    WriteCurrentEntry(0, firstKey.data(), oldPage);
}

void IndexPage::ForceMarker(Marker marker)
{
    marker_ = marker;
    cursor_ = marker == Marker::AfterLast ? highBound_ + 1 : lowBound_ - 1;
    if (child_) child_->ForceMarker(marker);
}

void IndexPage::SetLowBoundPage(int32_t pageNo)
{
    rangeLowPage_ = pageNo;
    RecomputeBounds();
}

void IndexPage::SetHighBoundPage(int32_t pageNo)
{
    rangeHighPage_ = pageNo;
    RecomputeBounds();
}

void IndexPage::RecomputeBounds()
{
    const int32_t n = pageNo_ > 0 ? EntryCount() : 0;
    // Inner pages can select index n, the pointer after the last key; leaves stop at n - 1.
    const int32_t last = inner_ ? n : n - 1;
    int32_t low = (rangeLowPage_ != 0 && pageNo_ == rangeLowPage_) ? rangeLowEntry_ : 0;
    int32_t high = (rangeHighPage_ != 0 && pageNo_ == rangeHighPage_) ? rangeHighEntry_ : last;
    lowBound_ = std::clamp(low, 0, last + 1);
    highBound_ = std::clamp(high, -1, last);
}

bool IndexPage::IsSingleEntryPath() const
{
    for (const IndexPage* p = this; p; p = p->parent_)
        if (p->highBound_ > 0) return false;
    return true;
}

}  // namespace dbf
