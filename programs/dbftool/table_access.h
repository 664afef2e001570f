// Opening a table for reading, and turning field values into text.
#pragma once

#include "dataset/field.h"
#include "platform/stream.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dbftool {

// Opens the table in the shared read-only mode; nothing is written to it.
// Raises the engine's errors; a table the engine gives up quietly raises
// "Invalid DBF file.".
std::unique_ptr<dbf::DbfFile> OpenTableForReading(const std::string& path);

// Opens the table in the shared read/write mode, as the dataset does by
// default: several programs may write to it at once. A FoxPro .cdx of the
// table's name refuses the open unless ignoreCdx is set.
std::unique_ptr<dbf::DbfFile> OpenTableForWriting(const std::string& path, bool ignoreCdx = false);

// "dBase III", "dBase IV", "FoxPro", "dBase 7".
const char* FormatName(dbf::TableFormat format);

// The code page the table's text is converted from: its effective one, or
// the fallback when that cannot be converted here.
int TextCodePage(const dbf::DbfFile& table);
std::string ToUtf8(int codePage, std::string_view bytes);

// One field of one record as output shows it.
struct Cell {
    enum class Kind { Null, Boolean, Number, Text };
    Kind kind = Kind::Null;
    std::string text;  // "true"/"false", the number's text, or UTF-8 text
};

// The field's value in its dataset's active record; text is converted from
// codePage (the field must not transliterate).
Cell FieldCell(dbf::Field& field, int codePage);

// How dump writes a value: a JSON value, or a CSV field (null as nothing).
enum class ValueForm { Json, Csv };

// Buffers a dump reuses from field to field and record to record.
struct ValueScratch {
    std::vector<char> text;
    std::string memo;
    std::string converted;
    dbf::MemoryStream memoStream;
};

// Appends the field's value in the active record to line, as FieldCell and
// then JsonString or CsvField would, without their allocations: text that
// is plain ASCII is taken as it stands, numbers and dates are written by
// hand.
void AppendFieldValue(dbf::Field& field, int codePage, ValueForm form, ValueScratch& scratch, std::string& line);

// A field whose value comes from the record's bytes and the table alone,
// without asking the field (and so without a dataset positioned on the
// record): text, whole numbers of 16 or 32 bits, dates and memos of a table
// without null flags. Found once for a walk (PlanStoredColumn).
struct StoredColumn {
    enum class Kind : uint8_t { None, Text, Whole, Date, Memo };
    Kind kind = Kind::None;
    const dbf::DbfFieldDef* def = nullptr;
    dbf::FieldType type = dbf::FieldType::ftUnknown;  // the field's own
    int32_t offset = 0;
    int32_t span = 0;          // the field's bytes inside the record
    bool digitDate = false;    // a date stored as eight digits inside the record
    bool blankMeansNone = false;  // a memo block number of blanks names no memo
};

// Kind None when the field must be asked for its value.
StoredColumn PlanStoredColumn(const dbf::DbfFile& table, const dbf::Field& field);

// Appends the value of a planned column (kind other than None) in the record
// image, as AppendFieldValue would for the field on that record; asciiPage:
// the code page keeps printable ASCII as it is (dbf::KeepsPrintableAscii).
void AppendStoredValue(const StoredColumn& column, dbf::DbfFile& table, const uint8_t* record, int codePage,
                       bool asciiPage, ValueForm form, ValueScratch& scratch, std::string& line);

}  // namespace dbftool
