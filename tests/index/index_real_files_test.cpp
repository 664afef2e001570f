// The index files other programs wrote: each opens, walks in the order the
// file holds (as Perl's XBase module, an independent reader, lists it), and
// passes the check.
#include "index/index_check.h"
#include "index_fixture.h"
#include "perl_reader.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace dbf;
using namespace indextest;

namespace {

// Every tag must report no problems and at least one entry; problems.front() is read only when the
// first check fails, because gtest streams the message on failure alone.
void ExpectSound(DbfFile& table, IndexFile& index)
{
    for (const IndexCheckResult& result : CheckIndexFile(table, index)) {
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
        EXPECT_GT(result.entries, 0) << result.tag;
    }
}

}  // namespace

TEST(RealIndexFiles, NdxFilesWalkInTheirOrderAndCheckClean)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        const char* table;
        const char* index;
        const char* expression;
    };
    // The expected expression texts keep the trailing blank that KeyExpressionText returns for
    // these files.
    const Case cases[] = {
        {"altemiq-geometry/test.dbf", "altemiq-geometry/test.ndx", "ID "},
        {"ndbfreaderex/test_ix.DBF", "ndbfreaderex/test_ix.NDX", "aaa "},
        {"perl-dbd-xbase/ndx-char.dbf", "perl-dbd-xbase/ndx-char.ndx", "v1 "},
        {"perl-dbd-xbase/ndx-date.dbf", "perl-dbd-xbase/ndx-date.ndx", "field1 "},
        {"perl-dbd-xbase/ndx-num.dbf", "perl-dbd-xbase/ndx-num.ndx", "field1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const std::string indexPath = dbftest::RealTable(c.index);
        auto table = OpenTable(dbftest::RealTable(c.table), FileAccessMode::amSharedReadOnly);
        std::string error;
        // With an empty expression the call opens the NDX already on disk; any failure text comes
        // back in error, which must stay empty.
        OpenOrCreateIndex(*table, indexPath, "", {}, false, &error);
        ASSERT_EQ(error, "");
        IndexFile* index = FindIndexFile(*table, indexPath);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(index->KeyExpressionText(), c.expression);
        EXPECT_EQ(Walk(*index), PerlOrder(indexPath, ""));
        // A backward walk, reversed, must match the forward one, so stepping back visits the same
        // entries in the same order.
        std::vector<int32_t> backwards = Walk(*index, true);
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(backwards, Walk(*index));
        ExpectSound(*table, *index);
    }
}

TEST(RealIndexFiles, ProductionMdxOpensWithItsTable)
{
    DBF_NEEDS_REAL_TABLES();
    const std::string tablePath = dbftest::RealTable("jdbfdriver/TEST.DBF");
    auto table = OpenTable(tablePath, FileAccessMode::amSharedReadOnly);
    // The production MDX is reached from the table alone, without naming TEST.MDX, and must hold
    // exactly TEST1 and TEST2 in that order.
    IndexFile* index = ProductionIndexOf(*table);
    ASSERT_NE(index, nullptr);
    std::vector<std::string> tags;
    index->AddTagNamesTo(tags);
    EXPECT_EQ(tags, (std::vector<std::string>{"TEST1", "TEST2"}));
    for (const std::string& tag : tags) {
        index->SelectTagByName(tag);
        EXPECT_EQ(Walk(*index), PerlOrder(dbftest::RealTable("jdbfdriver/TEST.MDX"), tag)) << tag;
    }
    ExpectSound(*table, *index);
}
