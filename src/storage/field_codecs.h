// How the stored bytes of a field become a value of the dataset type asked
// for, and back: one codec for each way a letter keeps its value, named by
// the letter's row in the field-letter table.
#pragma once

#include "platform/field_type.h"
#include "storage/date_time_handling.h"

#include <cstdint>

namespace dbf {

class DbfFieldDef;

// Where a field lies in the records of its table, and what of the table its
// bytes depend on.
struct FieldPlace {
    const DbfFieldDef& field;
    int32_t span;        // bytes of the field inside the record
    int32_t textSpan;    // a number stored wider than its letter allows: its whole width
    bool foxPro;         // FoxPro's byte orders
    DateTimeHandling dateTimeHandling;
    const DbfFieldDef* nullFlags;  // the _NULLFLAGS field, if any
    int32_t nullFlagsSpan;
};

struct FieldCodec {
    // Reads the field of a record into destination (the dataset type's
    // buffer; none: only whether there is a value); false for no value.
    bool (*read)(const FieldPlace& place, const uint8_t* record, FieldType type, void* destination);
    // Writes a value (none: null) into the field of a record. Raises
    // DbfError when the value does not fit the field.
    void (*write)(const FieldPlace& place, uint8_t* record, FieldType type, const void* source);
    // Blank-padded text: a new value's null flag is set only once it fits.
    bool textForm;
};

// The codecs of the letters.
extern const FieldCodec kTextCodec;      // C, and letters read as plain text
extern const FieldCodec kNumberCodec;    // N, F: number text, NULs for blanks, a digit needed
extern const FieldCodec kDateCodec;      // D: YYYYMMDD, NULs for blanks
extern const FieldCodec kIntegerCodec;   // I, +
extern const FieldCodec kSortedDoubleCodec;  // O
extern const FieldCodec kTimestampCodec;     // @
extern const FieldCodec kDateTimeCodec;      // T
extern const FieldCodec kCurrencyCodec;      // Y
extern const FieldCodec kLittleDoubleCodec;  // B of Visual FoxPro
extern const FieldCodec kMemoBinaryCodec;    // M, G, W of Visual FoxPro
extern const FieldCodec kVarLengthCodec;     // V, Q

// The codec of a field: its letter's, plain text for a letter without a row.
const FieldCodec& CodecOf(const DbfFieldDef& field);

// Sets or clears a field's bit in _NULLFLAGS (nothing without one).
void SetFieldNullFlag(const FieldPlace& place, uint8_t* record, bool isNull);
// Stores a V or Q value: shorter than the field, its length goes in the
// last byte and the field's bit in _NULLFLAGS is set.
void WriteVarLength(const FieldPlace& place, uint8_t* record, const uint8_t* data, int32_t length);

}  // namespace dbf
