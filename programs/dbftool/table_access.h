// Opening a table for reading, and turning field values into text.
#pragma once

#include "dataset/field.h"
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
    // The active record's image and its table, when the caller has them:
    // dates are then written from the digits they are stored as.
    const dbf::DbfFile* table = nullptr;
    const uint8_t* record = nullptr;
    std::vector<char> text;
    std::string memo;
    std::string converted;
};

// Appends the field's value in the active record to line, as FieldCell and
// then JsonString or CsvField would, without their allocations: text that
// is plain ASCII is taken as it stands, numbers and dates are written by
// hand.
void AppendFieldValue(dbf::Field& field, int codePage, ValueForm form, ValueScratch& scratch, std::string& line);

}  // namespace dbftool
