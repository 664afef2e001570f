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

// ../shared/testdata/real/<relative>
std::string RealTable(const std::string& relative);
std::string SharedDir();

}  // namespace dbftest
