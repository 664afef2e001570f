/*
 * Implements the dataset base: opening and closing around the derived class's cursor, a ring of
 * bufferCount_ record buffers plus one spare slot, navigation that fills the ring through
 * GetRecord, the Insert/Append/Edit/Post/Cancel/Delete cycle, bookmarks, and event delivery to
 * data sources. Records fetched from storage land in the spare buffer at index recordCount_ and
 * are rotated into place with MoveBuffer, so buffer pointers are reordered, not copied.
 * currentRecord_ names the buffer the derived cursor stands on, with -1 meaning unknown, and
 * SetCurrentRecord moves the cursor back before the next fetch. Most public operations call
 * CheckBrowseMode first, so pending edits are posted or cancelled before the cursor moves.
 */
#include "dataset/data_set.h"

#include "dataset/data_link.h"
#include "dataset/data_source.h"
#include "dataset/db_errors.h"
#include "dataset/field_factory.h"
#include "platform/scope_exit.h"

#include <algorithm>
#include <cstring>

namespace dbf {

// Throws in every case: with the dataset's name as a prefix when it has one, otherwise the bare
// message. CreateBlobStream relies on this and has no return after it.
void DatabaseErrorIn(const DataSet* component, const std::string& message, ErrorKind kind)
{
    if (component && !component->Name().empty()) throw DatabaseError(component->Name() + ": " + message, kind);
    throw DatabaseError(message, kind);
}

namespace {

// Types that store the same kind of value count as compatible when binding: fixed and wide strings
// match ftString, and ftAutoInc matches ftInteger. For example, a persistent ftString field binds
// to an ftFixedChar definition.
bool SameFieldFamily(FieldType a, FieldType b)
{
    using enum FieldType;
    auto family = [](FieldType t) {
        switch (t) {
        case ftFixedChar:
        case ftWideString: return ftString;
        case ftAutoInc: return ftInteger;
        default: return t;
        }
    };
    return family(a) == family(b);
}

}  // namespace

DataSet::DataSet() : fields_(this) {}

DataSet::~DataSet()
{
    // A derived class closes itself (its InternalClose is gone by now); what
    // is left is to tell the data sources that this dataset no longer exists.
    state_ = DataSetState::dsInactive;
    // The loop walks a copy, so changes made to dataSources_ from DetachDataSet do not disturb it.
    const std::vector<DataSource*> sources = dataSources_;
    dataSources_.clear();
    for (DataSource* source : sources) source->DetachDataSet();
}

void DataSet::CheckActive() const
{
    if (state_ == DataSetState::dsInactive) DatabaseErrorIn(this, dbmsg::kDataSetClosed);
}

void DataSet::CheckInactive() const
{
    if (state_ != DataSetState::dsInactive) DatabaseErrorIn(this, dbmsg::kDataSetOpen);
}

// --- opening and closing ---

void DataSet::SetActive(bool value)
{
    // While OpenCursor runs the state is dsOpening, so SetBufferCount does not fetch while buffers
    // grow. On failure the state returns to dsInactive and CloseCursor releases what was
    // allocated, then the original exception is rethrown.
    if (value == Active()) return;
    if (value) {
        Fire(BeforeOpen);
        state_ = DataSetState::dsOpening;
        try {
            OpenCursor();
        } catch (...) {
            state_ = DataSetState::dsInactive;
            try {
                CloseCursor();
            } catch (...) {
                // The open's own error is the one to report.
            }
            throw;
        }
        // Links hear deUpdateState only after the buffers are filled. AfterScroll fires only when
        // there is a first record.
        SetState(DataSetState::dsBrowse);
        Fire(AfterOpen);
        if (!IsEmpty()) Fire(AfterScroll);
    } else {
        Fire(BeforeClose);
        // Links hear the state change before CloseCursor frees the buffers.
        SetState(DataSetState::dsInactive);
        CloseCursor();
        Fire(AfterClose);
    }
}

// UpdateBufferCount proceeds because the state is no longer dsInactive. The ring is then filled
// forward from the start, so bof_ is set; eof_ is set only when nothing came.
void DataSet::OpenCursor()
{
    InternalOpen();
    UpdateBufferCount();
    ClearBuffers();
    GetNextRecords();
    bof_ = true;
    eof_ = recordCount_ == 0;
}

void DataSet::CloseCursor()
{
    // The buffers go whatever the storage says about closing.
    auto release = [this] {
        SetBufferCount(0);
        ClearBuffers();
        calcBuffer_ = nullptr;
        editBuffer_ = nullptr;
        insertOrigin_.clear();
    };
    {
        // The ScopeExit runs release even when InternalClose throws, so a failed close still gives
        // up the buffers.
        const ScopeExit releaseBuffers(release);
        InternalClose();
    }
}

// --- fields ---

void DataSet::UpdateFieldDefs()
{
    // The result is cached until FieldDefsChanged clears the flag. If InitFieldDefs throws, the
    // flag stays false and the next call retries.
    if (fieldDefsUpdated_) return;
    InitFieldDefs();
    fieldDefsUpdated_ = true;
}

void DataSet::CreateFields()
{
    // Fields are made only when the program gave none: one per definition, marked as defaults for
    // DefaultFields.
    if (fields_.Count() != 0) return;
    for (int i = 0; i < fieldDefs_.Count(); ++i) fields_.Add(CreateFieldFor(fieldDefs_[i]));
    defaultFields_ = true;
}

void DataSet::DestroyFields()
{
    fields_.Clear();
    defaultFields_ = false;
}

void DataSet::BindFields(bool binding)
{
    // The calculated-field layout is rebuilt from zero on each call. Calculated and internal-calc
    // fields get fieldNo_ -1 and consecutive offsets; for example, sizes 8 and 21 give offsets 0
    // and 8 and a calcFieldsSize_ of 29.
    calcFieldsSize_ = 0;
    for (int i = 0; i < fields_.Count(); ++i) {
        Field& field = fields_[i];
        if (!binding) {
            // Unbinding sets every field number to 0 and leaves calcFieldsSize_ at 0.
            field.fieldNo_ = 0;
            continue;
        }
        if (field.Calculated() || field.Kind() == FieldKind::fkInternalCalc) {
            field.fieldNo_ = -1;
            field.offset_ = calcFieldsSize_;
            calcFieldsSize_ += field.DataSize();
            continue;
        }
        // A data field needs a definition with the same name and a compatible type; strings and
        // bytes must also match in size. fieldNo_ is the definition's index plus one, which keeps
        // 0 for unbound.
        FieldDef* def = fieldDefs_.Find(field.FieldName());
        if (!def) DatabaseErrorIn(this, dbmsg::kFieldNotFound, field.FieldName().c_str());
        if (!SameFieldFamily(field.DataType(), def->DataType()))
            DatabaseErrorIn(this, dbmsg::kFieldTypeMismatch, field.FieldName().c_str(),
                                         FieldTypeDisplayName(field.DataType()), FieldTypeDisplayName(def->DataType()));
        if ((field.DataType() == FieldType::ftString || field.DataType() == FieldType::ftBytes) &&
            field.Size() != def->Size())
            DatabaseErrorIn(this,
                            dbmsg::kFieldSizeMismatch, field.FieldName().c_str(), field.Size(), def->Size());
        field.fieldNo_ = def->Index() + 1;
    }
}

void DataSet::InitFieldDefsFromFields()
{
    fieldDefs_.Clear();
    // Fields that are not fkData are skipped. Only the sized types carry the field's size; the
    // rest get 0.
    for (int i = 0; i < fields_.Count(); ++i) {
        const Field& field = fields_[i];
        if (field.Kind() != FieldKind::fkData) continue;
        const FieldType type = field.DataType();
        const bool sized = type == FieldType::ftString || type == FieldType::ftBytes || type == FieldType::ftVarBytes ||
                           type == FieldType::ftFixedChar || type == FieldType::ftWideString;
        fieldDefs_.Add(field.FieldName(), type, sized ? field.Size() : 0, field.Required());
    }
}

// --- buffers ---

uint8_t* DataSet::ActiveBuffer() const
{
    // The vector is empty before open and after close, so callers get null then.
    return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)].get();
}

void DataSet::UpdateBufferCount()
{
    // Nothing is sized while closed. Otherwise the count is the largest BufferCount over every
    // link of every source, and at least 1.
    if (!IsCursorOpen() && state_ == DataSetState::dsInactive) return;
    int count = 1;
    for (const DataSource* source : dataSources_)
        for (const DataLink* link : source->Links()) count = std::max(count, link->BufferCount());
    SetBufferCount(count);
}

void DataSet::SetBufferCount(int count)
{
    // Zero or less frees everything and empties the ring, which is what CloseCursor needs.
    if (count <= 0) {
        buffers_.clear();
        bufferCount_ = 0;
        recordCount_ = 0;
        activeRecord_ = 0;
        currentRecord_ = -1;
        return;
    }
    // The first allocation makes count+1 buffers; the extra one is the spare fetch slot at index
    // recordCount_.
    if (buffers_.empty()) {
        for (int i = 0; i <= count; ++i) buffers_.push_back(AllocRecordBuffer());
        bufferCount_ = count;
        return;
    }
    if (count == bufferCount_) return;
    if (count > bufferCount_) {
        // New buffers are appended at the end. When records are shown, the ring is topped up
        // forward first, then backward once the end of the data is reached.
        for (int i = bufferCount_; i < count; ++i) buffers_.push_back(AllocRecordBuffer());
        bufferCount_ = count;
        if (state_ != DataSetState::dsInactive && state_ != DataSetState::dsOpening && recordCount_ > 0) {
            GetNextRecords();
            GetPriorRecords();
        }
        return;
    }
    // Fewer buffers: drop records from the front until the active one fits.
    const int drop = activeRecord_ - count + 1;
    // Example: count 3, activeRecord_ 5, recordCount_ 8 gives drop 3. The first three buffers
    // rotate behind record 7, leaving 5 records with the active one at row 2. Each link's window
    // start moves back by the same 3.
    if (drop > 0) {
        std::rotate(buffers_.begin(), buffers_.begin() + drop, buffers_.begin() + recordCount_);
        recordCount_ -= drop;
        activeRecord_ -= drop;
        currentRecord_ = currentRecord_ >= drop ? currentRecord_ - drop : -1;
        for (DataSource* source : dataSources_)
            for (DataLink* link : source->Links()) link->firstRecord_ = std::max(0, link->firstRecord_ - drop);
    }
    // Records past the new count are then cut from the end. resize keeps count+1 buffers, so the
    // one at index count becomes the spare.
    if (recordCount_ > count) recordCount_ = count;
    if (currentRecord_ >= count) currentRecord_ = -1;
    buffers_.resize(static_cast<size_t>(count) + 1);
    bufferCount_ = count;
}

void DataSet::ClearBuffers()
{
    // Forgets the records without freeing the buffers. Both end flags are set, so an empty dataset
    // reads as both Bof and Eof.
    recordCount_ = 0;
    activeRecord_ = 0;
    currentRecord_ = -1;
    bof_ = true;
    eof_ = true;
}

void DataSet::ActivateBuffers()
{
    // Makes the single record just fetched into buffer 0 the whole ring: active, and under the
    // cursor.
    recordCount_ = 1;
    activeRecord_ = 0;
    currentRecord_ = 0;
    bof_ = false;
    eof_ = false;
}

void DataSet::MoveBuffer(int from, int to)
{
    // A rotation, so no record contents are copied. For example, MoveBuffer(0, 3) turns A B C D
    // into B C D A, and MoveBuffer(3, 0) turns A B C D into D A B C.
    if (from == to) return;
    auto begin = buffers_.begin();
    if (from < to)
        std::rotate(begin + from, begin + from + 1, begin + to + 1);
    else
        std::rotate(begin + to, begin + from, begin + from + 1);
}

void DataSet::SetCurrentRecord(int index)
{
    // The cursor moves only when another buffer's record is needed. The buffer's bookmark flag
    // picks how: stored or inserted records by their data, and BOF or EOF markers by the matching
    // end.
    if (currentRecord_ == index) return;
    uint8_t* buffer = buffers_[static_cast<size_t>(index)].get();
    switch (GetBookmarkFlag(buffer)) {
    case BookmarkFlag::bfCurrent:
    case BookmarkFlag::bfInserted: InternalSetToRecord(buffer); break;
    case BookmarkFlag::bfBOF: InternalFirst(); break;
    case BookmarkFlag::bfEOF: InternalLast(); break;
    }
    currentRecord_ = index;
}

void DataSet::UpdateCursorPos()
{
    if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool DataSet::FetchIntoSpare(GetMode mode)
{
    bool ok = false;
    try {
        // The spare at index recordCount_ is in range because the vector holds bufferCount_+1
        // buffers.
        ok = GetRecord(buffers_[static_cast<size_t>(recordCount_)].get(), mode, true) == GetResult::grOK;
    } catch (...) {
        // The cursor may have moved past records: it is put back before the next step.
        CursorPosChanged();
        throw;
    }
    // A failed fetch may also leave the cursor off the last buffer's record, so its position is
    // marked unknown.
    if (!ok) CursorPosChanged();
    return ok;
}

bool DataSet::GetNextRecord()
{
    // gmNext reads relative to the cursor, so the cursor is put on the last record first.
    if (recordCount_ > 0) SetCurrentRecord(recordCount_ - 1);
    if (!FetchIntoSpare(GetMode::gmNext)) return false;
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else if (recordCount_ < bufferCount_) {
        ++recordCount_;
    } else {
        // The ring is full: the first buffer leaves, the new record takes the last place.
        MoveBuffer(0, recordCount_);
    }
    // activeRecord_ is left alone; when the ring was full it now names the next record, so a
    // scrolling caller sets it itself.
    currentRecord_ = recordCount_ - 1;
    return true;
}

bool DataSet::GetPriorRecord()
{
    // gmPrior reads relative to the cursor, so the cursor is put on the first record first.
    if (recordCount_ > 0) SetCurrentRecord(0);
    if (!FetchIntoSpare(GetMode::gmPrior)) return false;
    if (recordCount_ == 0) {
        ActivateBuffers();
    } else {
        // The new record moves from the spare slot to row 0. When the ring was full, the last
        // record falls into the spare slot and activeRecord_ keeps its index. Otherwise the active
        // index grows by one so it stays on the same record.
        MoveBuffer(recordCount_, 0);
        if (recordCount_ < bufferCount_) {
            ++recordCount_;
            ++activeRecord_;
        }
    }
    currentRecord_ = 0;
    return true;
}

int DataSet::GetNextRecords()
{
    int count = 0;
    while (recordCount_ < bufferCount_ && GetNextRecord()) ++count;
    return count;
}

int DataSet::GetPriorRecords()
{
    int count = 0;
    while (recordCount_ < bufferCount_ && GetPriorRecord()) ++count;
    return count;
}

// --- navigation ---

void DataSet::ReturnAfterError(const Bookmark& bookmark)
{
    // The records read so far are let go; the dataset goes back to the
    // record it stood on, or shows none when that fails too.
    CursorPosChanged();
    // The buffers are cleared inside the try, so a failed bookmark jump or resync still ends with
    // an empty, consistent ring. deDataSetChange is sent either way.
    try {
        ClearBuffers();
        if (!bookmark.empty()) {
            InternalGotoBookmark(bookmark.data());
            Resync(rmExact | rmCenter);
        }
    } catch (...) {
        ClearBuffers();
    }
    SendDataEvent(DataEvent::deDataSetChange);
}

void DataSet::First() { MoveToEnd(true); }

void DataSet::Last() { MoveToEnd(false); }

void DataSet::MoveToEnd(bool atFirst)
{
    CheckBrowseMode();
    Fire(BeforeScroll);
    // The bookmark is taken while the active record still exists, so a failure can return to it.
    const Bookmark back = GetBookmark();
    ClearBuffers();
    try {
        if (atFirst) {
            InternalFirst();
            // The first fetch fills row 0 and the loop tops up the rest. Last mirrors this
            // backward, and each prior fetch raises activeRecord_, so the last record ends in the
            // bottom row as the active one.
            GetNextRecord();
            GetNextRecords();
        } else {
            InternalLast();
            GetPriorRecord();
            GetPriorRecords();
        }
    } catch (...) {
        ReturnAfterError(back);
        throw;
    }
    (atFirst ? bof_ : eof_) = true;
    SendDataEvent(DataEvent::deDataSetChange);
    Fire(AfterScroll);
}

int DataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    Fire(BeforeScroll);
    // Moving toward an end already reached does nothing beyond BeforeScroll: no notification and
    // no AfterScroll.
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        const bool wasBof = bof_, wasEof = eof_;
        bof_ = false;
        eof_ = false;
        const int oldRecordCount = recordCount_;
        int scrolled = 0;
        // Links get deDataSetChange when the ring grew, and otherwise a scroll by how far the rows
        // shifted. For example, a full ring of 5 with the active record in the last row and
        // MoveBy(2) fetches twice and ends with scrolled at -2.
        auto notify = [&] {
            if (recordCount_ != oldRecordCount) SendDataEvent(DataEvent::deDataSetChange);
            else SendDataEvent(DataEvent::deDataSetScroll, nullptr, scrolled);
        };
        try {
            while (distance > 0) {
                if (activeRecord_ < recordCount_ - 1) {
                    ++activeRecord_;
                } else {
                    // shift is 1 only for a full ring, because then the fetch pushes the first row
                    // out; a ring that is still filling just grows.
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (!GetNextRecord()) {
                        eof_ = true;
                        break;
                    }
                    scrolled -= shift;
                    activeRecord_ = recordCount_ - 1;
                }
                --distance;
                ++moved;
            }
            while (distance < 0) {
                if (activeRecord_ > 0) {
                    --activeRecord_;
                } else {
                    const int shift = recordCount_ < bufferCount_ ? 0 : 1;
                    if (!GetPriorRecord()) {
                        bof_ = true;
                        break;
                    }
                    scrolled += shift;
                    activeRecord_ = 0;
                }
                ++distance;
                --moved;
            }
        } catch (...) {
            // The records reached stay; a step that failed at once leaves the ends as they were.
            if (moved == 0) {
                bof_ = wasBof;
                eof_ = wasEof;
            }
            notify();
            throw;
        }
        notify();
        Fire(AfterScroll);
    }
    return moved;
}

void DataSet::Resync(int modes)
{
    CheckActive();
    if (buffers_.empty()) return;
    // The record is read into the spare slot first, so the existing rows stay intact until a
    // record is known to exist.
    uint8_t* spare = buffers_[static_cast<size_t>(recordCount_)].get();
    // rmExact requires the record at the cursor and raises kRecordNotFound without it. Otherwise
    // the current, next and prior records are tried in turn; if all fail, the dataset shows no
    // records.
    if (modes & rmExact) {
        CursorPosChanged();
        if (GetRecord(spare, GetMode::gmCurrent, true) != GetResult::grOK) DatabaseErrorIn(this, dbmsg::kRecordNotFound);
    } else if (GetRecord(spare, GetMode::gmCurrent, false) != GetResult::grOK &&
               GetRecord(spare, GetMode::gmNext, false) != GetResult::grOK &&
               GetRecord(spare, GetMode::gmPrior, false) != GetResult::grOK) {
        ClearBuffers();
        SendDataEvent(DataEvent::deDataSetChange);
        return;
    }
    // This is how many records to keep above the active one: half the window for rmCenter (a
    // buffer count of 5 gives 2), else the active record's old row so it stays where it was shown.
    int count = (modes & rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
    // The found record becomes the only record, in row 0. Prior records then push it down by up to
    // count rows, and the rest fills forward, then backward. The ScopeExit sends deDataSetChange
    // even when a fetch throws.
    MoveBuffer(recordCount_, 0);
    ActivateBuffers();
    const ScopeExit announce([this] { SendDataEvent(DataEvent::deDataSetChange); });
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    GetPriorRecords();
}

void DataSet::Refresh()
{
    CheckBrowseMode();
    Fire(BeforeRefresh);
    // The cursor goes to the active record first, so Resync(0) after InternalRefresh finds that
    // record or a neighbour.
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
    Fire(AfterRefresh);
}

// --- editing ---

void DataSet::CheckCanModify()
{
    if (!CanModify()) DatabaseErrorIn(this, dbmsg::kDataSetReadOnly);
}

void DataSet::CheckOperation(const std::function<void()>& operation, const ErrorEvent& handler)
{
    // Retries while the handler answers daRetry. With no handler the default daFail rethrows, and
    // daAbort becomes AbortError. Only DatabaseError is offered to the handler; other exceptions
    // pass straight through.
    for (;;) {
        try {
            operation();
            return;
        } catch (const DatabaseError& error) {
            DataAction action = DataAction::daFail;
            if (handler) handler(*this, error, action);
            if (action == DataAction::daFail) throw;
            if (action == DataAction::daAbort) throw AbortError();
        }
    }
}

void DataSet::InitRecord(uint8_t* buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // New records are flagged bfInserted, so cursor placement treats them as not in storage and
    // GetBookmark returns none for them.
    SetBookmarkFlag(buffer, BookmarkFlag::bfInserted);
}

void DataSet::BeginInsertAppend()
{
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeInsert);
    Fire(BeforeScroll);
}

bool DataSet::IsEditingActiveRecord() const
{
    // Compares buffer pointers, so it is false while a control has made another row active for
    // reading.
    return (state_ == DataSetState::dsEdit || state_ == DataSetState::dsInsert) && ActiveBuffer() == editBuffer_;
}

void DataSet::EndInsertAppend()
{
    // The edit buffer is set before SetState, so links notified of dsInsert already see it.
    editBuffer_ = ActiveBuffer();
    SetState(DataSetState::dsInsert);
    // If OnNewRecord throws, the insert is undone: the cursor goes back to where the record was
    // inserted, the derived state is cancelled, and the rows are re-read.
    try {
        Fire(OnNewRecord);
    } catch (...) {
        PlaceCursorForCancel();
        InternalCancel();
        SetState(DataSetState::dsBrowse);
        Resync(0);
        throw;
    }
    // Cleared after OnNewRecord, so default values it assigns do not count as changes.
    modified_ = false;
    SendDataEvent(DataEvent::deDataSetChange);
    Fire(AfterInsert);
    Fire(AfterScroll);
}

void DataSet::Insert()
{
    BeginInsertAppend();
    // The origin must be read before the spare buffer replaces the active row.
    insertOrigin_ = GetBookmark();
    // The spare buffer becomes the active row and the rows from there down shift by one. When the
    // ring was full, the last record falls into the spare slot.
    MoveBuffer(recordCount_, activeRecord_);
    uint8_t* buffer = ActiveBuffer();
    InitRecord(buffer);
    // On an empty dataset the new record is flagged bfBOF. Otherwise it carries the origin's
    // bookmark data, so placing the cursor for it means standing on the origin record.
    if (recordCount_ == 0) SetBookmarkFlag(buffer, BookmarkFlag::bfBOF);
    else if (!insertOrigin_.empty()) SetBookmarkData(buffer, insertOrigin_.data());
    if (recordCount_ < bufferCount_) ++recordCount_;
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void DataSet::Append()
{
    BeginInsertAppend();
    // An appended record has no origin, so Cancel goes to the last record instead.
    insertOrigin_.clear();
    // The new record goes into row 0, flagged bfEOF. Prior records then fill in above it, pushing
    // it down to the last row with activeRecord_ following it.
    ClearBuffers();
    uint8_t* buffer = buffers_[0].get();
    InitRecord(buffer);
    SetBookmarkFlag(buffer, BookmarkFlag::bfEOF);
    recordCount_ = 1;
    bof_ = false;
    GetPriorRecords();
    CursorPosChanged();
    InternalInsert();
    EndInsertAppend();
}

void DataSet::Edit()
{
    // Already editing means nothing to do; an empty dataset starts an insert instead.
    if (state_ == DataSetState::dsEdit || state_ == DataSetState::dsInsert) return;
    if (recordCount_ == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    CheckCanModify();
    Fire(BeforeEdit);
    // The cursor must stand on the active record before InternalEdit. Calculated fields are
    // recomputed so the edit starts with them current.
    UpdateCursorPos();
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(ActiveBuffer());
    editBuffer_ = ActiveBuffer();
    SetState(DataSetState::dsEdit);
    SendDataEvent(DataEvent::deRecordChange);
    Fire(AfterEdit);
}

void DataSet::UpdateRecord()
{
    // dsSetKey is accepted too, so controls can write key values.
    if (state_ != DataSetState::dsEdit && state_ != DataSetState::dsInsert && state_ != DataSetState::dsSetKey)
        DatabaseErrorIn(this, dbmsg::kNotEditing);
    SendDataEvent(DataEvent::deUpdateRecord);
}

void DataSet::Post()
{
    UpdateRecord();
    // dsSetKey passes UpdateRecord but ends here, with nothing posted.
    if (state_ != DataSetState::dsEdit && state_ != DataSetState::dsInsert) return;
    SendDataEvent(DataEvent::deCheckBrowseMode);
    Fire(BeforePost);
    // An edited record is found again by putting the cursor on it. After an insert the position is
    // unknown, and Resync(0) re-reads around wherever the storage left the cursor.
    const bool editing = state_ == DataSetState::dsEdit;
    CheckOperation([this] { InternalPost(); }, OnPostError);
    if (editing) UpdateCursorPos();
    else CursorPosChanged();
    SetState(DataSetState::dsBrowse);
    insertOrigin_.clear();
    Resync(0);
    Fire(AfterPost);
}

void DataSet::PlaceCursorForCancel()
{
    // An inserted record is not in the storage: go back to where it was
    // inserted (or to the end for an appended one).
    uint8_t* buffer = ActiveBuffer();
    // There is nothing to place before open or on an empty ring.
    if (!buffer || recordCount_ == 0) return;
    switch (GetBookmarkFlag(buffer)) {
    case BookmarkFlag::bfInserted:
        if (!insertOrigin_.empty()) InternalGotoBookmark(insertOrigin_.data());
        else InternalLast();
        break;
    case BookmarkFlag::bfBOF: InternalFirst(); break;
    case BookmarkFlag::bfEOF: InternalLast(); break;
    case BookmarkFlag::bfCurrent: InternalSetToRecord(buffer); break;
    }
    // The cursor was moved directly, so no buffer is known to be under it.
    CursorPosChanged();
}

void DataSet::Cancel()
{
    if (state_ != DataSetState::dsEdit && state_ != DataSetState::dsInsert) return;
    SendDataEvent(DataEvent::deCheckBrowseMode);
    Fire(BeforeCancel);
    // Only a cancelled insert counts as a scroll, because its row disappears.
    const bool inserting = state_ == DataSetState::dsInsert;
    if (inserting) Fire(BeforeScroll);
    if (inserting) PlaceCursorForCancel();
    else UpdateCursorPos();
    InternalCancel();
    SetState(DataSetState::dsBrowse);
    insertOrigin_.clear();
    Resync(0);
    Fire(AfterCancel);
    if (inserting) Fire(AfterScroll);
}

void DataSet::Delete()
{
    CheckActive();
    // Deleting during an insert or in dsSetKey just cancels.
    if (state_ == DataSetState::dsInsert || state_ == DataSetState::dsSetKey) {
        Cancel();
        return;
    }
    if (recordCount_ == 0) DatabaseErrorIn(this, dbmsg::kDataSetEmpty);
    CheckCanModify();
    SendDataEvent(DataEvent::deCheckBrowseMode);
    Fire(BeforeDelete);
    Fire(BeforeScroll);
    UpdateCursorPos();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    // Resync(0) refills the rows around wherever InternalDelete left the cursor.
    SetState(DataSetState::dsBrowse);
    Resync(0);
    Fire(AfterDelete);
    Fire(AfterScroll);
}

void DataSet::CheckBrowseMode()
{
    CheckActive();
    // Links first finish their own edits. An edited or inserted record is then posted if anything
    // changed and cancelled otherwise.
    SendDataEvent(DataEvent::deCheckBrowseMode);
    switch (state_) {
    case DataSetState::dsEdit:
    case DataSetState::dsInsert:
        UpdateRecord();
        if (modified_) Post();
        else Cancel();
        break;
    // dsSetKey is always ended with Post.
    case DataSetState::dsSetKey: Post(); break;
    default: break;
    }
}

// --- bookmarks ---

Bookmark DataSet::GetBookmark()
{
    // Returns an empty bookmark outside browse and editing, on an empty dataset, when no bookmark
    // size was set, or when the active buffer is not a stored record.
    if (state_ != DataSetState::dsBrowse && state_ != DataSetState::dsEdit && state_ != DataSetState::dsInsert)
        return {};
    if (IsEmpty() || bookmarkSize_ <= 0) return {};
    const uint8_t* buffer = ActiveBuffer();
    if (GetBookmarkFlag(buffer) != BookmarkFlag::bfCurrent) return {};
    Bookmark bookmark(static_cast<size_t>(bookmarkSize_));
    GetBookmarkData(buffer, bookmark.data());
    return bookmark;
}

void DataSet::GotoBookmark(const Bookmark& bookmark)
{
    // An empty bookmark is ignored without leaving the current record.
    if (bookmark.empty()) return;
    CheckBrowseMode();
    Fire(BeforeScroll);
    InternalGotoBookmark(bookmark.data());
    Resync(rmExact | rmCenter);
    Fire(AfterScroll);
}

int DataSet::CompareBookmarks(const Bookmark& a, const Bookmark& b)
{
    return CompareBookmarks(a.empty() ? nullptr : a.data(), b.empty() ? nullptr : b.data());
}

int DataSet::CompareBookmarks(const uint8_t* a, const uint8_t* b)
{
    // Nulls sort last; for example, (null, X) gives 1. Otherwise bookmarkSize_ bytes are compared
    // with memcmp, and the result is clipped to -1, 0 or 1.
    if (!a && !b) return 0;
    if (!a) return 1;
    if (!b) return -1;
    const int c = std::memcmp(a, b, static_cast<size_t>(bookmarkSize_));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// --- searching ---

bool DataSet::FindRecord(bool, bool) { return false; }

// The base finds nothing, so Lookup on it returns a null Variant.
bool DataSet::Locate(const std::string&, const LocateValues&, LocateOptions) { return false; }

Variant DataSet::Lookup(const std::string& keyFields, const LocateValues& keyValues, const std::string& resultField)
{
    CheckBrowseMode();
    Field& result = FieldByName(resultField);
    const Bookmark back = GetBookmark();
    Variant value;
    // Controls stay disabled while Locate moves the dataset and GotoBookmark brings it back. The
    // ScopeExit re-enables them even when either throws.
    DisableControls();
    {
        const ScopeExit enable([this] { EnableControls(); });
        if (Locate(keyFields, keyValues, {})) {
            value = result.AsVariant();
            if (!back.empty()) GotoBookmark(back);
        }
    }
    return value;
}

bool DataSet::IsLinkedTo(const DataSource* source) const
{
    // Bounded: a cycle made elsewhere must not hang the test for one.
    for (int depth = 0; source && depth < 1000; ++depth) {
        const DataSet* dataSet = source->DataSet();
        if (!dataSet) return false;
        if (dataSet == this) return true;
        source = dataSet->GetDataSource();
    }
    // Reaching the depth limit with a source still in hand counts as linked; running out of
    // sources does not.
    return source != nullptr;
}

// --- calculated fields ---

void DataSet::ClearCalcFields(uint8_t*) {}

void DataSet::GetCalcFields(uint8_t* buffer)
{
    // Skipped when no calculated fields are bound. The temporary dsCalcFields state and
    // calcBuffer_ point field access at this buffer without notifying anyone, and both are
    // restored on exit, so nested calls unwind in order.
    if (calcFieldsSize_ <= 0 || !buffer) return;
    const DataSetState saved = SetTempState(DataSetState::dsCalcFields);
    uint8_t* savedBuffer = calcBuffer_;
    calcBuffer_ = buffer;
    const ScopeExit restore([&] {
        calcBuffer_ = savedBuffer;
        RestoreState(saved);
    });
    ClearCalcFields(buffer);
    Fire(OnCalcFields);
}

// --- states and events ---

void DataSet::SetState(DataSetState value)
{
    // Every real state change clears modified_ and tells the links.
    if (state_ == value) return;
    state_ = value;
    modified_ = false;
    SendDataEvent(DataEvent::deUpdateState);
}

DataSetState DataSet::SetTempState(DataSetState value)
{
    const DataSetState old = state_;
    state_ = value;
    return old;
}

void DataSet::SendDataEvent(dbf::DataEvent event, Field* field, int distance)
{
    // A change to a data field marks the record modified and recomputes calculated fields, except
    // in dsSetKey. OnChange runs for calculated fields as well.
    if (event == DataEvent::deFieldChange && field) {
        if (!field->Calculated()) {
            modified_ = true;
            if (calcFieldsSize_ > 0 && state_ != DataSetState::dsSetKey) GetCalcFields(ActiveBuffer());
        }
        if (field->OnChange) field->OnChange(*field);
    }
    // While controls are disabled nothing is sent. Closing or a layout change upgrades the event
    // that EnableControls will send to deLayoutChange.
    if (disableCount_ == 0) {
        // Sources are walked over a copy, so changes to dataSources_ during notification do not
        // disturb the loop.
        const std::vector<DataSource*> sources = dataSources_;
        for (DataSource* source : sources) source->NotifyEvent(event, field, distance);
    } else if ((event == DataEvent::deUpdateState && state_ == DataSetState::dsInactive) ||
               event == DataEvent::deLayoutChange) {
        enableEvent_ = DataEvent::deLayoutChange;
    }
}

void DataSet::DisableControls()
{
    // Only the outermost call records the state and resets the pending event to deDataSetChange.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = DataEvent::deDataSetChange;
    }
    ++disableCount_;
}

void DataSet::EnableControls()
{
    // Extra calls are ignored, and only the outermost one ends the suppression. It reports a state
    // change if there was one, then sends the pending event when the dataset was open both before
    // and after.
    if (disableCount_ == 0) return;
    if (--disableCount_ != 0) return;
    if (disableState_ != state_) SendDataEvent(DataEvent::deUpdateState);
    if (disableState_ != DataSetState::dsInactive && state_ != DataSetState::dsInactive) SendDataEvent(enableEvent_);
}

void DataSet::AddDataSource(DataSource* source)
{
    dataSources_.push_back(source);
    // The ring is resized at once, so a new link's wider window takes effect while the dataset is
    // open.
    UpdateBufferCount();
}

void DataSet::RemoveDataSource(DataSource* source)
{
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
    UpdateBufferCount();
}

// --- the platform's defaults ---

int DataSet::Translate(const char* src, char* dest, bool, const Field*)
{
    // Null input gives 0. The copy includes the terminator, memmove allows src and dest to
    // overlap, and the returned length excludes the terminator.
    if (!src || !dest) return 0;
    const size_t length = std::strlen(src);
    if (src != dest) std::memmove(dest, src, length + 1);
    return static_cast<int>(length);
}

std::unique_ptr<Stream> DataSet::CreateBlobStream(Field& field, BlobStreamMode)
{
    // The base has no blob support and always throws kNoBlobField.
    DatabaseErrorIn(this, dbmsg::kNoBlobField, field.DisplayName().c_str());
}

}  // namespace dbf
