// Paths as the engine writes them (drive form C:\a\b, UNC \\srv\share, or
// Linux /a/b; both separators accepted) and their native Linux form.
#pragma once

#include <string>

namespace dbf {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The native folder a drive letter stands for: SONGMERGE_DRIVE_<LETTER>, and for
// C: the home folder without it. Empty when the drive has no mapping.
std::string DriveRoot(char letter);

// Turns an engine path into a native one: drive forms are mapped to their
// root, backslashes become slashes, and each existing component is matched
// without regard to ASCII case (an exact match wins; missing components keep
// the case given).
std::string NativePath(const std::string& path);

// GetFullPathName: makes a relative path absolute against the current folder
// and removes "." and ".." components. Drive and UNC forms keep backslashes.
std::string ExpandFullPath(const std::string& path);

bool FileExists(const std::string& path);        // a regular file, after NativePath
bool IsRegularFile(const std::string& nativePath);
bool DirectoryExists(const std::string& path);
bool DeleteFileAt(const std::string& path);
std::string ProgramDirectory();                   // folder of /proc/self/exe, with a trailing '/'

// Whether two engine paths name the same file (the same device and inode:
// another name, letter case or link included); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace dbf
