// Copying records between two datasets field by field by position: field n
// of the source's active record becomes field n of a new record of the
// target, through the fields' variant values (null stays null, memo text
// travels as text and is written through the target's memo streams).
#pragma once

#include <functional>

namespace dbf {

class DataSet;

// Display updates of a dataset stay off while it lives (DisableControls /
// EnableControls), also when an error ends the work.
class ControlsOff {
public:
    explicit ControlsOff(DataSet& dataSet);
    ~ControlsOff();
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    DataSet& dataSet_;
};

// How AppendAllRecords goes about it.
struct RecordCopyOptions {
    // Start each record with Insert instead of Append (both add it at the
    // end of a table; they differ in where the new record is shown).
    bool insert = false;
    // Display updates of both datasets off meanwhile.
    bool controlsOff = true;
    // Called after each record with the number copied so far.
    std::function<void(int copied)> progress;
};

// Copies the fields of the source's active record into the target's record
// being edited or inserted. The target must have at least as many fields.
void CopyFieldsByPosition(DataSet& source, DataSet& target);

// Appends every record the source shows, from its first to its end, to the
// target; each record is posted on its own. Display updates of both stay
// off meanwhile (unless the options say otherwise). Returns the number of
// records appended. A target with fewer fields than the source is refused
// before anything is written; a record that fails to post is cancelled, so
// none is left half-written.
int AppendAllRecords(DataSet& source, DataSet& target, const RecordCopyOptions& options = {});

}  // namespace dbf
