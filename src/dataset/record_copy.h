// Copying records between two datasets field by field by position: field n
// of the source's active record becomes field n of a new record of the
// target, through the fields' variant values (null stays null, memo text
// travels as text and is written through the target's memo streams).
#pragma once

namespace dbf {

class DataSet;

// Copies the fields of the source's active record into the target's record
// being edited or inserted. The target must have at least as many fields.
void CopyFieldsByPosition(DataSet& source, DataSet& target);

// Appends every record the source shows, from its first to its end, to the
// target; each record is posted on its own. Display updates of both stay
// off meanwhile. Returns the number of records appended. A target with
// fewer fields than the source is refused before anything is written; a
// record that fails to post is cancelled, so none is left half-written.
int AppendAllRecords(DataSet& source, DataSet& target);

}  // namespace dbf
