// Turning the values of one JSON line into a record image of a table: the
// reverse of what `dump` shows.
#pragma once

#include "json_input.h"
#include "platform/date_time.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbftool {

class RecordInput {
public:
    // Text is converted from UTF-8 to codePage.
    RecordInput(dbf::DbfFile& table, int codePage);

    // Fills record (RecordLength bytes) from the object: keys are field names
    // (in any case), missing keys and null leave a field empty, "_deleted"
    // marks the record deleted. Memo values are stored in the memo file at
    // once, or with deferred memos, kept for the caller (PendingMemos) and
    // their fields left empty. Raises InputError for values that do not fit
    // their field.
    void Fill(const JsonObject& object, std::vector<uint8_t>& record);

    // A memo value of the record last filled, as the memo file stores it.
    struct PendingMemo {
        int position;       // the field's
        std::string bytes;  // not empty
    };
    void SetDeferMemos(bool defer) { deferMemos_ = defer; }
    const std::vector<PendingMemo>& PendingMemos() const { return pending_; }

private:
    void WriteValue(int position, const JsonValue& value, uint8_t* record);
    void WriteMemo(int position, const JsonValue& value, uint8_t* record);

    dbf::DbfFile& table_;
    int codePage_;
    bool deferMemos_ = false;
    std::vector<PendingMemo> pending_;
};

// Writes the memo bytes as a new memo of the field in the record image
// (its block recorded there); raises the write error when they do not
// reach the file.
void StoreMemo(dbf::DbfFile& table, int position, const std::string& bytes, uint8_t* record);

// A day given on the command line, YYYY-MM-DD or YYYYMMDD; false when the
// text is no such day.
bool ParseDayText(const std::string& text, dbf::DateTime& value);

class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace dbftool
