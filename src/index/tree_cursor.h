// The cursor of an MDX or NDX file's selected tag: searches, walks, key
// ranges and approximate positions on the page chain of the tag's B+-tree,
// and, in the shared modes, the place a walk stands kept in terms that
// outlive other processes' changes to the tree.
#pragma once

#include "index/index_block_store.h"
#include "index/index_page.h"
#include "index/tag_cursor.h"
#include "index/tag_tree.h"

#include <array>
#include <cstdint>
#include <vector>

namespace dbf {

class DbfFile;
class KeyOrder;

class TreeCursor final : public TagCursor {
public:
    // The longest key a tag holds.
    static constexpr int32_t kMaxKeyLength = 100;

    // The file's blocks and its tags; the table whose records the tags hold
    // (none: records are not sought by number).
    TreeCursor(IndexBlockStore& blocks, TagSelection& tags, DbfFile* table)
        : blocks_(blocks), tags_(tags), table_(table)
    {
    }
    TreeCursor(const TreeCursor&) = delete;
    TreeCursor& operator=(const TreeCursor&) = delete;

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

    // Down the tree to the search key set in the tag's order (recNo: the record
    // sought among equal keys, -2 the first of them); forInsertion splits
    // full pages on the way and stands where a new entry goes. The result
    // as IndexPage::SearchPage's, 1 when the tag holds no tree.
    int32_t Descend(bool forInsertion, int32_t recNo);
    int32_t LocateKey(int32_t recNo, const uint8_t* key);
    // The selected tag's root as the file holds it now (shared modes).
    void ReloadRoot();
    // The range's marks leave the chain (before the chain changes).
    void ResetRangeMarks();
    // No range any more (the tags were emptied).
    void DropRange() { rangeActive_ = rangeEmpty_ = false; }
    // The most entries a sound walk of the selected tag can visit: stepping
    // further means the tree is damaged (pages linked more than once).
    int64_t WalkLimit();

private:
    IndexPage* Root() const;
    IndexPage* Leaf() const;
    int Tag() const;
    int32_t KeyLength() const;
    KeyOrder& Order() const;
    // A key range holds the walk of the selected tag.
    bool RangeActive() const { return rangeActive_ && Tag() == rangeTag_; }
    bool RangeEmpty() const { return RangeActive() && rangeEmpty_; }

    bool SeekKeyWithin(const uint8_t* key, SearchMode mode);
    void MoveToApproxPosition(int32_t position);
    void GoToEntryOf(int32_t number, const uint8_t* record);
    void ToStart();
    void ToEnd();
    bool StepNext();
    bool StepPrior();
    void MarkRangeLow();
    void MarkRangeHigh();
    // direction: of the step about to be taken from the position kept (1, -1).
    void RefreshShared(bool keepPosition, int direction = 1);
    void RefreshForSearch();
    void RefreshKeepingPosition(int direction);
    // Where a walk stands, kept in the shared modes (below).
    void NoteWalkPlace(int direction);
    bool WalkPlaceMatchesLeaf() const;
    void TakeWalkPlaceFromLeaf();
    void ScanRunOnLeaf(int direction, std::vector<int32_t>& records, bool& whole) const;
    // Back onto the walk's entry through the pages it was reached by.
    bool RestoreWalkPath();
    void RelocateWalk(int direction);
    void FindWhereEntryStood(int direction);
    // Counts a step of a walk; a walk longer than a sound tree allows
    // (pages linked more than once) raises the damage.
    void CountWalkStep();
    void ParkAtStart(IndexPage* page);
    void ParkAtEnd(IndexPage* page);

    IndexBlockStore& blocks_;
    TagSelection& tags_;
    DbfFile* table_;
    std::array<uint8_t, kMaxKeyLength + 1> rangeLowKey_{};
    std::array<uint8_t, kMaxKeyLength + 1> rangeHighKey_{};
    std::array<uint8_t, kMaxKeyLength + 1> entryKey_{};  // the key of a record sought
    std::array<uint8_t, kMaxKeyLength + 1> walkKey_{};   // the position kept over a refresh
    // Where a walk of the selected tag stands, kept in the shared modes so
    // that after other processes changed the tree it goes on where it was:
    // a marker, or an entry (its key as stored and its record; or the place
    // in front of it), with the records of the run of equal keys in front
    // of it and behind it that the walk knows of (nearest last). When the
    // entry has left the tree, those tell where it stood.
    struct WalkPlace {
        int tag = -1;
        IndexPage::Marker marker = IndexPage::Marker::BeforeFirst;
        bool inFront = false;
        int32_t recNo = -1;
        std::array<uint8_t, kMaxKeyLength + 1> key{};
        std::vector<int32_t> before;
        std::vector<int32_t> after;
        bool beforeWhole = false;  // `before` reaches the start of the run
        bool afterWhole = false;   // `after` reaches its end
        // The pages from the root to the leaf and the entry taken in each.
        struct PathStep {
            int32_t page;
            int32_t cursor;
        };
        std::vector<PathStep> path;
        bool relocated = false;  // the place was found again by key
    };
    WalkPlace walk_;
    // The cursor stands in front of the entry under it: the entry it stood
    // on left the tree (another process deleted it), and the next step
    // forward is to this one.
    bool inGap_ = false;
    bool rangeLowOpen_ = false;
    bool rangeHighOpen_ = false;
    bool rangeNone_ = false;        // the range holds no key whatever the tree holds
    int rangeTag_ = -1;             // the tag the range was set on (the others keep their whole trees)
    int32_t rangeCount_ = 0;        // the approximate position of the range's last entry
    bool rangeActive_ = false;
    bool rangeEmpty_ = false;
    std::vector<uint8_t> recordBuffer_;
    int64_t walkSteps_ = 0;
    int64_t walkLimit_ = 0;
};

}  // namespace dbf
