// A file system for tests that passes everything to another one (the POSIX
// one) and fails the Nth read, write, truncate, lock or unlock on the files
// whose names match a pattern: once or from then on, as an error (ENOSPC,
// EIO) or as a short write. It counts those operations, so that a loop can
// run an operation clean first to learn how many points it has.
#pragma once

#include "platform/file_system.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbftest {

enum class FaultOp { Read, Write, Truncate, Lock, Unlock };
inline constexpr size_t kFaultOps = 5;

struct Fault {
    FaultOp op = FaultOp::Write;
    int64_t nth = 1;          // the operation to fail, counted from 1 after Arm
    bool persistent = false;  // fail it and every later one of its kind
    bool shortWrite = false;  // a write stores the first half of its bytes and reports that many
    int error = 28;           // errno of the failure (ENOSPC)
    // Only writes that make the file longer fail (a full disk still lets
    // bytes inside a file be overwritten); the others count but pass.
    bool growingOnly = false;
};

class FaultFileSystem final : public dbf::FileSystem {
public:
    explicit FaultFileSystem(dbf::FileSystem& base = dbf::PosixFileSystem());

    // Files whose base name matches the shell pattern (fnmatch, "*" for all)
    // are counted and may fail; others pass untouched.
    void SetPattern(const std::string& pattern) { pattern_ = pattern; }
    // Starts counting from zero; the fault (if any) fires at its count.
    void Arm(const Fault& fault);
    // Adds a fault of another kind of operation to the armed one (a write
    // failing and then the truncate that would mend it).
    void ArmAlso(const Fault& fault);
    // Counts from zero with no fault.
    void CountOnly();
    void Disarm() { armed_ = false; }
    int64_t Count(FaultOp op) const { return counts_[static_cast<size_t>(op)]; }
    // How many operations were failed since Arm.
    int64_t Fired() const { return fired_; }

    // Called by the files; true when this operation is to fail.
    bool ShouldFail(FaultOp op, const std::string& nativePath, int& error, bool growing = true);
    bool Matches(const std::string& nativePath) const;
    // The fault armed for writes (how a failed one fails).
    const Fault& ArmedWrite() const;

    std::unique_ptr<dbf::File> Open(const std::string& nativePath, bool writable, dbf::FileShare share) override;
    std::unique_ptr<dbf::File> OpenHeldForReading(const std::string& nativePath) override;
    std::unique_ptr<dbf::File> Create(const std::string& nativePath) override;
    void CreateEmpty(const std::string& nativePath) override { base_.CreateEmpty(nativePath); }
    bool IsRegularFile(const std::string& nativePath) override { return base_.IsRegularFile(nativePath); }
    bool Remove(const std::string& nativePath) override { return base_.Remove(nativePath); }
    std::vector<std::string> ListFolder(const std::string& nativePath) override
    {
        return base_.ListFolder(nativePath);
    }
    std::string CreateFolders(const std::string& nativePath) override { return base_.CreateFolders(nativePath); }
    void Sleep(std::chrono::microseconds duration) override { base_.Sleep(duration); }
    std::chrono::steady_clock::time_point MonotonicNow() override { return base_.MonotonicNow(); }
    int64_t WallSeconds() override { return base_.WallSeconds(); }
    dbf::LocalTimeParts LocalTime() override { return base_.LocalTime(); }
    dbf::LocalTimeParts LocalTimeAt(int64_t seconds) override { return base_.LocalTimeAt(seconds); }
    std::optional<int64_t> SecondsAtLocalTime(const dbf::LocalTimeParts& local) override
    {
        return base_.SecondsAtLocalTime(local);
    }

private:
    dbf::FileSystem& base_;
    std::string pattern_ = "*";
    std::vector<Fault> faults_;
    bool armed_ = false;
    std::array<int64_t, kFaultOps> counts_{};
    int64_t fired_ = 0;
};

}  // namespace dbftest
