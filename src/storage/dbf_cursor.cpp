/*
 * Moves a physical-order cursor over a paged file. It asks the file for its record count wherever
 * the end matters, so it sees records added since the last move.
 */
#include "storage/dbf_cursor.h"

#include "storage/paged_file.h"

namespace dbf {

int32_t DbfCursor::SequenceLength() { return CursorFile()->CountRecords(); }

bool DbfCursor::MoveNext()
{
    PagedFile* file = CursorFile();
    if (!file->RecordExists(position_)) {
        // RecordExists has just refreshed its count: step to just past it.
        position_ = file->CountRecords() + 1;
        return false;
    }
    ++position_;
    return file->RecordExists(position_);
}

bool DbfCursor::MovePrior()
{
    if (position_ <= 0) {
        position_ = 0;
        return false;
    }
    --position_;
    // Reaching 0 reports false, because the cursor is then before the first record.
    return position_ > 0;
}

void DbfCursor::MoveToEnd()
{
    const int32_t count = CursorFile()->CountRecords();
    position_ = count > 0 ? count + 1 : 0;
}

}  // namespace dbf
