// Backups of the song table: copied beside each other in the backups folder,
// the old ones removed once there are enough newer ones.
#include "song_backups.h"

#include "platform/exception.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_globals.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <regex>

namespace songmerge {

namespace {

// The files that go with a table: its memo file and its code-page file.
const char* const kMemoExtensions[] = {".dbt", ".fpt", ".cpg"};

// The backups of one table in the folder, oldest first: by their stamp, then
// by the number added when two fell in the same second.
// The folder ends with a separator (or is empty: the current one).
std::map<std::pair<std::string, int>, std::vector<std::string>> BackupsOf(dbf::FileSystem& files,
                                                                          const std::string& folder,
                                                                          const std::string& stem)
{
    std::string quoted;
    for (char c : stem) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) quoted += '\\';
        quoted += c;
    }
    const std::regex pattern(quoted + R"(-(\d{8}-\d{6})(?:-(\d{1,6}))?\.(dbf|dbt|fpt|cpg))", std::regex::icase);
    std::map<std::pair<std::string, int>, std::vector<std::string>> sets;
    for (const std::string& file : files.ListFolder(folder)) {
        std::smatch match;
        if (!std::regex_match(file, match, pattern)) continue;
        const int number = match[2].matched ? std::stoi(match[2].str()) : 1;
        sets[{match[1].str(), number}].push_back(folder + file);
    }
    return sets;
}

// The local time a stamp YYYYMMDD-HHMMSS names; none for anything else.
std::optional<int64_t> StampTime(dbf::FileSystem& files, const std::string& stamp)
{
    dbf::LocalTimeParts local{};
    if (std::sscanf(stamp.c_str(), "%4d%2d%2d-%2d%2d%2d", &local.year, &local.month, &local.day, &local.hour,
                    &local.minute, &local.second) != 6)
        return std::nullopt;
    return files.SecondsAtLocalTime(local);
}

}  // namespace

std::string BackupStamp()
{
    const dbf::LocalTimeParts now = dbf::EngineGlobals().Files->LocalTime();
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    return text;
}

std::vector<std::string> BackUpTable(const std::string& table, const std::string& folder, const std::string& stamp,
                                     int keep)
{
    dbf::FileSystem& files = *dbf::EngineGlobals().Files;
    std::vector<std::string> written;
    if (!files.IsRegularFile(dbf::NativePath(table))) return written;
    const std::string native = dbf::NativePath(folder);
    if (const std::string error = files.CreateFolders(native); !error.empty())
        throw dbf::StreamError("Cannot create the backup folder \"" + native + "\". " + error);

    const std::string stem = dbf::ChangeFileExt(dbf::ExtractFileName(table), "");
    const std::string inFolder = native.empty() || native.back() == '/' ? native : native + "/";
    std::string base = stem + "-" + stamp;
    for (int n = 2; files.IsRegularFile(inFolder + base + ".dbf"); ++n)
        base = stem + "-" + stamp + "-" + std::to_string(n);

    auto copy = [&](const std::string& source, const std::string& extension) {
        const std::string target = inFolder + base + extension;
        dbf::CopyFileContents(files, source, target);
        written.push_back(target);
    };
    copy(table, ".dbf");
    for (const char* extension : kMemoExtensions) {
        const std::string memo = dbf::ChangeFileExt(table, extension);
        if (files.IsRegularFile(dbf::NativePath(memo))) copy(memo, extension);
    }

    // Beyond the newest `keep`, a backup goes only once it is older than the
    // days kept: a busy afternoon of clicks never pushes out the only copy
    // of the table as it was this morning.
    const auto sets = BackupsOf(files, inFolder, stem);
    const std::optional<int64_t> now = StampTime(files, stamp);
    size_t surplus = sets.size() > static_cast<size_t>(keep) ? sets.size() - static_cast<size_t>(keep) : 0;
    for (auto set = sets.begin(); surplus > 0; ++set, --surplus) {
        const std::optional<int64_t> made = StampTime(files, set->first.first);
        if (!now || !made || *now - *made < int64_t{kBackupDaysKept} * 24 * 60 * 60) continue;
        for (const std::string& file : set->second) files.Remove(file);
    }
    return written;
}

}  // namespace songmerge
