// What the index commands of dbftool share: the NDX files named with --ndx,
// finding a tag by name, search keys from command-line text, and walking a
// tag within a key range.
#pragma once

#include "index/index_file.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dbftool {

// Takes every "--ndx FILE" out of args and returns the files.
std::vector<std::string> TakeNdxOptions(std::vector<std::string>& args);

// The tag an NDX file stands for: its base name in upper case.
std::string NdxTagName(const std::string& path);

// Opens the NDX files for the table (they must exist); each is known by its
// file name and by its tag name.
void OpenNdxFiles(dbf::DbfFile& table, const std::vector<std::string>& paths);

// A production index the table was opened without (it cannot be used):
// raises the reason. Does nothing when the table has none or uses it.
void RequireUsableProductionIndex(dbf::DbfFile& table);

// The index file that holds the tag, with the tag selected.
dbf::IndexFile& SelectTag(dbf::DbfFile& table, const std::string& tag);

// The search key of the selected tag for text (UTF-8): character keys in the
// collation code page, cut or blank-padded; numbers for numeric keys (dates
// as YYYY-MM-DD for date keys).
std::vector<uint8_t> SearchKey(dbf::IndexFile& index, const std::string& text);

// The records of the selected tag in its order, from the first key not
// below `from` to the last key not above `to`.
class IndexWalk {
public:
    IndexWalk(dbf::IndexFile& index, const std::optional<std::vector<uint8_t>>& from,
              const std::optional<std::vector<uint8_t>>& to);
    // False at the end. Raises when the tree is damaged.
    bool Next(int32_t& recNo);

private:
    enum class State { Walking, OnFirst, Done };
    dbf::IndexFile& index_;
    std::optional<std::vector<uint8_t>> to_;
    State state_ = State::Walking;
    int64_t steps_ = 0;
    int64_t limit_ = 0;
};

}  // namespace dbftool
