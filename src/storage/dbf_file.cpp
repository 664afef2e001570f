#include "storage/dbf_file.h"
#include "platform/ascii.h"

#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "storage/dbf_errors.h"
#include "storage/memo_file.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <exception>

namespace dbf {

DbfFile::DbfFile() { SetGatherWritesWhenExclusive(true); }

DbfFile::~DbfFile()
{
    try {
        CloseTable();
    } catch (...) {
        // A destructor must not throw; a failed header write is already noted.
    }
}

void DbfFile::SetTableFormat(dbf::TableFormat format)
{
    tableFormat_ = format;
    fieldDefinitions_.SetTableFormat(format);
}

void DbfFile::CloseTable()
{
    if (!IsOpen()) return;
    // What was gathered goes out first; a failure is raised once the table
    // is closed.
    std::exception_ptr failure;
    try {
        FlushWrites();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!CloseIndexFiles() && !failure) failure = std::make_exception_ptr(DbfWriteError(msg::kWriteIndexError));
    memoStore_.reset();
    const bool gone = !FileStillInPlace();
    CloseStorage();
    readingAhead_ = false;
    readAhead_.Drop();
    recordBeforeEdit_.clear();
    recordBeforeEdit_.shrink_to_fit();
    languageDriverId_ = 0;
    eofPending_ = false;
    appendHint_ = 0;
    lastCount_ = 0;
    placeCheckedAt_ = -1;
    if (failure) std::rethrow_exception(failure);
    if (gone) throw DbfWriteError(msg::kFileGone, PathName().c_str());
}

void DbfFile::CollectMemoBlocks(int32_t firstRecord, std::vector<int32_t>& blocks)
{
    std::vector<const DbfFieldDef*> memoFields;
    for (int i = 0; i < fieldDefinitions_.Count(); ++i)
        if (fieldDefinitions_.FieldAt(i).UsesMemoFile()) memoFields.push_back(&fieldDefinitions_.FieldAt(i));
    const int32_t length = RecordLength();
    const int32_t count = KnownRecordCount();
    if (memoFields.empty() || length <= 0 || count < firstRecord) return;
    const size_t known = blocks.size();
    // The records are read a run at a time, straight from the file.
    const int32_t perRun = std::max<int32_t>(1, 65536 / length);
    std::vector<uint8_t> run(static_cast<size_t>(perRun) * static_cast<size_t>(length));
    for (int32_t first = std::max(firstRecord, 1); first <= count; first += perRun) {
        const int32_t records = std::min(perRun, count - first + 1);
        const int32_t got = ReadBytesAt(run.data(), records * length, RecordOffset(first));
        for (int32_t r = 0; r < got / length; ++r) {
            const uint8_t* record = run.data() + static_cast<size_t>(r) * static_cast<size_t>(length);
            for (const DbfFieldDef* field : memoFields) {
                int32_t block = 0;
                if (ReadFieldValue(*field, FieldType::ftInteger, &block, record) && block > 0) blocks.push_back(block);
            }
        }
        if (got < records * length) break;
    }
    std::sort(blocks.begin() + static_cast<std::ptrdiff_t>(known), blocks.end());
    std::inplace_merge(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(known), blocks.end());
    blocks.erase(std::unique(blocks.begin(), blocks.end()), blocks.end());
}

int32_t DbfFile::CountRecords()
{
    const int32_t count = PagedFile::CountRecords();
    if (recordLimit_ < 0 || count <= recordLimit_) return lastCount_ = count;
    // A slot past the limit that begins with a deletion flag now holds an
    // appended record.
    while (recordLimit_ < count) {
        uint8_t flag = 0;
        ReadBytesAt(&flag, 1, RecordOffset(recordLimit_ + 1));
        if (flag != ' ' && flag != '*') return lastCount_ = recordLimit_;
        ++recordLimit_;
    }
    recordLimit_ = -1;
    return lastCount_ = count;
}

int32_t DbfFile::FetchRecord(int32_t number, void* buffer)
{
    if (!LockingRequired() || !Locks().UseLockArea() || number <= 0) return FetchRecordBytes(number, buffer);
    if (number > settledCount_) {
        // Every number up to the end last seen is looked at in one go.
        const int32_t first = settledCount_ + 1;
        const int32_t last = std::max(number, PagedFile::KnownRecordCount());
        int32_t heldFirst = 0;
        int32_t heldLast = 0;
        if (!Locks().FindHeld(first, last - first + 1, heldFirst, heldLast)) {
            settledCount_ = last;
        } else {
            SettleAppends(first, number);
            settledCount_ = number;
        }
        // Read now, after the settling: a chunk read before it may hold
        // this record half-written.
        readAhead_.Restart(number - 1);
        return FetchRecordBytes(number, buffer);
    }
    const int32_t got = FetchRecordBytes(number, buffer);
    // A slot that does not begin with a deletion flag has not been written
    // yet: an append that was under way when the table was opened.
    const uint8_t flag = got > 0 ? static_cast<const uint8_t*>(buffer)[0] : ' ';
    if (flag == ' ' || flag == '*') return got;
    // A chunk may have been read while the slot was being written: the
    // record is read again either way.
    if (!SettleAppends(number, number) && !readingAhead_) return got;
    readAhead_.Restart(number);
    ++recordReads_;
    return PagedFile::FetchRecord(number, buffer);
}

void DbfFile::SetReadAhead(bool on)
{
    readingAhead_ = on && IsOpen() && AccessModeReadOnly();
    readAhead_.Drop();
    // The memos of the records walked are read ahead too.
    if (memoStore_) memoStore_->SetReadAhead(readingAhead_);
}

int32_t DbfFile::FetchRecordBytes(int32_t number, void* buffer)
{
    ++recordReads_;
    if (!readingAhead_ || number <= 0) return PagedFile::FetchRecord(number, buffer);
    const int32_t length = RecordLength();
    const int64_t offset = RecordOffset(number);
    if (readAhead_.Serve(number, buffer, length)) {
        --recordReads_;
    } else {
        // No further than the records known: the chunk reads nothing a
        // record-by-record walk would not.
        const int32_t available = KnownRecordCount() - number + 1;
        if (!readAhead_.Follows(number) ||
            !readAhead_.Fill(*DataStream(), offset, number, available, length, buffer)) {
            readAhead_.Restart(number);
            return PagedFile::FetchRecord(number, buffer);
        }
    }
    DataStream()->Seek(offset + length);
    return length;
}

bool DbfFile::SettleAppends(int32_t first, int32_t number)
{
    // Appenders hold their numbers for as long as they take to write their
    // records; a number held longer is an edit, and the record is read as
    // it stands.
    constexpr int kPolls = 1000;
    int32_t heldFirst = 0;
    int32_t heldLast = 0;
    if (first > number || !Locks().FindHeld(first, number - first + 1, heldFirst, heldLast)) return false;
    for (int i = 0; i < kPolls; ++i) {
        Files().Sleep(std::chrono::milliseconds(1));
        if (!Locks().FindHeld(first, number - first + 1, heldFirst, heldLast)) break;
    }
    return true;
}

void DbfFile::SetRecordLength(int32_t length)
{
    PagedFile::SetRecordLength(length);
    recordBeforeEdit_.assign(static_cast<size_t>(std::max(0, RecordLength())), 0);
}

void DbfFile::SaveHeader()
{
    if (HeaderLength() <= 0 || !Header().Bytes()) return;
    // A read-only handle can write nothing: keep the header as it is in
    // memory rather than stamp a date that never reaches the file.
    if (AccessModeReadOnly()) return;
    StampUpdateDate();
    if (GatheringWrites()) {
        // Exclusive: header and end-of-file byte go out with the gathered
        // records, after them.
        Header().MarkChanged();
        eofPending_ = true;
        return;
    }
    PagedFile::SaveHeader();
    const uint8_t eof = kEndOfFile;
    WriteBytesAt(&eof, 1, RecordOffset(appendingRecord_ > 0 ? appendingRecord_ : CountRecords() + 1));
    // Shared modes write the header at once: a file removed or replaced
    // meanwhile (its folder deleted) is reported then, not only at close.
    if (LockingRequired()) CheckStillInPlace(false);
}

void DbfFile::StampUpdateDate()
{
    const LocalTimeParts& now = LocalTimeNow();
    uint8_t* header = Header().Bytes();
    header[1] = static_cast<uint8_t>((now.year - 1900) & 0xFF);
    header[2] = static_cast<uint8_t>(now.month);
    header[3] = static_cast<uint8_t>(now.day);
}

const LocalTimeParts& DbfFile::LocalTimeNow()
{
    // The clock's second is read without a system call; the local time of
    // day and date are worked out again only when it changes.
    const int64_t second = Files().WallSeconds();
    if (second != timeSecond_) {
        timeParts_ = Files().LocalTime();
        timeSecond_ = Files().WallSeconds();
    }
    return timeParts_;
}

void DbfFile::CheckStillInPlace(bool now)
{
    const int64_t second =
        std::chrono::duration_cast<std::chrono::seconds>(Files().MonotonicNow().time_since_epoch()).count();
    if (!now && placeCheckedAt_ >= 0 && second == placeCheckedAt_) return;
    placeCheckedAt_ = second;
    if (!FileStillInPlace()) throw DbfWriteError(msg::kFileGone, PathName().c_str());
}

std::string DbfFile::LanguageDriverName() const
{
    const uint8_t* header = Header().Bytes();
    if (tableFormat_ != dbf::TableFormat::tfDbase7 || !header || HeaderLength() < 64) return {};
    const char* name = reinterpret_cast<const char*>(header + 32);
    return std::string(name, 32);
}

std::string DbfFile::MemoFileExtension() const
{
    return tableFormat_ == dbf::TableFormat::tfFoxPro ? ".fpt" : ".dbt";
}

bool DbfFile::HasMemoFields() const
{
    for (int i = 0; i < fieldDefinitions_.Count(); ++i)
        if (fieldDefinitions_.FieldAt(i).UsesMemoFile()) return true;
    return false;
}

bool DbfFile::ProductionIndexFlag() const
{
    const uint8_t* header = Header().Bytes();
    // FoxPro keeps other table flags in that byte.
    if (tableFormat_ == dbf::TableFormat::tfFoxPro) return false;
    return header && HeaderLength() > 28 && header[28] != 0;
}

uint8_t DbfFile::VersionByte() const
{
    const uint8_t* header = Header().Bytes();
    return header ? header[0] : 0;
}

void DbfFile::LastUpdate(int& year, int& month, int& day) const
{
    const uint8_t* header = Header().Bytes();
    if (!header || HeaderLength() < 4) {
        year = month = day = 0;
        return;
    }
    year = 1900 + header[1];
    month = header[2];
    day = header[3];
}

DbfFieldDef* DbfFile::FindField(const std::string& name)
{
    // Field names are matched without regard to ASCII case, whatever the
    // process locale.
    const std::string upper = AsciiUpperText(name);
    for (int i = 0; i < fieldDefinitions_.Count(); ++i)
        if (fieldDefinitions_.FieldAt(i).FieldName() == upper) return &fieldDefinitions_.FieldAt(i);
    return nullptr;
}

}  // namespace dbf
