// One table file (.dbf): a paged file whose records are the table's records,
// with the table's field definitions, code page, and (once they exist) its
// memo file and index files.
#pragma once

#include "platform/date_time.h"
#include "platform/field_type.h"
#include "storage/code_page_file.h"
#include "storage/date_time_handling.h"
#include "storage/dbf_field_defs.h"
#include "storage/paged_file.h"
#include "storage/record_read_ahead.h"
#include "storage/table_format.h"
#include "storage/table_index.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class MemoFile;
struct FieldPlace;

class DbfFile : public PagedFile {
public:
    // Header layout constants.
    static constexpr int32_t kPrefixSize = 32;
    static constexpr int32_t kDbase7PrefixSize = 68;
    static constexpr int32_t kDescriptorSize = 32;
    static constexpr int32_t kDbase7DescriptorSize = 48;
    static constexpr int32_t kFoxProBacklinkSize = 263;
    static constexpr uint8_t kTerminator = 0x0D;
    static constexpr uint8_t kEndOfFile = 0x1A;

    DbfFile();
    ~DbfFile() override;

    // Opens the file named by PathName in AccessMode and reads its header and
    // field descriptors. Sets AbortOpen when the caller must give up quietly.
    void OpenTable();
    void CloseTable();
    // Rebuilds the field definitions from the header.
    void LoadFieldDescriptors();

    std::string LanguageDriverName() const;
    std::string MemoFileExtension() const;
    bool HasMemoFields() const;
    // Header byte 28: an index file of the table's name with extension ".mdx" belongs to it.
    bool ProductionIndexFlag() const;
    // The version byte as held in memory (header byte 0).
    uint8_t VersionByte() const;
    // The date of last update from header bytes 1-3 (year as stored + 1900).
    void LastUpdate(int& year, int& month, int& day) const;

    void SetUseFloatFields(bool flag) { fieldDefinitions_.SetUseFloatFields(flag); }
    // The first definition whose name equals the upper-cased name, or null.
    DbfFieldDef* FindField(const std::string& name);

    // Field values (record images of RecordLength bytes).
    bool ReadFieldValue(const DbfFieldDef& field, FieldType type, void* destination, const uint8_t* record) const;
    bool ReadFieldByIndex(int position, FieldType type, void* destination, const uint8_t* record) const
    {
        return ReadFieldValue(fieldDefinitions_.FieldAt(position), type, destination, record);
    }
    void WriteFieldValue(int position, FieldType type, uint8_t* record, const void* source) const;
    void SetNullFlag(uint8_t* record, const DbfFieldDef& field, bool isNull) const;
    void InitializeRecord(uint8_t* record) const;

    // Creating and writing under the multi-user protocol (dbf_file_write.cpp).
    // CreateTable follows OpenTable on a file opened in a creating mode.
    void CreateTable(const DbfFieldDefs& definitions, int32_t memoBlockLength);
    // Refuses (DbfError, with the field and the reason) definitions a new
    // table of the TableFormat cannot hold as given: names empty, too long,
    // with control bytes or given twice (ignoring case), letters the format
    // cannot store, sizes and decimals its descriptors cannot state.
    void CheckNewDefinitions(const DbfFieldDefs& definitions) const;
    // Checks the definitions before the file is touched, then opens the file
    // named by PathName in its creating AccessMode and creates the table.
    // A creation that fails (a full disk) removes the table file and the memo
    // file it made, and raises the error.
    void CreateNewTable(const DbfFieldDefs& definitions, int32_t memoBlockLength);
    // Closes a table being created and deletes its files.
    void DiscardNewFiles();
    // CreateTable's counterpart for copies (dbf_file_create_like.cpp): the
    // source's header as it stands (version byte, language driver, field
    // descriptors with their flags, dBase 7 field properties), without
    // records, index link or database link, and an empty memo file of the
    // source's block length. languageDriverId -1 keeps the source's (0
    // included); another value states that driver instead.
    void CreateTableLike(DbfFile& source, int languageDriverId = -1);
    // Appends a record image that keeps the autoincrement values it holds
    // (a copy's); the next values handed out stay above them.
    int32_t AppendStoredRecord(uint8_t* record);
    // Appends a complete record image; returns its record number.
    int32_t AppendRecord(uint8_t* record);
    // Appends count complete record images (RecordLength bytes each, one
    // after another) in their order, each through the same steps as
    // AppendRecord, under one header lock and one raise of the count. The
    // number each record got is put in numbers. An error at one record stops
    // the batch: the records before it are stored (numbers lists them) and
    // the error is raised. In the exclusive modes the records and the header
    // are written before it returns.
    void AppendRecords(uint8_t* records, int32_t count, std::vector<int32_t>& numbers);
    // Locks the record ("Record locked." when another holds it) and reads its
    // current image into record. With mustBeLive, a record another process
    // has marked deleted meanwhile is not taken: the lock is let go, record
    // stays as it was and "Record was deleted by another user." is raised.
    void BeginRecordEdit(int32_t number, uint8_t* record, bool mustBeLive = false);
    // Writes the edited record and unlocks it. A failed write raises
    // DbfWriteError and leaves the record locked, so the edit can be retried
    // or cancelled. A lock an index file or the record could not give back
    // raises DbfUnlockError once the record and its keys are all written.
    void FinishRecordEdit(int32_t number, const uint8_t* record);
    // The record is to be marked deleted (FinishRecordEdit follows): the
    // distinct tags let go of its keys.
    void NoteRecordDeleted(int32_t number, const uint8_t* record);
    void StampLockField(uint8_t* record);
    // Takes the appended record's keys out of index files 0..lastIndex again,
    // clears the write failures and raises DbfWriteError.
    [[noreturn]] void RaiseWriteError(int lastIndex, bool indexFailed, int32_t number, const uint8_t* record);

    // Writes what the exclusive modes gather: new memos, then the records
    // with the end-of-file byte after them, then the header. A write that
    // fails here raises DbfWriteError with the header counting exactly the
    // records stored.
    void FlushWrites() override;

    // The date of last update, written when a writer closes the table. In
    // shared modes the header is read again under the header lock (another
    // process may have raised the count) and no end-of-file mark is written:
    // the slot after the last record may be another process's append.
    void StampHeader();

    // PagedFile overrides.
    // The records: the file's whole slots, less a tail of slots after the
    // header's count that do not begin with a deletion flag (what other
    // programs leave behind the end-of-file byte is no record).
    int32_t CountRecords() override;
    // In the shared modes a record that another process may be appending
    // at that moment (past the records the table had when it was opened, or
    // a slot not yet written) is read once that append has let go of its
    // number, so that it is never read half-written.
    int32_t FetchRecord(int32_t number, void* buffer) override;
    // While on, a table opened read-only reads the records of a walk in
    // ascending order (each the one after the record read last) a chunk at
    // a time, read when the walk reaches it; any other read goes to the file
    // as before. Off again at close.
    void SetReadAhead(bool on);
    // Counts the reads of records from the file (a chunk read counts once):
    // bytes read ahead at one count are as recent as the record read at it.
    uint64_t RecordReadMoment() const { return recordReads_; }
    void SetRecordLength(int32_t length) override;
    void SaveHeader() override;
    void BeginExclusiveAccess() override;
    void EndExclusiveAccess() override;

    dbf::TableFormat TableFormat() const { return tableFormat_; }
    void SetTableFormat(dbf::TableFormat format);
    DbfFieldDefs& FieldDefinitions() { return fieldDefinitions_; }
    const DbfFieldDefs& FieldDefinitions() const { return fieldDefinitions_; }
    const DbfFieldDef* LockFieldDef() const { return lockFieldDef_; }
    const DbfFieldDef* NullFlagsFieldDef() const { return nullFlagsFieldDef_; }
    bool HasAutoIncrement() const { return hasAutoIncrement_; }
    int32_t LockNameLength() const { return lockNameLength_; }
    int32_t TableCodePage() const { return tableCodePage_; }
    int32_t EffectiveCodePage() const { return effectiveCodePage_; }
    // The code page the table's text is taken to be in (a dataset's language choice).
    void SetEffectiveCodePage(int32_t codePage) { effectiveCodePage_ = codePage; }
    uint8_t LanguageDriverId() const { return languageDriverId_; }
    void SetLanguageDriverId(uint8_t id) { languageDriverId_ = id; }
    // The code-page file found beside the table when it was opened; its
    // code page, when it names one, is the table's code page.
    const CodePageFileInfo& CodePageFile() const { return codePageFile_; }
    // The code page the language driver states (0 when none), whatever a
    // code-page file says.
    int32_t DriverCodePage() const { return driverCodePage_; }
    // A new table gets a code-page file with this label and language
    // driver 0 (CreateTable); empty: no code-page file, and a stale one
    // beside the new table is removed.
    void SetNewTableCodePageLabel(std::string label) { newTableCodePageLabel_ = std::move(label); }
    // Makes the code-page file beside a new table say what codePageFile_
    // holds: written when present, removed when not.
    void WriteOwnCodePageFile();
    bool AbortOpen() const { return abortOpen_; }
    void SetDateTimeAsText(bool flag) { dateTimeAsText_ = flag; }
    dbf::DateTimeHandling DateTimeHandling() const { return dateTimeHandling_; }
    void SetDateTimeHandling(dbf::DateTimeHandling handling) { dateTimeHandling_ = handling; }
    MemoFile* MemoStore() const { return memoStore_.get(); }
    // Adds the memo blocks that records firstRecord to the last point at
    // (every memo field, deleted records included) to blocks, which stays
    // ascending and without repeats.
    void CollectMemoBlocks(int32_t firstRecord, std::vector<int32_t>& blocks);

    // Index files in use (dbf_file_indexes.cpp); each one's keys follow every
    // append, change and deletion. The production index is the table's own
    // .mdx, opened with the table when the header names it.
    TableIndex* ProductionIndex() const { return productionIndex_; }
    int IndexFileCount() const;
    TableIndex* IndexFileAt(int index) const;
    TableIndex* AddIndexFile(std::unique_ptr<TableIndex> file, bool production);
    // Gives the file back to the caller and forgets every name it was registered under.
    std::unique_ptr<TableIndex> RemoveIndexFile(TableIndex* file);
    void RegisterIndexName(const std::string& name, TableIndex* file);
    void UnregisterIndexName(const std::string& name);
    // The file registered under the name (compared without regard to ASCII case), or null.
    TableIndex* FindIndexFile(const std::string& name) const;
    void SetOnLocaleError(LocaleErrorHandler handler) { onLocaleError_ = std::move(handler); }
    const LocaleErrorHandler& OnLocaleError() const { return onLocaleError_; }
    void SetOnIndexMissing(IndexMissingHandler handler) { onIndexMissing_ = std::move(handler); }
    // A FoxPro compound index of the table's name (.cdx) is kept up to date
    // when it is the table's structural index and every tag can be kept;
    // otherwise opening the table for writing is refused while one is there,
    // unless the caller asks to go on without it (set before OpenTable).
    void SetIgnoreCdx(bool ignore) { ignoreCdx_ = ignore; }
    // The path of that .cdx file (a database container's .dcx) as it is on
    // disk, or empty when there is none.
    std::string CdxPath() const;
    // The bytes of the record a field's text is read from: those of the
    // field inside the record, or for a number field written wider than its
    // letter allows, all the bytes it was written in.
    int32_t NumberTextSpan(const DbfFieldDef& field) const;

private:
    void DetectFormat();
    void CheckRecordLength();
    void RepairRecordCount();
    void ReadCodePage();
    int32_t PrefixSize() const;
    int32_t DescriptorSize() const;
    void ReadFieldProperties(int64_t position, int fieldCount);
    // The bytes of a field that lie inside the record (0 when none).
    int32_t FieldSpan(const DbfFieldDef& field) const;
    // Where a field lies in this table's records, for its codec.
    FieldPlace PlaceOf(const DbfFieldDef& field) const;
    // Creates and opens the memo file named like the table.
    void OpenMemoStore(bool missingIsNull, int32_t requestedBlockLength);
    void AddHeaderCount(int32_t delta);
    // Writes an edited record at once (gathered writes first).
    void StoreRecordNow(int32_t number, const uint8_t* record);
    // Waits (a bounded time) until no process holds the number of a record
    // up to `number` past the settled ones; true when one was held.
    bool SettleAppends(int32_t first, int32_t number);
    // A record's bytes, from the read-ahead chunk when it is on.
    int32_t FetchRecordBytes(int32_t number, void* buffer);
    // Today's date as the date of last update (header bytes 1 to 3).
    void StampUpdateDate();
    // The local time, asked of the system at most once a second.
    const LocalTimeParts& LocalTimeNow();
    // Raises when the file written is no longer the one the path names;
    // asked at most once a second (and always at close).
    void CheckStillInPlace(bool now);
    // Locks count record numbers for an append, each with a free slot, in
    // ascending order; the exclusive modes take the numbers after the end.
    void ClaimAppendNumbers(int32_t count, std::vector<int32_t>& numbers);
    void AppendInOrder(uint8_t* records, int32_t count, std::vector<int32_t>& numbers);
    void ReleaseAppendNumbers(const std::vector<int32_t>& numbers, size_t from);
    void WriteAppendedRecords(const uint8_t* records, const std::vector<int32_t>& numbers, int32_t count,
                              int32_t& stored);
    // Takes the appended record's keys out of index files 0..lastIndex;
    // true when one of them had a write failure (cleared).
    bool UndoRecordKeys(int lastIndex, int32_t number, const uint8_t* record);
    // The first count records of an append were written but their keys did
    // not all reach the index files: the keys go out again and the records
    // go back (cut from the end of the file, or marked deleted when records
    // of others follow them).
    void TakeBackAppends(const uint8_t* records, const std::vector<int32_t>& numbers, int32_t count);
    void AssignAutoIncValuesTo(uint8_t* records, int32_t count);
    // AssignAutoIncValuesTo for records that keep their values.
    void RaiseAutoIncPast(const uint8_t* records, int32_t count);
    // A gathered write that failed: the count and the index keys go back to
    // the records stored, and DbfWriteError is raised.
    [[noreturn]] void RaiseLateWriteError();
    // Whether a locked record number is still free for an append.
    bool AppendSlotFree(int32_t number);
    void FinishNewHeader();

    // Index maintenance on behalf of the index files in use (dbf_file_indexes.cpp).
    bool IndexHasKeyViolation(int index, const uint8_t* record);
    [[noreturn]] void IndexRaiseKeyViolation(int index, int32_t number, const uint8_t* record);
    void IndexAddRecordKeys(int index, int32_t number, const uint8_t* record);
    void IndexRemoveRecordKeys(int index, int32_t number, const uint8_t* record);
    void IndexBeginAppends();
    // False when a file could not write the pages it held for the appends.
    bool IndexEndAppends();
    void IndexChangeRecordKeys(int index, int32_t number, const uint8_t* before, const uint8_t* after);
    // Every index file from the keys of one image of a record to those of
    // another; a deleted image holds no key in distinct tags.
    void ChangeIndexKeys(int32_t number, const uint8_t* before, const uint8_t* after);
    void IndexRemoveDistinctKeys(int index, int32_t number, const uint8_t* record);
    bool IndexWriteFailed(int index) const;
    void IndexClearWriteFailure(int index);
    // The first lock an index file could not give back since the last call
    // (every file's is taken); none when all went.
    std::exception_ptr TakeIndexUnlockFailure();
    void IndexBeginExclusiveAccess(int index);
    void IndexEndExclusiveAccess(int index);
    // False when an index file could not write what it held back.
    bool CloseIndexFiles();
    void OpenProductionIndex();
    void OpenListedIndexFiles();
    // In the writing modes, opens the table's structural .cdx to keep it up
    // to date; refuses the open when a .cdx beside it would be left stale.
    void CheckCdxForWriting();

    std::unique_ptr<MemoFile> memoStore_;
    DbfFieldDefs fieldDefinitions_;
    // After the field definitions: index files compile their keys against them.
    std::vector<std::unique_ptr<TableIndex>> indexFiles_;
    std::vector<std::pair<std::string, TableIndex*>> indexByName_;
    TableIndex* productionIndex_ = nullptr;  // one of indexFiles_
    LocaleErrorHandler onLocaleError_;
    IndexMissingHandler onIndexMissing_;
    dbf::TableFormat tableFormat_ = dbf::TableFormat::tfDbase4;
    std::vector<uint8_t> recordBeforeEdit_;
    int32_t lockNameLength_ = 0;
    int32_t fieldsRecordLength_ = 0;  // 1 + the lengths the descriptors state
    // Records past this number are not counted until their slot begins with
    // a deletion flag; -1 when every slot counts.
    int32_t recordLimit_ = -1;
    int32_t tableCodePage_ = 0;
    int32_t effectiveCodePage_ = 0;
    int32_t driverCodePage_ = 0;
    uint8_t languageDriverId_ = 0;
    CodePageFileInfo codePageFile_;
    std::string newTableCodePageLabel_;
    bool abortOpen_ = false;
    // The last OpenTable raised: the header in memory may be partly read,
    // so closing stamps nothing over the file's.
    bool openFailed_ = false;
    bool ignoreCdx_ = false;
    // The record an append is placing: the end-of-file byte goes at its start,
    // where no other process writes (0: after the last record).
    int32_t appendingRecord_ = 0;
    // The end-of-file byte goes out after the gathered records.
    bool eofPending_ = false;
    // The highest number this file has appended, and the count last seen:
    // where the next append starts looking for a free number.
    int32_t appendHint_ = 0;
    // Records up to this number were complete when last looked at.
    int32_t settledCount_ = 0;
    bool readingAhead_ = false;
    RecordReadAhead readAhead_;
    uint64_t recordReads_ = 0;
    // Record numbers of the append under way, kept to spare an allocation each.
    std::vector<int32_t> claimed_;
    std::vector<int32_t> appended_;
    int32_t lastCount_ = 0;
    int64_t timeSecond_ = -1;
    LocalTimeParts timeParts_{};
    int64_t placeCheckedAt_ = -1;
    const DbfFieldDef* lockFieldDef_ = nullptr;
    const DbfFieldDef* nullFlagsFieldDef_ = nullptr;
    bool hasAutoIncrement_ = false;
    // The append under way keeps the records' autoincrement values.
    bool keepAutoIncValues_ = false;
    bool dateTimeAsText_ = false;
    dbf::DateTimeHandling dateTimeHandling_ = dbf::DateTimeHandling::dtBDETimeStamp;
};

}  // namespace dbf
