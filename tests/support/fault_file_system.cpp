// The failing file system of the tests: files that wrap the real ones and ask
// their file system before each operation whether it is the one to fail.
#include "fault_file_system.h"

#include <cerrno>
#include <fnmatch.h>

namespace dbftest {
namespace {

// Wraps one file opened through FaultFileSystem. Each operation that can fail first asks the
// owning file system, passing the native path the file was opened with so that the name pattern
// applies, and reaches the wrapped file only when no fault fires.
class FaultFile final : public dbf::File {
public:
    FaultFile(FaultFileSystem& files, std::unique_ptr<dbf::File> base, std::string nativePath)
        : files_(files), base_(std::move(base)), path_(std::move(nativePath))
    {
    }

    int64_t Size() override { return base_->Size(); }
    bool SetSize(int64_t size) override
    {
        int error = 0;
        // When a fault fires, this returns false with errno set and leaves the base file
        // untouched, so its size stays as it was.
        if (files_.ShouldFail(FaultOp::Truncate, path_, error)) {
            errno = error;
            return false;
        }
        return base_->SetSize(size);
    }
    int64_t ReadAt(int64_t offset, void* buffer, int64_t count) override
    {
        int error = 0;
        // Zero-byte reads skip the check, so they neither count toward nth nor fire.
        if (count > 0 && files_.ShouldFail(FaultOp::Read, path_, error)) {
            errno = error;
            return -1;
        }
        return base_->ReadAt(offset, buffer, count);
    }
    int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) override
    {
        int error = 0;
        // The growing flag tells whether the write reaches past the current end: 10 bytes at
        // offset 95 of a 100-byte file is growing, so a growingOnly fault fires on it, while an
        // overwrite inside the file only counts.
        if (count > 0 && files_.ShouldFail(FaultOp::Write, path_, error, offset + count > base_->Size())) {
            int64_t done = 0;
            // A short write really stores count / 2 bytes (3 of 7) and returns that number;
            // otherwise 0 is returned. In both cases errno carries the fault's error.
            if (files_.ArmedWrite().shortWrite && count > 1) done = base_->WriteAt(offset, buffer, count / 2);
            errno = error;
            return done;
        }
        return base_->WriteAt(offset, buffer, count);
    }

    dbf::LockResult TryLockRange(uint64_t offset, uint64_t length) override
    {
        int error = 0;
        if (files_.ShouldFail(FaultOp::Lock, path_, error)) {
            // Lock failures are reported through LastLockError rather than errno, so the injected
            // error is stored there for the caller to read.
            lastLockError_ = error;
            return dbf::LockResult::Failed;
        }
        const dbf::LockResult result = base_->TryLockRange(offset, length);
        lastLockError_ = base_->LastLockError();
        return result;
    }
    bool FindConflictingLock(uint64_t offset, uint64_t length, uint64_t& heldOffset, uint64_t& heldLength) override
    {
        return base_->FindConflictingLock(offset, length, heldOffset, heldLength);
    }
    int LastLockError() const override { return lastLockError_; }
    bool UnlockRange(uint64_t offset, uint64_t length) override
    {
        int error = 0;
        if (files_.ShouldFail(FaultOp::Unlock, path_, error)) {
            lastLockError_ = error;
            return false;
        }
        const bool unlocked = base_->UnlockRange(offset, length);
        // A successful unlock leaves the earlier lock error in place.
        if (!unlocked) lastLockError_ = base_->LastLockError();
        return unlocked;
    }
    bool StillAt(const std::string& nativePath) const override { return base_->StillAt(nativePath); }
    bool Writable() const override { return base_->Writable(); }
    // Reads stay reads, so that a read fault is seen.

private:
    FaultFileSystem& files_;
    std::unique_ptr<dbf::File> base_;
    std::string path_;
    int lastLockError_ = 0;
};

}  // namespace

FaultFileSystem::FaultFileSystem(dbf::FileSystem& base) : base_(base) {}

void FaultFileSystem::Arm(const Fault& fault)
{
    // Arm drops every fault set before, then zeroes the per-operation counts and the fired total,
    // so nth counts from this call.
    faults_.assign(1, fault);
    armed_ = true;
    counts_.fill(0);
    fired_ = 0;
}

// ArmAlso neither resets the counts nor sets armed_, so it only takes effect after Arm.
void FaultFileSystem::ArmAlso(const Fault& fault) { faults_.push_back(fault); }

const Fault& FaultFileSystem::ArmedWrite() const
{
    // With no write fault armed, a default Fault is returned, and its shortWrite is false.
    static const Fault none;
    for (const Fault& fault : faults_)
        if (fault.op == FaultOp::Write) return fault;
    return none;
}

void FaultFileSystem::CountOnly()
{
    armed_ = false;
    counts_.fill(0);
    fired_ = 0;
}

bool FaultFileSystem::Matches(const std::string& nativePath) const
{
    const size_t slash = nativePath.rfind('/');
    const std::string name = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
    // Only the base name is matched, ignoring case: the pattern *.dbf matches /tmp/x/T.DBF.
    return ::fnmatch(pattern_.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool FaultFileSystem::ShouldFail(FaultOp op, const std::string& nativePath, int& error, bool growing)
{
    if (!Matches(nativePath)) return false;
    // A matching file counts every operation even while disarmed, which is what lets CountOnly
    // measure how many points a clean run has.
    const int64_t n = ++counts_[static_cast<size_t>(op)];
    if (!armed_) return false;
    for (const Fault& fault : faults_) {
        if (op != fault.op) continue;
        // Faults are tried in order and the first that matches fires: with nth 3 the third
        // operation fails, and if persistent is set the fourth and every later one fail too.
        if (n != fault.nth && !(fault.persistent && n > fault.nth)) continue;
        if (fault.growingOnly && !growing) continue;
        ++fired_;
        error = fault.error;
        return true;
    }
    return false;
}

std::unique_ptr<dbf::File> FaultFileSystem::Open(const std::string& nativePath, bool writable, dbf::FileShare share)
{
    // Every opened or created file is wrapped, whether its name matches or not; Matches decides at
    // each operation.
    return std::make_unique<FaultFile>(*this, base_.Open(nativePath, writable, share), nativePath);
}

std::unique_ptr<dbf::File> FaultFileSystem::OpenHeldForReading(const std::string& nativePath)
{
    return std::make_unique<FaultFile>(*this, base_.OpenHeldForReading(nativePath), nativePath);
}

std::unique_ptr<dbf::File> FaultFileSystem::Create(const std::string& nativePath)
{
    return std::make_unique<FaultFile>(*this, base_.Create(nativePath), nativePath);
}

}  // namespace dbftest
