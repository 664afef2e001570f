// The operating system's file system as the engine reaches it: folders made
// with the folders above them (and the reason when they cannot be), and local
// times turned back into moments.
#include "platform/file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dbf;

TEST(PosixFileSystem, CreatesNestedFoldersAndSaysWhyWhenItCannot)
{
    dbftest::TempDir dir;
    FileSystem& files = PosixFileSystem();
    const std::string nested = dir.File("a/b/c");
    EXPECT_EQ(files.CreateFolders(nested), "");
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(files.CreateFolders(nested), "");  // existing already

    dbftest::WriteFileBytes(dir.File("plain"), {'x'});
    EXPECT_NE(files.CreateFolders(dir.File("plain")), "");
    EXPECT_NE(files.CreateFolders(dir.File("plain/below")), "");
    EXPECT_EQ(dbftest::ReadFileBytes(dir.File("plain")), std::vector<uint8_t>{'x'});
}

TEST(PosixFileSystem, LocalTimesGoBackToTheirMoments)
{
    FileSystem& files = PosixFileSystem();
    for (const int64_t moment : {int64_t{0}, int64_t{951782400}, int64_t{1700000000}}) {
        const std::optional<int64_t> back = files.SecondsAtLocalTime(files.LocalTimeAt(moment));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, moment);
    }
}
