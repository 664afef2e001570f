// What the dbftool commands share for a table's FoxPro compound index
// (.cdx, or .dcx for a database container), read directly and never
// written: opening it, search keys from command-line text, the records of
// a tag in its order within a key range, and dump in that order.
#pragma once

#include "dump_records.h"
#include "index/cdx_file.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace dbftool {

// The table's structural compound index with its key kinds resolved from
// the table, or null when it has none. Raises when it cannot be read.
std::unique_ptr<dbf::CdxFile> OpenTableCdx(dbf::DbfFile& table);

// The type letter a tag's keys stand for: C, N, D, I or L.
char CdxTypeLetter(const dbf::CdxTagInfo& tag);

// The entries of a tag. Raises when the tree is damaged.
long long CountCdxEntries(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag);

// The tag's search key for text (UTF-8): character keys in codePage, cut or
// blank-padded; numbers; dates as YYYY-MM-DD; T or F for logical keys.
std::vector<uint8_t> CdxSearchKey(const dbf::CdxTagInfo& tag, int codePage, const std::string& text);

// Whether the table at path is at the FoxPro level (its tags live in a .cdx).
bool TableIsFoxPro(const std::string& path);

// Whether the table at path has no tag of that name in its production
// index but one in its structural compound index.
bool NamesCdxTag(const std::string& path, const std::string& tag);

struct CdxDumpRequest {
    std::string path;
    std::string tag;
    std::optional<std::string> from, to;  // key texts; both ends kept
    bool nearest = false;                 // the first key not below from stands for both ends
    DumpFormat format = DumpFormat::JsonLines;
    bool withDeleted = false;
    std::optional<std::string> filter;
    bool ignoreCase = false;
    bool partialCompare = true;
    DumpLayout layout;
    long offset = 0;
    long limit = -1;
};

// Writes the records of the tag in its order (descending tags from the
// greatest key) as dump writes them; returns how many.
long DumpCdxOrder(const CdxDumpRequest& request, std::ostream& out);

}  // namespace dbftool
