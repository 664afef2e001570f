/*
 * Translates engine paths into native Linux ones and expands them textually. NativePath maps a
 * drive letter to a folder from the environment, then walks the components. MatchEntry replaces
 * each one with the directory entry that matches it ignoring ASCII case, until one is missing.
 * ExpandFullPath reads nothing from disk but the current folder; it splits, drops . and .. with
 * Normalise and joins again. FileExists, DirectoryExists, DeleteFileAt and SameFile go through
 * NativePath first.
 */
#include "platform/paths.h"
#include "platform/ascii.h"

#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dbf {
namespace {

bool IsDriveForm(const std::string& p)
{
    // A letter then a colon, so c:foo qualifies too and is read from the drive's root.
    return p.size() >= 2 && p[1] == ':' && IsAsciiLetter(p[0]);
}

std::vector<std::string> SplitComponents(const std::string& p)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : p) {
        if (IsPathSeparator(c)) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Removes "." and ".." from the components (".." never climbs above the root).
std::vector<std::string> Normalise(const std::vector<std::string>& parts)
{
    std::vector<std::string> out;
    for (const auto& part : parts) {
        if (part == ".") continue;
        if (part == "..") {
            // .. at the top is dropped, so /../a stays /a.
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(part);
    }
    return out;
}

std::string Join(const std::string& prefix, const std::vector<std::string>& parts, char sep, bool trailing)
{
    std::string out = prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0 || (!out.empty() && out.back() != sep)) out.push_back(sep);
        out += parts[i];
    }
    if (trailing && (out.empty() || out.back() != sep)) out.push_back(sep);
    return out;
}

// The entry of dir that equals name, ignoring ASCII case; an exact match wins.
bool MatchEntry(const std::string& dir, const std::string& name, std::string& found)
{
    struct stat st {};
    const std::string exact = dir + "/" + name;
    // A name that exists as given wins without reading the folder; lstat also finds a link whose
    // target is missing.
    if (::lstat(exact.c_str(), &st) == 0) {
        found = name;
        return true;
    }
    // An empty dir stands for the root; with several matching entries, the first readdir returns
    // is taken.
    DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        if (EqualsIgnoringAsciiCase(e->d_name, name)) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

std::string DriveRoot(char letter)
{
    const char upper = AsciiUpper(letter);
    // The letter is upper-cased first, so c: and C: read the same variable.
    const std::string var = std::string("SONGMERGE_DRIVE_") + upper;
    if (const char* v = std::getenv(var.c_str()); v && *v) return v;
    if (upper == 'C') {
        if (const char* home = std::getenv("HOME"); home && *home) return home;
    }
    return std::string();
}

std::string NativePath(const std::string& path)
{
    if (path.empty()) return path;
    std::string base;     // native prefix already resolved
    std::string rest = path;
    bool relative = false;
    if (IsDriveForm(path)) {
        const std::string root = DriveRoot(path[0]);
        if (root.empty()) {
            // An unmapped drive: used as a relative name, which then does not exist.
            std::string out = path;
            for (char& c : out) if (c == '\\') c = '/';
            return out;
        }
        base = root;
        rest = path.substr(2);
    } else if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]) && path[0] == '\\') {
        std::string out = path;
        for (char& c : out) if (c == '\\') c = '/';
        return out;
    } else if (IsPathSeparator(path[0])) {
        base.assign(1, '/');
    } else {
        relative = true;
    }
    // Kept here because SplitComponents drops the trailing separator.
    const bool trailing = IsPathSeparator(rest.empty() ? '\0' : rest.back());
    const std::vector<std::string> parts = SplitComponents(rest);

    // dir is the folder searched for the next component; out the path so far.
    std::string dir;
    std::string out;
    if (relative) {
        dir = ".";
    } else {
        out = base;
        // For the root, dir stays empty so MatchEntry searches /; a relative path is searched from
        // . with nothing yet in out.
        if (base != "/") dir = base;
    }
    bool resolving = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string name = parts[i];
        // Once a component is missing nothing below it can exist, so later names keep their case.
        // With C: mapped to /home/u, C:\docs\New\x.dbf gives /home/u/Docs/New/x.dbf when Docs
        // exists and New does not.
        if (resolving && name != "." && name != "..") {
            std::string found;
            if (MatchEntry(dir, name, found)) name = found;
            else resolving = false;
        }
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out += name;
        dir = out;
    }
    if (trailing && (out.empty() || out.back() != '/')) out.push_back('/');
    return out;
}

std::string ExpandFullPath(const std::string& path)
{
    if (path.empty()) return path;
    const bool trailing = IsPathSeparator(path.back());
    if (IsDriveForm(path)) {
        std::string prefix = path.substr(0, 2);
        prefix[0] = AsciiUpper(prefix[0]);
        // The letter is upper-cased and backslashes used: c:/a/./b/../d gives C:\a\d.
        return Join(prefix + "\\", Normalise(SplitComponents(path.substr(2))), '\\', trailing);
    }
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // Server and share count as components here, so enough .. removes them too.
        return Join("\\\\", Normalise(SplitComponents(path.substr(2))), '\\', trailing);
    }
    if (IsPathSeparator(path[0])) return Join("/", Normalise(SplitComponents(path)), '/', trailing);
    char cwd[PATH_MAX];
    // A failed getcwd falls back to the root.
    std::string current = ::getcwd(cwd, sizeof cwd) ? cwd : "/";
    return Join("/", Normalise(SplitComponents(current + "/" + path)), '/', trailing);
}

bool IsRegularFile(const std::string& nativePath)
{
    struct stat st {};
    return !nativePath.empty() && ::stat(nativePath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExists(const std::string& path) { return !path.empty() && IsRegularFile(NativePath(path)); }

bool DirectoryExists(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFileAt(const std::string& path) { return ::unlink(NativePath(path).c_str()) == 0; }

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    if (a.empty() || b.empty()) return false;
    if (::stat(NativePath(a).c_str(), &first) != 0 || ::stat(NativePath(b).c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::string ProgramDirectory()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink does not terminate the buffer, so its returned length bounds the string; the result
    // keeps the last '/'.
    if (n <= 0) return "./";
    std::string exe(buf, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

}  // namespace dbf
