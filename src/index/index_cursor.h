// The record cursor that walks a table in the order of the selected tag of
// an index file, and the search keys of values a caller gives.
#pragma once

#include "storage/dbf_cursor.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dbf {

class IndexFile;

class IndexCursor : public VirtualCursor {
public:
    explicit IndexCursor(IndexFile* index);

    IndexFile* Index() const { return index_; }

    int32_t CurrentRecord() override;
    int32_t CurrentSequence() override;
    int32_t SequenceLength() override;
    void GotoRecord(int32_t number) override;
    void GotoSequence(int32_t position) override;
    bool MoveNext() override;
    bool MovePrior() override;
    void MoveToStart() override;
    void MoveToEnd() override;

private:
    IndexFile* index_;  // not owned; the same file as CursorFile()
};

// The search key of the selected tag for a value: a number for numeric keys
// ('N' tags: a double in NDX files, the decimal form in MDX files), text for
// any other tag, cut to the key length and padded with blanks. Text is
// taken as it stands (in the collation code page, as searches expect).
// The buffer has room behind the key for numeric comparisons.
std::vector<uint8_t> NumberToKey(const IndexFile& index, double value);
std::vector<uint8_t> TextToKey(const IndexFile& index, std::string_view text);

}  // namespace dbf
