// Backups of the song table: copied beside each other in the backups folder,
// the old ones removed once there are enough newer ones.
#include "song_backups.h"

#include "platform/exception.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <system_error>

namespace songmerge {

namespace {

namespace fs = std::filesystem;

// The files that go with a table: its memo file and its code-page file.
const char* const kMemoExtensions[] = {".dbt", ".fpt", ".cpg"};

// The backups of one table in the folder, oldest first: by their stamp, then
// by the number added when two fell in the same second.
std::map<std::pair<std::string, int>, std::vector<fs::path>> BackupsOf(const fs::path& folder,
                                                                       const std::string& stem)
{
    std::string quoted;
    for (char c : stem) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) quoted += '\\';
        quoted += c;
    }
    const std::regex pattern(quoted + R"(-(\d{8}-\d{6})(?:-(\d{1,6}))?\.(dbf|dbt|fpt|cpg))", std::regex::icase);
    std::map<std::pair<std::string, int>, std::vector<fs::path>> sets;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(file, match, pattern)) continue;
        const int number = match[2].matched ? std::stoi(match[2].str()) : 1;
        sets[{match[1].str(), number}].push_back(entry.path());
    }
    return sets;
}

// The local time a stamp YYYYMMDD-HHMMSS names; none for anything else.
std::optional<std::time_t> StampTime(const std::string& stamp)
{
    std::tm local{};
    if (std::sscanf(stamp.c_str(), "%4d%2d%2d-%2d%2d%2d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec) != 6)
        return std::nullopt;
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    if (time == static_cast<std::time_t>(-1)) return std::nullopt;
    return time;
}

}  // namespace

std::string BackupStamp()
{
    const dbf::LocalTimeParts now = dbf::PosixFileSystem().LocalTime();
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    return text;
}

std::vector<std::string> BackUpTable(const std::string& table, const std::string& folder, const std::string& stamp,
                                     int keep)
{
    std::vector<std::string> written;
    if (!dbf::FileExists(table)) return written;
    const fs::path native = dbf::NativePath(folder);
    std::error_code error;
    fs::create_directories(native, error);
    if (error) throw dbf::StreamError("Cannot create the backup folder \"" + native.string() + "\". " + error.message());

    const std::string name = dbf::ExtractFileName(table);
    const std::string stem = fs::path(name).stem().string();
    std::string base = stem + "-" + stamp;
    for (int n = 2; fs::exists(native / (base + ".dbf")); ++n) base = stem + "-" + stamp + "-" + std::to_string(n);

    auto copy = [&](const std::string& source, const std::string& extension) {
        const std::string target = (native / (base + extension)).string();
        dbf::CopyFileContents(source, target);
        written.push_back(target);
    };
    copy(table, ".dbf");
    for (const char* extension : kMemoExtensions) {
        const std::string memo = dbf::ChangeFileExt(table, extension);
        if (dbf::FileExists(memo)) copy(memo, extension);
    }

    // Beyond the newest `keep`, a backup goes only once it is older than the
    // days kept: a busy afternoon of clicks never pushes out the only copy
    // of the table as it was this morning.
    const auto sets = BackupsOf(native, stem);
    const std::optional<std::time_t> now = StampTime(stamp);
    size_t surplus = sets.size() > static_cast<size_t>(keep) ? sets.size() - static_cast<size_t>(keep) : 0;
    for (auto set = sets.begin(); surplus > 0; ++set, --surplus) {
        const std::optional<std::time_t> made = StampTime(set->first.first);
        if (!now || !made || *now - *made < static_cast<std::time_t>(kBackupDaysKept) * 24 * 60 * 60) continue;
        for (const fs::path& file : set->second) fs::remove(file, error);
    }
    return written;
}

}  // namespace songmerge
