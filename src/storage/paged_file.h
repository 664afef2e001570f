// A file seen as an optional header followed by numbered fixed-size records
// (pages, blocks), on disk or in a memory stream, with the byte-range locks
// by which several processes share it. Base of the table, memo and index files.
// The record locks (record_locks.h) and the header in memory (file_header.h)
// are parts of their own, reached through Locks() and Header().
#pragma once

#include "platform/stream.h"
#include "storage/file_header.h"
#include "storage/record_locks.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbf {

class File;
class FileSystem;

enum class FileAccessMode {
    amReadOnly = 0,
    amMemoryNew = 1,
    amMemoryExisting = 2,
    amExclusiveNew = 3,
    amExclusiveExisting = 4,
    amSharedNew = 5,
    amSharedExisting = 6,
    amSharedReadOnly = 7,
};

bool AccessModeCreates(FileAccessMode mode);
bool AccessModeShared(FileAccessMode mode);
bool AccessModeInMemory(FileAccessMode mode);
// The file is opened for reading only: nothing may be written to it.
bool AccessModeReadOnly(FileAccessMode mode);
// The file is held alone by this process (opened exclusively).
bool AccessModeExclusive(FileAccessMode mode);

class PagedFile {
public:
    PagedFile();
    virtual ~PagedFile();
    PagedFile(const PagedFile&) = delete;
    PagedFile& operator=(const PagedFile&) = delete;

    // Configuration (while closed).
    void SetPathName(const std::string& name);
    const std::string& PathName() const { return pathName_; }
    void SetMemoryStream(Stream* stream);  // not owned
    // The file system the file is opened through (not owned; it outlives the
    // file). The engine's (EngineGlobals().Files) when none is set.
    void SetFileSystem(FileSystem& files);
    FileSystem& Files() const { return *files_; }
    void SetAccessMode(FileAccessMode mode) { accessMode_ = mode; }
    FileAccessMode AccessMode() const { return accessMode_; }
    void SetCreateIfMissing(bool flag) { createIfMissing_ = flag; }
    bool CreateIfMissing() const { return createIfMissing_; }
    // Whether writes are gathered in the exclusive modes on disk (no other
    // process writes then, so nobody waits for them); set by the owner.
    void SetGatherWritesWhenExclusive(bool flag) { gatherWhenExclusive_ = flag; }
    bool GatheringWrites() const { return gather_; }

    virtual void SetRecordLength(int32_t length);
    virtual void SetHeaderLength(int32_t length);
    virtual void SetPagesAfterHeader(bool flag);
    void SetPageLength(int32_t length);

    int32_t HeaderStart() const { return headerStart_; }
    int32_t HeaderLength() const { return headerLength_; }
    int32_t RecordLength() const { return recordLength_; }
    int32_t PageLength() const { return pageLength_; }
    int32_t PagesPerRecord() const { return pagesPerRecord_; }
    bool IsOpen() const { return isOpen_; }
    bool LockingRequired() const { return lockingRequired_; }
    Stream* DataStream() const { return stream_; }
    std::optional<FileAccessMode> SavedAccessMode() const { return savedAccessMode_; }
    void SetSavedAccessMode(std::optional<FileAccessMode> mode) { savedAccessMode_ = mode; }

    // Opening and closing.
    virtual void OpenStorage();
    virtual void CloseStorage();
    void EraseFile();
    virtual void BeginExclusiveAccess();
    virtual void EndExclusiveAccess();
    void RequireExclusiveAccess() const;
    bool AccessModeCreates() const { return dbf::AccessModeCreates(accessMode_); }
    bool AccessModeShared() const { return dbf::AccessModeShared(accessMode_); }
    bool AccessModeReadOnly() const { return dbf::AccessModeReadOnly(accessMode_); }

    // Records and header.
    int64_t RecordOffset(int32_t number) const;
    virtual int32_t CountRecords();
    // Cuts or extends the file to count records; false when the file would
    // not change size (the size known is then the file's).
    bool TruncateToRecords(int32_t count);
    bool RecordExists(int32_t number);
    virtual int32_t FetchRecord(int32_t number, void* buffer);
    virtual void StoreRecord(int32_t number, const void* buffer);
    int32_t ReadBytesAt(void* buffer, int32_t length, int64_t offset);
    // The same with plain reads, never through the mapping: a long pass over
    // the file neither faults the mapping in page by page nor leaves the
    // whole file counted as this process's memory.
    int32_t ReadBytesPlainlyAt(void* buffer, int32_t length, int64_t offset);
    void WriteBytesAt(const void* buffer, int32_t length, int64_t offset);
    void LoadHeader();
    void SaveHeaderIfChanged();
    virtual void SaveHeader();
    virtual void FinishPendingWork() {}
    // Writes what gathering holds back. Subclasses write what must precede
    // it first and what must follow it after (the table: its memo file, then
    // its records, then its header).
    virtual void FlushWrites();
    // The record count as last computed, without asking the stream.
    int32_t KnownRecordCount() const { return knownRecordCount_; }
    // The header's bytes in memory and their changed flag.
    FileHeader& Header() { return header_; }
    const FileHeader& Header() const { return header_; }

    // False when the file open for writing on disk is no longer the one its
    // path names (removed or replaced meanwhile): what is written is lost.
    bool FileStillInPlace() const;

    void ClearWriteFailure() { writeFailed_ = false; }
    bool WriteFailed() const { return writeFailed_; }

    // The record locks, taken on the open file in the shared modes.
    RecordLocks& Locks() { return locks_; }

protected:
    int64_t KnownFileSize() const { return knownFileSize_; }
    void MarkCountStale() { countStale_ = true; }

    // Gathered bytes not yet written: where they start and what they are.
    int64_t PendingOffset() const { return pendingOffset_; }
    const std::vector<uint8_t>& PendingBytes() const { return pending_; }
    // Writes the gathered bytes; returns how many of them reached the file
    // (all on success). Sets WriteFailed on a short write. The bytes stay
    // readable through LostBytes until the next write.
    int64_t WritePending();
    // Gives up the gathered bytes unwritten; they become the lost bytes.
    void DiscardPending();
    // Writes at once, past any gathering (what a failure handler writes).
    void WriteBytesNow(const void* buffer, int32_t length, int64_t offset);
    const std::vector<uint8_t>& LostBytes() const { return lost_; }
    int64_t LostOffset() const { return lostOffset_; }
    void DropLostBytes() { lost_.clear(); }

private:
    void NoteStreamExtent(int64_t end);
    File* DiskStream() const;
    void GatherWrite(const void* buffer, int32_t length, int64_t offset);

    Stream* stream_ = nullptr;             // the open stream (owned through ownedStream_ in disk modes)
    std::unique_ptr<File> ownedStream_;
    FileSystem* files_;
    Stream* handedStream_ = nullptr;       // memory stream handed in by the owner
    std::unique_ptr<MemoryStream> ownMemoryStream_;
    int32_t headerStart_ = 0;  // where the header lies in the file (always its start)
    int32_t headerLength_ = 0;
    int32_t recordLength_ = 0;
    int32_t pageLength_ = 0;
    int32_t knownRecordCount_ = 0;
    int32_t pagesPerRecord_ = 0;
    int64_t knownFileSize_ = 0;
    int32_t lastCheckedCount_ = 0;
    FileHeader header_;
    RecordLocks locks_{*this};
    bool isOpen_ = false;
    bool countStale_ = false;
    bool pagesAfterHeader_ = true;
    FileAccessMode accessMode_ = FileAccessMode::amSharedReadOnly;
    std::optional<FileAccessMode> savedAccessMode_;
    FileAccessMode requestedAccessMode_ = FileAccessMode::amSharedReadOnly;
    bool createIfMissing_ = false;
    bool lockingRequired_ = false;
    std::string pathName_;
    std::string nativePath_;  // the path resolved when the file was opened
    bool writeFailed_ = false;
    bool gatherWhenExclusive_ = false;
    bool gather_ = false;
    std::vector<uint8_t> pending_;  // gathered bytes, to be written at pendingOffset_
    int64_t pendingOffset_ = 0;
    std::vector<uint8_t> lost_;     // the bytes of the last WritePending that failed
    int64_t lostOffset_ = 0;
};

}  // namespace dbf
