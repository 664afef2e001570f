// DataSet: the dataset framework's base class. It keeps a ring of record
// buffers (as many as its widest data link shows, at least one) around the
// active record, moves through the data by asking the derived class for the
// current, next or prior record, runs the editing cycle (Insert, Append,
// Edit, Post, Cancel, Delete), and tells its data sources and their links
// about every change. A derived class binds the record-buffer contract (the
// protected virtual operations) to its storage.
#pragma once

#include "dataset/fields.h"
#include "platform/field_def.h"
#include "platform/stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DataSource;

enum class DataSetState {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

enum class GetMode { gmCurrent, gmNext, gmPrior };
enum class GetResult { grOK, grBOF, grEOF, grError };
enum class BookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };
enum class BlobStreamMode { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };
enum class DataAction { daFail, daAbort, daRetry };

// What a dataset tells its data sources and links.
enum class DataEvent {
    deFieldChange,      // a field's value changed (field given)
    deRecordChange,     // the active record changed in place (field null)
    deDataSetChange,    // the buffers were refilled: show every row again
    deDataSetScroll,    // the active record moved; the rows moved by the distance
    deLayoutChange,     // fields were added, removed or changed
    deUpdateRecord,     // about to post: controls write their pending values
    deUpdateState,      // the state changed (opened, closed, editing, ...)
    deCheckBrowseMode,  // about to leave the record: controls finish their edits
};

// Resync modes (combinable).
inline constexpr int rmExact = 1;   // the record at the cursor must exist
inline constexpr int rmCenter = 2;  // put it in the middle of the buffers

// A position that can be returned to: the derived class's bookmark bytes;
// empty means none.
using Bookmark = std::vector<uint8_t>;

// A set of the values of a small enumeration.
template <typename E>
class OptionSet {
public:
    OptionSet() = default;
    OptionSet(std::initializer_list<E> options)
    {
        for (E option : options) Include(option);
    }
    bool Has(E option) const { return (bits_ & Bit(option)) != 0; }
    OptionSet& Include(E option)
    {
        bits_ |= Bit(option);
        return *this;
    }
    OptionSet& Exclude(E option)
    {
        bits_ &= ~Bit(option);
        return *this;
    }
    bool operator==(const OptionSet&) const = default;

private:
    static unsigned Bit(E option) { return 1u << static_cast<unsigned>(option); }
    unsigned bits_ = 0;
};

enum class FilterOption { foCaseInsensitive, foNoPartialCompare };
using FilterOptions = OptionSet<FilterOption>;
enum class LocateOption { loCaseInsensitive, loPartialKey };
using LocateOptions = OptionSet<LocateOption>;

// What Locate looks for: a single value, or an array of values, one per key field.
class LocateValues {
public:
    LocateValues(const Variant& value) : values_{value} {}
    LocateValues(std::vector<Variant> values) : values_(std::move(values)), array_(true) {}
    bool IsArray() const { return array_; }
    int Count() const { return static_cast<int>(values_.size()); }
    const Variant& operator[](int i) const { return values_[static_cast<size_t>(i)]; }

private:
    std::vector<Variant> values_;
    bool array_ = false;
};

class DataSet {
public:
    using Event = std::function<void(DataSet&)>;
    using ErrorEvent = std::function<void(DataSet&, const std::exception&, DataAction&)>;
    using FilterEvent = std::function<void(DataSet&, bool& accept)>;

    DataSet();
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    // The component's name; error messages begin with it when it is set.
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Opening and closing.
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return state_ != DataSetState::dsInactive; }
    void SetActive(bool value);
    DataSetState State() const { return state_; }
    void CheckActive() const;
    void CheckInactive() const;

    // Navigation.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves the active record; returns how far it moved.
    int MoveBy(int distance);
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty() const { return activeRecord_ >= recordCount_; }
    // Ordinal of the active record, and the number of records.
    int RecNo() { return GetRecNo(); }
    void SetRecNo(int value) { SetRecNoImpl(value); }
    int RecordCount() { return GetRecordCount(); }

    // Editing.
    void Insert();
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified record and cancels an unmodified one.
    void CheckBrowseMode();
    // Lets controls write their pending values ("Dataset not in edit or insert mode" outside editing).
    void UpdateRecord();
    bool Modified() const { return modified_; }
    // Whether the active record is the one being edited or inserted (a
    // control may have made another row active for a moment).
    bool IsEditingActiveRecord() const;
    bool CanModify() { return GetCanModify(); }

    // Re-reads the records around the active one from the storage.
    void Refresh();
    void Resync(int modes);

    // Bookmarks.
    Bookmark GetBookmark();
    void GotoBookmark(const Bookmark& bookmark);
    // -1, 0 or 1; an empty bookmark sorts after any other.
    int CompareBookmarks(const Bookmark& a, const Bookmark& b);

    // Controls are not told about changes between these (nested) calls; the
    // last EnableControls tells them once.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ != 0; }

    // Fields and field definitions.
    dbf::Fields& Fields() { return fields_; }
    const dbf::Fields& Fields() const { return fields_; }
    int FieldCount() const { return fields_.Count(); }
    Field& FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
    Field* FindField(const std::string& name) const { return fields_.FindField(name); }
    // Adds a persistent field (the dataset must be closed).
    template <typename T, typename... Args>
    T& CreateField(Args&&... args)
    {
        CheckInactive();
        auto field = std::make_unique<T>(std::forward<Args>(args)...);
        T& result = *field;
        fields_.Add(std::move(field));
        return result;
    }
    dbf::FieldDefs& FieldDefs() { return fieldDefs_; }
    // Reads the field definitions from the storage when they are out of date.
    void UpdateFieldDefs();
    // Whether the fields were made from the definitions at open (not given by the program).
    bool DefaultFields() const { return defaultFields_; }

    // Filtering (the platform part: the Filtered switch and OnFilterRecord).
    bool Filtered() const { return filtered_; }
    virtual void SetFiltered(bool value) { filtered_ = value; }
    const std::string& Filter() const { return filter_; }
    virtual void SetFilterText(const std::string& value) { filter_ = value; }
    dbf::FilterOptions FilterOptions() const { return filterOptions_; }
    virtual void SetFilterOptions(dbf::FilterOptions value) { filterOptions_ = value; }

    // Searching. FindFirst, FindNext, FindPrior and FindLast look for a
    // record that passes the filter whether Filtered is on or not.
    bool FindFirst() { return FindRecord(true, true); }
    bool FindNext() { return FindRecord(false, true); }
    bool FindPrior() { return FindRecord(false, false); }
    bool FindLast() { return FindRecord(true, false); }
    virtual bool FindRecord(bool restart, bool goForward);
    // Moves to the first record whose key fields (names separated by ";")
    // hold the values; stays where it was when there is none.
    virtual bool Locate(const std::string& keyFields, const LocateValues& keyValues, LocateOptions options);
    bool Locate(const std::string& keyFields, const Variant& keyValue, LocateOptions options = {})
    {
        return Locate(keyFields, LocateValues(keyValue), options);
    }
    bool Locate(const std::string& keyFields, std::vector<Variant> keyValues, LocateOptions options = {})
    {
        return Locate(keyFields, LocateValues(std::move(keyValues)), options);
    }
    // The value of the result field in the record Locate would find (null
    // when none), without moving the dataset.
    Variant Lookup(const std::string& keyFields, const LocateValues& keyValues, const std::string& resultField);

    // The data source this dataset takes its records from (a master), if any.
    virtual dbf::DataSource* GetDataSource() const { return nullptr; }
    // Whether the data source shows this dataset, directly or through the
    // masters of the dataset it shows.
    bool IsLinkedTo(const dbf::DataSource* source) const;


    // Converts text between the storage's code page and the program's (ANSI)
    // one in place or into dest; returns the number of bytes. The base copies.
    // Text on its way into a field (toOem) names the field, so that a
    // character the storage cannot hold is refused with its name.
    virtual int Translate(const char* src, char* dest, bool toOem, const Field* field = nullptr);
    // A stream over a blob field's value, positioned at 0; the caller frees it.
    virtual std::unique_ptr<Stream> CreateBlobStream(Field& field, BlobStreamMode mode);

    // Events.
    Event BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Event BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
    Event BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    Event BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
    Event OnNewRecord, OnCalcFields;
    ErrorEvent OnPostError, OnEditError, OnDeleteError;
    FilterEvent OnFilterRecord;

protected:
    // --- the record-buffer contract ---
    virtual std::unique_ptr<uint8_t[]> AllocRecordBuffer() = 0;
    virtual void InternalInitRecord(uint8_t* buffer) = 0;
    virtual GetResult GetRecord(uint8_t* buffer, GetMode mode, bool doCheck) = 0;
    virtual void GetBookmarkData(const uint8_t* buffer, uint8_t* data) = 0;
    virtual void SetBookmarkData(uint8_t* buffer, const uint8_t* data) = 0;
    virtual BookmarkFlag GetBookmarkFlag(const uint8_t* buffer) = 0;
    virtual void SetBookmarkFlag(uint8_t* buffer, BookmarkFlag flag) = 0;
    virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
    virtual void InternalSetToRecord(uint8_t* buffer) = 0;
    virtual int CompareBookmarks(const uint8_t* a, const uint8_t* b);
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual int GetRecordCount() { return -1; }
    virtual int GetRecNo() { return -1; }
    virtual void SetRecNoImpl(int) {}
    virtual bool GetFieldData(Field& field, void* buffer) = 0;
    // The field's whole number that its type cannot hold, as a double (Field::GetDataBeyondRange).
    virtual bool GetFieldDataBeyondRange(Field&, double&) { return false; }
    virtual void SetFieldData(Field& field, const void* buffer) = 0;
    virtual void ClearCalcFields(uint8_t* buffer);
    virtual void InternalInsert() {}
    virtual void InternalEdit() {}
    virtual void InternalPost() = 0;
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual bool IsCursorOpen() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InitFieldDefs() { InternalInitFieldDefs(); }
    virtual bool GetCanModify() { return true; }

    // --- services for the derived class ---
    void SetBookmarkSize(int size) { bookmarkSize_ = size; }
    int CalcFieldsSize() const { return calcFieldsSize_; }
    uint8_t* ActiveBuffer() const;
    // The buffer whose calculated fields are being computed (dsCalcFields).
    uint8_t* CalcBuffer() const { return calcBuffer_; }
    // Computes the calculated fields of a buffer (OnCalcFields).
    void GetCalcFields(uint8_t* buffer);
    // The cursor no longer stands on the record of any buffer.
    void CursorPosChanged() { currentRecord_ = -1; }
    // Puts the cursor on the active record.
    void UpdateCursorPos();
    void SendDataEvent(dbf::DataEvent event, Field* field = nullptr, int distance = 0);
    void SetState(DataSetState value);
    // Changes the state for a moment without telling anyone; returns the old one.
    DataSetState SetTempState(DataSetState value);
    void RestoreState(DataSetState value) { state_ = value; }
    // Makes the default fields when the program gave none, and binds the
    // fields to their definitions (or unbinds them).
    void CreateFields();
    void BindFields(bool binding);
    void DestroyFields();
    // Marks the field definitions out of date.
    void FieldDefsChanged() { fieldDefsUpdated_ = false; }
    // Field definitions made from the persistent fields.
    void InitFieldDefsFromFields();
    // Runs an editing step, offering its database errors to the handler.
    void CheckOperation(const std::function<void()>& operation, const ErrorEvent& handler);
    void CheckCanModify();
    void Fire(const Event& event) { if (event) event(*this); }

private:
    friend class Field;
    friend class DataSource;
    friend class DataLink;

    void OpenCursor();
    void CloseCursor();
    void SetBufferCount(int count);
    void UpdateBufferCount();
    void ClearBuffers();
    void ActivateBuffers();
    void SetCurrentRecord(int index);
    // Moves the buffer at `from` to `to`, shifting the ones between.
    void MoveBuffer(int from, int to);
    // Reads the record after (gmNext) or before (gmPrior) the cursor into the
    // spare buffer behind the used ones; false when there is none.
    bool FetchIntoSpare(GetMode mode);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void InitRecord(uint8_t* buffer);
    void BeginInsertAppend();
    void EndInsertAppend();
    void PlaceCursorForCancel();
    // First (atFirst) or Last: the buffers filled from that end of the data.
    void MoveToEnd(bool atFirst);
    // After a failed First or Last: back to the record that was active.
    void ReturnAfterError(const Bookmark& bookmark);
    void SetActiveRecord(int index) { activeRecord_ = index; }
    void AddDataSource(DataSource* source);
    void RemoveDataSource(DataSource* source);

    std::string name_;
    DataSetState state_ = DataSetState::dsInactive;
    std::vector<std::unique_ptr<uint8_t[]>> buffers_;  // bufferCount_ + 1 while open
    int bufferCount_ = 0;
    int recordCount_ = 0;
    int activeRecord_ = 0;
    int currentRecord_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    int bookmarkSize_ = 0;
    int calcFieldsSize_ = 0;
    uint8_t* calcBuffer_ = nullptr;
    Bookmark insertOrigin_;
    const uint8_t* editBuffer_ = nullptr;
    int disableCount_ = 0;
    DataSetState disableState_ = DataSetState::dsInactive;
    dbf::DataEvent enableEvent_ = dbf::DataEvent::deDataSetChange;
    std::vector<DataSource*> dataSources_;
    dbf::Fields fields_;
    dbf::FieldDefs fieldDefs_;
    bool fieldDefsUpdated_ = false;
    bool defaultFields_ = false;
    bool filtered_ = false;
    std::string filter_;
    dbf::FilterOptions filterOptions_;
};

}  // namespace dbf
