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
    case KeyCompare::Character: c = collation_.CompareSearch(searchKey_, stored, keyLength_); break;
    case KeyCompare::Double: c = CompareDoubleKeys(searchKey_, stored); break;
    default: c = CompareBcdKeys(searchKey_, stored); break;
    }
    return descending_ ? -c : c;
}

int IndexFile::CompareEntryKeys(const uint8_t* a, const uint8_t* b)
{
    int c;
    switch (compare_) {
    case KeyCompare::Character: c = collation_.CompareStored(a, b, keyLength_); break;
    case KeyCompare::Double: c = CompareDoubleKeys(a, b); break;
    default: c = CompareBcdKeys(a, b); break;
    }
    return descending_ ? -c : c;
}

void IndexFile::SetSearchKey(const uint8_t* key)
{
    searchKey_ = key;
    if (compare_ == KeyCompare::Character) collation_.PrepareSearch(key, keyLength_);
}

void IndexFile::TranslateKeyText(const uint8_t* source, uint8_t* destination) const
{
    collation_.TranslateKey(source, destination, keyLength_);
}

int64_t IndexFile::WalkLimit()
{
    return static_cast<int64_t>(CountRecords() + 1) * std::max(maxEntries_, 1) + 1;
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
    return SeekKeyWithin(key, mode);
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
    if (!found) SetApproxPosition(position);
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
    if (currentLeaf_->OnEntry() && currentLeaf_->EntryRecNo() == number) return;
    if (number < 1 || !table_->RecordExists(number)) return;
    recordBuffer_.assign(static_cast<size_t>(std::max(table_->RecordLength(), 0)) + 1, 0);
    if (table_->FetchRecord(number, recordBuffer_.data()) < table_->RecordLength()) return;
    ComputeRecordKey(recordBuffer_.data());
    if (compare_ == KeyCompare::Character) TranslateKeyText(recordKey_.data(), recordKey_.data());
    searchRecNo_ = number;
    SetSearchKey(recordKey_.data());
    Descend(false);
}

int32_t IndexFile::CurrentRecNo() const
{
    return currentLeaf_ && currentLeaf_->OnEntry() ? currentLeaf_->EntryRecNo() : -1;
}

// ---- walking ---------------------------------------------------------------

void IndexFile::ToStart()
{
    if (!currentRoot_ || !currentLeaf_) return;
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
}

void IndexFile::GoEnd()
{
    OperationLock lock(*this);
    walkSteps_ = 0;
    if (currentTagNo_ < 0) return;
    RefreshShared(false);
    ToEnd();
}

bool IndexFile::GoNext()
{
    OperationLock lock(*this);
    if (currentTagNo_ < 0) return false;
    RefreshShared(true);
    return StepNext();
}

bool IndexFile::GoPrior()
{
    OperationLock lock(*this);
    if (currentTagNo_ < 0) return false;
    RefreshShared(true);
    return StepPrior();
}

// ---- key ranges ------------------------------------------------------------

void IndexFile::SetKeyRange(const uint8_t* low, const uint8_t* high)
{
    OperationLock lock(*this);
    const size_t n = static_cast<size_t>(std::clamp(keyLength_, 0, kMaxKeyLength));
    std::memcpy(rangeLowKey_.data(), low, n);
    std::memcpy(rangeHighKey_.data(), high, n);
    rangeActive_ = true;
    RecomputeRange(true);
}

void IndexFile::ClearKeyRange()
{
    rangeActive_ = false;
    ResetRangeMarks();
}

void IndexFile::ResetRangeMarks()
{
    rangeEmpty_ = false;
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
    if (!rangeActive_ || currentTagNo_ < 0 || !currentLeaf_) return;
    OperationLock lock(*this);
    const int32_t position = keepPosition ? ApproxPosition() : 0;
    ResetRangeMarks();
    if (!SeekKeyWithin(rangeLowKey_.data(), SearchMode::SeekNearest)) ToEnd();
    MarkRangeLow();
    const std::vector<int32_t> low = PathCursors(currentRoot_);
    if (SeekKeyWithin(rangeHighKey_.data(), SearchMode::SeekAfter)) {
        if (!StepPrior()) ToStart();
    } else {
        ToEnd();
        StepPrior();
    }
    MarkRangeHigh();
    const std::vector<int32_t> high = PathCursors(currentRoot_);
    // The low mark behind the high one: no key lies in the range.
    rangeEmpty_ = std::lexicographical_compare(high.begin(), high.end(), low.begin(), low.end());
    if (keepPosition) SetApproxPosition(position);
}

// ---- approximate positions -------------------------------------------------

int32_t IndexFile::ApproxRecordCount() const
{
    if (!currentRoot_) return 0;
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
        sum += static_cast<int64_t>(std::max(page->Cursor(), 0)) * page->Weight();
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 1, INT32_MAX - 1));
}

void IndexFile::SetApproxPosition(int32_t position)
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
    int64_t m = static_cast<int64_t>(position) - 1;
    IndexPage* page = currentRoot_;
    while (page) {
        DBF_ASSERT(page->Weight() > 0);
        const int64_t i = m / page->Weight();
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

void IndexFile::RefreshShared(bool keepPosition)
{
    if (!LockingRequired()) return;
    if (keepPosition) {
        RefreshKeepingPosition();
    } else {
        ReloadRoot();
        RecomputeRange(false);
    }
}

void IndexFile::ReloadRoot()
{
    if (!LockingRequired() || currentTagNo_ < 0 || !currentRoot_) return;
    if (IsMdx()) {
        if (!BlockInFile(currentTagHeaderPage_)) RaiseDamaged("a tag header lies outside the file");
        ReadTagHeaderHead();
    } else {
        LoadHeader();  // an NDX file's header is its tag's header
        headerFresh_ = fileLockDepth_ > 0;
    }
    const int32_t rootPage = RootPageNo();
    if (rootPage != currentRoot_->PageNo()) {
        // Another process grew the tree or rebuilt the tag: a new chain.
        const bool ranged = rangeActive_;
        LoadTagChain(currentTagNo_);
        rangeEmpty_ = false;
        rangeActive_ = ranged;
    } else {
        currentRoot_->LoadPage(rootPage);
    }
}

void IndexFile::RefreshKeepingPosition()
{
    if (!currentLeaf_) return;
    const IndexPage::Marker marker = currentLeaf_->CursorMarker();
    int32_t recNo = -1;
    if (marker == IndexPage::Marker::None) {
        std::memcpy(walkKey_.data(), currentLeaf_->CurrentKey(), static_cast<size_t>(keyLength_));
        if (compare_ == KeyCompare::Character) TranslateKeyText(walkKey_.data(), walkKey_.data());
        recNo = currentLeaf_->EntryRecNo();
    }
    RecomputeRange(false);
    if (marker == IndexPage::Marker::BeforeFirst) {
        ReloadRoot();
        ToStart();
    } else if (marker == IndexPage::Marker::AfterLast) {
        ReloadRoot();
        ToEnd();
    } else if (LocateKey(recNo, walkKey_.data()) != 0) {
        const int64_t steps = walkSteps_;  // still the same walk
        GotoRecNo(recNo);
        walkSteps_ = steps;
    }
}

}  // namespace dbf
