/*
 * Keeps a DataSource's cached state in step with its dataset and passes dataset events on to the
 * registered links, then to the OnStateChange, OnDataChange and OnUpdateData callbacks. SetDataSet
 * registers the source with its dataset, and the destructor unhooks the links and then the
 * dataset. Adding or removing a link asks the dataset to recount its buffers. Every loop over the
 * links walks a copy, so a link may change the list during its own callback.
 */
#include "dataset/data_source.h"

#include "dataset/data_link.h"

#include <algorithm>

namespace dbf {

DataSource::~DataSource()
{
    // Walks a copy: a link that detaches itself here would otherwise change the vector being
    // walked.
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links) link->SetDataSource(nullptr);
    if (dataSet_) dataSet_->RemoveDataSource(this);
}

void DataSource::SetDataSet(dbf::DataSet* dataSet)
{
    // Setting the same dataset again does nothing, so it causes no re-registration and no state
    // callback.
    if (dataSet == dataSet_) return;
    if (dataSet_) dataSet_->RemoveDataSource(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddDataSource(this);
    UpdateState();
}

void DataSource::DetachDataSet()
{
    // No RemoveDataSource call here, because the dataset itself is leaving. UpdateState then drops
    // the state to dsInactive.
    dataSet_ = nullptr;
    UpdateState();
}

bool DataSource::Edit()
{
    if (autoEdit_ && state_ == DataSetState::dsBrowse && dataSet_) dataSet_->Edit();
    // The result reads state_, so it shows editing only once the dataset's change has reached
    // UpdateState. dsSetKey also counts as editing.
    return state_ == DataSetState::dsEdit || state_ == DataSetState::dsInsert || state_ == DataSetState::dsSetKey;
}

void DataSource::UpdateState()
{
    const DataSetState state = dataSet_ ? dataSet_->State() : DataSetState::dsInactive;
    // An unchanged state reaches neither the links nor OnStateChange.
    if (state == state_) return;
    state_ = state;
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links) link->UpdateState();
    if (OnStateChange) OnStateChange(*this);
}

void DataSource::NotifyEvent(DataEvent event, Field* field, int distance)
{
    if (event == DataEvent::deUpdateState) {
        UpdateState();
        return;
    }
    // An inactive source drops every event except deUpdateState.
    if (state_ == DataSetState::dsInactive) return;
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links) link->NotifyEvent(event, field, distance);
    // Field and record events pass the field on; events that affect the whole dataset pass
    // nullptr.
    switch (event) {
    case DataEvent::deFieldChange:
    case DataEvent::deRecordChange:
        if (OnDataChange) OnDataChange(*this, field);
        break;
    case DataEvent::deDataSetChange:
    case DataEvent::deDataSetScroll:
    case DataEvent::deLayoutChange:
        if (OnDataChange) OnDataChange(*this, nullptr);
        break;
    case DataEvent::deUpdateRecord:
        if (OnUpdateData) OnUpdateData(*this);
        break;
    default: break;
    }
}

void DataSource::AddLink(DataLink* link)
{
    links_.push_back(link);
    if (dataSet_) dataSet_->UpdateBufferCount();
}

void DataSource::RemoveLink(DataLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (dataSet_) dataSet_->UpdateBufferCount();
}

}  // namespace dbf
