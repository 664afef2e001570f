// DataSource: the connector between one dataset and the data links of the
// controls that show it. It follows the dataset's state and hands every
// dataset event on to its links.
#pragma once

#include "dataset/data_set.h"

#include <functional>
#include <vector>

namespace dbf {

class DataLink;

class DataSource {
public:
    DataSource() = default;
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    dbf::DataSet* DataSet() const { return dataSet_; }
    void SetDataSet(dbf::DataSet* dataSet);
    // Whether a control may put the dataset into edit mode by itself.
    bool AutoEdit() const { return autoEdit_; }
    // The dataset's state as the links see it (dsInactive without a dataset).
    DataSetState State() const { return state_; }
    // Starts editing when the dataset is browsing and AutoEdit allows it;
    // returns whether the dataset is now editing or inserting.
    bool Edit();

    std::function<void(DataSource&)> OnStateChange;
    std::function<void(DataSource&, Field*)> OnDataChange;
    std::function<void(DataSource&)> OnUpdateData;

private:
    friend class dbf::DataSet;
    friend class DataLink;

    void NotifyEvent(DataEvent event, Field* field, int distance);
    // The dataset is going away.
    void DetachDataSet();
    void UpdateState();
    void AddLink(DataLink* link);
    void RemoveLink(DataLink* link);
    const std::vector<DataLink*>& Links() const { return links_; }

    dbf::DataSet* dataSet_ = nullptr;
    bool autoEdit_ = true;
    DataSetState state_ = DataSetState::dsInactive;
    std::vector<DataLink*> links_;
};

}  // namespace dbf
