// Listing the collections of a folder.
#pragma once

#include <string>
#include <vector>

namespace songmerge {

// Whether a file name matches a mask of '*' and '?' wildcards, without
// regard to ASCII case.
bool MatchesMask(const std::string& name, const std::string& mask);

// Every entry of the folder (an engine path ending with a separator; empty
// or relative: under the current folder) whose name matches the mask,
// whatever it is (hidden files and folders too), as folder + name, in the
// order the file system gives them. A folder that cannot be read has none.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& mask);

}  // namespace songmerge
