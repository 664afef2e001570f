// Creating a table and writing records under the multi-user protocol: new
// record numbers are locked without waiting, the header (record 0) is locked
// with waiting only around re-reading and re-writing the record count and the
// autoincrement values, and an edited record is held locked from the start
// of the edit to its end.
#include "platform/ascii.h"
#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/scope_exit.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/dbf_globals.h"
#include "storage/disk_memo_file.h"
#include "storage/language_drivers.h"
#include "storage/null_memo_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <exception>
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

const char* FormatName(TableFormat format)
{
    switch (format) {
    case TableFormat::tfDbase3: return "dBase III";
    case TableFormat::tfDbase4: return "dBase IV";
    case TableFormat::tfFoxPro: return "FoxPro";
    default: return "dBase 7";
    }
}

// Whether a table of the format can hold the letter in this form: the
// letters it creates, the forms only it has (kept when such a table is
// copied), the FoxPro null flags, and text under a letter of its own.
bool LetterStorableAt(const FieldLetterRule& rule, TableFormat format)
{
    if ((rule.creatableAt & FormatBit(format)) != 0) return true;
    if (rule.onlyFormat == static_cast<int8_t>(format)) return true;
    if (rule.encoding == FieldEncoding::NullFlags) return format == TableFormat::tfFoxPro;
    return rule.encoding == FieldEncoding::Text;
}

[[noreturn]] void RefuseField(const std::string& name, const std::string& reason)
{
    throw DbfError(msg::kCannotCreateField, name.c_str(), reason.c_str());
}

}  // namespace

void DbfFile::CheckNewDefinitions(const DbfFieldDefs& definitions) const
{
    // Everything a header of the format cannot state, or states otherwise
    // than asked, is refused before a file is touched: a header written
    // anyway would contradict its own records, or hold other fields.
    const dbf::TableFormat format = tableFormat_;
    const int count = definitions.Count();
    if (count < 1 || count > kMaxFields) throw DbfError(msg::kInvalidFieldCount, count);
    const int32_t maxName = MaxFieldNameLength(format);
    std::vector<std::string> names;
    int64_t recordLength = 1;
    for (int i = 0; i < count; ++i) {
        const DbfFieldDef& field = definitions.FieldAt(i);
        const std::string& name = field.FieldName();
        if (name.find_first_not_of(' ') == std::string::npos)
            throw DbfError(msg::kFieldNameEmpty, i + 1);
        if (static_cast<int32_t>(name.size()) > maxName)
            RefuseField(name, Format("the name is longer than %d characters", maxName));
        for (const char c : name) {
            const auto byte = static_cast<uint8_t>(c);
            // A zero ends the name in the descriptor, 0x0D at its start ends the header.
            if (byte < 0x20 || byte == 0x7F) RefuseField(name, Format("a field name cannot hold the byte 0x%02X", byte));
        }
        const std::string upper = AsciiUpperText(name);
        if (std::find(names.begin(), names.end(), upper) != names.end())
            RefuseField(name, "the name is given twice");
        names.push_back(upper);

        uint8_t letter = field.NativeFieldType();
        int32_t size = field.Size();
        if (dateTimeAsText_ && field.FieldType() == FieldType::ftDateTime) {
            letter = 'C';
            size = 22;
        }
        const FieldLetterRule* rule = FindLetterRule(letter, format, size);
        const std::string letterText =
            letter > 0x20 && letter < 0x7F ? std::string(1, static_cast<char>(letter)) : Format("0x%02X", letter);
        if (!rule || !LetterStorableAt(*rule, format))
            RefuseField(name, Format("type %s cannot be stored in a %s table", letterText.c_str(), FormatName(format)));
        // Sizes are clamped to the letter's rule when a definition is made,
        // but under the rule of the format it was made for.
        const int32_t fixed = FixedLetterSize(*rule);
        const int32_t limit = MaxCreateSize(*rule, format);
        if (fixed != 0 && size != fixed)
            RefuseField(name, Format("type %s has the length %d, not %d", letterText.c_str(), fixed, size));
        if (size > limit) RefuseField(name, Format("length %d is more than %d", size, limit));
        if (size < rule->minSize) RefuseField(name, Format("length %d is less than %d", size, rule->minSize));
        const bool foxProText = format == dbf::TableFormat::tfFoxPro && letter == 'C';
        if (!foxProText && (field.Precision() < 0 || field.Precision() > 255))
            RefuseField(name, Format("%d decimals cannot be stored", field.Precision()));
        recordLength += size;
    }
    const int64_t headerLength =
        NewHeaderLength(count, format == dbf::TableFormat::tfFoxPro, PrefixSize(), DescriptorSize());
    if (recordLength > 65535)
        throw DbfError(msg::kRecordTooLong, static_cast<long long>(recordLength));
    if (headerLength > 65535)
        throw DbfError(msg::kHeaderTooLong, count, static_cast<long long>(headerLength));
}

void DbfFile::CreateNewTable(const DbfFieldDefs& definitions, int32_t memoBlockLength)
{
    CheckNewDefinitions(definitions);
    OpenTable();
    try {
        CreateTable(definitions, memoBlockLength);
        // Gathered writes go out now (the end-of-file byte too), so that a
        // failure shows here and not at a close that keeps the file.
        FlushWrites();
        bool failed = WriteFailed();
        if (memoStore_) {
            memoStore_->FlushWrites();
            failed = memoStore_->WriteFailed() || failed;
        }
        if (failed) throw DbfWriteError(msg::kWriteError);
        if (!AccessModeInMemory(AccessMode())) WriteOwnCodePageFile();
    } catch (...) {
        DiscardNewFiles();
        throw;
    }
}

void DbfFile::DiscardNewFiles()
{
    // A table that could not be written whole leaves no part of itself:
    // the table file, and the memo file it made or emptied.
    const bool onDisk = !AccessModeInMemory(AccessMode());
    const std::string memoPath = memoStore_ ? ChangeFileExt(PathName(), MemoFileExtension()) : std::string();
    try {
        if (memoStore_) memoStore_->ClearWriteFailure();
        ClearWriteFailure();
        CloseTable();
    } catch (const std::exception&) {
        // The files go anyway; the first error is the one reported.
    }
    if (!onDisk) return;
    Files().Remove(NativePath(PathName()));
    if (!memoPath.empty()) Files().Remove(NativePath(memoPath));
    if (codePageFile_.present) RemoveCodePageFile(PathName());
}

void DbfFile::WriteOwnCodePageFile()
{
    // A code-page file left beside the name by an earlier table would
    // misname the new table's code page.
    if (codePageFile_.present) WriteCodePageFile(PathName(), codePageFile_.label);
    else RemoveCodePageFile(PathName());
}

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
    settings.files = &Files();
    std::unique_ptr<MemoFile> memo;
    if (missingIsNull && !Files().IsRegularFile(NativePath(settings.pathName)))
        memo = std::make_unique<NullMemoFile>(settings);
    else
        memo = std::make_unique<DiskMemoFile>(settings);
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
    CheckNewDefinitions(definitions);
    {
        const ScopeExit finish([this] { FinishNewHeader(); });
        if (!TruncateToRecords(0)) throw DbfWriteError(msg::kWriteError);
        SetTableFormat(tableFormat_);
        const int labelCodePage = CodePageFromLabel(newTableCodePageLabel_);
        if (labelCodePage != 0) {
            // The code-page file states the code page; the driver byte stays 0.
            languageDriverId_ = 0;
            codePageFile_ = {true, newTableCodePageLabel_, labelCodePage};
        } else {
            if (languageDriverId_ == 0) languageDriverId_ = EngineGlobals().NewTableLanguageId;
            codePageFile_ = {};
        }
        tableCodePage_ = labelCodePage != 0 ? labelCodePage : LanguageCodePage(languageDriverId_);
        driverCodePage_ = LanguageCodePage(languageDriverId_);
        effectiveCodePage_ = tableCodePage_ != 0 ? tableCodePage_ : EngineGlobals().FallbackCodePage;

        SetHeaderLength(prefix);
        uint8_t* header = Header().Bytes();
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
    }
    if (usesMemo && !memoStore_) OpenMemoStore(false, memoBlockLength);
}

void DbfFile::FinishNewHeader()
{
    // Writes the pending prefix, then reads the whole header back with the
    // descriptors just written.
    const uint8_t* header = Header().Bytes();
    if (!header) return;
    const int32_t recordLength = ReadLE16(header + 10);
    const int32_t headerLength = ReadLE16(header + 8);
    SetRecordLength(recordLength);
    SetHeaderLength(headerLength);
    SaveHeader();
}

bool DbfFile::AppendSlotFree(int32_t number)
{
    // Another appender may have written a record there while this one was
    // still to come: a record that was written starts with its deletion
    // flag; a slot still waiting holds zeros or the end-of-file byte, or
    // lies past the end of the file.
    uint8_t flag = 0;
    if (ReadBytesAt(&flag, 1, RecordOffset(number)) <= 0) return true;
    return flag != ' ' && flag != '*';
}

void DbfFile::AddHeaderCount(int32_t delta)
{
    const RecordLockGuard headerLock(Locks(), 0);
    uint8_t* header = Header().Bytes();
    if (!LockingRequired()) {
        // Exclusive: the header in memory is the current one.
        WriteLE32(header + 4, ReadLE32(header + 4) + static_cast<uint32_t>(delta));
        SaveHeader();
        return;
    }
    if (delta < 0) {
        // Taking a count back (a failed write) rewrites the whole header
        // with the end-of-file byte on the slot left empty.
        LoadHeader();
        WriteLE32(header + 4, ReadLE32(header + 4) + static_cast<uint32_t>(delta));
        SaveHeader();
        return;
    }
    // Another process may have appended since the count was read: read it
    // again under the lock, and write back only the bytes that change (the
    // date of last update and the count). No end-of-file byte: the slot
    // after the last record may be another appender's, and the records
    // about to be written cover their own slots.
    uint8_t stored[4];
    if (ReadBytesAt(stored, 4, HeaderStart() + 4) == 4) std::memcpy(header + 4, stored, 4);
    WriteLE32(header + 4, ReadLE32(header + 4) + static_cast<uint32_t>(delta));
    StampUpdateDate();
    WriteBytesAt(header + 1, 7, HeaderStart() + 1);
    CheckStillInPlace(false);
}

void DbfFile::ClaimAppendNumbers(int32_t count, std::vector<int32_t>& numbers)
{
    numbers.clear();
    if (!LockingRequired()) {
        const int32_t first = CountRecords() + 1;
        for (int32_t i = 0; i < count; ++i) numbers.push_back(first + i);
        return;
    }
    // Start after the last record this file knows of (no system call); a
    // guess that lags behind other appenders finds their records in its
    // slots and asks the file for its size once.
    int32_t next = std::max(lastCount_, appendHint_) + 1;
    bool sizeAsked = false;
    while (static_cast<int32_t>(numbers.size()) < count) {
        int32_t run = count - static_cast<int32_t>(numbers.size());
        // The longest stretch from `next` whose numbers nobody holds.
        for (;;) {
            if (Locks().AcquireRun(next, run)) break;
            int32_t heldFirst = 0;
            int32_t heldLast = 0;
            if (!Locks().FindHeld(next, run, heldFirst, heldLast)) continue;  // released meanwhile
            if (heldFirst > next) {
                run = heldFirst - next;
            } else {
                // Another appender holds `next`: move on past what it holds
                // (one number at a time past a lock that covers everything).
                next = heldLast >= next && heldLast < INT32_MAX - count ? heldLast + 1 : next + 1;
                run = count - static_cast<int32_t>(numbers.size());
            }
        }
        // A slot inside the file that begins with a deletion flag was
        // written by an appender that has finished since: not free. Once a
        // slot lies past the end of the file, so do the ones after it.
        int32_t taken = 0;
        bool pastEnd = false;
        for (int32_t i = 0; i < run; ++i) {
            const int32_t number = next + i;
            uint8_t flag = 0;
            if (!pastEnd) pastEnd = ReadBytesAt(&flag, 1, RecordOffset(number)) <= 0;
            if (pastEnd || (flag != ' ' && flag != '*')) {
                numbers.push_back(number);
                continue;
            }
            Locks().Release(number);
            ++taken;
        }
        next += run;
        if (taken > 0 && !sizeAsked) {
            sizeAsked = true;
            next = std::max(next, CountRecords() + 1);
        }
    }
}

void DbfFile::ReleaseAppendNumbers(const std::vector<int32_t>& numbers, size_t from)
{
    if (!LockingRequired()) return;
    size_t i = from;
    while (i < numbers.size()) {
        size_t j = i + 1;
        while (j < numbers.size() && numbers[j] == numbers[j - 1] + 1) ++j;
        Locks().ReleaseRun(numbers[i], static_cast<int32_t>(j - i));
        i = j;
    }
}

void DbfFile::WriteAppendedRecords(const uint8_t* records, const std::vector<int32_t>& numbers, int32_t count,
                                   int32_t& stored)
{
    // Consecutive numbers are written with one write a run.
    const int64_t length = RecordLength();
    const int32_t longestRun = static_cast<int32_t>(std::max<int64_t>(1, INT32_MAX / std::max<int64_t>(length, 1)));
    stored = 0;
    int32_t i = 0;
    while (i < count) {
        int32_t j = i + 1;
        while (j < count && j - i < longestRun &&
               numbers[static_cast<size_t>(j)] == numbers[static_cast<size_t>(j) - 1] + 1)
            ++j;
        const int64_t start = RecordOffset(numbers[static_cast<size_t>(i)]);
        WriteBytesAt(records + static_cast<size_t>(i) * static_cast<size_t>(length),
                     static_cast<int32_t>((j - i) * length), start);
        if (WriteFailed()) {
            // Part of the run may have reached the file: its whole records
            // count as stored. A torn record after them at the end of the
            // file is cut off, so that no later append finds its slot taken
            // and counts it as a record.
            const int64_t size = DataStream() ? DataStream()->Size() : 0;
            const int64_t whole = std::min<int64_t>(size > start ? (size - start) / length : 0, j - i);
            stored += static_cast<int32_t>(whole);
            const int64_t wholeEnd = start + whole * length;
            if (size > wholeEnd && size < start + (j - i) * length && !GatheringWrites()) {
                // Where it cannot be cut, its flag marks it deleted: a record
                // written after it makes it whole, and nobody reads it as live.
                if (!DataStream()->SetSize(wholeEnd)) {
                    const uint8_t deleted = '*';
                    DataStream()->WriteAt(wholeEnd, &deleted, 1);
                }
                MarkCountStale();
            }
            return;
        }
        stored += j - i;
        i = j;
    }
}

bool DbfFile::UndoRecordKeys(int lastIndex, int32_t number, const uint8_t* record)
{
    bool indexFailed = false;
    for (int i = 0; i <= lastIndex && i < IndexFileCount(); ++i) {
        IndexRemoveRecordKeys(i, number, record);
        if (IndexWriteFailed(i)) {
            IndexClearWriteFailure(i);
            indexFailed = true;
        }
    }
    return indexFailed;
}

int32_t DbfFile::AppendRecord(uint8_t* record)
{
    AppendInOrder(record, 1, appended_);
    return appended_.front();
}

void DbfFile::AppendRecords(uint8_t* records, int32_t count, std::vector<int32_t>& numbers)
{
    AppendInOrder(records, count, numbers);
    if (!GatheringWrites()) return;
    // A batch in the exclusive modes is written before the call returns;
    // when that fails, the records stored are those the header counts.
    try {
        FlushWrites();
    } catch (...) {
        const uint32_t counted = ReadLE32(Header().Bytes() + 4);
        while (!numbers.empty() && static_cast<uint32_t>(numbers.back()) > counted) numbers.pop_back();
        throw;
    }
}

void DbfFile::AppendInOrder(uint8_t* records, int32_t count, std::vector<int32_t>& numbers)
{
    numbers.clear();
    if (count <= 0) return;
    const size_t length = static_cast<size_t>(RecordLength());
    auto recordAt = [&](int32_t i) { return records + static_cast<size_t>(i) * length; };
    // Other processes appending hold the locks of their new numbers; those
    // that have finished since the count was taken have written their
    // records there. Either way, the numbers taken here are past them.
    std::vector<int32_t>& claimed = claimed_;
    ClaimAppendNumbers(count, claimed);
    int32_t ready = 0;
    std::exception_ptr failure;
    {
        // The numbers claimed are let go however the batch ends.
        const ScopeExit releaseNumbers([&] {
            appendingRecord_ = 0;
            ReleaseAppendNumbers(claimed, 0);
        });
        bool indexesHeld = false;
        try {
            // Every header save from here on (the autoincrement values too) puts
            // the end-of-file byte on this batch's own locked slot: at the count
            // read a moment earlier it could land on a record another process
            // has just written.
            appendingRecord_ = claimed.front();
            AssignAutoIncValuesTo(records, count);
            IndexBeginAppends();
            indexesHeld = true;
            // Each record in turn, as a single append: unique keys, then keys.
            for (; ready < count; ++ready) {
                const int32_t number = claimed[static_cast<size_t>(ready)];
                uint8_t* record = recordAt(ready);
                try {
                    for (int i = 0; i < IndexFileCount(); ++i)
                        if (IndexHasKeyViolation(i, record)) IndexRaiseKeyViolation(i, number, record);
                    for (int i = 0; i < IndexFileCount(); ++i) {
                        IndexAddRecordKeys(i, number, record);
                        if (IndexWriteFailed(i)) RaiseWriteError(i, true, number, record);
                    }
                } catch (...) {
                    failure = std::current_exception();
                    break;
                }
            }
            if (ready > 0) {
                try {
                    AddHeaderCount(ready);
                } catch (...) {
                    // No record was written (the header lock was refused): their
                    // keys go back with them.
                    for (int32_t i = 0; i < ready; ++i)
                        UndoRecordKeys(IndexFileCount() - 1, claimed[static_cast<size_t>(i)], recordAt(i));
                    ready = 0;
                    throw;
                }
                int32_t stored = 0;
                if (!WriteFailed()) {
                    if (lockFieldDef_)
                        for (int32_t i = 0; i < ready; ++i) StampLockField(recordAt(i));
                    WriteAppendedRecords(records, claimed, ready, stored);
                }
                if (WriteFailed()) {
                    // The count was raised: take back what was not stored,
                    // whichever write failed, with the keys of those records.
                    if (stored < ready) {
                        // The end-of-file byte goes on the first slot not
                        // stored, not on a record that was.
                        appendingRecord_ = claimed[static_cast<size_t>(stored)];
                        AddHeaderCount(stored - ready);
                    }
                    bool indexFailed = false;
                    for (int32_t i = stored; i < ready; ++i)
                        indexFailed = UndoRecordKeys(IndexFileCount() - 1, claimed[static_cast<size_t>(i)], recordAt(i)) ||
                                      indexFailed;
                    ClearWriteFailure();
                    ready = stored;
                    if (!failure)
                        failure = std::make_exception_ptr(DbfWriteError(indexFailed ? msg::kWriteIndexError : msg::kWriteError));
                }
            }
            indexesHeld = false;
            if (!IndexEndAppends()) {
                // Records stored without their keys would be found by no tag:
                // they go back. The index error is the one to report, also over
                // a plain write error.
                if (ready > 0 && !GatheringWrites()) {
                    TakeBackAppends(records, claimed, ready);
                    ready = 0;
                }
                failure = std::make_exception_ptr(DbfWriteError(msg::kWriteIndexError));
            }
        } catch (...) {
            if (indexesHeld) IndexEndAppends();
            // A gathered write that failed on the way has set the count to the
            // records stored.
            if (!LockingRequired()) {
                const int32_t counted = static_cast<int32_t>(ReadLE32(Header().Bytes() + 4));
                for (int32_t i = 0; i < ready && claimed[static_cast<size_t>(i)] <= counted; ++i)
                    numbers.push_back(claimed[static_cast<size_t>(i)]);
            }
            throw;
        }
    }
    numbers.assign(claimed.begin(), claimed.begin() + ready);
    if (ready > 0) appendHint_ = std::max(appendHint_, numbers.back());
    if (failure) std::rethrow_exception(failure);
}

void DbfFile::TakeBackAppends(const uint8_t* records, const std::vector<int32_t>& numbers, int32_t count)
{
    const size_t length = static_cast<size_t>(RecordLength());
    IndexBeginAppends();
    for (int32_t i = 0; i < count; ++i)
        UndoRecordKeys(IndexFileCount() - 1, numbers[static_cast<size_t>(i)], records + static_cast<size_t>(i) * length);
    IndexEndAppends();
    const int32_t first = numbers.front();
    const int32_t last = numbers[static_cast<size_t>(count) - 1];
    {
        const RecordLockGuard headerLock(Locks(), 0);
        if (LockingRequired()) LoadHeader();
        uint8_t* header = Header().Bytes();
        MarkCountStale();
        const bool atEnd = last - first + 1 == count && PagedFile::CountRecords() == last &&
                           static_cast<int32_t>(ReadLE32(header + 4)) == last;
        // Nobody appended after them: the file ends where it did. A file
        // that cannot be cut keeps counting them; they are marked deleted.
        if (atEnd && PagedFile::TruncateToRecords(first - 1)) {
            WriteLE32(header + 4, static_cast<uint32_t>(first - 1));
            appendingRecord_ = first;
            SaveHeader();
        }
    }
    if (PagedFile::CountRecords() < first) {
        ClearWriteFailure();
        return;
    }
    const uint8_t deleted = '*';
    for (int32_t i = 0; i < count; ++i) WriteBytesAt(&deleted, 1, RecordOffset(numbers[static_cast<size_t>(i)]));
    ClearWriteFailure();
}

void DbfFile::RaiseWriteError(int lastIndex, bool indexFailed, int32_t number, const uint8_t* record)
{
    indexFailed = UndoRecordKeys(lastIndex, number, record) || indexFailed;
    ClearWriteFailure();
    throw DbfWriteError(indexFailed ? msg::kWriteIndexError : msg::kWriteError);
}

void DbfFile::FlushWrites()
{
    if (!GatheringWrites()) {
        PagedFile::FlushWrites();
        return;
    }
    // New memos first: the records written next may point at them. A memo
    // that could not be stored leaves no record that points at it.
    if (memoStore_) {
        memoStore_->FlushWrites();
        if (memoStore_->DataLost()) {
            memoStore_->ClearDataLost();
            memoStore_->ClearWriteFailure();
            DiscardPending();
            RaiseLateWriteError();
        }
    }
    if (eofPending_) {
        eofPending_ = false;
        const uint8_t eof = kEndOfFile;
        WriteBytesAt(&eof, 1, RecordOffset(CountRecords() + 1));
    }
    WritePending();
    if (WriteFailed()) RaiseLateWriteError();
    SaveHeaderIfChanged();
    if (WriteFailed()) RaiseLateWriteError();
}

void DbfFile::RaiseLateWriteError()
{
    // The file holds the records that were written whole; the count in the
    // header becomes theirs, and the records lost give their keys back.
    const int32_t header = static_cast<int32_t>(ReadLE32(Header().Bytes() + 4));
    MarkCountStale();
    const int32_t whole = PagedFile::CountRecords();
    const int32_t count = std::min(header, whole);
    const std::vector<uint8_t>& lost = LostBytes();
    const int64_t lostOffset = LostOffset();
    const int64_t length = RecordLength();
    bool indexFailed = false;
    for (int32_t number = count + 1; number <= header && length > 0; ++number) {
        const int64_t at = RecordOffset(number) - lostOffset;
        if (at < 0 || at + length > static_cast<int64_t>(lost.size())) continue;
        indexFailed = UndoRecordKeys(IndexFileCount() - 1, number, lost.data() + at) || indexFailed;
    }
    DropLostBytes();
    ClearWriteFailure();
    WriteLE32(Header().Bytes() + 4, static_cast<uint32_t>(count));
    StampUpdateDate();
    Header().MarkChanged();
    // The header and the end-of-file byte lie inside the file: they can be
    // written where the records could not.
    const uint8_t eof = kEndOfFile;
    WriteBytesNow(&eof, 1, RecordOffset(count + 1));
    SaveHeaderIfChanged();
    ClearWriteFailure();
    throw DbfWriteError(indexFailed ? msg::kWriteIndexError : msg::kWriteError);
}

void DbfFile::BeginRecordEdit(int32_t number, uint8_t* record, bool mustBeLive)
{
    // An index lock left over from reading belongs to no edit.
    TakeIndexUnlockFailure();
    if (!Locks().Acquire(number, false)) throw DbfError(msg::kRecordLocked);
    FetchRecord(number, recordBeforeEdit_.data());
    if (mustBeLive && recordBeforeEdit_[0] == '*') {
        Locks().Release(number);
        throw DbfError(msg::kRecordDeletedByOther);
    }
    std::memcpy(record, recordBeforeEdit_.data(), recordBeforeEdit_.size());
    if (lockFieldDef_) {
        // Other programs see who holds the lock.
        StampLockField(record);
        StoreRecordNow(number, record);
    }
}

void DbfFile::StoreRecordNow(int32_t number, const uint8_t* record)
{
    if (!GatheringWrites()) {
        StoreRecord(number, record);
        return;
    }
    // What was gathered goes first (the memos this record may point at with
    // it); the record itself is written at once, so that its failure shows.
    FlushWrites();
    WriteBytesNow(record, RecordLength(), RecordOffset(number));
}

void DbfFile::FinishRecordEdit(int32_t number, const uint8_t* record)
{
    try {
        // Gathered appends go out before the keys move.
        if (GatheringWrites()) FlushWrites();
        ChangeIndexKeys(number, recordBeforeEdit_.data(), record);
        StoreRecordNow(number, record);
        if (WriteFailed()) {
            // A torn write leaves part of the new image: the old one goes back.
            ClearWriteFailure();
            WriteBytesNow(recordBeforeEdit_.data(), RecordLength(), RecordOffset(number));
            ChangeIndexKeys(number, record, recordBeforeEdit_.data());
            ClearWriteFailure();
            throw DbfWriteError(msg::kWriteError);
        }
    } catch (...) {
        // The first error stands for the edit.
        TakeIndexUnlockFailure();
        throw;
    }
    // The record and its keys are in place: a lock an index file kept is
    // reported now, after the record's own lock went (or would not).
    const std::exception_ptr indexUnlock = TakeIndexUnlockFailure();
    Locks().Release(number);
    if (indexUnlock) std::rethrow_exception(indexUnlock);
}

void DbfFile::NoteRecordDeleted(int32_t number, const uint8_t* record)
{
    try {
        for (int i = 0; i < IndexFileCount(); ++i) IndexRemoveDistinctKeys(i, number, record);
    } catch (...) {
        TakeIndexUnlockFailure();
        throw;
    }
}

void DbfFile::StampHeader()
{
    if (openFailed_) return;
    if (!LockingRequired()) {
        SaveHeader();
        return;
    }
    if (HeaderLength() <= 0 || !Header().Bytes()) return;
    if (AccessModeReadOnly()) return;
    {
        const RecordLockGuard headerLock(Locks(), 0);
        LoadHeader();
        StampUpdateDate();
        PagedFile::SaveHeader();
    }
    if (!FileStillInPlace()) throw DbfWriteError(msg::kFileGone, PathName().c_str());
    if (WriteFailed()) {
        ClearWriteFailure();
        throw DbfWriteError(msg::kWriteError);
    }
}

void DbfFile::StampLockField(uint8_t* record)
{
    if (!lockFieldDef_) return;
    const int32_t span = FieldSpan(*lockFieldDef_);
    if (span < 8) return;
    uint8_t* field = record + lockFieldDef_->FieldOffset();
    WriteLE16(field, static_cast<uint16_t>(ReadLE16(field) + 1));
    const LocalTimeParts& now = LocalTimeNow();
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

void DbfFile::AssignAutoIncValuesTo(uint8_t* records, int32_t count)
{
    if (tableFormat_ != dbf::TableFormat::tfDbase7 || !hasAutoIncrement_ || count <= 0) return;
    if (keepAutoIncValues_) {
        RaiseAutoIncPast(records, count);
        return;
    }
    const bool shared = LockingRequired();
    // Taken in the exclusive modes too, where it costs nothing.
    const RecordLockGuard headerLock(Locks(), 0);
    // The whole header is re-read, not just the values: the header saved
    // below must not put back a record count older than the file's.
    if (shared) LoadHeader();
    uint8_t* header = Header().Bytes();
    for (int i = 0; i < fieldDefinitions_.Count(); ++i) {
        DbfFieldDef& field = fieldDefinitions_.FieldAt(i);
        if (field.NativeFieldType() != '+') continue;
        const int64_t at = kDbase7PrefixSize + static_cast<int64_t>(kDbase7DescriptorSize) * i + 42;
        if (at + 4 > HeaderLength()) continue;
        int32_t value = shared ? static_cast<int32_t>(ReadLE32(header + at)) : field.AutoIncNext();
        for (int32_t r = 0; r < count; ++r, ++value)
            WriteFieldValue(i, FieldType::ftAutoInc, records + static_cast<size_t>(r) * static_cast<size_t>(RecordLength()),
                            &value);
        field.SetAutoIncNext(value);
        WriteLE32(header + at, static_cast<uint32_t>(value));
    }
    SaveHeader();
}

void DbfFile::BeginExclusiveAccess()
{
    PagedFile::BeginExclusiveAccess();
    if (AccessModeInMemory(AccessMode()) || AccessModeExclusive(AccessMode())) {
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
