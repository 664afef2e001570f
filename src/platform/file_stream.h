// The POSIX file of the file system: a disk file opened with a Windows-style
// share mode (realised with flock) and open-file-description byte-range locks, so that two opens of one file
// exclude each other like two Windows handles, also within one process.
#pragma once

#include "platform/file_system.h"

#include <memory>
#include <string>

namespace dbf {

class FileStream : public File {
public:
    // Opens an existing file (nativePath is a native Linux path). Writable opens
    // take LOCK_EX (DenyWrite) or LOCK_SH (DenyNone) without waiting; read-only
    // opens take none. Raises FileOpenError when the file cannot be opened or
    // its share mode is refused.
    FileStream(const std::string& nativePath, bool writable, FileShare share);
    // Creates the file, or empties it when it exists, for reading and writing,
    // held with LOCK_EX as a created file is held exclusively. A file another
    // handle holds is refused before anything in it changes. Raises
    // FileOpenError "Cannot create file ...".
    static std::unique_ptr<FileStream> Create(const std::string& nativePath);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int64_t Size() override;
    bool SetSize(int64_t size) override;
    int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override;
    int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override;
    // Always a read of the file, past any mapping.
    int64_t ReadChunkAt(int64_t offset, void* buffer, int64_t count) override;

    // Reads from then on copy from a shared mapping of the file, on file
    // systems whose mappings show the same bytes as a read at that moment
    // (local disks and memory file systems); elsewhere reads stay reads.
    // Writes always go through the file. Returns whether reads are mapped.
    bool MapForReading() override;

    // One attempt at a byte-range lock (a read lock on a read-only handle).
    LockResult TryLockRange(uint64_t offset, uint64_t length) override;
    // Whether another handle holds a lock that conflicts with one on the
    // range; if so, the range it covers (length 0: to the end of all bytes).
    bool FindConflictingLock(uint64_t offset, uint64_t length, uint64_t& heldOffset, uint64_t& heldLength) override;
    // The system's error number of the last lock or unlock attempt that failed.
    int LastLockError() const override { return lastLockError_; }
    bool UnlockRange(uint64_t offset, uint64_t length) override;

    // Whether the path still names this open file (not removed, moved away
    // or replaced by another file since it was opened).
    bool StillAt(const std::string& nativePath) const override;

    bool Writable() const override { return writable_; }
    int Descriptor() const { return fd_; }

private:
    FileStream() = default;
    // The file holds at least `end` bytes: mapped reads may reach them.
    void NoteExtent(int64_t end);
    void Unmap();
    // Reads of the file itself, repeated until count bytes or the end.
    int64_t ReadPlainly(int64_t offset, void* buffer, int64_t count);

    int fd_ = -1;
    uint8_t* map_ = nullptr;
    int64_t mapLength_ = 0;  // bytes of address space mapped
    int64_t mapValid_ = 0;   // bytes of the mapping known to lie inside the file
    bool writable_ = false;
    int lastLockError_ = 0;
};

// Creates an empty file when none exists (never truncates). Raises FileOpenError on failure.
void CreateEmptyFile(const std::string& nativePath);

}  // namespace dbf
