// Walking an index file with Perl's XBase::Index, an independent reader.
#pragma once

#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace indextest {

struct PerlEntry {
    int32_t recNo;
    std::string key;
};

// This folder of the sources. A build that names its sources relative to
// the build folder leaves __FILE__ relative to that, not to where the test
// runs: the folder is looked for from here upwards.
inline std::filesystem::path IndexTestsDir()
{
    const std::filesystem::path here(__FILE__);
    if (here.is_absolute()) return here.parent_path();
    std::error_code error;
    for (std::filesystem::path dir = std::filesystem::current_path(error); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / here, error)) return (dir / here).parent_path();
        if (dir == dir.root_path()) break;
    }
    return here.parent_path();
}

// The entries of an NDX file, or of one tag of an MDX file, in the order
// the module walks them.
inline std::vector<PerlEntry> PerlWalk(const std::string& file, const std::string& tag)
{
    const std::string script = (IndexTestsDir() / "readers" / "xbase_index_walk.pl").string();
    const dbftest::ToolRun run = dbftest::Shell("/usr/bin/perl " + dbftest::Quote(script) + " " +
                                                dbftest::Quote(file) + (tag.empty() ? "" : " " + dbftest::Quote(tag)));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<PerlEntry> entries;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        entries.push_back({std::stoi(line.substr(0, tab)), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return entries;
}

inline std::vector<int32_t> PerlOrder(const std::string& file, const std::string& tag)
{
    std::vector<int32_t> numbers;
    for (const PerlEntry& e : PerlWalk(file, tag)) numbers.push_back(e.recNo);
    return numbers;
}

}  // namespace indextest
