#include "dataset/record_copy.h"

#include "dataset/data_set.h"
#include "platform/exception.h"

#include <optional>

namespace dbf {

namespace {

constexpr const char* kTooFewFields = "Cannot copy records: the target table has %d fields, the source table %d.";

void CheckFieldCounts(const DataSet& source, const DataSet& target)
{
    if (target.FieldCount() < source.FieldCount())
        throw DatabaseError(Format(kTooFewFields, target.FieldCount(), source.FieldCount()));
}

}  // namespace

ControlsOff::ControlsOff(DataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }

ControlsOff::~ControlsOff() { dataSet_.EnableControls(); }

void CopyFieldsByPosition(DataSet& source, DataSet& target)
{
    CheckFieldCounts(source, target);
    for (int i = 0; i < source.FieldCount(); ++i) target.Fields()[i].SetAsVariant(source.Fields()[i].AsVariant());
}

int AppendAllRecords(DataSet& source, DataSet& target, const RecordCopyOptions& options)
{
    CheckFieldCounts(source, target);
    source.First();
    // Off: the source, then the target; back on in the same order.
    std::optional<ControlsOff> targetOff;
    std::optional<ControlsOff> sourceOff;
    if (options.controlsOff) {
        sourceOff.emplace(source);
        targetOff.emplace(target);
    }
    int copied = 0;
    while (!source.Eof()) {
        if (options.insert) target.Insert();
        else target.Append();
        try {
            CopyFieldsByPosition(source, target);
            target.Post();
        } catch (...) {
            target.Cancel();
            throw;
        }
        ++copied;
        if (options.progress) options.progress(copied);
        source.Next();
    }
    return copied;
}

}  // namespace dbf
