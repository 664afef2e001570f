// Checking a FoxPro compound index against its table: every tag walked with
// keys in order and record numbers in range, and, where this engine can
// compute a tag's keys, every entry holding its record's key and every
// record the FOR clause takes present. A damaged file is reported, never
// trusted; nothing is written.
#pragma once

#include "index/cdx_file.h"

#include <string>
#include <vector>

namespace dbf {

class DbfFile;

struct CdxCheckResult {
    std::string tag;
    long long entries = 0;
    // Entries and records that disagree: the file was not kept up to date.
    bool stale = false;
    // The walk itself failed or found keys out of order.
    bool damaged = false;
    // Why the keys could not be compared with the records (empty: compared).
    std::string keysNotCompared;
    std::vector<std::string> problems;  // empty when the tag is sound
};

// Checks every tag; at most maxProblems are listed per tag (then a count).
std::vector<CdxCheckResult> CheckCdxFile(const CdxFile& file, DbfFile& table, size_t maxProblems = 20);

}  // namespace dbf
