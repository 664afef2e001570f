// What the engine tells the program while it waits for a lock that another
// process holds: a window can show that it waits, and for which file, and
// keep itself painted. The window layer implements the observer and
// registers it once at start-up; without one the engine waits silently.
#pragma once

#include <chrono>
#include <string>

namespace dbf {

class LockWaitObserver {
public:
    virtual ~LockWaitObserver() = default;

    // Called before each retry (about every 10 ms) while the lock is held
    // elsewhere; waited counts from the first refused try. Must not raise.
    virtual void Waiting(const std::string& pathName, std::chrono::milliseconds waited) = 0;
    // The wait is over: the lock was taken, or the wait ended by an error.
    virtual void WaitEnded(const std::string& pathName) = 0;
};

// Registers the observer (null: none); it must outlive every wait.
void SetLockWaitObserver(LockWaitObserver* observer);
LockWaitObserver* RegisteredLockWaitObserver();

}  // namespace dbf
