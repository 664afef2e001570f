// The record locks of a paged file: a byte of the lock area below
// kLockAreaBase per record number (record 0 the header lock), or the
// record's own bytes where a file has no lock area, by which several
// processes share the file; and the guard that holds one for a scope.
#pragma once

#include <cstdint>
#include <exception>

namespace dbf {

class File;
class PagedFile;

class RecordLocks {
public:
    // Byte of the lock area that stands for record 0 (the header lock); record n
    // is the byte n below it.
    static constexpr int64_t kLockAreaBase = 0xEFFFFFFE;

    // The owner gives the path for messages, the clocks for waits, whether
    // its access mode asks for locking and, without a lock area, the
    // records' places.
    explicit RecordLocks(const PagedFile& owner) : owner_(owner) {}
    RecordLocks(const RecordLocks&) = delete;
    RecordLocks& operator=(const RecordLocks&) = delete;

    // The open file the locks are taken on (none: closed or in memory,
    // where every lock is granted).
    void Attach(File* file) { file_ = file; }
    void SetUseLockArea(bool flag) { useLockArea_ = flag; }
    bool UseLockArea() const { return useLockArea_; }

    // A lock another process holds gives false (at once without wait); a
    // lock that cannot be taken at all raises DbfError, and one the system
    // will not release raises DbfUnlockError.
    bool Acquire(int32_t number, bool wait);
    void Release(int32_t number);
    // The locks of count consecutive record numbers from first, taken at
    // once without waiting (lock-area files); false when any is held.
    bool AcquireRun(int32_t first, int32_t count);
    void ReleaseRun(int32_t first, int32_t count);
    // Whether another process holds a lock among those numbers; if so, the
    // numbers its lock covers (clamped to 1 .. INT32_MAX).
    bool FindHeld(int32_t first, int32_t count, int32_t& heldFirst, int32_t& heldLast);
    bool LockRange(int64_t offset, int64_t length, bool wait);
    bool UnlockRange(int64_t offset, int64_t length);

private:
    [[noreturn]] void RaiseUnlockError() const;

    const PagedFile& owner_;
    File* file_ = nullptr;
    bool useLockArea_ = true;
};

// Holds a record lock, waiting for it (record 0: the header lock), until the
// end of its scope, exceptions included. A lock that cannot be released
// raises DbfError from the end of the scope, unless another error is already
// on its way out (which then stands for the operation).
class RecordLockGuard {
public:
    RecordLockGuard(RecordLocks& locks, int32_t number)
        : locks_(locks), number_(number), exceptionsBefore_(std::uncaught_exceptions())
    {
        locks_.Acquire(number_, true);
    }
    ~RecordLockGuard() noexcept(false)
    {
        try {
            locks_.Release(number_);
        } catch (...) {
            if (std::uncaught_exceptions() == exceptionsBefore_) throw;
        }
    }
    RecordLockGuard(const RecordLockGuard&) = delete;
    RecordLockGuard& operator=(const RecordLockGuard&) = delete;

private:
    RecordLocks& locks_;
    int32_t number_;
    int exceptionsBefore_;
};

}  // namespace dbf
