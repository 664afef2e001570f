// The one lock-wait observer of the process, registered by the window layer.
#include "storage/lock_wait.h"

#include <atomic>

namespace dbf {

namespace {

std::atomic<LockWaitObserver*> lockWaitObserver{nullptr};

}  // namespace

void SetLockWaitObserver(LockWaitObserver* observer) { lockWaitObserver.store(observer); }

LockWaitObserver* RegisteredLockWaitObserver() { return lockWaitObserver.load(); }

}  // namespace dbf
