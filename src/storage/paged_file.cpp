// Opening, closing, reading and writing a paged file, and its header.
#include "storage/paged_file.h"

#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/scope_exit.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace dbf {

bool AccessModeCreates(FileAccessMode mode)
{
    return mode == FileAccessMode::amMemoryNew || mode == FileAccessMode::amExclusiveNew ||
           mode == FileAccessMode::amSharedNew;
}

bool AccessModeShared(FileAccessMode mode)
{
    return mode == FileAccessMode::amSharedNew || mode == FileAccessMode::amSharedExisting ||
           mode == FileAccessMode::amSharedReadOnly;
}

bool AccessModeReadOnly(FileAccessMode mode)
{
    return mode == FileAccessMode::amReadOnly || mode == FileAccessMode::amSharedReadOnly;
}

bool AccessModeExclusive(FileAccessMode mode)
{
    return mode == FileAccessMode::amExclusiveNew || mode == FileAccessMode::amExclusiveExisting;
}

bool AccessModeInMemory(FileAccessMode mode)
{
    return mode == FileAccessMode::amMemoryNew || mode == FileAccessMode::amMemoryExisting;
}

PagedFile::PagedFile() : files_(EngineGlobals().Files) {}

PagedFile::~PagedFile()
{
    try {
        PagedFile::CloseStorage();
    } catch (...) {
        // A destructor must not throw; a failed header write is already noted.
    }
}

void PagedFile::SetPathName(const std::string& name)
{
    if (!isOpen_) pathName_ = name;
}

void PagedFile::SetMemoryStream(Stream* stream)
{
    if (!isOpen_) handedStream_ = stream;
}

void PagedFile::SetFileSystem(FileSystem& files)
{
    if (!isOpen_) files_ = &files;
}

void PagedFile::SetRecordLength(int32_t length)
{
    if (length == recordLength_) return;
    recordLength_ = length;
    pageLength_ = length;
    pagesPerRecord_ = pageLength_ != 0 ? recordLength_ / pageLength_ : 0;
    countStale_ = true;
}

void PagedFile::SetPageLength(int32_t length)
{
    if (length == pageLength_) return;
    pageLength_ = length;
    pagesPerRecord_ = pageLength_ != 0 ? recordLength_ / pageLength_ : 0;
    countStale_ = true;
}

void PagedFile::SetHeaderLength(int32_t length)
{
    if (length == headerLength_) return;
    SaveHeaderIfChanged();
    headerLength_ = length < 0 ? 0 : length;
    header_.Resize(headerLength_);
    countStale_ = true;
    LoadHeader();
}

void PagedFile::SetPagesAfterHeader(bool flag)
{
    if (flag == pagesAfterHeader_) return;
    pagesAfterHeader_ = flag;
    countStale_ = true;
}

File* PagedFile::DiskStream() const
{
    return AccessModeInMemory(accessMode_) ? nullptr : ownedStream_.get();
}

void PagedFile::OpenStorage()
{
    if (isOpen_) return;
    requestedAccessMode_ = accessMode_;
    if (AccessModeInMemory(accessMode_)) {
        if (handedStream_) {
            stream_ = handedStream_;
        } else {
            accessMode_ = FileAccessMode::amMemoryNew;
            ownMemoryStream_ = std::make_unique<MemoryStream>();
            stream_ = ownMemoryStream_.get();
        }
    } else {
        const std::string native = NativePath(pathName_);
        nativePath_ = native;
        // A failure on the way leaves the mode as it was asked for: a mode
        // turned into a creating one must not empty the file at the next try.
        bool opened = false;
        const ScopeExit keepRequestedMode([&] {
            if (!opened) accessMode_ = requestedAccessMode_;
        });
        if (!files_->IsRegularFile(native)) {
            if (createIfMissing_) {
                if (accessMode_ == FileAccessMode::amExclusiveExisting) accessMode_ = FileAccessMode::amExclusiveNew;
                else if (accessMode_ == FileAccessMode::amSharedExisting ||
                         accessMode_ == FileAccessMode::amSharedReadOnly)
                    accessMode_ = FileAccessMode::amSharedNew;
            }
            if (AccessModeCreates()) {
                files_->CreateEmpty(native);
            } else {
                throw Exception(msg::kFileNotFound, pathName_.c_str());
            }
        }
        const bool readOnly = AccessModeReadOnly();
        const FileShare share = dbf::AccessModeExclusive(accessMode_) ? FileShare::DenyWrite : FileShare::DenyNone;
        std::unique_ptr<File> file = files_->Open(native, !readOnly, share);
        // Emptying happens only once the share mode is granted, so a file that
        // another process holds is never cut.
        if (AccessModeCreates() && !file->SetSize(0)) {
            // An old file that cannot be emptied stays as it was.
            throw DbfWriteError(msg::kWriteError);
        }
        // Reads in order then come from the page cache without a system call
        // each, and are never older than a read at that moment would be.
        file->MapForReading();
        ownedStream_ = std::move(file);
        stream_ = ownedStream_.get();
        locks_.Attach(ownedStream_.get());
        opened = true;
    }
    gather_ = gatherWhenExclusive_ && dbf::AccessModeExclusive(accessMode_);
    pending_.clear();
    knownFileSize_ = stream_->Size();
    lockingRequired_ = AccessModeShared();
    countStale_ = true;
    isOpen_ = true;
}

void PagedFile::CloseStorage()
{
    if (!isOpen_) return;
    SaveHeaderIfChanged();
    gather_ = false;
    pending_.clear();
    pending_.shrink_to_fit();
    locks_.Attach(nullptr);
    ownedStream_.reset();
    ownMemoryStream_.reset();
    stream_ = nullptr;
    accessMode_ = requestedAccessMode_;
    isOpen_ = false;
    lastCheckedCount_ = 0;
}

bool PagedFile::FileStillInPlace() const
{
    const File* file = DiskStream();
    if (!isOpen_ || !file || !file->Writable()) return true;
    return file->StillAt(nativePath_);
}

void PagedFile::EraseFile()
{
    if (!isOpen_ && !pathName_.empty()) files_->Remove(NativePath(pathName_));
}

void PagedFile::BeginExclusiveAccess()
{
    if (savedAccessMode_ || !AccessModeShared()) return;
    savedAccessMode_ = accessMode_ == FileAccessMode::amSharedReadOnly ? FileAccessMode::amSharedReadOnly
                                                                      : FileAccessMode::amSharedExisting;
    CloseStorage();
    accessMode_ = FileAccessMode::amExclusiveExisting;
    try {
        OpenStorage();
    } catch (const FileOpenError&) {
        // Another process has the file open: return to the shared mode;
        // RequireExclusiveAccess reports it.
        EndExclusiveAccess();
    }
}

void PagedFile::EndExclusiveAccess()
{
    if (!savedAccessMode_) return;
    CloseStorage();
    accessMode_ = *savedAccessMode_;
    savedAccessMode_.reset();
    OpenStorage();
}

void PagedFile::RequireExclusiveAccess() const
{
    if (AccessModeShared()) throw DbfError(msg::kNeedExclusiveAccess);
}

int64_t PagedFile::RecordOffset(int32_t number) const
{
    if (pagesAfterHeader_) {
        if (number == 0) return 0;
        return static_cast<int64_t>(headerStart_) + headerLength_ + static_cast<int64_t>(number - 1) * pageLength_;
    }
    return static_cast<int64_t>(number) * pageLength_;
}

int32_t PagedFile::CountRecords()
{
    if (lockingRequired_ && stream_) {
        const int64_t size = stream_->Size();
        if (size != knownFileSize_) {
            knownFileSize_ = size;
            countStale_ = true;
        }
    }
    if (!countStale_) return knownRecordCount_;
    int64_t count = 0;
    if (pageLength_ != 0 && isOpen_) {
        const int64_t data = pagesAfterHeader_ ? knownFileSize_ - headerLength_ - headerStart_ : knownFileSize_;
        count = data > 0 ? data / pageLength_ : 0;
    }
    knownRecordCount_ = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
    countStale_ = false;
    return knownRecordCount_;
}

bool PagedFile::TruncateToRecords(int32_t count)
{
    if (!pending_.empty()) FlushWrites();
    if (count == CountRecords()) return true;
    const int64_t size = pagesAfterHeader_ ? static_cast<int64_t>(headerStart_) + headerLength_ +
                                                 static_cast<int64_t>(count) * pageLength_
                                           : static_cast<int64_t>(count) * pageLength_;
    if (stream_ && !stream_->SetSize(size)) {
        knownFileSize_ = stream_->Size();
        countStale_ = true;
        return false;
    }
    knownFileSize_ = size;
    knownRecordCount_ = count;
    countStale_ = false;
    return true;
}

bool PagedFile::RecordExists(int32_t number)
{
    if (!AccessModeShared() || number > lastCheckedCount_) lastCheckedCount_ = CountRecords();
    return number >= 0 && number <= lastCheckedCount_;
}

void PagedFile::NoteStreamExtent(int64_t offset)
{
    if (offset > knownFileSize_) {
        knownFileSize_ = offset;
        countStale_ = true;
    }
}

int32_t PagedFile::ReadBytesAt(void* buffer, int32_t length, int64_t offset)
{
    if (!stream_ || length <= 0) return 0;
    if (!pending_.empty() && offset < pendingOffset_ + static_cast<int64_t>(pending_.size()) &&
        offset + length > pendingOffset_) {
        // Gathered bytes are the current ones; a read across their edge
        // writes them first.
        if (offset >= pendingOffset_ && offset + length <= pendingOffset_ + static_cast<int64_t>(pending_.size())) {
            std::memcpy(buffer, pending_.data() + (offset - pendingOffset_), static_cast<size_t>(length));
            stream_->Seek(offset + length);
            return length;
        }
        FlushWrites();
    }
    stream_->Seek(offset);
    const int64_t n = stream_->Read(buffer, length);
    // A read the system failed is no end of the file: nothing read may pass
    // for a record, a memo or a page.
    if (n < 0) throw StreamError(msg::kStreamRead);
    // Bytes read past the known end: the file has grown (another process
    // appended) at least that far, and no further than what was read, so
    // reading past the end cannot invent records.
    if (n > 0) NoteStreamExtent(offset + n);
    return static_cast<int32_t>(n);
}

int32_t PagedFile::ReadBytesPlainlyAt(void* buffer, int32_t length, int64_t offset)
{
    if (!stream_ || length <= 0) return 0;
    if (!pending_.empty() && offset < pendingOffset_ + static_cast<int64_t>(pending_.size()) &&
        offset + length > pendingOffset_)
        FlushWrites();
    const int64_t n = stream_->ReadChunkAt(offset, buffer, length);
    if (n < 0) throw StreamError(msg::kStreamRead);
    if (n > 0) NoteStreamExtent(offset + n);
    return static_cast<int32_t>(n);
}

void PagedFile::WriteBytesAt(const void* buffer, int32_t length, int64_t offset)
{
    if (!stream_) {
        writeFailed_ = true;
        return;
    }
    if (length <= 0) {
        stream_->Seek(offset);
        NoteStreamExtent(offset);
        return;
    }
    if (gather_) {
        GatherWrite(buffer, length, offset);
        return;
    }
    stream_->Seek(offset);
    const int64_t written = stream_->Write(buffer, length);
    NoteStreamExtent(offset + std::max<int64_t>(written, 0));
    // A short write leaves a torn record on disk, so it counts as failed too.
    if (written != length) writeFailed_ = true;
}

namespace {
// Gathered bytes are written once they reach this size.
constexpr size_t kGatherLimit = 512 * 1024;
}  // namespace

void PagedFile::GatherWrite(const void* buffer, int32_t length, int64_t offset)
{
    const int64_t pendingEnd = pendingOffset_ + static_cast<int64_t>(pending_.size());
    if (pending_.empty() || offset < pendingOffset_ || offset > pendingEnd) {
        // Not next to what is gathered: that goes out first, in order.
        if (!pending_.empty()) FlushWrites();
        pendingOffset_ = offset;
    }
    const size_t at = static_cast<size_t>(offset - pendingOffset_);
    if (at + static_cast<size_t>(length) > pending_.size()) pending_.resize(at + static_cast<size_t>(length));
    std::memcpy(pending_.data() + at, buffer, static_cast<size_t>(length));
    stream_->Seek(offset + length);
    NoteStreamExtent(offset + length);
    if (pending_.size() >= kGatherLimit) FlushWrites();
}

int64_t PagedFile::WritePending()
{
    if (pending_.empty()) return 0;
    const int64_t size = static_cast<int64_t>(pending_.size());
    const int64_t written = stream_ ? std::max<int64_t>(stream_->WriteAt(pendingOffset_, pending_.data(), size), 0) : 0;
    if (written != size) {
        writeFailed_ = true;
        lost_.swap(pending_);
        lostOffset_ = pendingOffset_;
        // The cached size counted the gathered bytes; the file has what it has.
        if (stream_) {
            knownFileSize_ = stream_->Size();
            countStale_ = true;
        }
    }
    pending_.clear();
    return written;
}

void PagedFile::DiscardPending()
{
    lost_.swap(pending_);
    lostOffset_ = pendingOffset_;
    pending_.clear();
    if (stream_) {
        knownFileSize_ = stream_->Size();
        countStale_ = true;
    }
}

void PagedFile::WriteBytesNow(const void* buffer, int32_t length, int64_t offset)
{
    const bool gather = gather_;
    gather_ = false;
    WriteBytesAt(buffer, length, offset);
    gather_ = gather;
}

void PagedFile::FlushWrites()
{
    WritePending();
    SaveHeaderIfChanged();
}

int32_t PagedFile::FetchRecord(int32_t number, void* buffer)
{
    return ReadBytesAt(buffer, recordLength_, RecordOffset(number));
}

void PagedFile::StoreRecord(int32_t number, const void* buffer)
{
    // The cached size follows the write (NoteStreamExtent): appending raises
    // the count without asking the stream.
    WriteBytesAt(buffer, recordLength_, RecordOffset(number));
}

void PagedFile::LoadHeader()
{
    SaveHeaderIfChanged();
    if (headerLength_ == 0) return;
    if (!stream_) {
        header_.Resize(headerLength_);
        return;
    }
    // What the file lacks reads as zeros; a failed read is an error.
    header_.ReadFrom(*stream_, headerStart_);
}

void PagedFile::SaveHeaderIfChanged()
{
    // The header follows the bytes gathered before it.
    if (!pending_.empty()) FlushWrites();
    if (!header_.Changed()) return;
    if (stream_ && headerLength_ > 0) {
        if (!header_.WriteTo(*stream_, headerStart_)) writeFailed_ = true;
        const int64_t end = static_cast<int64_t>(headerStart_) + headerLength_;
        NoteStreamExtent(end);
    }
    header_.ClearChanged();
}

void PagedFile::SaveHeader()
{
    header_.MarkChanged();
    if (lockingRequired_) SaveHeaderIfChanged();
}

}  // namespace dbf
