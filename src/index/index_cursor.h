// The record cursor that walks a table in the order of a tag (of an MDX or
// NDX file's selected tag, or of a FoxPro compound index tag), and the
// search keys of values a caller gives.
#pragma once

#include "storage/dbf_cursor.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dbf {

class IndexFile;
class TagCursor;
struct CdxTagInfo;

class IndexCursor : public VirtualCursor {
public:
    // The tag cursor must outlive this one; file is the table's file (the
    // one the records are read from).
    IndexCursor(TagCursor& tag, PagedFile* file);

    TagCursor& Tag() const { return tag_; }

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
    TagCursor& tag_;
};

// How a tag lays out its keys: what search keys for it are made of.
struct IndexKeyFormat {
    enum class Layout : uint8_t {
        Text,         // bytes blank-padded to the key length
        Bcd,          // MDX numbers: dBase's decimal form
        Double,       // NDX numbers and dates: a double
        FoxDouble,    // .cdx numbers and dates: a flipped big-endian double
        FoxInteger,   // .cdx integers: offset by 2^31, big-endian
        FoxLogical,   // .cdx logical values: 'T' or 'F'
    };
    Layout layout = Layout::Text;
    int32_t keyLength = 0;
    // A flag byte (value present) comes before the value (.cdx keys of a
    // nullable field).
    bool nullable = false;

    bool Numeric() const { return layout != Layout::Text && layout != Layout::FoxLogical; }
};

IndexKeyFormat KeyFormatOf(const IndexFile& index);
IndexKeyFormat KeyFormatOf(const CdxTagInfo& tag);

// The search key of a tag for a value: a number for numeric keys, text for
// any other tag, cut to the key length and padded with blanks (a logical
// key takes T or F from a text's first letter). Text is taken as it stands
// (in the collation code page, as searches expect). The buffer has room
// behind the key for numeric comparisons.
std::vector<uint8_t> NumberToKey(const IndexKeyFormat& format, double value);
std::vector<uint8_t> TextToKey(const IndexKeyFormat& format, std::string_view text);

}  // namespace dbf
