// Copying records between two datasets field by field by position: field n
// of the source's active record becomes field n of a new record of the
// target, through the fields' variant values (null stays null, memo text
// travels as text and is written through the target's memo streams). Text
// goes from the source table's code page straight to the target's.
#pragma once

#include <functional>
#include <string>

namespace dbf {

class DataSet;
class DbfDataset;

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

// Raises DatabaseError when the two table paths name one file (by another
// name, letter case or link): copying a table into itself would read the
// records it writes, and creating the target would empty the source.
void RefuseCopyOntoItself(const std::string& sourcePath, const std::string& targetPath);

// Copies the fields of the source's active record into the target's record
// being edited or inserted. The target must have at least as many fields.
// Autoincrement fields of the target are left to the target (they take its
// next value when the record is posted). Between two DbfDatasets, text and
// memo text are converted from the source table's code page to the
// target's, unchanged when both are the same; a character the target's code
// page lacks raises DatabaseError naming the field and the character.
void CopyFieldsByPosition(DataSet& source, DataSet& target);

// Appends every record the source shows, from its first to its end, to the
// target; each record is posted on its own. Display updates of both stay
// off meanwhile (unless the options say otherwise). Returns the number of
// records appended. Copies at most the records the source had when it
// started. A target with fewer fields than the source, or two DbfDatasets of
// one table file, are refused before anything is written; a record that
// fails to post is cancelled, so none is left half-written (options.progress
// has then been told how many went in before it).
int AppendAllRecords(DataSet& source, DataSet& target, const RecordCopyOptions& options = {});

// The whole-table copy of `copy --create`: the target, just made with
// CreateEmptyTableLike from the source, receives every record the source
// shows as the source stores it (the same bytes: nulls, variable lengths,
// autoincrement values, number texts, binary fields), with memos copied into
// the target's memo file (an empty one as a blank pointer). Text of C, V and
// M fields is converted when the target's code page differs from the
// source's (characters the target lacks are refused as above). The layouts
// must match field for field. Returns the number of records appended.
int CopyStoredRecords(DbfDataset& source, DbfDataset& target, const RecordCopyOptions& options = {});

}  // namespace dbf
