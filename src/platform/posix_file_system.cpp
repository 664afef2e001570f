// The file system of the operating system: FileStream for files, the POSIX
// calls for folders, sleep and the clocks.
#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "platform/paths.h"

#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <system_error>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace dbf {
namespace {

// localtime_r fills a local std::tm whose year counts from 1900 and month from 0; both are shifted
// to calendar values.
LocalTimeParts PartsOf(time_t seconds, int msec)
{
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, msec};
}

class PosixFiles final : public FileSystem {
public:
    std::unique_ptr<File> Open(const std::string& nativePath, bool writable, FileShare share) override
    {
        return std::make_unique<FileStream>(nativePath, writable, share);
    }
    std::unique_ptr<File> OpenHeldForReading(const std::string& nativePath) override
    {
        auto file = std::make_unique<FileStream>(nativePath, false, FileShare::DenyNone);
        // A read-only FileStream takes no share lock of its own.
        int rc;
        do {
            // A shared, non-blocking flock fails at once with kFileInUse while another holder has
            // an exclusive lock; it is retried only when a signal interrupts it.
            rc = ::flock(file->Descriptor(), LOCK_SH | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) throw FileOpenError(msg::kFileInUse, nativePath.c_str());
        return file;
    }
    std::unique_ptr<File> Create(const std::string& nativePath) override { return FileStream::Create(nativePath); }
    void CreateEmpty(const std::string& nativePath) override { CreateEmptyFile(nativePath); }
    bool IsRegularFile(const std::string& nativePath) override { return dbf::IsRegularFile(nativePath); }
    bool Remove(const std::string& nativePath) override { return ::unlink(nativePath.c_str()) == 0; }
    std::vector<std::string> ListFolder(const std::string& nativePath) override
    {
        std::vector<std::string> names;
        // An empty path lists the current folder; . and .. are left out and the rest come in
        // readdir order.
        DIR* dir = ::opendir(nativePath.empty() ? "." : nativePath.c_str());
        if (!dir) return names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        return names;
    }
    std::string CreateFolders(const std::string& nativePath) override
    {
        std::error_code error;
        std::filesystem::create_directories(nativePath, error);
        // Success is an empty string, also when the folders already existed. Otherwise the error's
        // message is returned, or Not a directory when no error was reported but the path is no
        // folder.
        if (!error && std::filesystem::is_directory(nativePath, error)) return {};
        return error ? error.message() : std::string("Not a directory");
    }

    void Sleep(std::chrono::microseconds duration) override
    {
        // Negative durations sleep zero; 1500000 µs becomes 1 s and 500000000 ns. nanosleep writes
        // the time left back into pause, so an interrupted sleep resumes with only the remainder.
        const auto us = duration.count() < 0 ? 0 : duration.count();
        timespec pause{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
        while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    std::chrono::steady_clock::time_point MonotonicNow() override { return std::chrono::steady_clock::now(); }
    int64_t WallSeconds() override
    {
        // The coarse real-time clock is cheaper to read at lower resolution; only whole seconds
        // are kept.
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &ts);
        return ts.tv_sec;
    }
    LocalTimeParts LocalTime() override
    {
        timeval tv{};
        ::gettimeofday(&tv, nullptr);
        // Microseconds are cut to milliseconds, so 999999 gives 999.
        return PartsOf(tv.tv_sec, static_cast<int>(tv.tv_usec / 1000));
    }
    LocalTimeParts LocalTimeAt(int64_t seconds) override { return PartsOf(static_cast<time_t>(seconds), 0); }
    std::optional<int64_t> SecondsAtLocalTime(const LocalTimeParts& local) override
    {
        std::tm tm{};
        tm.tm_year = local.year - 1900;
        tm.tm_mon = local.month - 1;
        tm.tm_mday = local.day;
        tm.tm_hour = local.hour;
        tm.tm_min = local.minute;
        tm.tm_sec = local.second;
        // -1 lets mktime decide whether daylight saving applies. mktime normalises out-of-range
        // fields, and a result of -1 counts as failure.
        tm.tm_isdst = -1;
        const time_t seconds = std::mktime(&tm);
        if (seconds == static_cast<time_t>(-1)) return std::nullopt;
        return static_cast<int64_t>(seconds);
    }
};

}  // namespace

FileSystem& PosixFileSystem()
{
    // One instance for the process, built on the first call.
    static PosixFiles files;
    return files;
}

// A glibc variable holding the name the program was started under, without its folder.
const char* ProgramShortName() { return program_invocation_short_name; }

}  // namespace dbf
