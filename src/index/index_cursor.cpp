// Walking a table in a tag's order, and search keys of given values.
#include "index/index_cursor.h"

#include "index/cdx_file.h"
#include "index/cdx_keys.h"
#include "index/index_file.h"
#include "index/index_keys.h"
#include "index/tag_cursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dbf {

// Only a reference to the tag cursor is kept; every position query and move below forwards to it,
// so the tag cursor alone decides the walking order.
IndexCursor::IndexCursor(TagCursor& tag, PagedFile* file) : VirtualCursor(file), tag_(tag) {}

int32_t IndexCursor::CurrentRecord() { return tag_.CurrentRecNo(); }
// Sequence positions and the sequence length come from the tag cursor's approximate position and
// count, not from record numbers.
int32_t IndexCursor::CurrentSequence() { return tag_.ApproxPosition(); }
int32_t IndexCursor::SequenceLength() { return tag_.ApproxRecordCount(); }
void IndexCursor::GotoRecord(int32_t number) { tag_.GotoRecNo(number); }
void IndexCursor::GotoSequence(int32_t position) { tag_.SetApproxPosition(position); }
bool IndexCursor::MoveNext() { return tag_.GoNext(); }
bool IndexCursor::MovePrior() { return tag_.GoPrior(); }
void IndexCursor::MoveToStart() { tag_.GoStart(); }
void IndexCursor::MoveToEnd() { tag_.GoEnd(); }

// Character keys are checked before double keys, and any other key falls to the BCD form; nullable
// stays false, since only .cdx tags carry the flag byte.
IndexKeyFormat KeyFormatOf(const IndexFile& index)
{
    IndexKeyFormat format;
    format.keyLength = index.KeyLength();
    if (index.CharacterKeys()) format.layout = IndexKeyFormat::Layout::Text;
    else if (index.DoubleKeys()) format.layout = IndexKeyFormat::Layout::Double;
    else format.layout = IndexKeyFormat::Layout::Bcd;
    return format;
}

// A kind the switch does not name leaves the default Text layout in place.
IndexKeyFormat KeyFormatOf(const CdxTagInfo& tag)
{
    IndexKeyFormat format;
    format.keyLength = tag.keyLength;
    format.nullable = tag.Nullable();
    switch (tag.kind) {
    case CdxKeyKind::Character: format.layout = IndexKeyFormat::Layout::Text; break;
    case CdxKeyKind::Double: format.layout = IndexKeyFormat::Layout::FoxDouble; break;
    case CdxKeyKind::Integer: format.layout = IndexKeyFormat::Layout::FoxInteger; break;
    case CdxKeyKind::Logical: format.layout = IndexKeyFormat::Layout::FoxLogical; break;
    }
    return format;
}

namespace {

// A key buffer of the format's length with room behind it; the flag byte
// of a nullable key set. Returns where the value goes.
std::vector<uint8_t> KeyBuffer(const IndexKeyFormat& format, size_t& at)
{
    // The buffer is zeroed and at least 12 bytes long before the 16 spare ones, so a value up to
    // 12 bytes fits even when keyLength is smaller: keyLength 8 gives 28 bytes, keyLength 240
    // gives 256.
    std::vector<uint8_t> key(static_cast<size_t>(std::max(format.keyLength, 12)) + 16, 0);
    at = 0;
    // The flag byte is set only when there is a key length to put it in; the value then starts at
    // offset 1 instead of 0.
    if (format.nullable && format.keyLength > 0) key[at++] = kCdxValuePresent;
    return key;
}

}  // namespace

std::vector<uint8_t> NumberToKey(const IndexKeyFormat& format, double value)
{
    size_t at = 0;
    std::vector<uint8_t> key = KeyBuffer(format, at);
    uint8_t* out = key.data() + at;
    switch (format.layout) {
    case IndexKeyFormat::Layout::Bcd: EncodeBcdKey(value, out); break;
    case IndexKeyFormat::Layout::Double: EncodeDoubleKey(value, out); break;
    case IndexKeyFormat::Layout::FoxDouble: EncodeCdxDouble(value, out); break;
    case IndexKeyFormat::Layout::FoxInteger: {
        // Values outside the integers' span are searched at its ends.
        const double whole = std::isnan(value) ? 0 : std::clamp(std::round(value), -2147483648.0, 2147483647.0);
        EncodeCdxInteger(static_cast<int32_t>(whole), out);
        break;
    }
    // Any nonzero value, NaN included (NaN != 0 is true), gives 'T'.
    case IndexKeyFormat::Layout::FoxLogical: *out = value != 0 ? 'T' : 'F'; break;
    // A number given for a text tag still gets the double encoding, not a text form.
    case IndexKeyFormat::Layout::Text: EncodeDoubleKey(value, out); break;
    }
    return key;
}

std::vector<uint8_t> TextToKey(const IndexKeyFormat& format, std::string_view text)
{
    size_t at = 0;
    std::vector<uint8_t> key = KeyBuffer(format, at);
    const size_t length = static_cast<size_t>(std::max(format.keyLength, 0));
    if (format.layout == IndexKeyFormat::Layout::FoxLogical) {
        const char c = text.empty() ? 'F' : text.front();
        // Only one byte is written, at the value position; an empty text counts as false, and only
        // T, t, Y or y give 'T'.
        key[at] = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 'T' : 'F';
        return key;
    }
    // With no room left after the flag byte (keyLength 0, or 1 for a nullable key) the key stays
    // as KeyBuffer made it.
    if (at >= length) return key;
    std::memset(key.data() + at, ' ', length - at);
    // Blanks fill the key length first, then the text is copied over them, cut if longer:
    // keyLength 6 with "AB" gives "AB    ", and a nullable keyLength 6 with "ABCDEFG" keeps
    // "ABCDE" after the flag; bytes past the key length stay zero.
    std::memcpy(key.data() + at, text.data(), std::min(text.size(), length - at));
    return key;
}

}  // namespace dbf
