// The operating system as the engine reaches it: files (positioned reads and
// writes, size, byte-range locks, whether a path still names an open file),
// folders, sleep and the clocks, behind one interface, so that a test can put
// a file system that fails on cue in place of the real one.
#pragma once

#include "platform/date_time.h"
#include "platform/stream.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dbf {

enum class FileShare {
    DenyNone,   // others may read and write
    DenyWrite,  // others may only read
};

enum class LockResult {
    Locked,
    Conflict,  // another handle holds a conflicting lock
    Failed,    // any other failure
};

// An open file: a stream with byte-range locks.
class File : public Stream {
public:
    // One attempt at a byte-range lock (a read lock on a read-only handle).
    virtual LockResult TryLockRange(uint64_t offset, uint64_t length) = 0;
    // Whether another handle holds a lock that conflicts with one on the
    // range; if so, the range it covers (length 0: to the end of all bytes).
    virtual bool FindConflictingLock(uint64_t offset, uint64_t length, uint64_t& heldOffset,
                                     uint64_t& heldLength) = 0;
    // The system's error number of the last lock or unlock attempt that failed.
    virtual int LastLockError() const = 0;
    virtual bool UnlockRange(uint64_t offset, uint64_t length) = 0;
    // Whether the path still names this open file (not removed, moved away
    // or replaced by another file since it was opened): same device and inode.
    virtual bool StillAt(const std::string& nativePath) const = 0;
    virtual bool Writable() const = 0;
    // Lets reads come from a mapping of the file where that is as current as
    // a read; returns whether they do.
    virtual bool MapForReading() { return false; }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Opens an existing file with a share mode (see FileStream). Raises FileOpenError.
    virtual std::unique_ptr<File> Open(const std::string& nativePath, bool writable, FileShare share) = 0;
    // Opens an existing file for reading and holds it, until closed, against
    // writers that want it alone (the source of a copy: a target that is the
    // source itself is then refused instead of emptied). Raises FileOpenError.
    virtual std::unique_ptr<File> OpenHeldForReading(const std::string& nativePath) = 0;
    // Creates or empties a file held exclusively. Raises FileOpenError.
    virtual std::unique_ptr<File> Create(const std::string& nativePath) = 0;
    // Creates an empty file when none exists (never truncates). Raises FileOpenError.
    virtual void CreateEmpty(const std::string& nativePath) = 0;
    virtual bool IsRegularFile(const std::string& nativePath) = 0;
    virtual bool Remove(const std::string& nativePath) = 0;
    // The names in a folder, without "." and "..".
    virtual std::vector<std::string> ListFolder(const std::string& nativePath) = 0;
    // Creates a folder and the folders above it that are missing; an empty
    // text when it exists afterwards, the system's reason otherwise.
    virtual std::string CreateFolders(const std::string& nativePath) = 0;

    virtual void Sleep(std::chrono::microseconds duration) = 0;
    // A clock that only goes forward, for measuring waits.
    virtual std::chrono::steady_clock::time_point MonotonicNow() = 0;
    // Seconds since 1970 of the wall clock, read cheaply (to the last tick).
    virtual int64_t WallSeconds() = 0;
    virtual LocalTimeParts LocalTime() = 0;
    // The local time of a moment given in seconds since 1970.
    virtual LocalTimeParts LocalTimeAt(int64_t seconds) = 0;
    // The moment (seconds since 1970) a local time names; none when the
    // system cannot place it.
    virtual std::optional<int64_t> SecondsAtLocalTime(const LocalTimeParts& local) = 0;
};

// The operating system's own file system; lives as long as the process.
FileSystem& PosixFileSystem();

// The short name the program was started by (for messages).
const char* ProgramShortName();

}  // namespace dbf
