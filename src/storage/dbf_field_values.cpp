// A table's side of its field values: where each field lies in the records,
// the null flags, blank records; the letter's codec turns the bytes into a
// value and back.
#include "storage/dbf_file.h"
#include "storage/field_codecs.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// The bytes of a field that lie inside a record of the given length.
inline int32_t SpanInRecord(const DbfFieldDef& field, int32_t recordLength)
{
    const int32_t offset = field.FieldOffset();
    if (offset < 0 || offset >= recordLength) return 0;
    // The next field starts where the descriptor's length ends, whatever the
    // letter's size rules made of Size.
    const int32_t extent = field.StoredLength() >= 0 ? std::min(field.Size(), field.StoredLength()) : field.Size();
    return std::min(extent, recordLength - offset);
}

// A number field stored wider than the 20 characters its letter allows
// (other writers make N(50)) holds its value right-aligned in the whole
// width: read and write all of it, not just the left 20 characters. `span`
// is the field's SpanInRecord.
inline int32_t TextSpanInRecord(const DbfFieldDef& field, int32_t span, int32_t recordLength)
{
    const uint8_t letter = field.NativeFieldType();
    if ((letter != 'N' && letter != 'F') || field.StoredLength() <= field.Size()) return span;
    const int32_t offset = field.FieldOffset();
    if (offset < 0 || offset >= recordLength) return 0;
    return std::min(field.StoredLength(), recordLength - offset);
}

}  // namespace

int32_t DbfFile::FieldSpan(const DbfFieldDef& field) const { return SpanInRecord(field, RecordLength()); }

int32_t DbfFile::NumberTextSpan(const DbfFieldDef& field) const
{
    return TextSpanInRecord(field, FieldSpan(field), RecordLength());
}

FieldPlace DbfFile::PlaceOf(const DbfFieldDef& field) const
{
    const int32_t span = FieldSpan(field);
    return {field,
            span,
            TextSpanInRecord(field, span, RecordLength()),
            tableFormat_ == dbf::TableFormat::tfFoxPro,
            dateTimeHandling_,
            nullFlagsFieldDef_,
            nullFlagsFieldDef_ ? FieldSpan(*nullFlagsFieldDef_) : 0};
}

bool DbfFile::ReadFieldValue(const DbfFieldDef& field, FieldType type, void* destination,
                             const uint8_t* record) const
{
    if (!record) return false;
    if (nullFlagsFieldDef_ && !destination && field.NullPosition() >= 0) {
        const int32_t position = field.NullPosition();
        const int32_t span = FieldSpan(*nullFlagsFieldDef_);
        if (position / 8 < span) {
            const uint8_t flags = record[nullFlagsFieldDef_->FieldOffset() + position / 8];
            return (flags & (1u << (position % 8))) == 0;
        }
    }
    return CodecOf(field).read(PlaceOf(field), record, type, destination);
}

void DbfFile::WriteFieldValue(int position, FieldType type, uint8_t* record, const void* source) const
{
    const DbfFieldDef& field = fieldDefinitions_.FieldAt(position);
    const FieldCodec& codec = CodecOf(field);
    const FieldPlace place = PlaceOf(field);
    // Text forms mark the null flag once the value is known to fit.
    if (!codec.textForm) SetFieldNullFlag(place, record, source == nullptr);
    if (place.span <= 0) return;
    codec.write(place, record, type, source);
}

void DbfFile::SetNullFlag(uint8_t* record, const DbfFieldDef& field, bool isNull) const
{
    SetFieldNullFlag(PlaceOf(field), record, isNull);
}

void DbfFile::InitializeRecord(uint8_t* record) const
{
    if (RecordLength() <= 0) return;
    std::memset(record, ' ', static_cast<size_t>(RecordLength()));
    if (nullFlagsFieldDef_)
        std::memset(record + nullFlagsFieldDef_->FieldOffset(), 0xFF,
                    static_cast<size_t>(FieldSpan(*nullFlagsFieldDef_)));
    for (int i = 0; i < fieldDefinitions_.Count(); ++i) {
        const DbfFieldDef& field = fieldDefinitions_.FieldAt(i);
        const int32_t span = FieldSpan(field);
        if (span <= 0) continue;
        uint8_t* bytes = record + field.FieldOffset();
        // The null flags themselves start out all set: every field is null.
        if (field.IsBinary() && &field != nullFlagsFieldDef_)
            std::memset(bytes, 0, static_cast<size_t>(span));
        if (field.HasDefault() && field.DefaultValue()) {
            std::memcpy(bytes, field.DefaultValue(),
                        static_cast<size_t>(std::min(span, field.ValueBufferSize())));
            SetNullFlag(record, field, false);
        }
    }
}

}  // namespace dbf
