// What a caller does with the selected tag of an index file: find a key,
// step through the tag in key order, hold the walk to a range of keys, and
// go to approximate positions (a scroll bar's). Keys are given as the tag
// stores them (in the collation code page; see NumberToKey / TextToKey).
// Every kind of index file offers it for its selected tag.
#pragma once

#include <cstdint>

namespace dbf {

// Search modes of SeekKey.
enum class SearchMode : uint8_t { SeekEqual = 0, SeekNearest = 1, SeekAfter = 2 };

class TagCursor {
public:
    // Whether a key was found: SeekEqual stands on the first entry of the
    // key, SeekNearest on the first not below it, SeekAfter on the first
    // above it. Not found, the cursor stays where it was.
    virtual bool SeekKey(const uint8_t* key, SearchMode mode) = 0;
    // key against the entry under the cursor in the tag's order (negative:
    // key comes first); before the start 1, past the end -1.
    virtual int32_t CompareCurrentKey(const uint8_t* key) = 0;
    virtual void GotoRecNo(int32_t number) = 0;
    // GotoRecNo with the record image given: the record is looked for under
    // the key of that image (the image a caller showed, which another
    // process may have changed in the file since).
    virtual void GotoRecordImage(int32_t number, const uint8_t* record) = 0;
    // -1 outside the bounds, and while the cursor stands in front of an
    // entry (the record it stood on has no entry any more).
    virtual int32_t CurrentRecNo() const = 0;

    virtual void GoStart() = 0;
    virtual void GoEnd() = 0;
    virtual bool GoNext() = 0;
    virtual bool GoPrior() = 0;

    // A null key leaves that end of the range open.
    virtual void SetKeyRange(const uint8_t* low, const uint8_t* high) = 0;
    // A range that holds no key at all.
    virtual void SetEmptyRange() = 0;
    virtual void ClearKeyRange() = 0;
    // The range found again in a tree that changed (keepPosition: the
    // cursor stays at its approximate position).
    virtual void RecomputeRange(bool keepPosition) = 0;

    // Positions count from 1 at the first entry of the range (of the tag
    // without one); 0 is before the start, INT32_MAX past the end.
    virtual int32_t ApproxRecordCount() const = 0;
    virtual int32_t ApproxPosition() const = 0;
    virtual void SetApproxPosition(int32_t position) = 0;

protected:
    ~TagCursor() = default;
};

}  // namespace dbf
