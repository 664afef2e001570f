// The cursor of an index file's selected tag: finding a key, stepping
// through the tag in key order, key ranges, approximate positions, and
// refreshing the tree when other processes may have changed the file.
#include "index/tree_cursor.h"

#include "index/key_order.h"
#include "platform/exception.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace dbf {

IndexPage* TreeCursor::Root() const { return tags_.CurrentRoot(); }

IndexPage* TreeCursor::Leaf() const { return tags_.CurrentLeaf(); }

int TreeCursor::Tag() const { return tags_.CurrentTagNo(); }

int32_t TreeCursor::KeyLength() const { return tags_.Geometry().keyLength; }

KeyOrder& TreeCursor::Order() const { return tags_.Order(); }

int64_t TreeCursor::WalkLimit()
{
    return static_cast<int64_t>(blocks_.CountRecords() + 1) * std::max(tags_.Geometry().maxEntries, 1) + 1;
}

void TreeCursor::CountWalkStep()
{
    // Other processes may add pages while a walk goes on: the limit follows the file.
    if (++walkSteps_ > walkLimit_ && walkSteps_ > (walkLimit_ = WalkLimit()))
        blocks_.RaiseDamaged("its tree links pages more than once");
}

// ---- descending ------------------------------------------------------------

void TreeCursor::ParkAtStart(IndexPage* page)
{
    page->MoveToEntry(page->LowBound());
    if (page->OnEntry()) {
        if (page->Child()) page->Child()->DescendFirst();
        Leaf()->MoveToEntry(Leaf()->LowBound() - 1);
    } else {
        page->ForceMarker(IndexPage::Marker::BeforeFirst);
    }
}

void TreeCursor::ParkAtEnd(IndexPage* page)
{
    page->MoveToEntry(page->HighBound());
    if (page->OnEntry()) {
        if (page->Child()) page->Child()->DescendLast();
        Leaf()->MoveToEntry(Leaf()->HighBound() + 1);
    } else {
        page->ForceMarker(IndexPage::Marker::AfterLast);
    }
}

int32_t TreeCursor::Descend(bool forInsertion, int32_t recNo)
{
    if (!Root() || !Leaf()) return 1;
    inGap_ = false;
    if (blocks_.LockingRequired()) ReloadRoot();
    const int32_t r = tags_.UniquenessMode() != 0 ? -2 : forInsertion ? -3 : recNo;
    IndexPage* page = Root();
    int64_t climbs = 0;
    for (;;) {
        const int32_t result = page->SearchPage(r);
        if (forInsertion && page->FreeSlots() < 1) page->SplitPage();
        if (page->Inner()) {
            if (!page->OnEntry()) {
                // Past the marks of a key range: stand at its end (or start).
                if (page->CursorMarker() == IndexPage::Marker::AfterLast) {
                    ParkAtEnd(page);
                    return 1;
                }
                ParkAtStart(page);
                return -1;
            }
            page = page->Child();
            continue;
        }
        if (result > 0 && r > 0) {
            // The equal keys run on past this leaf: go on in the next one.
            IndexPage* parent = page->Parent();
            while (parent && parent->Cursor() >= parent->HighBound()) parent = parent->Parent();
            if (parent) {
                if (++climbs > 1024 && climbs > WalkLimit()) blocks_.RaiseDamaged("its tree links pages more than once");
                parent->MoveToEntry(parent->Cursor() + 1);
                page = parent->Child();
                continue;
            }
        }
        return result;
    }
}

int32_t TreeCursor::LocateKey(int32_t recNo, const uint8_t* key)
{
    Order().SetSearchKey(key);
    return Descend(false, recNo);
}

bool TreeCursor::SeekKey(const uint8_t* key, SearchMode mode)
{
    IndexBlockStore::OperationLock lock(blocks_);
    walkSteps_ = 0;
    RefreshForSearch();
    const bool found = SeekKeyWithin(key, mode);
    NoteWalkPlace(0);
    return found;
}

bool TreeCursor::SeekKeyWithin(const uint8_t* key, SearchMode mode)
{
    if (Tag() < 0 || !Leaf() || RangeEmpty()) return false;
    const int32_t position = ApproxPosition();
    const int32_t r = LocateKey(-2, key);
    bool found = false;
    switch (mode) {
    case SearchMode::SeekEqual: found = r == 0; break;
    case SearchMode::SeekNearest: found = r <= 0; break;
    case SearchMode::SeekAfter:
        if (r != 0) {
            found = r < 0;
        } else {
            bool stepped;
            do {
                stepped = StepNext();
            } while (stepped && CompareCurrentKey(key) == 0);
            found = stepped;
        }
        break;
    }
    if (!found) MoveToApproxPosition(position);
    return found;
}

int32_t TreeCursor::CompareCurrentKey(const uint8_t* key)
{
    if (!Leaf()) return 1;
    if (Leaf()->CursorMarker() == IndexPage::Marker::BeforeFirst) return 1;
    if (Leaf()->CursorMarker() == IndexPage::Marker::AfterLast) return -1;
    Order().SetSearchKey(key);
    return Leaf()->CompareCurrent();
}

void TreeCursor::GotoRecNo(int32_t number)
{
    IndexBlockStore::OperationLock lock(blocks_);
    walkSteps_ = 0;
    if (Tag() < 0 || !Leaf() || RangeEmpty() || !table_) return;
    if (!inGap_ && Leaf()->OnEntry() && Leaf()->EntryRecNo() == number) return;
    if (number < 1 || !table_->RecordExists(number)) return;
    RefreshForSearch();
    recordBuffer_.assign(static_cast<size_t>(std::max(table_->RecordLength(), 0)) + 1, 0);
    if (table_->FetchRecord(number, recordBuffer_.data()) < table_->RecordLength()) return;
    GoToEntryOf(number, recordBuffer_.data());
}

void TreeCursor::GotoRecordImage(int32_t number, const uint8_t* record)
{
    IndexBlockStore::OperationLock lock(blocks_);
    walkSteps_ = 0;
    if (Tag() < 0 || !Leaf() || RangeEmpty() || number < 1 || !record) return;
    if (!inGap_ && Leaf()->OnEntry() && Leaf()->EntryRecNo() == number) return;
    RefreshForSearch();
    GoToEntryOf(number, record);
}

void TreeCursor::GoToEntryOf(int32_t number, const uint8_t* record)
{
    std::memcpy(entryKey_.data(), tags_.ComputeRecordKey(record), static_cast<size_t>(KeyLength()));
    Order().SetSearchKey(Order().AsSearchKey(entryKey_.data(), entryKey_.data()));
    const int32_t r = Descend(false, number);
    // No entry of the record here (a distinct tag dropped the key of a
    // deleted record, a unique tag holds another record's, the key lies
    // outside the range): the cursor stands in front of the entry that
    // follows where it would be, on no record.
    inGap_ = Leaf()->OnEntry() && !(r == 0 && Leaf()->EntryRecNo() == number);
    if (!Leaf()->OnEntry() && Leaf()->CursorMarker() == IndexPage::Marker::BeforeFirst) {
        // Below the range: in front of its first entry.
        StepNext();
        inGap_ = Leaf()->OnEntry();
    }
    NoteWalkPlace(0);
}

int32_t TreeCursor::CurrentRecNo() const
{
    return Leaf() && Leaf()->OnEntry() && !inGap_ ? Leaf()->EntryRecNo() : -1;
}

// ---- walking ---------------------------------------------------------------

void TreeCursor::ToStart()
{
    if (!Root() || !Leaf()) return;
    inGap_ = false;
    if (RangeEmpty()) {
        Leaf()->ForceMarker(IndexPage::Marker::BeforeFirst);
        return;
    }
    Root()->DescendFirst();
    Leaf()->MoveToEntry(Leaf()->LowBound() - 1);
}

void TreeCursor::ToEnd()
{
    if (!Root() || !Leaf()) return;
    inGap_ = false;
    if (RangeEmpty()) {
        Leaf()->ForceMarker(IndexPage::Marker::AfterLast);
        return;
    }
    Root()->DescendLast();
    Leaf()->MoveToEntry(Leaf()->HighBound() + 1);
}

bool TreeCursor::StepNext()
{
    if (!Leaf() || RangeEmpty()) return false;
    if (inGap_) {
        // In front of an entry: the next one is that entry.
        inGap_ = false;
        return Leaf()->OnEntry();
    }
    const int32_t current = Leaf()->RecNoOrNone();
    bool stepped;
    do {
        stepped = Leaf()->StepForward();
        CountWalkStep();
    } while (stepped && Leaf()->RecNoOrNone() == current);
    return stepped;
}

bool TreeCursor::StepPrior()
{
    if (!Leaf() || RangeEmpty()) return false;
    // In front of an entry the prior one is the one before it, as from the entry itself.
    inGap_ = false;
    const int32_t current = Leaf()->RecNoOrNone();
    bool stepped;
    do {
        stepped = Leaf()->StepBack();
        CountWalkStep();
    } while (stepped && Leaf()->RecNoOrNone() == current);
    return stepped;
}

void TreeCursor::GoStart()
{
    IndexBlockStore::OperationLock lock(blocks_);
    walkSteps_ = 0;
    if (Tag() < 0) return;
    RefreshShared(false);
    ToStart();
    NoteWalkPlace(0);
}

void TreeCursor::GoEnd()
{
    IndexBlockStore::OperationLock lock(blocks_);
    walkSteps_ = 0;
    if (Tag() < 0) return;
    RefreshShared(false);
    ToEnd();
    NoteWalkPlace(0);
}

bool TreeCursor::GoNext()
{
    IndexBlockStore::OperationLock lock(blocks_);
    if (Tag() < 0) return false;
    RefreshShared(true);
    const bool stepped = StepNext();
    NoteWalkPlace(1);
    return stepped;
}

bool TreeCursor::GoPrior()
{
    IndexBlockStore::OperationLock lock(blocks_);
    if (Tag() < 0) return false;
    RefreshShared(true, -1);
    const bool stepped = StepPrior();
    NoteWalkPlace(-1);
    return stepped;
}

// ---- key ranges ------------------------------------------------------------

void TreeCursor::SetKeyRange(const uint8_t* low, const uint8_t* high)
{
    IndexBlockStore::OperationLock lock(blocks_);
    const size_t n = static_cast<size_t>(std::clamp(KeyLength(), 0, kMaxKeyLength));
    if (low) std::memcpy(rangeLowKey_.data(), low, n);
    if (high) std::memcpy(rangeHighKey_.data(), high, n);
    rangeLowOpen_ = !low;
    rangeHighOpen_ = !high;
    rangeNone_ = false;
    ClearKeyRange();
    rangeActive_ = true;
    rangeTag_ = Tag();
    RecomputeRange(true);
    NoteWalkPlace(0);
}

void TreeCursor::SetEmptyRange()
{
    IndexBlockStore::OperationLock lock(blocks_);
    ClearKeyRange();
    rangeNone_ = true;
    rangeActive_ = true;
    rangeTag_ = Tag();
    RecomputeRange(false);
    ToStart();
    NoteWalkPlace(0);
}

void TreeCursor::ClearKeyRange()
{
    if (rangeActive_ && rangeTag_ >= 0 && rangeTag_ != Tag() && rangeTag_ < tags_.TagCount()) {
        // The marks sit in the chain of the tag the range was set on.
        const int current = Tag();
        tags_.SelectTagNo(rangeTag_);
        rangeActive_ = false;
        ResetRangeMarks();
        tags_.SelectTagNo(current);
    }
    rangeActive_ = false;
    rangeNone_ = false;
    rangeTag_ = -1;
    ResetRangeMarks();
    NoteWalkPlace(0);
}

void TreeCursor::ResetRangeMarks()
{
    if (Tag() == rangeTag_) rangeEmpty_ = false;
    if (Tag() >= 0) {
        if (!tags_.ChainMarked()) return;
        tags_.SetChainMarked(false);
    }
    for (IndexPage* page = Root(); page; page = page->Child()) {
        page->SetLowBoundPage(0);
        page->SetHighBoundPage(0);
    }
}

namespace {

std::vector<int32_t> PathCursors(IndexPage* root)
{
    std::vector<int32_t> cursors;
    for (IndexPage* page = root; page; page = page->Child()) cursors.push_back(page->Cursor());
    return cursors;
}

}  // namespace

void TreeCursor::MarkRangeLow()
{
    tags_.SetChainMarked(true);
    for (IndexPage* page = Root(); page; page = page->Child()) page->SetRangeLow(page->Cursor(), page->PageNo());
}

void TreeCursor::MarkRangeHigh()
{
    tags_.SetChainMarked(true);
    for (IndexPage* page = Root(); page; page = page->Child()) page->SetRangeHigh(page->Cursor(), page->PageNo());
}

void TreeCursor::RecomputeRange(bool keepPosition)
{
    // Keys change in every tag of the file, the range holds one of them.
    if (!RangeActive() || Tag() < 0 || !Leaf()) return;
    IndexBlockStore::OperationLock lock(blocks_);
    // The range's own steps are not the walk's: they are counted apart.
    struct WalkStepsKept {
        int64_t& steps;
        int64_t kept;
        ~WalkStepsKept() { steps = kept; }
    } keptSteps{walkSteps_, walkSteps_};
    walkSteps_ = 0;
    {
        const int32_t position = keepPosition ? ApproxPosition() : 0;
        ResetRangeMarks();
        if (rangeNone_) {
            rangeEmpty_ = true;
            rangeCount_ = 0;
            return;
        }
        std::vector<int32_t> low;
        if (rangeLowOpen_) {
            Root()->DescendFirst();
        } else {
            if (!SeekKeyWithin(rangeLowKey_.data(), SearchMode::SeekNearest)) ToEnd();
            MarkRangeLow();
        }
        low = PathCursors(Root());
        if (rangeHighOpen_) {
            Root()->DescendLast();
        } else {
            if (SeekKeyWithin(rangeHighKey_.data(), SearchMode::SeekAfter)) {
                if (!StepPrior()) ToStart();
            } else {
                ToEnd();
                StepPrior();
            }
            MarkRangeHigh();
        }
        const std::vector<int32_t> high = PathCursors(Root());
        // The low mark behind the high one: no key lies in the range.
        rangeEmpty_ = std::lexicographical_compare(high.begin(), high.end(), low.begin(), low.end());
        // Standing on the range's last entry: its position is the count.
        rangeCount_ = rangeEmpty_ || !Leaf()->OnEntry() ? 0 : ApproxPosition();
        if (keepPosition) MoveToApproxPosition(position);
    }
}

// ---- approximate positions -------------------------------------------------

// Positions count from the first entry of the range (of the tag without
// one), so that a scroll bar spans the records the walk can reach.

int32_t TreeCursor::ApproxRecordCount() const
{
    if (!Root()) return 0;
    if (RangeActive()) return RangeEmpty() ? 0 : rangeCount_;
    const int64_t count = Root()->Weight() * (static_cast<int64_t>(Root()->HighBound()) + 1);
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
}

int32_t TreeCursor::ApproxPosition() const
{
    if (!Root() || !Leaf()) return 0;
    if (Leaf()->CursorMarker() == IndexPage::Marker::BeforeFirst) return 0;
    if (Leaf()->CursorMarker() == IndexPage::Marker::AfterLast) return INT32_MAX;
    int64_t sum = 1;
    for (const IndexPage* page = Root(); page; page = page->Child())
        sum += static_cast<int64_t>(std::max(page->Cursor() - page->LowBound(), 0)) * page->Weight();
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 1, INT32_MAX - 1));
}

void TreeCursor::SetApproxPosition(int32_t position)
{
    IndexBlockStore::OperationLock lock(blocks_);
    RefreshForSearch();
    MoveToApproxPosition(position);
    NoteWalkPlace(0);
}

void TreeCursor::MoveToApproxPosition(int32_t position)
{
    if (!Root() || !Leaf()) return;
    if (position <= 0) {
        ToStart();
        return;
    }
    if (position == INT32_MAX) {
        ToEnd();
        return;
    }
    inGap_ = false;
    int64_t m = static_cast<int64_t>(position) - 1;
    IndexPage* page = Root();
    while (page) {
        DBF_ASSERT(page->Weight() > 0);
        const int64_t i = m / page->Weight() + page->LowBound();
        m %= page->Weight();
        if (i > page->HighBound()) {
            if (page->Parent() && page->Parent()->StepForward()) {
                page->MoveToEntry(page->LowBound());
                m = 0;
            } else {
                page->DescendLast();
                return;
            }
        } else {
            page->MoveToEntry(static_cast<int32_t>(i));
        }
        if (page->Inner() && !page->OnEntry()) {
            ParkAtStart(page);
            return;
        }
        page = page->Child();
    }
}

// ---- shared modes ----------------------------------------------------------

void TreeCursor::RefreshShared(bool keepPosition, int direction)
{
    if (!blocks_.LockingRequired()) return;
    if (keepPosition) {
        RefreshKeepingPosition(direction);
    } else {
        ReloadRoot();
        RecomputeRange(false);
    }
}

void TreeCursor::RefreshForSearch()
{
    // A new chain after another process's change has lost the range's
    // marks: they are made again before the search.
    if (!blocks_.LockingRequired() || Tag() < 0 || !Root()) return;
    const int32_t root = Root()->PageNo();
    ReloadRoot();
    if (RangeActive() && Root()->PageNo() != root) RecomputeRange(false);
}

void TreeCursor::ReloadRoot()
{
    if (!blocks_.LockingRequired() || Tag() < 0 || !Root()) return;
    tags_.ReadTagHead();
    const int32_t rootPage = tags_.RootPageNo();
    if (rootPage != Root()->PageNo()) {
        // Another process grew the tree or rebuilt the tag: a new chain.
        const bool ranged = rangeActive_;
        tags_.LoadTagChain(Tag());
        if (Tag() == rangeTag_) rangeEmpty_ = false;
        rangeActive_ = ranged;
        inGap_ = false;
    } else {
        Root()->LoadPage(rootPage);
    }
}

// ---- walks in the shared modes ---------------------------------------------
//
// Between two steps of a walk other processes may add and remove entries
// anywhere. The walk keeps where it stands (walk_) in terms that outlive
// the change: a step goes on from that entry when it is still there; when
// it is gone, from the place where it stood, found among the entries of
// equal key by the records the walk knows to lie in front of it (entries of
// equal key keep their order; new ones join at the end of the run).

void TreeCursor::ScanRunOnLeaf(int direction, std::vector<int32_t>& records, bool& whole) const
{
    records.clear();
    whole = false;
    IndexPage& leaf = *Leaf();
    const uint8_t* key = leaf.CurrentKey();
    for (int32_t i = leaf.Cursor() + direction; i >= leaf.LowBound() && i <= leaf.HighBound(); i += direction) {
        if (Order().CompareEntryKeys(leaf.KeyAt(i), key) != 0) {
            whole = true;
            break;
        }
        records.push_back(leaf.RecNoAt(i));
    }
    std::reverse(records.begin(), records.end());  // nearest last
}

void TreeCursor::NoteWalkPlace(int direction)
{
    if (!blocks_.LockingRequired() || Tag() < 0 || !Leaf()) return;
    WalkPlace& place = walk_;
    const bool continues = direction != 0 && place.tag == Tag();
    const IndexPage::Marker marker = Leaf()->CursorMarker();
    if (marker != IndexPage::Marker::None) {
        place.tag = Tag();
        place.marker = marker;
        place.inFront = false;
        place.recNo = -1;
        place.before.clear();
        place.after.clear();
        place.path.clear();
        place.relocated = false;
        return;
    }
    const uint8_t* key = Leaf()->CurrentKey();
    const int32_t recNo = Leaf()->EntryRecNo();
    const bool fromEntry = continues && place.marker == IndexPage::Marker::None;
    const bool sameEntry = fromEntry && place.recNo == recNo && place.inFront && direction > 0;
    const bool sameRun = fromEntry && Order().CompareEntryKeys(place.key.data(), key) == 0;
    if (direction > 0 && continues) {
        // Forward from the place noted: what lies in front of the new entry is known.
        if (sameEntry) {
            // Stepped from in front of this entry onto it: its lists stay.
        } else if (sameRun) {
            place.before.push_back(place.recNo);
        } else {
            place.before.clear();
            place.beforeWhole = true;
        }
        ScanRunOnLeaf(1, place.after, place.afterWhole);
    } else if (direction < 0 && continues) {
        if (sameRun) {
            place.after.push_back(place.recNo);
        } else {
            place.after.clear();
            place.afterWhole = true;
        }
        ScanRunOnLeaf(-1, place.before, place.beforeWhole);
    } else {
        ScanRunOnLeaf(-1, place.before, place.beforeWhole);
        ScanRunOnLeaf(1, place.after, place.afterWhole);
    }
    if (place.relocated && direction != 0 && fromEntry) {
        // The walk found its place again by key: the entries it goes on to
        // must follow in the tag's order, or that place was not its own.
        const int c = Order().CompareEntryKeys(place.key.data(), key);
        if (direction > 0 ? c > 0 : c < 0) blocks_.RaiseDamaged("its keys are not in the tag's order");
    }
    place.relocated = false;
    place.tag = Tag();
    place.marker = IndexPage::Marker::None;
    place.inFront = inGap_;
    place.recNo = recNo;
    std::memcpy(place.key.data(), key, static_cast<size_t>(KeyLength()));
    place.path.clear();
    for (const IndexPage* page = Root(); page; page = page->Child())
        place.path.push_back({page->PageNo(), page->Cursor()});
}

bool TreeCursor::RestoreWalkPath()
{
    // The pages of the path as they are now: when each still leads on to
    // the next and the leaf still holds the walk's entry (its record and
    // key) where it stood, the walk goes on from there, in the order the
    // tag holds, whatever the comparisons say.
    const std::vector<WalkPlace::PathStep>& path = walk_.path;
    if (path.empty()) return false;
    ReloadRoot();
    IndexPage* page = Root();
    for (size_t level = 0; level < path.size(); ++level, page = page->Child()) {
        if (!page || page->PageNo() != path[level].page) return false;
        const int32_t cursor = path[level].cursor;
        if (cursor < page->LowBound() || cursor > page->HighBound()) return false;
        if (level + 1 < path.size()) {
            if (!page->Inner() || page->ChildPageAt(cursor) != path[level + 1].page) return false;
            page->MoveToEntry(cursor);
            if (!page->OnEntry()) return false;
            page->LoadChild();  // the child as the file holds it now
            continue;
        }
        if (page->Inner()) return false;
        page->MoveToEntry(cursor);
        if (!page->OnEntry() || page->EntryRecNo() != walk_.recNo ||
            std::memcmp(page->CurrentKey(), walk_.key.data(), static_cast<size_t>(KeyLength())) != 0)
            return false;
        inGap_ = walk_.inFront;
        return true;
    }
    return false;
}

bool TreeCursor::WalkPlaceMatchesLeaf() const
{
    if (walk_.tag != Tag()) return false;
    const IndexPage::Marker marker = Leaf()->CursorMarker();
    if (marker != IndexPage::Marker::None) return walk_.marker == marker;
    // The record and its key: a change of keys made here moves the record.
    return walk_.marker == IndexPage::Marker::None && walk_.inFront == inGap_ &&
           walk_.recNo == Leaf()->EntryRecNo() &&
           std::memcmp(walk_.key.data(), Leaf()->CurrentKey(), static_cast<size_t>(KeyLength())) == 0;
}

void TreeCursor::TakeWalkPlaceFromLeaf()
{
    // The cursor was moved by something else than a walk (a change of keys
    // made here): the place is the leaf's, as its page showed it.
    walk_.tag = -1;
    NoteWalkPlace(0);
}

void TreeCursor::RefreshKeepingPosition(int direction)
{
    if (!Leaf()) return;
    if (!WalkPlaceMatchesLeaf()) TakeWalkPlaceFromLeaf();
    const IndexPage::Marker marker = walk_.marker;
    RecomputeRange(false);
    if (marker == IndexPage::Marker::BeforeFirst) {
        ReloadRoot();
        ToStart();
    } else if (marker == IndexPage::Marker::AfterLast) {
        ReloadRoot();
        ToEnd();
    } else if (!RestoreWalkPath()) {
        RelocateWalk(direction);
    }
}

void TreeCursor::RelocateWalk(int direction)
{
    walk_.relocated = true;
    std::memcpy(walkKey_.data(), walk_.key.data(), static_cast<size_t>(KeyLength()));
    Order().AsSearchKey(walkKey_.data(), walkKey_.data());
    const int32_t r = LocateKey(walk_.recNo, walkKey_.data());
    if (r == 0 && Leaf()->OnEntry() && Leaf()->EntryRecNo() == walk_.recNo) {
        inGap_ = walk_.inFront;
        return;
    }
    // The search through the run is counted apart from the walk's steps:
    // each search is bounded by the tree, the walk by the table.
    const int64_t steps = walkSteps_;
    walkSteps_ = 0;
    FindWhereEntryStood(direction);
    walkSteps_ = steps;
    // In front of the entry found (at the end: after the last entry).
    inGap_ = Leaf()->OnEntry();
    if (!inGap_) {
        NoteWalkPlace(0);
        return;
    }
    const int order = Order().CompareEntryKeys(walk_.key.data(), Leaf()->CurrentKey());
    if (direction > 0 && order > 0) blocks_.RaiseDamaged("its keys are not in the tag's order");
    const bool sameRun = order == 0;
    if (sameRun) {
        walk_.before.push_back(walk_.recNo);
    } else {
        walk_.before.clear();
        walk_.beforeWhole = true;
    }
    ScanRunOnLeaf(1, walk_.after, walk_.afterWhole);
    walk_.inFront = true;
    walk_.recNo = Leaf()->EntryRecNo();
    std::memcpy(walk_.key.data(), Leaf()->CurrentKey(), static_cast<size_t>(KeyLength()));
}

void TreeCursor::FindWhereEntryStood(int direction)
{
    std::vector<int32_t> before = walk_.before;
    std::vector<int32_t> after = walk_.after;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    auto known = [](const std::vector<int32_t>& list, int32_t recNo) {
        return std::binary_search(list.begin(), list.end(), recNo);
    };
    auto toRunStart = [this] { LocateKey(-2, walkKey_.data()); };
    auto inRun = [this] { return Leaf()->OnEntry() && CompareCurrentKey(walkKey_.data()) == 0; };
    auto step = [this] {
        Leaf()->StepForward();
        CountWalkStep();
    };

    // Behind the records known to lie in front of it.
    toRunStart();
    if (!walk_.beforeWhole) {
        while (inRun() && !known(before, Leaf()->EntryRecNo())) step();
    }
    if (walk_.beforeWhole || inRun()) {
        while (inRun() && known(before, Leaf()->EntryRecNo())) step();
        return;
    }
    // None of those is left: in front of the first record known to lie
    // behind it; when it was known to be the run's last, at the run's end.
    if (!after.empty() || walk_.afterWhole) {
        toRunStart();
        while (inRun() && !known(after, Leaf()->EntryRecNo())) step();
        if (inRun() || walk_.afterWhole) return;
    }
    // Nothing known is left: the run is taken as not walked yet from the
    // side the walk goes to (a record of it may show again, none is missed).
    toRunStart();
    if (direction < 0) {
        while (inRun()) step();
    }
}

}  // namespace dbf
