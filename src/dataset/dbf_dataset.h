// DbfDataset: one dBase table behind the dataset framework. It resolves the
// table's file name, opens the table with its memo file, turns the table's
// field definitions into the dataset's, answers the framework's record
// requests from the table's cursor, edits records under the table's record
// locks, serves memo values through cached streams, and creates new tables.
#pragma once

#include "dataset/data_set.h"
#include "index/index_cursor.h"
#include "index/index_defs.h"
#include "storage/date_time_handling.h"
#include "storage/table_index.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class DbfFieldDefs;
class DbfBlobStream;
class DbfMasterLink;
class DbfParser;
class IndexFile;
class CdxFile;
class CdxTagCursor;
struct CdxTagInfo;
class TagCursor;
class VirtualCursor;
class MemoryStream;
enum class FileAccessMode;
enum class SearchMode : uint8_t;

enum class DbfStorage { stoMemory = 0, stoFile = 1 };
enum class DbfOpenMode { omNormal = 0, omAutoCreate = 1, omTemporary = 2 };
enum class DbfLanguageAction { laNone = 0, laUseOem = 1, laUseAnsi = 2, laUseDefault = 3 };
// How the table's code page relates to the system's: decides whether the
// table may be modified and how its text is converted.
enum class TranslationMode : uint8_t { tmUnknown = 0, tmAnsi = 1, tmOem = 2, tmInstalled = 3 };

class DbfDataset : public DataSet {
public:
    using BeforeAutoCreateEvent = std::function<void(DbfDataset& dbf, bool& doCreate)>;
    using LanguageWarningEvent = std::function<void(DbfDataset& dbf, DbfLanguageAction& action)>;
    // Converts Src into Dest (towards the table when toOem); returns the
    // number of bytes, -1 standing for the length of Dest up to its zero.
    using TranslateEvent = std::function<int(DbfDataset& dbf, const char* src, char* dest, bool toOem)>;
    using ConvertFieldEvent = std::function<void(DbfDataset& dbf, Field& dstField, Field& srcField)>;
    using IndexMissingEvent = std::function<void(bool& deleteLink)>;
    using LocaleErrorEvent = std::function<void(LocaleError& error, LocaleSolution& solution)>;

    DbfDataset();
    ~DbfDataset() override;

    // --- published properties ---
    dbf::DateTimeHandling DateTimeHandling() const { return dateTimeHandling_; }
    void SetDateTimeHandling(dbf::DateTimeHandling value) { dateTimeHandling_ = value; }
    bool Exclusive() const { return exclusive_; }
    void SetExclusive(bool value) { exclusive_ = value; }
    const std::string& FilePath() const { return filePath_; }
    // Refused while open; a relative folder is taken from the program's folder.
    void SetFilePath(const std::string& value);
    const std::string& FilePathFull() const { return filePathFull_; }
    void SetFilePathFull(const std::string& value) { SetFilePath(value); }
    // The index definitions: the user's, and while open one for each tag of
    // the production index. Writing copies the given collection.
    DbfIndexDefs& Indexes() { return indexDefs_; }
    const DbfIndexDefs& Indexes() const { return indexDefs_; }
    void SetIndexes(const DbfIndexDefs& value) { indexDefs_.Assign(value); }
    DbfIndexDefs& IndexDefs() { return indexDefs_; }
    void SetIndexDefs(const DbfIndexDefs& value) { indexDefs_.Assign(value); }
    // The selected index (a tag name, or an index file name with its
    // extension); empty for physical order. A name that names no index
    // leaves physical order and raises "Index "%s" does not exist.".
    const std::string& IndexName() const { return indexName_; }
    void SetIndexName(const std::string& value);
    // The key expression of the selected index, as Indexes describes it.
    std::string IndexFieldNames() const;
    // Selects the index whose key expression is the text (physical order when none).
    void SetIndexFieldNames(const std::string& value);
    // The master/detail link: the detail shows the records whose key in the
    // selected index equals the MasterFields expression over the master's
    // active record.
    dbf::DataSource* MasterSource() const;
    void SetMasterSource(dbf::DataSource* source);
    const std::string& MasterFields() const;
    void SetMasterFields(const std::string& value);
    DbfOpenMode OpenMode() const { return openMode_; }
    void SetOpenMode(DbfOpenMode value) { openMode_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool ShowDeleted() const { return showDeleted_; }
    void SetShowDeleted(bool value);
    DbfStorage Storage() const { return storage_; }
    void SetStorage(DbfStorage value) { storage_ = value; }
    bool StoreDefs() const { return storeDefs_; }
    void SetStoreDefs(bool value) { storeDefs_ = value; }
    const std::string& TableName() const { return tableName_; }
    // The file-name part; a folder part goes to FilePath (refused while open).
    void SetTableName(const std::string& value);
    int TableLevel() const { return tableLevel_; }
    // 3, 4, 7 or 25; other values are ignored; a change is refused while open.
    void SetTableLevel(int value);
    bool UseFloatFields() const { return useFloatFields_; }
    void SetUseFloatFields(bool value) { useFloatFields_ = value; }
    std::string Version() const { return "6.42"; }
    void SetVersion(const std::string&) {}

    BeforeAutoCreateEvent BeforeAutoCreate;
    Event OnCompareRecord;  // kept for form descriptions; never raised
    LanguageWarningEvent OnLanguageWarning;
    IndexMissingEvent OnIndexMissing;  // handed to the table file at open
    LocaleErrorEvent OnLocaleError;    // handed to the table file at open, and by it to its index files
    ConvertFieldEvent OnCopyDateTimeAsString;  // kept for form descriptions; never raised
    TranslateEvent OnTranslate;

    // --- operations ---
    // The open table's field definitions (owned by the table), or null when closed.
    DbfFieldDefs* GetTableFieldDefs();
    // Writes a new empty table at FilePathFull + TableName (replacing any),
    // with the dataset's own field definitions or the given ones.
    void CreateEmptyTable() { CreateEmptyTableFrom(nullptr); }
    void CreateEmptyTableFrom(const DbfFieldDefs* definitions);
    // Writes a new empty table at FilePathFull + TableName (replacing any) in
    // the image of the open source table (DbfFile::CreateTableLike): the
    // start of a copy that keeps the source's layout as it is stored.
    // languageDriverId -1 keeps the source's. The source's own file is refused.
    void CreateEmptyTableLike(DbfDataset& source, int languageDriverId = -1);
    int Translate(const char* src, char* dest, bool toOem, const Field* field = nullptr) override;
    std::unique_ptr<Stream> CreateBlobStream(Field& field, BlobStreamMode mode) override;
    void SetFiltered(bool value) override;
    void SetFilterText(const std::string& value) override;
    using DataSet::CompareBookmarks;
    using DataSet::Locate;

    // Searching.
    bool FindRecord(bool restart, bool goForward) override;
    bool Locate(const std::string& keyFields, const LocateValues& keyValues, LocateOptions options) override;
    dbf::DataSource* GetDataSource() const override { return MasterSource(); }

    // Indexes. ResolveIndexFileName completes an index file name (one with
    // an extension) against FilePathFull; a tag name stays as it is.
    std::string ResolveIndexFileName(const std::string& name) const;
    // The index file of the selected index; null in physical order and for
    // a tag of the table's FoxPro compound index.
    IndexFile* ActiveIndexFile() const { return activeIndexFile_; }
    // The cursor of the selected tag (of any kind of index); null in
    // physical order.
    TagCursor* ActiveTag() const { return activeTag_; }
    // How the selected tag lays out its keys.
    const IndexKeyFormat& ActiveKeyFormat() const { return activeKeyFormat_; }
    // Creates an index (a tag of the production index, or an index file
    // named with its extension) from a key expression and lists it in
    // Indexes; on a closed dataset the table is opened exclusively for it.
    void AddIndex(const std::string& name, const std::string& expression, IndexOptions options = {});
    // Removes a tag of the production index (or an index file of the table).
    void DeleteIndex(const std::string& name);
    // Builds every index file of the open table again from the records.
    void RegenerateIndexes();

    // Key seeks on the selected index: false when no index is selected.
    // SeekValue turns the value into a key of the index first (false for null).
    bool SeekValue(const Variant& value, SearchMode mode);
    bool SeekKeyBuffer(const uint8_t* key, SearchMode mode);
    // The search key of the selected index for a value (text in the
    // collation code page, numbers in the index's form); empty when no index
    // is selected.
    std::vector<uint8_t> VariantToKey(const Variant& value);
    // Restricts the records to the keys from low to high of the selected
    // index (a null key leaves that end open) and goes to the first.
    void ApplyKeyRange(const uint8_t* low, const uint8_t* high);
    // The same with values, turned into keys (a null value leaves that end open).
    void SetRange(const Variant& low, const Variant& high);
    void CancelKeyRange();

    // The memory stream that holds a stoMemory table (not owned; null lets
    // the dataset make one).
    Stream* StorageStream() const { return storageStream_; }
    void SetStorageStream(Stream* stream) { storageStream_ = stream; }
    // The open table, for tools that work on record images; null when closed.
    DbfFile* TableFile() const { return tableFile_.get(); }
    // The record image field values are read from now (see the framework's states).
    const uint8_t* ActiveRecordData();
    // Whether the active record carries the deletion mark (shown with ShowDeleted).
    bool IsDeleted();
    uint8_t LanguageId() const { return languageId_; }
    dbf::TranslationMode TranslationMode() const { return translationMode_; }
    int32_t EditRecNo() const { return editRecNo_; }

protected:
    std::unique_ptr<uint8_t[]> AllocRecordBuffer() override;
    void InternalInitRecord(uint8_t* buffer) override;
    GetResult GetRecord(uint8_t* buffer, GetMode mode, bool doCheck) override;
    void GetBookmarkData(const uint8_t* buffer, uint8_t* data) override;
    void SetBookmarkData(uint8_t* buffer, const uint8_t* data) override;
    BookmarkFlag GetBookmarkFlag(const uint8_t* buffer) override;
    void SetBookmarkFlag(uint8_t* buffer, BookmarkFlag flag) override;
    void InternalGotoBookmark(const uint8_t* bookmark) override;
    void InternalSetToRecord(uint8_t* buffer) override;
    int CompareBookmarks(const uint8_t* a, const uint8_t* b) override;
    void InternalFirst() override;
    void InternalLast() override;
    int GetRecordCount() override;
    int GetRecNo() override;
    void SetRecNoImpl(int value) override;
    bool GetFieldData(Field& field, void* buffer) override;
    bool GetFieldDataBeyondRange(Field& field, double& value) override;
    void SetFieldData(Field& field, const void* buffer) override;
    void ClearCalcFields(uint8_t* buffer) override;
    void InternalInsert() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalOpen() override;
    void InternalClose() override;
    bool IsCursorOpen() override { return cursor_ != nullptr; }
    void InternalInitFieldDefs() override;
    bool GetCanModify() override;

private:
    friend class DbfBlobStream;
    friend class DbfMasterLink;

    // Record buffer layout: bookmark (4), flag (1), sequence (4), record, calculated fields.
    static constexpr size_t kBookmarkOffset = 0;
    static constexpr size_t kFlagOffset = 4;
    static constexpr size_t kSequenceOffset = 5;
    static constexpr size_t kRecordOffset = 9;

    static int32_t BufferBookmark(const uint8_t* buffer);
    static void SetBufferBookmark(uint8_t* buffer, int32_t value);
    static int32_t BufferSequence(const uint8_t* buffer);
    static void SetBufferSequence(uint8_t* buffer, int32_t value);
    int32_t RecordLength() const;

    std::string TableFilePath() const { return filePathFull_ + tableName_; }
    void PrepareTableFile(FileAccessMode mode);
    void DetectTranslationMode();
    void BuildFieldDefs();
    // Closes and frees the table file; a table removed while open for
    // writing raises its error.
    void CloseTableFile();
    // Frees the table file without a word (after another error).
    void DiscardTableFile();
    // Opens the table of a closed dataset alone and exclusively (index work),
    // with the listed index files when withListedIndexes.
    void OpenTableAlone(bool withListedIndexes);
    // Steps that belong to filters, index order and the master link; they do
    // nothing until those exist.
    void OpenListedIndexes();
    void CompileFilter(const std::string& text);
    void EvaluateFilter(bool& accept);
    void RemoveFilledIndexDefs();
    void AddProductionIndexDefs();
    void ApplyIndexName();
    void CreateListedIndexes();
    bool FindMatchingRecord(const std::string& keyFields, const LocateValues& keyValues, LocateOptions options);
    // Locate through the selected index where a seek answers as the scan
    // would: true or false, or none when the scan must decide.
    std::optional<bool> SeekMatchingRecord(const std::string& keyFields, const LocateValues& keyValues,
                                           LocateOptions options);
    bool MatchFieldValue(Field& field, const Variant& value, bool isLastKeyField, LocateOptions options);
    // Master link callbacks.
    void MasterChanged();
    void MasterDisabled();
    void CheckMasterRange();
    void ApplyMasterRange();
    // The tag of the table's structural FoxPro compound index of that name
    // (opened on first use), or null.
    const CdxTagInfo* FindCdxTag(const std::string& name);
    // Whether the selected tag holds dates as day numbers.
    bool ActiveDateKeys() const;
    // Text of the program (ANSI) as a character key of the selected index.
    std::vector<uint8_t> TextKey(const std::string& text);
    // Puts the cursor on the active record again after it moved.
    void ReturnCursorToActive();
    void DiscardBlobChanges();
    // A memo value was written through a stream: controls see the change.
    void BlobValueChanged(Field& field);
    void CreateTableFrom(const DbfFieldDefs* definitions);
    // Refuses, before any file is touched, a layout the table level cannot
    // hold and listed index expressions that make no key of it.
    void CheckListedIndexExpressions(const DbfFieldDefs& definitions);

    // Published properties.
    dbf::DateTimeHandling dateTimeHandling_ = dbf::DateTimeHandling::dtBDETimeStamp;
    bool exclusive_ = false;
    std::string filePath_;
    std::string filePathFull_;
    std::string indexName_;
    DbfIndexDefs indexDefs_;
    DbfOpenMode openMode_ = DbfOpenMode::omNormal;
    bool readOnly_ = false;
    bool showDeleted_ = false;
    DbfStorage storage_ = DbfStorage::stoFile;
    bool storeDefs_ = false;
    std::string tableName_;
    int tableLevel_ = 4;
    bool useFloatFields_ = false;

    // Instance state.
    std::unique_ptr<DbfFile> tableFile_;
    std::unique_ptr<VirtualCursor> cursor_;
    std::unique_ptr<DbfMasterLink> masterLink_;
    std::unique_ptr<DbfParser> filterParser_;
    std::vector<std::shared_ptr<DbfBlobStream>> blobStreams_;
    Stream* storageStream_ = nullptr;
    std::unique_ptr<MemoryStream> ownedStorageStream_;
    const uint8_t* filterRecordData_ = nullptr;
    std::unique_ptr<uint8_t[]> searchBuffer_;
    int32_t editRecNo_ = -1;
    uint8_t languageId_ = 0;
    bool findActive_ = false;
    IndexFile* activeIndexFile_ = nullptr;
    // The table's structural .cdx, read when a tag of it is first asked for.
    std::unique_ptr<CdxFile> cdxFile_;
    bool cdxLooked_ = false;
    std::unique_ptr<CdxTagCursor> cdxTag_;  // the selected .cdx tag's cursor
    TagCursor* activeTag_ = nullptr;        // the selected tag's cursor, of either kind
    IndexKeyFormat activeKeyFormat_;
    std::string activeKeyExpression_;
    bool destroying_ = false;
    dbf::TranslationMode translationMode_ = dbf::TranslationMode::tmUnknown;
};

}  // namespace dbf
