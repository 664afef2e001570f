// SameFile: two paths name one file whatever the name, letter case or link.
#include "platform/paths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using dbftest::TempDir;

TEST(SameFile, ByInodeNotByName)
{
    TempDir dir;
    const std::string table = dir.File("songs.dbf");
    dbftest::WriteFileBytes(table, {1, 2, 3});
    dbftest::WriteFileBytes(dir.File("other.dbf"), {1, 2, 3});
    std::filesystem::create_hard_link(table, dir.File("hard.dbf"));
    std::filesystem::create_symlink(table, dir.File("soft.dbf"));
    struct Case {
        std::string other;
        bool same;
    };
    const Case cases[] = {
        {table, true},
        {dir.File("./songs.dbf"), true},
        {dir.File("SONGS.DBF"), true},  // looked up without regard to letter case
        {dir.File("hard.dbf"), true},
        {dir.File("soft.dbf"), true},
        {dir.File("other.dbf"), false},  // the same bytes in another file
        {dir.File("missing.dbf"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dbf::SameFile(table, c.other), c.same) << c.other;
        EXPECT_EQ(dbf::SameFile(c.other, table), c.same) << c.other;
    }
    EXPECT_FALSE(dbf::SameFile(dir.File("missing.dbf"), dir.File("missing.dbf")));
}
