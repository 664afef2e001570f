// DbfDataset: record buffers, navigation over the cursor, field values,
// editing under the table's record locks.
#include "dataset/blob_fields.h"
#include "dataset/db_errors.h"
#include "dataset/dbf_blob_stream.h"
#include "dataset/dbf_dataset.h"
#include "index/index_file.h"
#include "index/tag_cursor.h"
#include "platform/scope_exit.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// A bookmark holding this value sends InternalGotoBookmark to the last record, as a bookmark of 0
// sends it to the first.
constexpr int32_t kLastBookmark = 2147483647;

// Copies through memcpy, so the four bytes may sit at any alignment inside a record buffer; they
// are read in host byte order.
int32_t Load32(const uint8_t* p)
{
    int32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void Store32(uint8_t* p, int32_t value) { std::memcpy(p, &value, sizeof value); }

}  // namespace

// The bookmark (a record number) and the sequence number each fill four bytes at fixed offsets in
// the buffer's header, before the record bytes at kRecordOffset.
int32_t DbfDataset::BufferBookmark(const uint8_t* buffer) { return Load32(buffer + kBookmarkOffset); }
void DbfDataset::SetBufferBookmark(uint8_t* buffer, int32_t value) { Store32(buffer + kBookmarkOffset, value); }
int32_t DbfDataset::BufferSequence(const uint8_t* buffer) { return Load32(buffer + kSequenceOffset); }
void DbfDataset::SetBufferSequence(uint8_t* buffer, int32_t value) { Store32(buffer + kSequenceOffset, value); }

int32_t DbfDataset::RecordLength() const { return tableFile_ ? tableFile_->RecordLength() : 0; }

std::unique_ptr<uint8_t[]> DbfDataset::AllocRecordBuffer()
{
    // Layout: header up to kRecordOffset, then the record's bytes, then the calculated fields. For
    // example, a record length of 100 and 16 bytes of calc fields give kRecordOffset + 116 bytes.
    // With no table open, the record part is 0 bytes.
    const size_t size = kRecordOffset + static_cast<size_t>(RecordLength()) + static_cast<size_t>(CalcFieldsSize());
    auto buffer = std::make_unique<uint8_t[]>(size);
    std::memset(buffer.get(), 0, size);
    return buffer;
}

void DbfDataset::InternalInitRecord(uint8_t* buffer)
{
    // Bookmark and sequence start at 0, and the record bytes are left to the table file to set up.
    SetBufferBookmark(buffer, 0);
    buffer[kFlagOffset] = static_cast<uint8_t>(BookmarkFlag::bfCurrent);
    SetBufferSequence(buffer, 0);
    if (tableFile_) tableFile_->InitializeRecord(buffer + kRecordOffset);
}

// Steps the cursor in the asked direction until a record is acceptable or the cursor runs out.
// Deleted records (first byte '*') are skipped unless showDeleted_ is set, and so are records the
// filter or the running find rejects. gmCurrent does not move the cursor, so a rejected current
// record yields grError.
GetResult DbfDataset::GetRecord(uint8_t* buffer, GetMode mode, bool)
{
    if (!cursor_) return GetResult::grEOF;
    uint8_t* record = buffer + kRecordOffset;
    const int32_t length = RecordLength();
    GetResult result = GetResult::grOK;
    bool acceptable = false;
    do {
        result = GetResult::grOK;
        if (mode == GetMode::gmNext) {
            acceptable = cursor_->MoveNext();
            if (!acceptable) result = GetResult::grEOF;
        } else if (mode == GetMode::gmPrior) {
            acceptable = cursor_->MovePrior();
            if (!acceptable) result = GetResult::grBOF;
        }
        if (result == GetResult::grOK) {
            // A number of 0 or below, a record the file no longer has, or a fetch shorter than the
            // record length all end the loop with grError.
            const int32_t number = cursor_->CurrentRecord();
            // A record cut short (the file shrank meanwhile) is no record.
            if (number <= 0 || !tableFile_->RecordExists(number) ||
                tableFile_->FetchRecord(number, record) < length) {
                result = GetResult::grError;
            } else {
                acceptable = showDeleted_ || record[0] != '*';
            }
        }
        if (result == GetResult::grOK && acceptable && (Filtered() || findActive_)) {
            // While the filter runs in dsFilter, ActiveRecordData returns this pointer into the
            // caller's buffer. It is meaningful only for the duration of the evaluation.
            filterRecordData_ = record;
            const DataSetState saved = SetTempState(DataSetState::dsFilter);
            // Restores the state even if the filter expression or OnFilterRecord throws.
            const ScopeExit restore([&] { RestoreState(saved); });
            EvaluateFilter(acceptable);
        }
        // Without this, gmCurrent would loop forever on a rejected record, because the cursor
        // never moves.
        if (mode == GetMode::gmCurrent && !acceptable) result = GetResult::grError;
    } while (!acceptable && result == GetResult::grOK);

    // During a find only the result counts: the search buffer keeps bookmark -1, and its calc
    // fields are not computed.
    if (result == GetResult::grOK && !findActive_) {
        SetBufferBookmark(buffer, cursor_->CurrentRecord());
        buffer[kFlagOffset] = static_cast<uint8_t>(BookmarkFlag::bfCurrent);
        SetBufferSequence(buffer, cursor_->CurrentSequence());
        GetCalcFields(buffer);
    } else {
        SetBufferBookmark(buffer, -1);
    }
    return result;
}

void DbfDataset::GetBookmarkData(const uint8_t* buffer, uint8_t* data)
{
    // The bookmark is the four-byte record number stored in the buffer header.
    std::memcpy(data, buffer + kBookmarkOffset, 4);
}

void DbfDataset::SetBookmarkData(uint8_t* buffer, const uint8_t* data)
{
    std::memcpy(buffer + kBookmarkOffset, data, 4);
}

BookmarkFlag DbfDataset::GetBookmarkFlag(const uint8_t* buffer)
{
    return static_cast<BookmarkFlag>(buffer[kFlagOffset]);
}

void DbfDataset::SetBookmarkFlag(uint8_t* buffer, BookmarkFlag flag)
{
    buffer[kFlagOffset] = static_cast<uint8_t>(flag);
}

void DbfDataset::InternalGotoBookmark(const uint8_t* bookmark)
{
    // 0 means the first record and kLastBookmark the last. Any other number moves the cursor by
    // record number, and only when the cursor is not already there.
    const int32_t number = Load32(bookmark);
    if (number == 0) {
        First();
    } else if (number == kLastBookmark) {
        Last();
    } else if (cursor_ && cursor_->CurrentRecord() != number) {
        cursor_->GotoRecord(number);
    }
}

void DbfDataset::InternalSetToRecord(uint8_t* buffer)
{
    // An inserted buffer has no record in the file yet, so there is nothing to move the cursor to.
    if (!buffer || !cursor_ || GetBookmarkFlag(buffer) == BookmarkFlag::bfInserted) return;
    if (activeTag_) {
        // Positions in index order are estimates that move when keys
        // change: the record is found again by the key it was shown with.
        activeTag_->GotoRecordImage(BufferBookmark(buffer), buffer + kRecordOffset);
        return;
    }
    // In natural order the buffer's sequence number puts the cursor back on its record.
    cursor_->GotoSequence(BufferSequence(buffer));
}

int DbfDataset::CompareBookmarks(const uint8_t* a, const uint8_t* b)
{
    // A missing bookmark sorts after any present one. Otherwise record numbers compare as signed
    // values, so 5 against 12 gives -1.
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    const int32_t x = Load32(a), y = Load32(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

void DbfDataset::InternalFirst()
{
    if (cursor_) cursor_->MoveToStart();
}

void DbfDataset::InternalLast()
{
    if (cursor_) cursor_->MoveToEnd();
}

int DbfDataset::GetRecordCount() { return cursor_ ? cursor_->SequenceLength() : 0; }

int DbfDataset::GetRecNo()
{
    // While calc fields are computed, the number comes from the calc buffer rather than the active
    // one. An empty dataset reports 0.
    if (State() == DataSetState::dsCalcFields) return CalcBuffer() ? BufferSequence(CalcBuffer()) : 0;
    if (IsEmpty() || !ActiveBuffer()) return 0;
    return BufferSequence(ActiveBuffer());
}

void DbfDataset::SetRecNoImpl(int value)
{
    CheckBrowseMode();
    // Numbers below the first record go to it (as those past the last go to the last).
    value = std::max(value, 1);
    // Asking for the current number fires no scroll events and moves nothing.
    if (value == GetRecNo() || !cursor_) return;
    Fire(BeforeScroll);
    cursor_->GotoSequence(value);
    CursorPosChanged();
    // Refills the record buffers around the new cursor position before AfterScroll fires.
    Resync(0);
    Fire(AfterScroll);
}

const uint8_t* DbfDataset::ActiveRecordData()
{
    // Which bytes a field reads depends on the state: the calc buffer, the record under test in
    // GetRecord, or the active buffer. The result is null for an empty dataset.
    switch (State()) {
    case DataSetState::dsCalcFields: return CalcBuffer() ? CalcBuffer() + kRecordOffset : nullptr;
    case DataSetState::dsFilter: return filterRecordData_;
    default:
        if (IsEmpty() || !ActiveBuffer()) return nullptr;
        return ActiveBuffer() + kRecordOffset;
    }
}

bool DbfDataset::IsDeleted()
{
    const uint8_t* record = ActiveRecordData();
    return record && record[0] == '*';
}

bool DbfDataset::GetFieldData(Field& field, void* buffer)
{
    const uint8_t* record = ActiveRecordData();
    if (!record) return false;
    // A positive FieldNo is a field stored in the file. Any other field is calculated and lives
    // after the record bytes at field.Offset(). A false return means the field is null.
    if (field.FieldNo() > 0) {
        if (!tableFile_) return false;
        const int position = field.FieldNo() - 1;
        const DbfFieldDef& def = tableFile_->FieldDefinitions().FieldAt(position);
        // A field marked null in _NULLFLAGS is null whatever its bytes hold.
        if (tableFile_->NullFlagsFieldDef() && def.NullPosition() >= 0 &&
            !tableFile_->ReadFieldValue(def, field.DataType(), nullptr, record))
            return false;
        if (field.IsBlob()) {
            int32_t block = 0;
            // A memo field holds an integer block number. Only a number above 0 counts as a value,
            // and that number is what the caller receives.
            const bool held = tableFile_->ReadFieldValue(def, FieldType::ftInteger, &block, record) && block > 0;
            if (held && buffer) std::memcpy(buffer, &block, sizeof block);
            return held;
        }
        if (field.DataType() == FieldType::ftBytes) {
            // Bytes as they stand in the record, as far as the field lies inside it.
            const int32_t count = std::min(def.Size(), RecordLength() - def.FieldOffset());
            if (def.FieldOffset() < 0 || count <= 0) return false;
            if (buffer) {
                // The caller's buffer is zeroed first, so bytes past the copied part are 0.
                std::memset(buffer, 0, static_cast<size_t>(field.DataSize()));
                std::memcpy(buffer, record + def.FieldOffset(), static_cast<size_t>(std::min(count, field.DataSize())));
            }
            return true;
        }
        return tableFile_->ReadFieldValue(def, field.DataType(), buffer, record);
    }
    if (buffer)
        std::memcpy(buffer, record + RecordLength() + field.Offset(), static_cast<size_t>(field.DataSize()));
    return true;
}

bool DbfDataset::GetFieldDataBeyondRange(Field& field, double& value)
{
    const uint8_t* record = ActiveRecordData();
    // Only for numeric-encoded fields that are not null and whose value the field's own type fails
    // to read; such a value is then read as a float.
    if (!record || !tableFile_ || field.FieldNo() <= 0 || field.IsBlob()) return false;
    const DbfFieldDef& def = tableFile_->FieldDefinitions().FieldAt(field.FieldNo() - 1);
    if (def.Encoding() != FieldEncoding::Number) return false;
    if (tableFile_->NullFlagsFieldDef() && def.NullPosition() >= 0 &&
        !tableFile_->ReadFieldValue(def, field.DataType(), nullptr, record))
        return false;
    // Only a number that the field's own type cannot read.
    if (tableFile_->ReadFieldValue(def, field.DataType(), nullptr, record)) return false;
    return tableFile_->ReadFieldValue(def, FieldType::ftFloat, &value, record);
}

void DbfDataset::SetFieldData(Field& field, const void* buffer)
{
    if (field.FieldNo() <= 0) {
        // A calculated field is written into the calc buffer, and a null buffer zeroes its bytes.
        if (uint8_t* calc = CalcBuffer()) {
            uint8_t* place = calc + kRecordOffset + RecordLength() + field.Offset();
            if (buffer) std::memcpy(place, buffer, static_cast<size_t>(field.DataSize()));
            else std::memset(place, 0, static_cast<size_t>(field.DataSize()));
        }
    } else if (tableFile_ && ActiveBuffer()) {
        uint8_t* record = ActiveBuffer() + kRecordOffset;
        const int position = field.FieldNo() - 1;
        if (field.DataType() == FieldType::ftBytes) {
            const DbfFieldDef& def = tableFile_->FieldDefinitions().FieldAt(position);
            const int32_t count = std::min(def.Size(), RecordLength() - def.FieldOffset());
            if (def.FieldOffset() >= 0 && count > 0) {
                uint8_t* place = record + def.FieldOffset();
                const size_t n = static_cast<size_t>(std::min(count, field.DataSize()));
                if (buffer) std::memcpy(place, buffer, n);
                else std::memset(place, 0, n);
                // A bytes field set from a null buffer is zeroed, and its _NULLFLAGS bit is set.
                tableFile_->SetNullFlag(record, def, buffer == nullptr);
            }
        } else {
            tableFile_->WriteFieldValue(position, field.DataType(), record, buffer);
        }
    }
    const DataSetState state = State();
    // No field-change event is sent while calc fields are computed, a filter runs, or in
    // dsNewValue.
    if (state != DataSetState::dsCalcFields && state != DataSetState::dsFilter && state != DataSetState::dsNewValue)
        SendDataEvent(DataEvent::deFieldChange, &field);
}

void DbfDataset::ClearCalcFields(uint8_t* buffer)
{
    if (CalcFieldsSize() > 0)
        std::memset(buffer + kRecordOffset + RecordLength(), 0, static_cast<size_t>(CalcFieldsSize()));
}

// --- editing ---

void DbfDataset::DiscardBlobChanges()
{
    // Drops pending memo writes in every field's cached stream.
    for (auto& stream : blobStreams_)
        if (stream) stream->DiscardChanges();
}

void DbfDataset::BlobValueChanged(Field& field)
{
    const DataSetState state = State();
    if (state != DataSetState::dsCalcFields && state != DataSetState::dsFilter && state != DataSetState::dsNewValue)
        SendDataEvent(DataEvent::deFieldChange, &field);
}

void DbfDataset::InternalInsert() { CursorPosChanged(); }

void DbfDataset::InternalEdit()
{
    // The record the active buffer holds (in index order the cursor may
    // stand in front of another one when the record's key changed meanwhile).
    const int32_t held = BufferBookmark(ActiveBuffer());
    // A bookmark of 0 or below (from an initialised or failed buffer) falls back to the cursor's
    // record. Both cursor_ and tableFile_ must be open here.
    editRecNo_ = held > 0 ? held : cursor_->CurrentRecord();
    DiscardBlobChanges();
    // A record shown live that another process has deleted since is not edited.
    uint8_t* record = ActiveBuffer() + kRecordOffset;
    // The third argument is false for a record the buffer already shows as deleted.
    tableFile_->BeginRecordEdit(editRecNo_, record, record[0] != '*');
}

void DbfDataset::InternalPost()
{
    uint8_t* record = ActiveBuffer() + kRecordOffset;
    // Memo streams commit first, so block numbers written into the record are in place before the
    // record goes to the file.
    for (auto& stream : blobStreams_)
        if (stream) stream->Commit(record);
    if (State() == DataSetState::dsEdit) {
        const int32_t number = editRecNo_;
        tableFile_->FinishRecordEdit(number, record);
        // Set back to -1 so a later InternalCancel finds nothing to release.
        editRecNo_ = -1;
        // In index order a changed key moves the record: the cursor follows it.
        if (activeTag_) cursor_->GotoRecord(number);
    } else {
        // Outside dsEdit the record is new. The cursor moves to it only when the append returns a
        // number above 0.
        const int32_t number = tableFile_->AppendRecord(record);
        if (number > 0) cursor_->GotoRecord(number);
    }
}

void DbfDataset::InternalCancel()
{
    DiscardBlobChanges();
    // Releases the table's lock entry for the record taken by InternalEdit, if there is one.
    if (editRecNo_ >= 0) {
        tableFile_->Locks().Release(editRecNo_);
        editRecNo_ = -1;
    }
}

void DbfDataset::InternalDelete()
{
    InternalEdit();
    const int32_t number = editRecNo_;
    // Under dsEdit, InternalPost takes the FinishRecordEdit path for the record instead of
    // appending a new one.
    const DataSetState saved = SetTempState(DataSetState::dsEdit);
    uint8_t* record = ActiveBuffer() + kRecordOffset;
    try {
        record[0] = '*';
        tableFile_->NoteRecordDeleted(number, record);
        InternalPost();
    } catch (...) {
        // The record stays as the file holds it, unlocked.
        InternalCancel();
        // Reloads the bytes from the file, which undoes the '*' written into the buffer.
        tableFile_->FetchRecord(number, record);
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

// --- memo streams ---

std::unique_ptr<Stream> DbfDataset::CreateBlobStream(Field& field, BlobStreamMode mode)
{
    const DataSetState state = State();
    // Any stream mode other than bmRead needs dsEdit or dsInsert.
    if (mode != BlobStreamMode::bmRead && state != DataSetState::dsEdit && state != DataSetState::dsInsert)
        DatabaseErrorIn(this, dbmsg::kNotEditing);
    // Streams are cached one per field, indexed by field number minus one.
    const int slot = field.FieldNo() - 1;
    if (!field.IsBlob() || slot < 0 || slot >= static_cast<int>(blobStreams_.size()))
        DatabaseErrorIn(this, dbmsg::kNoBlobField, field.DisplayName().c_str());
    auto& cached = blobStreams_[static_cast<size_t>(slot)];
    if (!cached) cached = std::make_shared<DbfBlobStream>(*this, static_cast<BlobField&>(field));
    std::shared_ptr<DbfBlobStream> stream = cached;
    // A dirty cached stream keeps its pending value; reading another record gets a fresh stream
    // instead.
    if (stream->Dirty() && mode == BlobStreamMode::bmRead && !IsEditingActiveRecord()) {
        // Another row, read while a value of this field waits to be posted:
        // its memo comes in a stream of its own, the cached one stays as it is.
        stream = std::make_shared<DbfBlobStream>(*this, static_cast<BlobField&>(field));
    }
    // Prepares the stream from the record that the current state exposes.
    stream->Prepare(ActiveRecordData(), mode);
    const bool writing = mode != BlobStreamMode::bmRead;
    if (writing) static_cast<BlobField&>(field).SetModified(true);
    // The holder shares the stream, so the cached copy outlives the returned handle.
    return std::make_unique<DbfBlobStreamHolder>(stream, writing);
}

}  // namespace dbf
