// Walking, searching and measuring a FoxPro compound index tag in its order.
#include "index/cdx_tag_cursor.h"

#include "index/cdx_key_maker.h"
#include "index/cdx_table_index.h"
#include "platform/exception.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace dbf {

namespace {

// Steps SetApproxPosition takes at most to correct an estimate: more than
// the entries of a leaf.
constexpr int kMaxCorrection = 1024;

}  // namespace

// Pages are kept only when the table is open neither shared nor read-only. The probe captures the
// table by reference, so the table must outlive the cursor.
CdxTagCursor::CdxTagCursor(const CdxFile& file, const CdxTagInfo& tag, DbfFile& table)
    : cursor_(file, tag), table_(table)
{
    // A table opened for this program alone, for writing: nobody else
    // writes its index either (a read-only open leaves others free to).
    cursor_.KeepPages(!table.AccessModeShared() && !table.AccessModeReadOnly());
    // The only writer is then the table's own upkeep of the file: the file
    // is read again once that has changed it, not at every positioning.
    cursor_.SetChangeProbe([&table] {
        // Marks the last CdxTableIndex among the table's open index files together with its change
        // count; with none, the mark stays default.
        CdxCursor::ChangeMark mark;
        for (int i = 0; i < table.IndexFileCount(); ++i)
            if (const auto* upkeep = dynamic_cast<const CdxTableIndex*>(table.IndexFileAt(i))) {
                mark.writer = upkeep;
                mark.changes = upkeep->Changes();
            }
        return mark;
    });
    try {
        // Without a maker, GoToEntryOf finds records by walking the range instead of seeking their
        // key.
        keys_ = std::make_unique<CdxKeyMaker>(table, tag);
    } catch (const Exception&) {
        // Records are then found by walking the tag for their number.
        keys_.reset();
    }
}

CdxTagCursor::~CdxTagCursor() = default;

// Bytes compared over the key length and negated for a descending tag, so a positive result always
// means a comes later in the tag's order.
int CdxTagCursor::Order(const uint8_t* a, const uint8_t* b) const
{
    const int c = std::memcmp(a, b, KeyLength());
    return Descending() ? -c : c;
}

// Bounds are in the tag's order; an inactive range, a missing bound or a cursor on no entry never
// counts as outside.
bool CdxTagCursor::AboveHigh() const
{
    return rangeActive_ && !high_.empty() && cursor_.OnEntry() && Order(cursor_.Key(), high_.data()) > 0;
}

bool CdxTagCursor::BelowLow() const
{
    return rangeActive_ && !low_.empty() && cursor_.OnEntry() && Order(cursor_.Key(), low_.data()) < 0;
}

// ---- the stored cursor in the tag's order -----------------------------------

bool CdxTagCursor::FirstInOrder() { return Descending() ? cursor_.Last() : cursor_.First(); }
// A descending tag walks the stored entries backwards, so its first entry in order is the last one
// stored.
bool CdxTagCursor::LastInOrder() { return Descending() ? cursor_.First() : cursor_.Last(); }
bool CdxTagCursor::NextInOrder() { return Descending() ? cursor_.Prior() : cursor_.Next(); }
bool CdxTagCursor::PriorInOrder() { return Descending() ? cursor_.Next() : cursor_.Prior(); }

bool CdxTagCursor::NearestInOrder(const uint8_t* key)
{
    return Descending() ? cursor_.SeekLastNotAbove(key) : cursor_.SeekNearest(key);
}

// For a descending tag the stored cursor steps back from the nearest stored entry; when
// SeekNearest fails, the last stored entry is the answer.
bool CdxTagCursor::AfterInOrder(const uint8_t* key)
{
    if (!Descending()) return cursor_.SeekAfter(key);
    // Backwards: the last stored key below it.
    return cursor_.SeekNearest(key) ? cursor_.Prior() : cursor_.Last();
}

// Lands on the range's first entry in order; false for an empty range or when that entry already
// lies past high.
bool CdxTagCursor::RangeFirst()
{
    if (rangeActive_ && rangeNone_) return false;
    const bool on = rangeActive_ && !low_.empty() ? NearestInOrder(low_.data()) : FirstInOrder();
    return on && !AboveHigh();
}

bool CdxTagCursor::RangeLast()
{
    if (rangeActive_ && rangeNone_) return false;
    bool on;
    // The entry before the first one past high is the last not past it; with nothing past high,
    // the tag's last entry is.
    if (rangeActive_ && !high_.empty()) on = AfterInOrder(high_.data()) ? PriorInOrder() : LastInOrder();
    else on = LastInOrder();
    return on && !BelowLow();
}

// ---- finding keys and records -----------------------------------------------

void CdxTagCursor::PlaceAt(const uint8_t* key, uint32_t recNo)
{
    if (rangeActive_ && rangeNone_) {
        place_ = Place::BeforeStart;
        return;
    }
    // Finds the record's own entry by key and record number together.
    if (cursor_.SeekEntry(key, recNo)) {
        place_ = Place::OnEntry;
    } else {
        // In front of the entry that follows where the record's would be.
        if (Descending()) {
            if (cursor_.OnEntry()) cursor_.Prior();
            else cursor_.Last();
        }
        // InGap leaves the stored cursor on the entry that follows in order: GoNext returns it
        // without moving, GoPrior steps to the one before. Off the entries means AfterEnd.
        place_ = cursor_.OnEntry() ? Place::InGap : Place::AfterEnd;
    }
    if (place_ == Place::AfterEnd) return;
    // Clipped to the range: past high is past the end, and below low becomes a gap before the
    // range's first entry.
    if (AboveHigh()) place_ = Place::AfterEnd;
    else if (BelowLow()) place_ = RangeFirst() ? Place::InGap : Place::AfterEnd;
}

// Re-seeks the saved entry. A gap stays a gap even when its saved entry is found again, because
// that entry was the one following the gap, where InGap keeps the cursor.
void CdxTagCursor::Restore(Place place, const std::vector<uint8_t>& key, uint32_t recNo)
{
    if (place == Place::OnEntry || place == Place::InGap) {
        PlaceAt(key.data(), recNo);
        if (place == Place::InGap && place_ == Place::OnEntry) place_ = Place::InGap;
    } else {
        place_ = place;
    }
}

// The held entry's key and number are copied first because the search moves the stored cursor; on
// failure the old position comes back, or BeforeStart when it pointed at no entry.
bool CdxTagCursor::SeekKey(const uint8_t* key, SearchMode mode)
{
    if (rangeActive_ && rangeNone_) return false;
    const Place place = place_;
    const bool held = cursor_.OnEntry() && (place == Place::OnEntry || place == Place::InGap);
    const std::vector<uint8_t> heldKey = held ? std::vector<uint8_t>(cursor_.Key(), cursor_.Key() + KeyLength())
                                              : std::vector<uint8_t>();
    const uint32_t heldRecNo = held ? cursor_.RecNo() : 0;

    const uint8_t* sought = key;
    SearchMode how = mode;
    // SeekNearest or SeekAfter below low goes to the range's first entry; SeekEqual keeps its own
    // key, so there it fails.
    if (mode != SearchMode::SeekEqual && rangeActive_ && !low_.empty() && Order(key, low_.data()) < 0) {
        // Below the range: its first entry is the nearest.
        sought = low_.data();
        how = SearchMode::SeekNearest;
    }
    bool found = how == SearchMode::SeekAfter ? AfterInOrder(sought) : NearestInOrder(sought);
    if (found && mode == SearchMode::SeekEqual) found = std::memcmp(cursor_.Key(), key, KeyLength()) == 0;
    if (found) found = !AboveHigh() && !BelowLow();
    if (found) {
        place_ = Place::OnEntry;
        return true;
    }
    Restore(held ? place : (place == Place::OnEntry || place == Place::InGap ? Place::BeforeStart : place), heldKey,
            heldRecNo);
    return false;
}

// Positive when key comes after the current entry in tag order; BeforeStart lies before every key,
// while AfterEnd or a cursor on no entry lies after every key.
int32_t CdxTagCursor::CompareCurrentKey(const uint8_t* key)
{
    if (place_ == Place::BeforeStart) return 1;
    if (place_ == Place::AfterEnd || !cursor_.OnEntry()) return -1;
    return Order(key, cursor_.Key());
}

// Already on this record: nothing to do. A number outside the table or a short fetch leaves the
// position unchanged; the buffer has one spare zero byte.
void CdxTagCursor::GotoRecNo(int32_t number)
{
    if (place_ == Place::OnEntry && cursor_.OnEntry() && cursor_.RecNo() == static_cast<uint32_t>(number)) return;
    if (number < 1 || !table_.RecordExists(number)) return;
    record_.assign(static_cast<size_t>(std::max(table_.RecordLength(), 0)) + 1, 0);
    if (table_.FetchRecord(number, record_.data()) < table_.RecordLength()) return;
    GoToEntryOf(number, record_.data());
}

// Uses the caller's record image instead of fetching it; a null image or a number below 1 is
// ignored.
void CdxTagCursor::GotoRecordImage(int32_t number, const uint8_t* record)
{
    if (number < 1 || !record) return;
    if (place_ == Place::OnEntry && cursor_.OnEntry() && cursor_.RecNo() == static_cast<uint32_t>(number)) return;
    GoToEntryOf(number, record);
}

void CdxTagCursor::GoToEntryOf(int32_t number, const uint8_t* record)
{
    // A key that cannot be computed, or comes out empty, falls back to walking the range, one step
    // per entry.
    if (keys_) {
        std::vector<uint8_t> key;
        try {
            key = keys_->Make(number, record);
        } catch (const Exception&) {
            key.clear();
        }
        if (!key.empty()) {
            PlaceAt(key.data(), static_cast<uint32_t>(number));
            return;
        }
    }
    ScanForRecord(number);
}

void CdxTagCursor::ScanForRecord(int32_t number)
{
    // Only the range is walked; a record whose entry lies outside it ends BeforeStart.
    for (bool on = RangeFirst(); on; on = NextInOrder() && !AboveHigh()) {
        if (cursor_.RecNo() == static_cast<uint32_t>(number)) {
            place_ = Place::OnEntry;
            return;
        }
    }
    place_ = Place::BeforeStart;
}

int32_t CdxTagCursor::CurrentRecNo() const
{
    return place_ == Place::OnEntry && cursor_.OnEntry() ? static_cast<int32_t>(cursor_.RecNo()) : -1;
}

// ---- walking ----------------------------------------------------------------

void CdxTagCursor::GoStart() { place_ = Place::BeforeStart; }

// Neither moves the stored cursor; the next GoNext or GoPrior seeks the range's end itself.
void CdxTagCursor::GoEnd() { place_ = Place::AfterEnd; }

bool CdxTagCursor::GoNext()
{
    bool on = false;
    switch (place_) {
    case Place::BeforeStart: on = RangeFirst(); break;
    case Place::OnEntry: on = NextInOrder() && !AboveHigh(); break;
    // The stored cursor already sits on the entry after the gap.
    case Place::InGap: on = cursor_.OnEntry(); break;
    case Place::AfterEnd: return false;
    }
    place_ = on ? Place::OnEntry : Place::AfterEnd;
    return on;
}

bool CdxTagCursor::GoPrior()
{
    bool on = false;
    switch (place_) {
    case Place::AfterEnd: on = RangeLast(); break;
    case Place::OnEntry:
    case Place::InGap: on = cursor_.OnEntry() && PriorInOrder() && !BelowLow(); break;
    case Place::BeforeStart: return false;
    }
    place_ = on ? Place::OnEntry : Place::BeforeStart;
    return on;
}

// ---- key ranges -------------------------------------------------------------

void CdxTagCursor::SetKeyRange(const uint8_t* low, const uint8_t* high)
{
    rangeActive_ = true;
    rangeNone_ = false;
    // Each bound copies KeyLength bytes; a null bound leaves that end open. The current position
    // is kept when the new range still holds it.
    low_ = low ? std::vector<uint8_t>(low, low + KeyLength()) : std::vector<uint8_t>();
    high_ = high ? std::vector<uint8_t>(high, high + KeyLength()) : std::vector<uint8_t>();
    RecomputeRange(true);
}

void CdxTagCursor::SetEmptyRange()
{
    rangeActive_ = true;
    rangeNone_ = true;
    low_.clear();
    high_.clear();
    RecomputeRange(false);
}

void CdxTagCursor::ClearKeyRange()
{
    // Unlike the other setters, drops no kept pages and keeps the position; only the cached extent
    // is reset.
    rangeActive_ = false;
    rangeNone_ = false;
    low_.clear();
    high_.clear();
    extent_ = Extent();
}

void CdxTagCursor::RecomputeRange(bool keepPosition)
{
    // The tree may have changed: pages are read afresh.
    cursor_.DropKeptPages();
    extent_ = Extent();
    shareLeaf_ = -1;
    if (!keepPosition || (rangeActive_ && rangeNone_)) {
        place_ = Place::BeforeStart;
        return;
    }
    // Re-seeking the current entry moves it past the end, or into a gap before the range's first
    // entry, when the new range leaves it out.
    if ((place_ == Place::OnEntry || place_ == Place::InGap) && cursor_.OnEntry()) {
        const std::vector<uint8_t> key(cursor_.Key(), cursor_.Key() + KeyLength());
        Restore(place_, key, cursor_.RecNo());
    }
}

// ---- approximate positions --------------------------------------------------
//
// Every entry owns a share of the tree: each level splits its parent's
// share equally among its entries. An entry's position is its share's start
// times the entries the whole tree is estimated to hold (from how full a few
// leaves of the range are); in the leaves at the range's ends positions are
// counted exactly.

CdxTagCursor::Share CdxTagCursor::ShareHere()
{
    // The share is read once per leaf; entries of the same leaf reuse it.
    if (cursor_.LeafOffset() != shareLeaf_) {
        cursor_.LeafShare(shareStart_, shareWidth_);
        shareLeaf_ = cursor_.LeafOffset();
    }
    Share share;
    share.leaf = shareLeaf_;
    share.start = shareStart_;
    share.width = shareWidth_;
    share.index = cursor_.Position();
    share.count = std::max(cursor_.LeafCount(), 1);
    return share;
}

// Cached until the range changes. Measuring moves the stored cursor; a held position is restored
// afterwards.
const CdxTagCursor::Extent& CdxTagCursor::RangeExtent()
{
    if (extent_.known) return extent_;
    const Place place = place_;
    const bool held = cursor_.OnEntry() && (place == Place::OnEntry || place == Place::InGap);
    const std::vector<uint8_t> key = held ? std::vector<uint8_t>(cursor_.Key(), cursor_.Key() + KeyLength())
                                          : std::vector<uint8_t>();
    const uint32_t recNo = held ? cursor_.RecNo() : 0;

    Extent extent;
    extent.known = true;
    // Stored order: a descending tag's range starts at its last entry.
    if (!(Descending() ? RangeLast() : RangeFirst())) {
        extent.empty = true;
    } else {
        extent.first = ShareHere();
        Descending() ? RangeFirst() : RangeLast();
        extent.last = ShareHere();
        double count;
        if (extent.first.leaf == extent.last.leaf) {
            count = extent.last.index - extent.first.index + 1;
        } else {
            // The end leaves are counted; the leaves between them estimated
            // from how full the end leaves and three between them are.
            extent.firstPart = extent.first.count - extent.first.index;
            const double begin = extent.first.start + extent.first.width;
            const double span = std::max(extent.last.start - begin, 0.0);
            double density = extent.first.count / extent.first.width + extent.last.count / extent.last.width;
            int samples = 2;
            for (const double share : {0.25, 0.5, 0.75}) {
                if (span <= 0 || !cursor_.SeekFraction(begin + span * share)) continue;
                const Share sample = ShareHere();
                density += sample.count / sample.width;
                ++samples;
            }
            extent.perShare = density / samples;
            extent.middleBegin = begin;
            // At least one entry when the end leaves have span between them, none when they are
            // adjacent.
            extent.middle = span > 1e-12 ? std::max(std::round(span * extent.perShare), 1.0) : 0.0;
            count = extent.firstPart + extent.middle + extent.last.index + 1;
        }
        // Kept below INT32_MAX, which ApproxPosition uses for past the end.
        extent.count = static_cast<int32_t>(std::clamp(count, 1.0, static_cast<double>(INT32_MAX - 1)));
    }
    extent_ = extent;
    if (held) Restore(place, key, recNo);
    else place_ = place;
    return extent_;
}

// 1-based in stored order: counted exactly in the end leaves, estimated between them from where
// the entry's share lies. With the numbers above, an entry at share point 0.5 gives
// floor(0.2×360)=72, so position 30+72+1=103.
int32_t CdxTagCursor::StoredPosition()
{
    const Extent extent = RangeExtent();
    if (extent.empty || !cursor_.OnEntry()) return 0;
    const Share here = ShareHere();
    double position;
    if (here.leaf == extent.first.leaf) {
        position = here.index - extent.first.index + 1;
    } else if (here.leaf == extent.last.leaf) {
        position = extent.firstPart + extent.middle + here.index + 1;
    } else {
        const double within = std::floor((here.At() - extent.middleBegin) * extent.perShare);
        position = extent.firstPart + std::clamp(within, 0.0, std::max(extent.middle - 1, 0.0)) + 1;
    }
    return static_cast<int32_t>(std::clamp(position, 1.0, static_cast<double>(extent.count)));
}

int32_t CdxTagCursor::ApproxRecordCount() const
{
    // Measuring moves the stored cursor and puts it back.
    auto& self = const_cast<CdxTagCursor&>(*this);
    if (rangeActive_ && rangeNone_) return 0;
    const Extent& extent = self.RangeExtent();
    return extent.empty ? 0 : extent.count;
}

int32_t CdxTagCursor::ApproxPosition() const
{
    if (place_ == Place::BeforeStart) return 0;
    if (place_ == Place::AfterEnd) return INT32_MAX;
    auto& self = const_cast<CdxTagCursor&>(*this);
    const int32_t stored = self.StoredPosition();
    if (stored <= 0) return 0;
    // Stored positions run the other way for a descending tag: of 179 entries, stored position 1
    // is 179.
    return Descending() ? self.extent_.count - stored + 1 : stored;
}

// Zero or less and INT32_MAX mirror ApproxPosition's start and end. Positions past the count are
// clamped to the last entry, and wanted is the position in stored order.
void CdxTagCursor::SetApproxPosition(int32_t position)
{
    if (position <= 0) {
        place_ = Place::BeforeStart;
        return;
    }
    if (position == INT32_MAX) {
        place_ = Place::AfterEnd;
        return;
    }
    const Extent extent = RangeExtent();
    if (extent.empty) {
        place_ = Place::BeforeStart;
        return;
    }
    position = std::min(position, extent.count);
    const int32_t wanted = Descending() ? extent.count - position + 1 : position;
    auto storedFirst = [&] { return Descending() ? RangeLast() : RangeFirst(); };
    auto storedLast = [&] { return Descending() ? RangeFirst() : RangeLast(); };
    bool on;
    // Positions within the first end leaf are reached by exact steps.
    if (extent.first.leaf == extent.last.leaf || wanted <= extent.firstPart) {
        // Counted from the range's first entry.
        on = storedFirst();
        for (int32_t i = 1; on && i < wanted; ++i) on = cursor_.Next();
    } else if (wanted > extent.firstPart + extent.middle) {
        on = storedLast();
        for (int32_t i = extent.count; on && i > wanted; --i) on = cursor_.Prior();
    } else {
        // The share point halfway into the wanted entry: wanted 103 with the numbers above seeks
        // 0.3+(103−30−0.5)/360, about 0.501.
        on = cursor_.SeekFraction(extent.middleBegin + (wanted - extent.firstPart - 0.5) / extent.perShare);
        // Into the range, then a few steps to where the estimate puts the position.
        const bool below = on && (Descending() ? AboveHigh() : BelowLow());
        const bool above = !on || (Descending() ? BelowLow() : AboveHigh());
        if (below) on = storedFirst();
        else if (above) on = storedLast();
        // Leaving the range in stored order: past its stored last entry or before its first.
        auto pastLast = [&] { return Descending() ? BelowLow() : AboveHigh(); };
        auto beforeFirst = [&] { return Descending() ? AboveHigh() : BelowLow(); };
        int32_t here = on ? StoredPosition() : wanted;
        // At most kMaxCorrection steps each way, in stored order; stepping off the tree or out of
        // the range settles on the range's end entry.
        for (int i = 0; on && here < wanted && i < kMaxCorrection; ++i) {
            if (!cursor_.Next()) {
                on = storedLast();
                break;
            }
            if (pastLast()) {
                on = cursor_.Prior();
                break;
            }
            here = StoredPosition();
        }
        for (int i = 0; on && here > wanted && i < kMaxCorrection; ++i) {
            if (!cursor_.Prior()) {
                on = storedFirst();
                break;
            }
            if (beforeFirst()) {
                on = cursor_.Next();
                break;
            }
            here = StoredPosition();
        }
    }
    // A failure anywhere along the way leaves the cursor before the start.
    place_ = on ? Place::OnEntry : Place::BeforeStart;
}

}  // namespace dbf
