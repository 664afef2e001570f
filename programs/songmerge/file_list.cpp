/*
 * Matches file names against '*' and '?' masks, ignoring ASCII case, and lists the matching
 * entries of a folder as the caller's folder string plus each name.
 */
#include "file_list.h"

#include "platform/ascii.h"
#include "platform/file_system.h"
#include "platform/paths.h"

namespace songmerge {

bool MatchesMask(const std::string& name, const std::string& mask)
{
    // Greedy wildcard matching with one backtracking point, the usual way.
    size_t n = 0, m = 0, starMask = std::string::npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == '?' || dbf::AsciiUpper(mask[m]) == dbf::AsciiUpper(name[n]))) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == '*') {
            // Record the star and where the name stood; the star first matches nothing.
            starMask = m++;
            starName = n;
        } else if (starMask != std::string::npos) {
            // After a mismatch, the last star swallows one more character; e.g. "ab.dbf" against
            // "*.dbf" retries at 'a', then 'b', then matches.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*') ++m;
    return m == mask.size();
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask)
{
    std::vector<std::string> entries;
    // An empty folder lists "."; the entries then come back as bare names.
    const std::string native = folder.empty() ? std::string(".") : dbf::NativePath(folder);
    for (const std::string& name : dbf::PosixFileSystem().ListFolder(native))
        if (MatchesMask(name, mask)) entries.push_back(folder + name);
    return entries;
}

}  // namespace songmerge
