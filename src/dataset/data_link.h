// DataLink: how a control (a grid, a navigator, an edit box) follows a
// dataset through a data source. A link sees a window of the dataset's record
// buffers (BufferCount of them, FirstRecord..FirstRecord+RecordCount-1) that
// always contains the active record. A control can read the row at any
// position of its window without moving the dataset: set ActiveRecord to the
// row, read the fields, set it back.
//
// Notifications (override them):
//   ActiveChanged        the dataset opened or closed (Active tells which)
//   DataSetChanged       the rows were refilled: read every row again
//   DataSetScrolled(d)   the active record moved; the window moved d records
//                        (positive: toward the end), 0 when the active record
//                        moved within the rows shown
//   RecordChanged(f)     field f of the active record changed; null: the
//                        active record changed as a whole (editing began)
//   EditingChanged       the dataset began or ended editing (Editing tells)
//   LayoutChanged        fields were added, removed or changed
//   UpdateData           about to post: write pending values into the fields
//   CheckBrowseMode      about to leave the record: finish pending edits
#pragma once

#include "dataset/data_set.h"

namespace dbf {

class DataSource;

class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    dbf::DataSource* DataSource() const { return dataSource_; }
    void SetDataSource(dbf::DataSource* source);
    dbf::DataSet* DataSet() const;

    bool Active() const { return active_; }
    bool Editing() const { return editing_; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);

    // How many rows the control shows; the dataset keeps at least as many
    // record buffers as its widest link asks for.
    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int count);
    // Rows of the window that hold records.
    int RecordCount() const;
    // Row of the active record in the window; setting it makes another row's
    // record the active one for reading (set it back afterwards).
    int ActiveRecord() const;
    void SetActiveRecord(int row);
    // Position of the window's first row in the dataset's buffers.
    int FirstRecord() const { return firstRecord_; }

    // Starts editing the active record when the source allows it; returns
    // whether the dataset is editing.
    bool Edit();
    // Calls UpdateData (controls write their pending values).
    void UpdateRecord();
    bool Bof() const;
    bool Eof() const;
    int MoveBy(int distance);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { (void)distance; DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(Field* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class dbf::DataSource;
    friend class dbf::DataSet;

    void NotifyEvent(DataEvent event, Field* field, int distance);
    void UpdateState();
    void SetActive(bool value);
    void SetEditing(bool value);
    // Moves the window so that it holds the active record; returns how far.
    int UpdateRange(int shift);

    dbf::DataSource* dataSource_ = nullptr;
    int bufferCount_ = 1;
    int firstRecord_ = 0;
    bool active_ = false;
    bool editing_ = false;
    bool readOnly_ = false;
    bool updating_ = false;
};

}  // namespace dbf
