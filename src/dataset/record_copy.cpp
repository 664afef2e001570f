#include "dataset/record_copy.h"

#include "dataset/data_set.h"
#include "platform/exception.h"

namespace dbf {

namespace {

constexpr const char* kTooFewFields = "Cannot copy records: the target table has %d fields, the source table %d.";

void CheckFieldCounts(const DataSet& source, const DataSet& target)
{
    if (target.FieldCount() < source.FieldCount())
        throw DatabaseError(Format(kTooFewFields, target.FieldCount(), source.FieldCount()));
}

// Display updates stay off while it lives.
class ControlsOff {
public:
    explicit ControlsOff(DataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~ControlsOff() { dataSet_.EnableControls(); }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    DataSet& dataSet_;
};

}  // namespace

void CopyFieldsByPosition(DataSet& source, DataSet& target)
{
    CheckFieldCounts(source, target);
    for (int i = 0; i < source.FieldCount(); ++i) target.Fields()[i].SetAsVariant(source.Fields()[i].AsVariant());
}

int AppendAllRecords(DataSet& source, DataSet& target)
{
    CheckFieldCounts(source, target);
    source.First();
    ControlsOff sourceOff(source);
    ControlsOff targetOff(target);
    int copied = 0;
    while (!source.Eof()) {
        target.Append();
        try {
            CopyFieldsByPosition(source, target);
            target.Post();
        } catch (...) {
            target.Cancel();
            throw;
        }
        ++copied;
        source.Next();
    }
    return copied;
}

}  // namespace dbf
