/*
 * Implements the shared test helpers: a private temporary folder that is removed with its contents
 * on destruction, reading and writing whole files as bytes, making a missing locale with
 * localedef, and finding the shared test tables through DBF_SHARED_DIR.
 */
#include "test_support.h"

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <cerrno>
#include <mutex>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace dbftest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "dbftest-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable string
    // that then becomes the path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file gives an empty vector, since the stream reads nothing.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// Asked in a child process: the C library remembers a locale it did not
// find for the rest of the process, also once it has been made.
bool LocaleExists(const std::string& name)
{
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Only the child's exit status reaches the parent, so the parent's C library never records
        // the failed lookup.
        locale_t locale = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
        _exit(locale ? 0 : 1);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool EnsureLocale(const std::string& name, std::string& why)
{
    static std::mutex generating;
    // The mutex orders threads within this process; the flock below orders separate test programs.
    const std::lock_guard<std::mutex> lock(generating);
    if (LocaleExists(name)) return true;
    // Test programs run side by side: one makes the locale, the others wait.
    const int lockFile = ::open("/tmp/dbftest-localedef.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFile >= 0) ::flock(lockFile, LOCK_EX);
    // Closing the lock file on every return from here on also releases the flock.
    struct Unlock {
        int fd;
        ~Unlock()
        {
            if (fd >= 0) ::close(fd);
        }
    } unlock{lockFile};
    // Checked again under the lock, because another program may have made the locale while this
    // one waited.
    if (LocaleExists(name)) return true;
    // "de_DE.UTF-8": the source "de_DE" in the character set "UTF-8".
    const size_t dot = name.find('.');
    const std::string source = name.substr(0, dot);
    // A name without a dot takes UTF-8 as its character set: de_DE gives source de_DE and charmap
    // UTF-8.
    const std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
    const std::string command =
        "localedef --no-archive -i " + source + " -f " + charmap + " " + name + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Success is judged by whether the locale can now be made, not by the command's exit status.
    if (LocaleExists(name)) return true;
    why = "the locale " + name + " is missing and `" + command + "` could not make it (exit status " +
          std::to_string(status) + "; it needs the locales package and root)";
    return false;
}

std::string SharedDir()
{
    const char* chosen = std::getenv("DBF_SHARED_DIR");
    // An empty DBF_SHARED_DIR counts as unset, so the value fixed at build time is used.
    return chosen && *chosen ? chosen : DBF_SHARED_DIR;
}

std::string RealTable(const std::string& relative) { return SharedDir() + "/testdata/real/" + relative; }

bool HaveRealTables() { return std::filesystem::is_regular_file(RealTable("expected.json")); }

std::string MissingRealTablesNote()
{
    return "no tables written by other programs in " + SharedDir() +
           "/testdata/real (set DBF_SHARED_DIR to the folder that holds testdata/real)";
}

}  // namespace dbftest
