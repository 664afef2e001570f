// The failing file system of the tests: it fails exactly the operation it is
// armed for, on the files its pattern names, once or from then on, and
// counts what it lets through.
#include "fault_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace dbftest;

TEST(FaultFileSystem, FailsTheArmedWriteOnTheNamedFilesOnly)
{
    struct Case {
        const char* what;
        Fault fault;
        const char* pattern;
        std::string expected;  // the file after writes "a", "b", "c", "dd" at its end
        int64_t fired;
    };
    const Case cases[] = {
        {"second write once", {FaultOp::Write, 2, false, false, EIO}, "*.dbf", "acdd", 1},
        {"second write on", {FaultOp::Write, 2, true, false, ENOSPC}, "*.DBF", "a", 3},
        {"fourth write short", {FaultOp::Write, 4, false, true, ENOSPC}, "*", "abcd", 1},
        {"other files", {FaultOp::Write, 1, true, false, EIO}, "*.mdx", "abcdd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FaultFileSystem files;
        files.SetPattern(c.pattern);
        files.Arm(c.fault);
        auto file = files.Create(dir.File("t.dbf"));
        int64_t end = 0;
        for (const std::string bytes : {"a", "b", "c", "dd"}) {
            errno = 0;
            const int64_t n = file->WriteAt(end, bytes.data(), static_cast<int64_t>(bytes.size()));
            if (n != static_cast<int64_t>(bytes.size())) {
                EXPECT_EQ(errno, c.fault.error);
            }
            end += n;
        }
        const std::vector<uint8_t> stored = ReadFileBytes(dir.File("t.dbf"));
        EXPECT_EQ(std::string(stored.begin(), stored.end()), c.expected);
        EXPECT_EQ(files.Fired(), c.fired);
        EXPECT_EQ(files.Count(FaultOp::Write), std::string(c.pattern) == "*.mdx" ? 0 : 4);
    }
}

TEST(FaultFileSystem, FailsLocksTruncatesAndReadsWhenArmedForThem)
{
    TempDir dir;
    FaultFileSystem files;
    files.Arm({FaultOp::Lock, 2, false, false, EIO});
    auto file = files.Create(dir.File("t.dbf"));
    EXPECT_EQ(file->TryLockRange(10, 1), dbf::LockResult::Locked);
    EXPECT_EQ(file->TryLockRange(11, 1), dbf::LockResult::Failed);
    EXPECT_EQ(file->LastLockError(), EIO);
    EXPECT_EQ(file->TryLockRange(12, 1), dbf::LockResult::Locked);
    files.Arm({FaultOp::Unlock, 1, false, false, EIO});
    EXPECT_FALSE(file->UnlockRange(10, 1));
    EXPECT_TRUE(file->UnlockRange(12, 1));
    files.Arm({FaultOp::Truncate, 1, false, false, ENOSPC});
    EXPECT_FALSE(file->SetSize(100));
    EXPECT_TRUE(file->SetSize(100));
    files.Arm({FaultOp::Read, 1, false, false, EIO});
    char buffer[4];
    EXPECT_EQ(file->ReadAt(0, buffer, 4), -1);  // a failure, told from the end of the file
    EXPECT_EQ(file->ReadAt(0, buffer, 4), 4);
    files.CountOnly();
    file->WriteAt(0, "x", 1);
    EXPECT_EQ(files.Count(FaultOp::Write), 1);
    EXPECT_EQ(files.Fired(), 0);
}
