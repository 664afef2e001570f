// Creating a table and writing records under the multi-user protocol: new
// record numbers are locked without waiting, the header (record 0) is locked
// with waiting only around re-reading and re-writing the record count and the
// autoincrement values, and an edited record is held locked from the start
// of the edit to its end.
#include "platform/byte_order.h"
#include "platform/ascii.h"
#include "platform/date_time.h"
#include "platform/paths.h"
#include "storage/dbase_memo_file.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/dbf_globals.h"
#include "storage/foxpro_memo_file.h"
#include "storage/language_drivers.h"
#include "storage/null_memo_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace dbf {

namespace {

// Letters and field forms only Visual FoxPro knows (its 4-byte memo fields,
// its 8-byte B double) make a FoxPro table a Visual FoxPro one.
bool ForcesVisualFoxPro(const DbfFieldDef& field)
{
    const uint8_t letter = field.NativeFieldType();
    if (letter == '+' || letter == '0' || letter == 'O' || letter == 'T' || letter == 'Y') return true;
    switch (field.Encoding()) {
    case FieldEncoding::MemoBinary:
    case FieldEncoding::LittleDouble:
    case FieldEncoding::VarText:
    case FieldEncoding::VarBytes: return true;
    default: return false;
    }
}

void CopyName(uint8_t* destination, const std::string& name, size_t maxLength)
{
    std::memcpy(destination, name.data(), std::min(name.size(), maxLength));
}

// Prefix, descriptors, terminator and the FoxPro backlink area.
int64_t NewHeaderLength(int fieldCount, bool foxPro, int32_t prefix, int32_t descriptorSize)
{
    return static_cast<int64_t>(fieldCount) * descriptorSize + prefix + 1 + (foxPro ? DbfFile::kFoxProBacklinkSize : 0);
}

// Refuses definitions whose lengths the header cannot state: a C field longer
// than its one length byte (FoxPro keeps the high byte in the decimal count),
// or a record or header longer than the 16-bit length fields. Written anyway,
// such a header would contradict its own records.
void CheckDefinitionsFit(const DbfFieldDefs& definitions, TableFormat format, int32_t prefix,
                         int32_t descriptorSize)
{
    const int count = definitions.Count();
    if (count < 1 || count > kMaxFields) throw DbfError(Format(msg::kInvalidFieldCount, count));
    int64_t recordLength = 1;
    for (int i = 0; i < count; ++i) {
        const DbfFieldDef& field = definitions.FieldAt(i);
        const FieldLetterRule* rule = FindLetterRule(field.NativeFieldType(), format);
        const int32_t limit = rule ? MaxCreateSize(*rule, format) : 255;
        if (field.Size() > limit)
            throw DbfError(Format("Cannot create field \"%s\": length %d is more than %d.",
                                  field.FieldName().c_str(), field.Size(), limit));
        recordLength += field.Size();
    }
    const int64_t headerLength = NewHeaderLength(count, format == TableFormat::tfFoxPro, prefix, descriptorSize);
    if (recordLength > 65535)
        throw DbfError(Format("Cannot create table: record length %lld is more than 65535.",
                              static_cast<long long>(recordLength)));
    if (headerLength > 65535)
        throw DbfError(Format("Cannot create table: %d fields need a header of %lld bytes, more than 65535.",
                              count, static_cast<long long>(headerLength)));
}

}  // namespace

void DbfFile::OpenMemoStore(bool missingIsNull, int32_t requestedBlockLength)
{
    MemoFileSettings settings;
    settings.tableFile = this;
    settings.pathName = ChangeFileExt(PathName(), MemoFileExtension());
    settings.tableFormat = tableFormat_;
    settings.accessMode = AccessMode();
    settings.savedAccessMode = SavedAccessMode();
    settings.createIfMissing = missingIsNull ? false : CreateIfMissing();
    settings.requestedBlockLength = requestedBlockLength;
    std::unique_ptr<MemoFile> memo;
    if (missingIsNull && !FileExists(settings.pathName))
        memo = std::make_unique<NullMemoFile>(settings);
    else if (tableFormat_ == dbf::TableFormat::tfFoxPro)
        memo = std::make_unique<FoxProMemoFile>(settings);
    else
        memo = std::make_unique<DbaseMemoFile>(settings);
    memo->OpenMemo();
    memoStore_ = std::move(memo);
}

void DbfFile::CreateTable(const DbfFieldDefs& definitions, int32_t memoBlockLength)
{
    const bool dbase7 = tableFormat_ == dbf::TableFormat::tfDbase7;
    const bool foxPro = tableFormat_ == dbf::TableFormat::tfFoxPro;
    const int32_t prefix = PrefixSize();
    const int32_t descriptorSize = DescriptorSize();
    bool usesMemo = false;
    CheckDefinitionsFit(definitions, tableFormat_, prefix, descriptorSize);
    try {
        TruncateToRecords(0);
        SetTableFormat(tableFormat_);
        if (languageDriverId_ == 0) languageDriverId_ = EngineGlobals().NewTableLanguageId;
        tableCodePage_ = LanguageCodePage(languageDriverId_);
        effectiveCodePage_ = tableCodePage_ != 0 ? tableCodePage_ : EngineGlobals().FallbackCodePage;

        SetHeaderLength(prefix);
        uint8_t* header = HeaderBuffer();
        std::memset(header, 0, static_cast<size_t>(prefix));
        if (dbase7) {
            header[0] = 0x04;
            // No driver for the code page and locale leaves the name empty.
            const std::string name =
                BuildLanguageDriverName(tableCodePage_, LanguageLocale(languageDriverId_), false);
            CopyName(header + 32, name, 31);
        } else {
            header[0] = foxPro ? 0x02 : 0x03;
            header[29] = tableFormat_ == dbf::TableFormat::tfDbase3 ? 0 : languageDriverId_;
        }

        fieldDefinitions_.Clear();
        lockFieldDef_ = nullptr;
        nullFlagsFieldDef_ = nullptr;
        int32_t offset = 1;
        std::vector<uint8_t> descriptor(static_cast<size_t>(descriptorSize));
        for (int i = 0; i < definitions.Count(); ++i) {
            const DbfFieldDef& source = definitions.FieldAt(i);
            DbfFieldDef& field = fieldDefinitions_.AddFieldDef();
            field.Assign(source);
            if (dateTimeAsText_ && field.FieldType() == FieldType::ftDateTime) {
                field.SetFieldType(FieldType::ftString);
                field.SetSize(22);
            }
            std::string name = field.FieldName();
            name = AsciiUpperText(name);
            field.SetFieldName(name);
            field.SetFieldOffset(offset);
            field.SetStoredLength(field.Size());
            usesMemo = usesMemo || field.UsesMemoFile();

            const uint8_t letter = field.NativeFieldType();
            int32_t length = field.Size();
            int32_t decimals = field.Precision();
            if (foxPro && letter == 'C') {
                decimals = field.Size() / 256;
                length = field.Size() % 256;
            }
            std::fill(descriptor.begin(), descriptor.end(), 0);
            if (dbase7) {
                CopyName(descriptor.data(), name, 31);
                descriptor[32] = letter;
                descriptor[33] = static_cast<uint8_t>(length);
                descriptor[34] = static_cast<uint8_t>(decimals);
                WriteLE32(descriptor.data() + 42, static_cast<uint32_t>(source.AutoIncNext()));
            } else {
                CopyName(descriptor.data(), name, 10);
                descriptor[11] = letter;
                if (foxPro) WriteLE32(descriptor.data() + 12, static_cast<uint32_t>(offset));
                descriptor[16] = static_cast<uint8_t>(length);
                descriptor[17] = static_cast<uint8_t>(decimals);
            }
            if (foxPro) {
                if (header[0] == 0x02 && ForcesVisualFoxPro(field)) header[0] = 0x30;
                if (header[0] == 0x30 && letter == '+') header[0] = 0x31;
            }
            field.SetAutoIncNext(0);
            WriteBytesAt(descriptor.data(), descriptorSize, prefix + static_cast<int64_t>(i) * descriptorSize);
            offset += field.Size();
        }
        const uint8_t terminator = kTerminator;
        WriteBytesAt(&terminator, 1, prefix + static_cast<int64_t>(definitions.Count()) * descriptorSize);

        if (usesMemo) {
            if (tableFormat_ == dbf::TableFormat::tfDbase3) header[0] |= 0x80;
            else if (foxPro) header[0] = header[0] == 0x02 ? 0xF5 : header[0];
            else header[0] |= 0x88;
        }
        WriteLE16(header + 10, static_cast<uint16_t>(offset));
        WriteLE16(header + 8, static_cast<uint16_t>(NewHeaderLength(definitions.Count(), foxPro, prefix, descriptorSize)));
        PagedFile::SaveHeader();
    } catch (...) {
        FinishNewHeader();
        throw;
    }
    FinishNewHeader();
    if (usesMemo && !memoStore_) OpenMemoStore(false, memoBlockLength);
}

void DbfFile::FinishNewHeader()
{
    // Writes the pending prefix, then reads the whole header back with the
    // descriptors just written.
    const uint8_t* header = HeaderBuffer();
    if (!header) return;
    const int32_t recordLength = ReadLE16(header + 10);
    const int32_t headerLength = ReadLE16(header + 8);
    SetRecordLength(recordLength);
    SetHeaderLength(headerLength);
    SaveHeader();
}

bool DbfFile::AppendSlotFree(int32_t number)
{
    if (number > CountRecords()) return true;
    // Inside the file: another appender has already written a later record
    // while this one was still to come. A record that was written starts with
    // its deletion flag; a slot still waiting holds zeros or the end-of-file
    // byte.
    uint8_t flag = 0;
    ReadBytesAt(&flag, 1, RecordOffset(number));
    return flag != ' ' && flag != '*';
}

void DbfFile::AddHeaderCount(int32_t delta)
{
    const RecordLockGuard headerLock(*this, 0);
    // Another process may have appended since the header was read; in the
    // exclusive modes the header in memory is the current one.
    if (LockingRequired()) LoadHeader();
    uint8_t* header = HeaderBuffer();
    WriteLE32(header + 4, ReadLE32(header + 4) + static_cast<uint32_t>(delta));
    SaveHeader();
}

int32_t DbfFile::AppendRecord(uint8_t* record)
{
    // Another process appending holds the lock of its new number; one that
    // has finished since the count was taken has written its record there.
    // Either way, move on.
    int32_t number = CountRecords() + 1;
    for (;;) {
        if (AcquireRecordLock(number, false)) {
            if (AppendSlotFree(number)) break;
            ReleaseRecordLock(number);
        }
        ++number;
    }
    try {
        // Every header save from here on (the autoincrement values too) puts
        // the end-of-file byte on this record's own locked slot: at the count
        // read a moment earlier it could land on a record another process has
        // just written.
        appendingRecord_ = number;
        AssignAutoIncValues(record);
        for (int i = 0; i < IndexFileCount(); ++i)
            if (IndexHasKeyViolation(i, record)) IndexRaiseKeyViolation(i, number, record);
        for (int i = 0; i < IndexFileCount(); ++i) {
            IndexAddRecordKeys(i, number, record);
            if (IndexWriteFailed(i)) RaiseWriteError(i, true, number, record);
        }
        AddHeaderCount(1);
        if (!WriteFailed()) {
            if (lockFieldDef_) StampLockField(record);
            StoreRecord(number, record);
        }
        if (WriteFailed()) {
            // The count was raised: take it back whichever write failed.
            AddHeaderCount(-1);
            appendingRecord_ = 0;
            RaiseWriteError(IndexFileCount() - 1, false, number, record);
        }
        appendingRecord_ = 0;
        ReleaseRecordLock(number);
        return number;
    } catch (...) {
        appendingRecord_ = 0;
        ReleaseRecordLock(number);
        throw;
    }
}

void DbfFile::RaiseWriteError(int lastIndex, bool indexFailed, int32_t number, const uint8_t* record)
{
    for (int i = 0; i <= lastIndex && i < IndexFileCount(); ++i) {
        IndexRemoveRecordKeys(i, number, record);
        if (IndexWriteFailed(i)) {
            IndexClearWriteFailure(i);
            indexFailed = true;
        }
    }
    ClearWriteFailure();
    throw DbfWriteError(indexFailed ? msg::kWriteIndexError : msg::kWriteError);
}

void DbfFile::BeginRecordEdit(int32_t number, uint8_t* record)
{
    if (!AcquireRecordLock(number, false)) throw DbfError(msg::kRecordLocked);
    FetchRecord(number, record);
    std::memcpy(recordBeforeEdit_.data(), record, recordBeforeEdit_.size());
    if (lockFieldDef_) {
        // Other programs see who holds the lock.
        StampLockField(record);
        StoreRecord(number, record);
    }
}

void DbfFile::FinishRecordEdit(int32_t number, const uint8_t* record)
{
    for (int i = 0; i < IndexFileCount(); ++i) IndexChangeRecordKeys(i, number, recordBeforeEdit_.data(), record);
    StoreRecord(number, record);
    if (WriteFailed()) {
        for (int i = 0; i < IndexFileCount(); ++i) IndexChangeRecordKeys(i, number, record, recordBeforeEdit_.data());
        ClearWriteFailure();
        throw DbfWriteError(msg::kWriteError);
    }
    ReleaseRecordLock(number);
}

void DbfFile::NoteRecordDeleted(int32_t number, const uint8_t* record)
{
    for (int i = 0; i < IndexFileCount(); ++i) IndexRemoveDistinctKeys(i, number, record);
}

void DbfFile::StampHeader()
{
    if (!LockingRequired()) {
        SaveHeader();
        return;
    }
    if (HeaderLength() <= 0 || !HeaderBuffer()) return;
    if (AccessMode() == FileAccessMode::amReadOnly || AccessMode() == FileAccessMode::amSharedReadOnly) return;
    AcquireRecordLock(0, true);
    try {
        LoadHeader();
        StampUpdateDate();
        PagedFile::SaveHeader();
    } catch (...) {
        ReleaseRecordLock(0);
        throw;
    }
    ReleaseRecordLock(0);
    if (!FileStillInPlace()) throw DbfWriteError(Format(msg::kFileGone, PathName().c_str()));
}

void DbfFile::StampLockField(uint8_t* record)
{
    if (!lockFieldDef_) return;
    const int32_t span = FieldSpan(*lockFieldDef_);
    if (span < 8) return;
    uint8_t* field = record + lockFieldDef_->FieldOffset();
    WriteLE16(field, static_cast<uint16_t>(ReadLE16(field) + 1));
    const LocalTimeParts now = CurrentLocalTime();
    field[2] = static_cast<uint8_t>(now.hour);
    field[3] = static_cast<uint8_t>(now.minute);
    field[4] = static_cast<uint8_t>(now.second);
    field[5] = static_cast<uint8_t>((now.year - 1900) & 0xFF);
    field[6] = static_cast<uint8_t>(now.month);
    field[7] = static_cast<uint8_t>(now.day);
    std::memset(field + 8, ' ', static_cast<size_t>(span - 8));
    const std::string& name = EngineGlobals().LockHolderName;
    const size_t count = std::min({static_cast<size_t>(std::max(lockNameLength_, 0)), name.size(),
                                   static_cast<size_t>(span - 8)});
    std::memcpy(field + 8, name.data(), count);
}

void DbfFile::AssignAutoIncValues(uint8_t* record)
{
    if (tableFormat_ != dbf::TableFormat::tfDbase7 || !hasAutoIncrement_) return;
    const bool shared = LockingRequired();
    // Taken in the exclusive modes too, where it costs nothing.
    const RecordLockGuard headerLock(*this, 0);
    // The whole header is re-read, not just the values: the header saved
    // below must not put back a record count older than the file's.
    if (shared) LoadHeader();
    uint8_t* header = HeaderBuffer();
    for (int i = 0; i < fieldDefinitions_.Count(); ++i) {
        DbfFieldDef& field = fieldDefinitions_.FieldAt(i);
        if (field.NativeFieldType() != '+') continue;
        const int64_t at = kDbase7PrefixSize + static_cast<int64_t>(kDbase7DescriptorSize) * i + 42;
        if (at + 4 > HeaderLength()) continue;
        const int32_t value = shared ? static_cast<int32_t>(ReadLE32(header + at)) : field.AutoIncNext();
        WriteFieldValue(i, FieldType::ftAutoInc, record, &value);
        field.SetAutoIncNext(value + 1);
        WriteLE32(header + at, static_cast<uint32_t>(value + 1));
    }
    SaveHeader();
}

void DbfFile::BeginExclusiveAccess()
{
    PagedFile::BeginExclusiveAccess();
    const FileAccessMode mode = AccessMode();
    if (mode == FileAccessMode::amMemoryNew || mode == FileAccessMode::amMemoryExisting ||
        mode == FileAccessMode::amExclusiveNew || mode == FileAccessMode::amExclusiveExisting) {
        for (int i = 0; i < IndexFileCount(); ++i) IndexBeginExclusiveAccess(i);
        if (memoStore_) memoStore_->BeginExclusiveAccess();
    }
}

void DbfFile::EndExclusiveAccess()
{
    for (int i = 0; i < IndexFileCount(); ++i) IndexEndExclusiveAccess(i);
    if (memoStore_) memoStore_->EndExclusiveAccess();
    PagedFile::EndExclusiveAccess();
}

}  // namespace dbf
