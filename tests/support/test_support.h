// Helpers shared by the tests: temporary folders, file bytes, the shared data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dbftest {

// A fresh temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Makes sure a locale such as "de_DE.UTF-8" exists on this machine,
// generating it with localedef (the locales package, as root) when it is
// missing. False, with the reason in `why`, when it cannot be had.
bool EnsureLocale(const std::string& name, std::string& why);

// The folder of shared test data: DBF_SHARED_DIR from the environment, or
// the one the build was configured with (../shared beside the checkout).
std::string SharedDir();
// <shared>/testdata/real/<relative>
std::string RealTable(const std::string& relative);
// Whether the tables written by other programs are there; when not, the
// one line a test that needs them skips with.
bool HaveRealTables();
std::string MissingRealTablesNote();

}  // namespace dbftest

// At the start of a test that reads the tables of the shared folder: skips
// the test, saying where they were looked for, when they are not there.
#define DBF_NEEDS_REAL_TABLES()                                                                 \
    do {                                                                                         \
        if (!dbftest::HaveRealTables()) GTEST_SKIP() << dbftest::MissingRealTablesNote();        \
    } while (false)

namespace dbftest {

}  // namespace dbftest
