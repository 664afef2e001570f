// Record locks on the lock area (or on the records' bytes), waits for them
// told to the program, and locks the system will not give back reported.
#include "storage/record_locks.h"

#include "platform/file_system.h"
#include "storage/dbf_errors.h"
#include "storage/lock_wait.h"
#include "storage/paged_file.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>

namespace dbf {

bool RecordLocks::Acquire(int32_t number, bool wait)
{
    if (!owner_.LockingRequired()) return true;
    if (useLockArea_) return LockRange(kLockAreaBase - number, 1, wait);
    return LockRange(owner_.RecordOffset(number), owner_.RecordLength(), wait);
}

void RecordLocks::Release(int32_t number)
{
    if (!owner_.LockingRequired()) return;
    const bool unlocked = useLockArea_ ? UnlockRange(kLockAreaBase - number, 1)
                                       : UnlockRange(owner_.RecordOffset(number), owner_.RecordLength());
    if (!unlocked) RaiseUnlockError();
}

void RecordLocks::RaiseUnlockError() const
{
    throw DbfUnlockError(msg::kCannotUnlock, owner_.PathName().c_str(),
                         std::strerror(file_ ? file_->LastLockError() : 0));
}

bool RecordLocks::AcquireRun(int32_t first, int32_t count)
{
    if (!owner_.LockingRequired()) return true;
    if (count == 1 || !useLockArea_) {
        for (int32_t i = 0; i < count; ++i) {
            if (!Acquire(first + i, false)) {
                ReleaseRun(first, i);
                return false;
            }
        }
        return true;
    }
    // Record n is the byte n below the base: the numbers run downwards.
    return LockRange(kLockAreaBase - (static_cast<int64_t>(first) + count - 1), count, false);
}

void RecordLocks::ReleaseRun(int32_t first, int32_t count)
{
    if (!owner_.LockingRequired() || count <= 0) return;
    if (!useLockArea_) {
        // Every lock is given back even when one of them cannot be.
        bool failed = false;
        for (int32_t i = 0; i < count; ++i)
            failed = !UnlockRange(owner_.RecordOffset(first + i), owner_.RecordLength()) || failed;
        if (failed) RaiseUnlockError();
        return;
    }
    if (!UnlockRange(kLockAreaBase - (static_cast<int64_t>(first) + count - 1), count)) RaiseUnlockError();
}

bool RecordLocks::FindHeld(int32_t first, int32_t count, int32_t& heldFirst, int32_t& heldLast)
{
    if (!owner_.LockingRequired() || !useLockArea_ || !file_ || count <= 0) return false;
    const int64_t start = kLockAreaBase - (static_cast<int64_t>(first) + count - 1);
    uint64_t heldOffset = 0;
    uint64_t heldLength = 0;
    if (!file_->FindConflictingLock(static_cast<uint64_t>(start), static_cast<uint64_t>(count), heldOffset, heldLength))
        return false;
    // Bytes [offset, offset + length) stand for numbers base - offset downwards.
    const int64_t highest = kLockAreaBase - static_cast<int64_t>(heldOffset);
    const int64_t lowest = heldLength == 0 ? 1 : highest - static_cast<int64_t>(heldLength) + 1;
    heldLast = static_cast<int32_t>(std::clamp<int64_t>(highest, 1, INT32_MAX));
    heldFirst = static_cast<int32_t>(std::clamp<int64_t>(lowest, 1, INT32_MAX));
    return true;
}

bool RecordLocks::LockRange(int64_t offset, int64_t length, bool wait)
{
    if (!file_) return true;
    if (offset < 0 || length <= 0) return false;
    const std::string& pathName = owner_.PathName();
    FileSystem& files = owner_.Files();
    // The program hears of a wait (to show it), and of its end, from here.
    LockWaitObserver* const observer = wait ? RegisteredLockWaitObserver() : nullptr;
    const auto started = files.MonotonicNow();
    bool waited = false;
    struct WaitEnd {
        LockWaitObserver* observer;
        const std::string& pathName;
        const bool& waited;
        ~WaitEnd()
        {
            if (observer && waited) observer->WaitEnded(pathName);
        }
    } waitEnd{observer, pathName, waited};
    for (;;) {
        const LockResult r = file_->TryLockRange(static_cast<uint64_t>(offset), static_cast<uint64_t>(length));
        if (r == LockResult::Locked) return true;
        // Anything but another holder (no locks on the file system, say) is
        // an error: the operation never goes on unlocked.
        if (r == LockResult::Failed)
            throw DbfError(msg::kCannotLock, pathName.c_str(), std::strerror(file_->LastLockError()));
        if (!wait) return false;
        if (observer) {
            waited = true;
            observer->Waiting(pathName, std::chrono::duration_cast<std::chrono::milliseconds>(
                                            files.MonotonicNow() - started));
        }
        files.Sleep(std::chrono::milliseconds(10));
    }
}

bool RecordLocks::UnlockRange(int64_t offset, int64_t length)
{
    if (!file_) return true;
    if (offset < 0 || length <= 0) return false;
    return file_->UnlockRange(static_cast<uint64_t>(offset), static_cast<uint64_t>(length));
}

}  // namespace dbf
