// Checking an index file against its table: every page read once, keys in
// the tag's order, inner keys equal to the greatest key below them, leaves
// at one depth, every entry pointing at a record whose key it holds, and
// every live record present. A damaged file is reported, never trusted.
#pragma once

#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class IndexFile;

struct IndexCheckResult {
    std::string tag;                    // the tag's name (the file name for NDX)
    long long entries = 0;              // entries found in the leaves
    std::vector<std::string> problems;  // empty when the tag is sound
};

// Checks every tag of the file; at most maxProblems are listed per tag.
std::vector<IndexCheckResult> CheckIndexFile(DbfFile& table, IndexFile& index, size_t maxProblems = 20);

// The entries of the selected tag, counted page by page (each page read
// once). Raises when the tree is damaged.
long long CountTagEntries(IndexFile& index);

}  // namespace dbf
