/*
 * Checks that an NDX on NAME and an MDX tag on AGE both take a row appended after they were made.
 * It also checks that the MDX walks backwards, and that after reopening, the table finds its
 * production MDX by a lower-case tag name.
 */
#include "index_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace dbf;
using namespace indextest;

TEST(IndexSmoke, NdxAndMdxFollowAppends)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 10}, {"AGE", 'N', 5, 1}}, 0x57);
    auto table = OpenTable(path);
    Append(*table, {"carol", "30.5"});
    Append(*table, {"alice", "-2"});
    IndexFile& ndx = CreateIndex(*table, dir.File("name.ndx"), "NAME");
    IndexFile& mdx = CreateIndex(*table, "AGE", "AGE");
    Append(*table, {"bob", "7"});
    // carol 30.5, alice -2 and bob 7 are records 1..3; by name and by age both give 2, 3, 1.
    EXPECT_EQ(Walk(ndx), (std::vector<int32_t>{2, 3, 1}));
    mdx.SelectTagByName("AGE");
    EXPECT_EQ(Walk(mdx), (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(Walk(mdx, true), (std::vector<int32_t>{1, 3, 2}));
    table->CloseTable();
    table = OpenTable(path);
    IndexFile* production = ProductionIndexOf(*table);
    ASSERT_NE(production, nullptr);
    production->SelectTagByName("age");
    EXPECT_EQ(Walk(*production), (std::vector<int32_t>{2, 3, 1}));
}
