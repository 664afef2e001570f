// The reading side of an index file: finding a key, stepping through the
// selected tag in key order, key ranges, approximate positions, and
// refreshing the tree when other processes may have changed the file.
#include "expr/dbf_parser.h"
#include "index/index_file.h"
#include "index/index_keys.h"
#include "platform/exception.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace dbf {

int IndexFile::CompareSearchKey(const uint8_t* stored)
{
    int c;
    switch (compare_) {
    case KeyCompare::Character: c = collation_.CompareSearch(searchKey_, stored, geometry_.keyLength); break;
    case KeyCompare::Double: c = CompareDoubleKeys(searchKey_, stored); break;
    default: c = CompareBcdKeys(searchKey_, stored); break;
    }
    return descending_ ? -c : c;
}

int IndexFile::CompareEntryKeys(const uint8_t* a, const uint8_t* b)
{
    int c;
    switch (compare_) {
    case KeyCompare::Character: c = collation_.CompareStored(a, b, geometry_.keyLength); break;
    case KeyCompare::Double: c = CompareDoubleKeys(a, b); break;
    default: c = CompareBcdKeys(a, b); break;
    }
    return descending_ ? -c : c;
}

void IndexFile::SetSearchKey(const uint8_t* key)
{
    searchKey_ = key;
    if (compare_ == KeyCompare::Character) collation_.PrepareSearch(key, geometry_.keyLength);
}

void IndexFile::TranslateKeyText(const uint8_t* source, uint8_t* destination) const
{
    collation_.TranslateKey(source, destination, geometry_.keyLength);
}

int64_t IndexFile::WalkLimit()
{
    return static_cast<int64_t>(CountRecords() + 1) * std::max(geometry_.maxEntries, 1) + 1;
}

void IndexFile::CountWalkStep()
{
    // Other processes may add pages while a walk goes on: the limit follows the file.
    if (++walkSteps_ > walkLimit_ && walkSteps_ > (walkLimit_ = WalkLimit()))
        RaiseDamaged("its tree links pages more than once");
}

// ---- descending ------------------------------------------------------------

void IndexFile::ParkAtStart(IndexPage* page)
{
    page->MoveToEntry(page->LowBound());
    if (page->OnEntry()) {
        if (page->Child()) page->Child()->DescendFirst();
        currentLeaf_->MoveToEntry(currentLeaf_->LowBound() - 1);
    } else {
        page->ForceMarker(IndexPage::Marker::BeforeFirst);
    }
}

void IndexFile::ParkAtEnd(IndexPage* page)
{
    page->MoveToEntry(page->HighBound());
    if (page->OnEntry()) {
        if (page->Child()) page->Child()->DescendLast();
        currentLeaf_->MoveToEntry(currentLeaf_->HighBound() + 1);
    } else {
        page->ForceMarker(IndexPage::Marker::AfterLast);
    }
}

int32_t IndexFile::Descend(bool forInsertion)
{
    if (!currentRoot_ || !currentLeaf_) return 1;
    inGap_ = false;
    if (LockingRequired()) ReloadRoot();
    const int32_t r = uniqueMode_ != 0 ? -2 : forInsertion ? -3 : searchRecNo_;
    IndexPage* page = currentRoot_;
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
                if (++climbs > 1024 && climbs > WalkLimit()) RaiseDamaged("its tree links pages more than once");
                parent->MoveToEntry(parent->Cursor() + 1);
                page = parent->Child();
                continue;
            }
        }
        return result;
    }
}

int32_t IndexFile::LocateKey(int32_t recNo, const uint8_t* key)
{
    searchRecNo_ = recNo;
    SetSearchKey(key);
    return Descend(false);
}

bool IndexFile::SeekKey(const uint8_t* key, SearchMode mode)
{
    OperationLock lock(*this);
    walkSteps_ = 0;
    RefreshForSearch();
    const bool found = SeekKeyWithin(key, mode);
    NoteWalkPlace(0);
    return found;
}

bool IndexFile::SeekKeyWithin(const uint8_t* key, SearchMode mode)
{
    if (currentTagNo_ < 0 || !currentLeaf_ || RangeEmpty()) return false;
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

int32_t IndexFile::CompareCurrentKey(const uint8_t* key)
{
    if (!currentLeaf_) return 1;
    if (currentLeaf_->CursorMarker() == IndexPage::Marker::BeforeFirst) return 1;
    if (currentLeaf_->CursorMarker() == IndexPage::Marker::AfterLast) return -1;
    SetSearchKey(key);
    return currentLeaf_->CompareCurrent();
}

void IndexFile::GotoRecNo(int32_t number)
{
    OperationLock lock(*this);
    walkSteps_ = 0;
    if (currentTagNo_ < 0 || !currentLeaf_ || RangeEmpty() || !table_) return;
    if (!inGap_ && currentLeaf_->OnEntry() && currentLeaf_->EntryRecNo() == number) return;
    if (number < 1 || !table_->RecordExists(number)) return;
    RefreshForSearch();
    recordBuffer_.assign(static_cast<size_t>(std::max(table_->RecordLength(), 0)) + 1, 0);
    if (table_->FetchRecord(number, recordBuffer_.data()) < table_->RecordLength()) return;
    GoToEntryOf(number, recordBuffer_.data());
}

void IndexFile::GotoRecordImage(int32_t number, const uint8_t* record)
{
    OperationLock lock(*this);
    walkSteps_ = 0;
    if (currentTagNo_ < 0 || !currentLeaf_ || RangeEmpty() || number < 1 || !record) return;
    if (!inGap_ && currentLeaf_->OnEntry() && currentLeaf_->EntryRecNo() == number) return;
    RefreshForSearch();
    GoToEntryOf(number, record);
}

void IndexFile::GoToEntryOf(int32_t number, const uint8_t* record)
{
    ComputeRecordKey(record);
    if (compare_ == KeyCompare::Character) TranslateKeyText(recordKey_.data(), recordKey_.data());
    searchRecNo_ = number;
    SetSearchKey(recordKey_.data());
    const int32_t r = Descend(false);
    // No entry of the record here (a distinct tag dropped the key of a
    // deleted record, a unique tag holds another record's, the key lies
    // outside the range): the cursor stands in front of the entry that
    // follows where it would be, on no record.
    inGap_ = currentLeaf_->OnEntry() && !(r == 0 && currentLeaf_->EntryRecNo() == number);
    if (!currentLeaf_->OnEntry() && currentLeaf_->CursorMarker() == IndexPage::Marker::BeforeFirst) {
        // Below the range: in front of its first entry.
        StepNext();
        inGap_ = currentLeaf_->OnEntry();
    }
    NoteWalkPlace(0);
}

int32_t IndexFile::CurrentRecNo() const
{
    return currentLeaf_ && currentLeaf_->OnEntry() && !inGap_ ? currentLeaf_->EntryRecNo() : -1;
}

// ---- walking ---------------------------------------------------------------

void IndexFile::ToStart()
{
    if (!currentRoot_ || !currentLeaf_) return;
    inGap_ = false;
    if (RangeEmpty()) {
        currentLeaf_->ForceMarker(IndexPage::Marker::BeforeFirst);
        return;
    }
    currentRoot_->DescendFirst();
    currentLeaf_->MoveToEntry(currentLeaf_->LowBound() - 1);
}

void IndexFile::ToEnd()
{
    if (!currentRoot_ || !currentLeaf_) return;
    inGap_ = false;
    if (RangeEmpty()) {
        currentLeaf_->ForceMarker(IndexPage::Marker::AfterLast);
        return;
    }
    currentRoot_->DescendLast();
    currentLeaf_->MoveToEntry(currentLeaf_->HighBound() + 1);
}

bool IndexFile::StepNext()
{
    if (!currentLeaf_ || RangeEmpty()) return false;
    if (inGap_) {
        // In front of an entry: the next one is that entry.
        inGap_ = false;
        return currentLeaf_->OnEntry();
    }
    const int32_t current = currentLeaf_->RecNoOrNone();
    bool stepped;
    do {
        stepped = currentLeaf_->StepForward();
        CountWalkStep();
    } while (stepped && currentLeaf_->RecNoOrNone() == current);
    return stepped;
}

bool IndexFile::StepPrior()
{
    if (!currentLeaf_ || RangeEmpty()) return false;
    // In front of an entry the prior one is the one before it, as from the entry itself.
    inGap_ = false;
    const int32_t current = currentLeaf_->RecNoOrNone();
    bool stepped;
    do {
        stepped = currentLeaf_->StepBack();
        CountWalkStep();
    } while (stepped && currentLeaf_->RecNoOrNone() == current);
    return stepped;
}

void IndexFile::GoStart()
{
    OperationLock lock(*this);
    walkSteps_ = 0;
    if (currentTagNo_ < 0) return;
    RefreshShared(false);
    ToStart();
    NoteWalkPlace(0);
}

void IndexFile::GoEnd()
{
    OperationLock lock(*this);
    walkSteps_ = 0;
    if (currentTagNo_ < 0) return;
    RefreshShared(false);
    ToEnd();
    NoteWalkPlace(0);
}

bool IndexFile::GoNext()
{
    OperationLock lock(*this);
    if (currentTagNo_ < 0) return false;
    RefreshShared(true);
    const bool stepped = StepNext();
    NoteWalkPlace(1);
    return stepped;
}

bool IndexFile::GoPrior()
{
    OperationLock lock(*this);
    if (currentTagNo_ < 0) return false;
    RefreshShared(true, -1);
    const bool stepped = StepPrior();
    NoteWalkPlace(-1);
    return stepped;
}

// ---- key ranges ------------------------------------------------------------

void IndexFile::SetKeyRange(const uint8_t* low, const uint8_t* high)
{
    OperationLock lock(*this);
    const size_t n = static_cast<size_t>(std::clamp(geometry_.keyLength, 0, kMaxKeyLength));
    if (low) std::memcpy(rangeLowKey_.data(), low, n);
    if (high) std::memcpy(rangeHighKey_.data(), high, n);
    rangeLowOpen_ = !low;
    rangeHighOpen_ = !high;
    rangeNone_ = false;
    ClearKeyRange();
    rangeActive_ = true;
    rangeTag_ = currentTagNo_;
    RecomputeRange(true);
    NoteWalkPlace(0);
}

void IndexFile::SetEmptyRange()
{
    OperationLock lock(*this);
    ClearKeyRange();
    rangeNone_ = true;
    rangeActive_ = true;
    rangeTag_ = currentTagNo_;
    RecomputeRange(false);
    ToStart();
    NoteWalkPlace(0);
}

void IndexFile::ClearKeyRange()
{
    if (rangeActive_ && rangeTag_ >= 0 && rangeTag_ != currentTagNo_ && rangeTag_ < TagCount()) {
        // The marks sit in the chain of the tag the range was set on.
        const int current = currentTagNo_;
        SelectTagNo(rangeTag_);
        rangeActive_ = false;
        ResetRangeMarks();
        SelectTagNo(current);
    }
    rangeActive_ = false;
    rangeNone_ = false;
    rangeTag_ = -1;
    ResetRangeMarks();
    NoteWalkPlace(0);
}

void IndexFile::ResetRangeMarks()
{
    if (currentTagNo_ == rangeTag_) rangeEmpty_ = false;
    if (currentTagNo_ >= 0) {
        bool& marked = slots_[static_cast<size_t>(currentTagNo_)].marksSet;
        if (!marked) return;
        marked = false;
    }
    for (IndexPage* page = currentRoot_; page; page = page->Child()) {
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

void IndexFile::MarkRangeLow()
{
    if (currentTagNo_ >= 0) slots_[static_cast<size_t>(currentTagNo_)].marksSet = true;
    for (IndexPage* page = currentRoot_; page; page = page->Child()) page->SetRangeLow(page->Cursor(), page->PageNo());
}

void IndexFile::MarkRangeHigh()
{
    if (currentTagNo_ >= 0) slots_[static_cast<size_t>(currentTagNo_)].marksSet = true;
    for (IndexPage* page = currentRoot_; page; page = page->Child()) page->SetRangeHigh(page->Cursor(), page->PageNo());
}

void IndexFile::RecomputeRange(bool keepPosition)
{
    // Keys change in every tag of the file, the range holds one of them.
    if (!RangeActive() || currentTagNo_ < 0 || !currentLeaf_) return;
    OperationLock lock(*this);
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
            currentRoot_->DescendFirst();
        } else {
            if (!SeekKeyWithin(rangeLowKey_.data(), SearchMode::SeekNearest)) ToEnd();
            MarkRangeLow();
        }
        low = PathCursors(currentRoot_);
        if (rangeHighOpen_) {
            currentRoot_->DescendLast();
        } else {
            if (SeekKeyWithin(rangeHighKey_.data(), SearchMode::SeekAfter)) {
                if (!StepPrior()) ToStart();
            } else {
                ToEnd();
                StepPrior();
            }
            MarkRangeHigh();
        }
        const std::vector<int32_t> high = PathCursors(currentRoot_);
        // The low mark behind the high one: no key lies in the range.
        rangeEmpty_ = std::lexicographical_compare(high.begin(), high.end(), low.begin(), low.end());
        // Standing on the range's last entry: its position is the count.
        rangeCount_ = rangeEmpty_ || !currentLeaf_->OnEntry() ? 0 : ApproxPosition();
        if (keepPosition) MoveToApproxPosition(position);
    }
}

// ---- approximate positions -------------------------------------------------

// Positions count from the first entry of the range (of the tag without
// one), so that a scroll bar spans the records the walk can reach.

int32_t IndexFile::ApproxRecordCount() const
{
    if (!currentRoot_) return 0;
    if (RangeActive()) return RangeEmpty() ? 0 : rangeCount_;
    const int64_t count = currentRoot_->Weight() * (static_cast<int64_t>(currentRoot_->HighBound()) + 1);
    return static_cast<int32_t>(std::clamp<int64_t>(count, 0, INT32_MAX));
}

int32_t IndexFile::ApproxPosition() const
{
    if (!currentRoot_ || !currentLeaf_) return 0;
    if (currentLeaf_->CursorMarker() == IndexPage::Marker::BeforeFirst) return 0;
    if (currentLeaf_->CursorMarker() == IndexPage::Marker::AfterLast) return INT32_MAX;
    int64_t sum = 1;
    for (const IndexPage* page = currentRoot_; page; page = page->Child())
        sum += static_cast<int64_t>(std::max(page->Cursor() - page->LowBound(), 0)) * page->Weight();
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 1, INT32_MAX - 1));
}

void IndexFile::SetApproxPosition(int32_t position)
{
    OperationLock lock(*this);
    RefreshForSearch();
    MoveToApproxPosition(position);
    NoteWalkPlace(0);
}

void IndexFile::MoveToApproxPosition(int32_t position)
{
    if (!currentRoot_ || !currentLeaf_) return;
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
    IndexPage* page = currentRoot_;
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

void IndexFile::RefreshShared(bool keepPosition, int direction)
{
    if (!LockingRequired()) return;
    if (keepPosition) {
        RefreshKeepingPosition(direction);
    } else {
        ReloadRoot();
        RecomputeRange(false);
    }
}

void IndexFile::RefreshForSearch()
{
    // A new chain after another process's change has lost the range's
    // marks: they are made again before the search.
    if (!LockingRequired() || currentTagNo_ < 0 || !currentRoot_) return;
    const int32_t root = currentRoot_->PageNo();
    ReloadRoot();
    if (RangeActive() && currentRoot_->PageNo() != root) RecomputeRange(false);
}

void IndexFile::ReloadRoot()
{
    if (!LockingRequired() || currentTagNo_ < 0 || !currentRoot_) return;
    if (IsMdx()) {
        if (!BlockInFile(currentTagHeaderPage_)) RaiseDamaged("a tag header lies outside the file");
        ReadTagHeaderHead();
    } else {
        ReloadHeader();  // an NDX file's header is its tag's header
    }
    const int32_t rootPage = RootPageNo();
    if (rootPage != currentRoot_->PageNo()) {
        // Another process grew the tree or rebuilt the tag: a new chain.
        const bool ranged = rangeActive_;
        LoadTagChain(currentTagNo_);
        if (currentTagNo_ == rangeTag_) rangeEmpty_ = false;
        rangeActive_ = ranged;
        inGap_ = false;
    } else {
        currentRoot_->LoadPage(rootPage);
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

void IndexFile::ScanRunOnLeaf(int direction, std::vector<int32_t>& records, bool& whole) const
{
    records.clear();
    whole = false;
    IndexPage& leaf = *currentLeaf_;
    const uint8_t* key = leaf.CurrentKey();
    for (int32_t i = leaf.Cursor() + direction; i >= leaf.LowBound() && i <= leaf.HighBound(); i += direction) {
        if (const_cast<IndexFile*>(this)->CompareEntryKeys(leaf.KeyAt(i), key) != 0) {
            whole = true;
            break;
        }
        records.push_back(leaf.RecNoAt(i));
    }
    std::reverse(records.begin(), records.end());  // nearest last
}

void IndexFile::NoteWalkPlace(int direction)
{
    if (!LockingRequired() || currentTagNo_ < 0 || !currentLeaf_) return;
    WalkPlace& place = walk_;
    const bool continues = direction != 0 && place.tag == currentTagNo_;
    const IndexPage::Marker marker = currentLeaf_->CursorMarker();
    if (marker != IndexPage::Marker::None) {
        place.tag = currentTagNo_;
        place.marker = marker;
        place.inFront = false;
        place.recNo = -1;
        place.before.clear();
        place.after.clear();
        place.path.clear();
        place.relocated = false;
        return;
    }
    const uint8_t* key = currentLeaf_->CurrentKey();
    const int32_t recNo = currentLeaf_->EntryRecNo();
    const bool fromEntry = continues && place.marker == IndexPage::Marker::None;
    const bool sameEntry = fromEntry && place.recNo == recNo && place.inFront && direction > 0;
    const bool sameRun = fromEntry && CompareEntryKeys(place.key.data(), key) == 0;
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
        const int c = CompareEntryKeys(place.key.data(), key);
        if (direction > 0 ? c > 0 : c < 0) RaiseDamaged("its keys are not in the tag's order");
    }
    place.relocated = false;
    place.tag = currentTagNo_;
    place.marker = IndexPage::Marker::None;
    place.inFront = inGap_;
    place.recNo = recNo;
    std::memcpy(place.key.data(), key, static_cast<size_t>(geometry_.keyLength));
    place.path.clear();
    for (const IndexPage* page = currentRoot_; page; page = page->Child())
        place.path.push_back({page->PageNo(), page->Cursor()});
}

bool IndexFile::RestoreWalkPath()
{
    // The pages of the path as they are now: when each still leads on to
    // the next and the leaf still holds the walk's entry (its record and
    // key) where it stood, the walk goes on from there, in the order the
    // tag holds, whatever the comparisons say.
    const std::vector<WalkPlace::PathStep>& path = walk_.path;
    if (path.empty()) return false;
    ReloadRoot();
    IndexPage* page = currentRoot_;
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
            std::memcmp(page->CurrentKey(), walk_.key.data(), static_cast<size_t>(geometry_.keyLength)) != 0)
            return false;
        inGap_ = walk_.inFront;
        return true;
    }
    return false;
}

bool IndexFile::WalkPlaceMatchesLeaf() const
{
    if (walk_.tag != currentTagNo_) return false;
    const IndexPage::Marker marker = currentLeaf_->CursorMarker();
    if (marker != IndexPage::Marker::None) return walk_.marker == marker;
    // The record and its key: a change of keys made here moves the record.
    return walk_.marker == IndexPage::Marker::None && walk_.inFront == inGap_ &&
           walk_.recNo == currentLeaf_->EntryRecNo() &&
           std::memcmp(walk_.key.data(), currentLeaf_->CurrentKey(), static_cast<size_t>(geometry_.keyLength)) == 0;
}

void IndexFile::TakeWalkPlaceFromLeaf()
{
    // The cursor was moved by something else than a walk (a change of keys
    // made here): the place is the leaf's, as its page showed it.
    walk_.tag = -1;
    NoteWalkPlace(0);
}

void IndexFile::RefreshKeepingPosition(int direction)
{
    if (!currentLeaf_) return;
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

void IndexFile::RelocateWalk(int direction)
{
    walk_.relocated = true;
    std::memcpy(walkKey_.data(), walk_.key.data(), static_cast<size_t>(geometry_.keyLength));
    if (compare_ == KeyCompare::Character) TranslateKeyText(walkKey_.data(), walkKey_.data());
    const int32_t r = LocateKey(walk_.recNo, walkKey_.data());
    if (r == 0 && currentLeaf_->OnEntry() && currentLeaf_->EntryRecNo() == walk_.recNo) {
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
    inGap_ = currentLeaf_->OnEntry();
    if (!inGap_) {
        NoteWalkPlace(0);
        return;
    }
    const int order = CompareEntryKeys(walk_.key.data(), currentLeaf_->CurrentKey());
    if (direction > 0 && order > 0) RaiseDamaged("its keys are not in the tag's order");
    const bool sameRun = order == 0;
    if (sameRun) {
        walk_.before.push_back(walk_.recNo);
    } else {
        walk_.before.clear();
        walk_.beforeWhole = true;
    }
    ScanRunOnLeaf(1, walk_.after, walk_.afterWhole);
    walk_.inFront = true;
    walk_.recNo = currentLeaf_->EntryRecNo();
    std::memcpy(walk_.key.data(), currentLeaf_->CurrentKey(), static_cast<size_t>(geometry_.keyLength));
}

void IndexFile::FindWhereEntryStood(int direction)
{
    std::vector<int32_t> before = walk_.before;
    std::vector<int32_t> after = walk_.after;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    auto known = [](const std::vector<int32_t>& list, int32_t recNo) {
        return std::binary_search(list.begin(), list.end(), recNo);
    };
    auto toRunStart = [this] { LocateKey(-2, walkKey_.data()); };
    auto inRun = [this] { return currentLeaf_->OnEntry() && CompareCurrentKey(walkKey_.data()) == 0; };
    auto step = [this] {
        currentLeaf_->StepForward();
        CountWalkStep();
    };

    // Behind the records known to lie in front of it.
    toRunStart();
    if (!walk_.beforeWhole) {
        while (inRun() && !known(before, currentLeaf_->EntryRecNo())) step();
    }
    if (walk_.beforeWhole || inRun()) {
        while (inRun() && known(before, currentLeaf_->EntryRecNo())) step();
        return;
    }
    // None of those is left: in front of the first record known to lie
    // behind it; when it was known to be the run's last, at the run's end.
    if (!after.empty() || walk_.afterWhole) {
        toRunStart();
        while (inRun() && !known(after, currentLeaf_->EntryRecNo())) step();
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
