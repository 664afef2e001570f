// Checking a table's .cdx against its records: this engine's walk of every
// tag equals the entries computed record by record and sorted, Perl's walk
// equals both, the trees hold together and the check finds nothing.
#pragma once

#include "cdx_write_support.h"
#include "index/cdx_check.h"
#include "index/cdx_key_maker.h"
#include "index/cdx_table.h"
#include "index_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace cdxwrite {

using namespace dbf;

// Every tag against the records: this engine's walk equals the entries
// computed record by record and sorted, and Perl's walk equals both.
inline void ExpectTagsMatchRecords(const std::string& tablePath, const std::string& cdxPath)
{
    auto table = indextest::OpenTable(tablePath, FileAccessMode::amSharedReadOnly);
    auto file = CdxFile::Open(cdxPath);
    ResolveCdxKeyKinds(*file, *table);
    EXPECT_EQ(CheckTrees(cdxPath, [&] {
                  std::map<std::string, CdxKeyKind> kinds;
                  for (const CdxTagInfo& tag : file->Tags()) kinds[tag.name] = tag.kind;
                  return kinds;
              }()),
              std::vector<std::string>());
    const bool perl = HavePerlXBase();
    // Perl's module goes by the extension.
    dbftest::TempDir dir;
    const std::string copy = dir.File("index.cdx");
    dbftest::WriteFileBytes(copy, dbftest::ReadFileBytes(cdxPath));
    const auto theirs = perl ? PerlWalk(copy, TagShapes(*file)) : std::map<std::string, std::vector<Entry>>();
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    const int32_t count = table->CountRecords();
    for (const CdxTagInfo& tag : file->Tags()) {
        SCOPED_TRACE(tag.name);
        CdxKeyMaker maker(*table, tag);
        std::vector<Entry> expected;
        for (int32_t r = 1; r <= count; ++r) {
            table->FetchRecord(r, record.data());
            if (!maker.Takes(r, record.data())) continue;
            const CdxKeyMaker::Key key = maker.Make(r, record.data());
            expected.push_back({Hex(key.data(), key.size()), static_cast<uint32_t>(r)});
        }
        std::sort(expected.begin(), expected.end());
        const std::vector<Entry> mine = Walk(*file, tag);
        if (tag.Unique()) {
            // Each key once, for one of the records that have it.
            std::set<std::string> keys;
            for (const Entry& e : expected) keys.insert(e.key);
            ASSERT_EQ(mine.size(), keys.size());
            for (const Entry& e : mine) EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), e)) << e.key;
        } else {
            EXPECT_EQ(mine, expected);
        }
        if (perl) {
            ASSERT_TRUE(theirs.count(tag.name));
            EXPECT_EQ(theirs.at(tag.name), mine);
        }
    }
    for (const CdxCheckResult& result : CheckCdxFile(*file, *table)) {
        EXPECT_FALSE(result.stale || result.damaged) << result.tag << ": " << result.problems.front();
    }
}

}  // namespace cdxwrite
