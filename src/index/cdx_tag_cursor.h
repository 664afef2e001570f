// A tag of a FoxPro compound index as a tag cursor: the walk in the tag's
// order (a descending tag's stored keys read backwards), key searches in the
// three modes, key ranges, the entry of a record found by the key the tag's
// expression computes for it, and approximate positions for scroll bars
// estimated from the shares of the tree's levels. Nothing is written; on a
// table opened exclusively for writing the pages read are kept between
// operations, and whoever changes the index calls RecomputeRange.
#pragma once

#include "index/cdx_cursor.h"
#include "index/tag_cursor.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace dbf {

class CdxKeyMaker;
class DbfFile;

class CdxTagCursor final : public TagCursor {
public:
    // The file, its tag and the table must outlive the cursor.
    CdxTagCursor(const CdxFile& file, const CdxTagInfo& tag, DbfFile& table);
    ~CdxTagCursor();
    CdxTagCursor(const CdxTagCursor&) = delete;
    CdxTagCursor& operator=(const CdxTagCursor&) = delete;

    const CdxTagInfo& Tag() const { return cursor_.Tag(); }

    bool SeekKey(const uint8_t* key, SearchMode mode) override;
    int32_t CompareCurrentKey(const uint8_t* key) override;
    void GotoRecNo(int32_t number) override;
    void GotoRecordImage(int32_t number, const uint8_t* record) override;
    int32_t CurrentRecNo() const override;
    void GoStart() override;
    void GoEnd() override;
    bool GoNext() override;
    bool GoPrior() override;
    void SetKeyRange(const uint8_t* low, const uint8_t* high) override;
    void SetEmptyRange() override;
    void ClearKeyRange() override;
    void RecomputeRange(bool keepPosition) override;
    int32_t ApproxRecordCount() const override;
    int32_t ApproxPosition() const override;
    void SetApproxPosition(int32_t position) override;

private:
    enum class Place : uint8_t { BeforeStart, OnEntry, InGap, AfterEnd };

    // Where an entry lies in the tree: the share its leaf starts at and
    // spans, its index in the leaf and the leaf's count.
    struct Share {
        int64_t leaf = -1;
        double start = 0;
        double width = 1;
        int index = 0;
        int count = 1;
        double At() const { return start + width * index / count; }
    };
    // What is known of the range's entries: the first and last in stored
    // order, and an estimate of their count.
    struct Extent {
        bool known = false;
        bool empty = false;
        Share first;
        Share last;
        int32_t count = 0;
        // Spanning several leaves: the entries of the first leaf in the
        // range, the share where the leaves between the end leaves begin,
        // the entries estimated for them, and for the whole tree.
        double firstPart = 0;
        double middleBegin = 0;
        double middle = 0;
        double perShare = 1;
    };

    size_t KeyLength() const { return static_cast<size_t>(cursor_.KeyLength()); }
    bool Descending() const { return cursor_.Tag().descending; }
    // a against b in the tag's order.
    int Order(const uint8_t* a, const uint8_t* b) const;
    bool AboveHigh() const;
    bool BelowLow() const;

    // Steps of the stored cursor in the tag's order.
    bool FirstInOrder();
    bool LastInOrder();
    bool NextInOrder();
    bool PriorInOrder();
    bool NearestInOrder(const uint8_t* key);
    bool AfterInOrder(const uint8_t* key);

    // The first and last entries of the range (of the tag without one).
    bool RangeFirst();
    bool RangeLast();
    // On the entry (key, recNo), or in front of the entry that follows
    // where it would be (honouring the range).
    void PlaceAt(const uint8_t* key, uint32_t recNo);
    void GoToEntryOf(int32_t number, const uint8_t* record);
    // Finds the record's entry by walking the whole tag (keys not computed here).
    void ScanForRecord(int32_t number);
    void Restore(Place place, const std::vector<uint8_t>& key, uint32_t recNo);

    Share ShareHere();
    const Extent& RangeExtent();
    // The position of the entry under the stored cursor among the range's
    // entries in stored order, from 1.
    int32_t StoredPosition();

    CdxCursor cursor_;
    DbfFile& table_;
    std::unique_ptr<CdxKeyMaker> keys_;  // null: keys not computed here
    Place place_ = Place::BeforeStart;

    bool rangeActive_ = false;
    bool rangeNone_ = false;
    std::vector<uint8_t> low_;   // empty: open
    std::vector<uint8_t> high_;  // empty: open
    Extent extent_;

    // The share of the leaf last measured.
    int64_t shareLeaf_ = -1;
    double shareStart_ = 0;
    double shareWidth_ = 1;
    std::vector<uint8_t> record_;
};

}  // namespace dbf
