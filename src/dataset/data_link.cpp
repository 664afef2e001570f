/*
 * A DataLink ties a consumer to a DataSource, which registers it, and it keeps a window of
 * bufferCount_ rows starting at record firstRecord_ of the dataset's buffers. UpdateState derives
 * the active and editing flags from the source's state and the read-only flag. NotifyEvent moves
 * the window and then calls the matching virtual hook. The window reads the dataset's recordCount_
 * and activeRecord_ directly.
 */
#include "dataset/data_link.h"

#include "dataset/data_source.h"
#include "platform/scope_exit.h"

#include <algorithm>

namespace dbf {

DataLink::~DataLink()
{
    // Unregisters so that the source keeps no link to a destroyed object.
    if (dataSource_) dataSource_->RemoveLink(this);
}

void DataLink::SetDataSource(dbf::DataSource* source)
{
    // The same source again changes nothing and does not refresh the state.
    if (source == dataSource_) return;
    if (dataSource_) dataSource_->RemoveLink(this);
    dataSource_ = source;
    if (dataSource_) dataSource_->AddLink(this);
    UpdateState();
}

dbf::DataSet* DataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void DataLink::SetReadOnly(bool value)
{
    if (value == readOnly_) return;
    readOnly_ = value;
    UpdateState();
}

void DataLink::SetBufferCount(int count)
{
    // A link always asks for at least one buffer; the dataset is then told so it can recompute its
    // buffers.
    count = std::max(count, 1);
    if (count == bufferCount_) return;
    bufferCount_ = count;
    if (dbf::DataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
    if (active_) UpdateRange(0);
}

int DataLink::RecordCount() const
{
    const dbf::DataSet* dataSet = DataSet();
    if (!active_ || !dataSet) return 0;
    // Example: 10 records, firstRecord_ 8 and 5 buffers gives 2 rows.
    return std::clamp(dataSet->recordCount_ - firstRecord_, 0, bufferCount_);
}

int DataLink::ActiveRecord() const
{
    const dbf::DataSet* dataSet = DataSet();
    if (!active_ || !dataSet) return 0;
    return dataSet->activeRecord_ - firstRecord_;
}

void DataLink::SetActiveRecord(int row)
{
    dbf::DataSet* dataSet = DataSet();
    // Rows outside the window are ignored.
    if (!active_ || !dataSet || row < 0 || row >= RecordCount()) return;
    dataSet->SetActiveRecord(firstRecord_ + row);
}

bool DataLink::Edit()
{
    if (!readOnly_ && dataSource_) dataSource_->Edit();
    // A read-only link never asks the source to edit; the result is editing_ as UpdateState last
    // set it.
    return editing_;
}

void DataLink::UpdateRecord()
{
    updating_ = true;
    // While UpdateData runs, record changes it causes do not call RecordChanged back; the flag is
    // cleared even when UpdateData throws.
    const ScopeExit done([this] { updating_ = false; });
    UpdateData();
}

bool DataLink::Bof() const
{
    const dbf::DataSet* dataSet = DataSet();
    // Having no dataset counts as being at both ends.
    return !dataSet || dataSet->Bof();
}

bool DataLink::Eof() const
{
    const dbf::DataSet* dataSet = DataSet();
    return !dataSet || dataSet->Eof();
}

int DataLink::MoveBy(int distance)
{
    dbf::DataSet* dataSet = DataSet();
    return dataSet ? dataSet->MoveBy(distance) : 0;
}

int DataLink::UpdateRange(int shift)
{
    const dbf::DataSet* dataSet = DataSet();
    const int before = firstRecord_ + shift;
    int first = before;
    const int active = dataSet->activeRecord_;
    // Example: with firstRecord_ 0, shift 0, 5 buffers, 10 records and active record 7, the window
    // starts at 3 and 3 is returned.
    if (active >= first + bufferCount_) first = active - bufferCount_ + 1;
    if (active < first) first = active;
    // Keep the window filled where the buffers allow it.
    first = std::min(first, std::max(dataSet->recordCount_ - bufferCount_, 0));
    first = std::max(first, std::max(active - bufferCount_ + 1, 0));
    firstRecord_ = first;
    return first - before;
}

void DataLink::NotifyEvent(DataEvent event, Field* field, int distance)
{
    if (!active_) return;
    switch (event) {
    case DataEvent::deFieldChange:
    case DataEvent::deRecordChange:
        // Changes made by UpdateRecord itself are skipped.
        if (!updating_) RecordChanged(field);
        break;
    case DataEvent::deDataSetChange:
        UpdateRange(0);
        DataSetChanged();
        break;
    case DataEvent::deDataSetScroll: {
        // The buffers moved by `distance` places; the rows shown move by as
        // much as the window must to keep the active record in sight.
        const int moved = UpdateRange(distance);
        DataSetScrolled(moved);
        break;
    }
    case DataEvent::deLayoutChange:
        UpdateRange(0);
        LayoutChanged();
        break;
    case DataEvent::deUpdateRecord: UpdateRecord(); break;
    case DataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
    }
}

void DataLink::UpdateState()
{
    // The link is inactive with no source or with an inactive source.
    const bool active = dataSource_ && dataSource_->State() != DataSetState::dsInactive;
    SetActive(active);
    const DataSetState state = dataSource_ ? dataSource_->State() : DataSetState::dsInactive;
    // Editing needs a writable link and a source in the edit, insert or set-key state.
    SetEditing(!readOnly_ && (state == DataSetState::dsEdit || state == DataSetState::dsInsert ||
                              state == DataSetState::dsSetKey));
}

void DataLink::SetActive(bool value)
{
    if (value == active_) return;
    active_ = value;
    if (value) UpdateRange(0);
    else firstRecord_ = 0;
    ActiveChanged();
}

void DataLink::SetEditing(bool value)
{
    if (value == editing_) return;
    editing_ = value;
    EditingChanged();
}

}  // namespace dbf
