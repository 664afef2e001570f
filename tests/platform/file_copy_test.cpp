// Whole-file copies: every byte, a target cut to the source's size, and the
// file stream errors that leave the files as they were.
#include "platform/exception.h"
#include "platform/file_copy.h"
#include "platform/file_stream.h"
#include "platform/file_system.h"
#include "fault_file_system.h"
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/resource.h>

using dbftest::ReadFileBytes;
using dbftest::TempDir;
using dbftest::WriteFileBytes;

namespace {

// Deterministic bytes that depend on both seed and position. 13 is odd, so i * 13 passes through
// all 256 byte values in every 256 bytes, and i / 509 moves that cycle every 509 bytes. A block
// written at the wrong offset therefore shows up as a difference. For example, seed 5 gives 5 at i
// = 0 and 18 at i = 1; at i = 509 it gives (5 + 6617 + 1) mod 256 = 223.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13 + i / 509);
    return bytes;
}

// Only Error is caught here, so any other exception leaves the test and fails it. A copy that
// succeeds returns "no error", which then fails the comparison with the expected message.
template <typename Error>
std::string CopyError(const std::string& source, const std::string& target)
{
    try {
        dbf::CopyFileContents(dbf::PosixFileSystem(), source, target);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// The same as CopyError, but through the file system passed in, and catching only StreamError, the
// type the read and write failures throw.
std::string CopyErrorThrough(dbf::FileSystem& files, const std::string& source, const std::string& target)
{
    try {
        dbf::CopyFileContents(files, source, target);
    } catch (const dbf::StreamError& e) {
        return e.what();
    }
    return "no error";
}

// The text the tests below expect when another process holds the file, and also when source and
// target are the same file.
const char* const kInUse = "The process cannot access the file because it is being used by another process";

}  // namespace

TEST(FileCopy, CopiesEveryByteIntoANewOrLongerTarget)
{
    TempDir dir;
    // The sizes cover an empty file, a single byte, and 3 << 20 + 3 = 3145731 bytes. That last
    // size is odd, so it cannot be a whole number of any power-of-two block.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{3 << 20} + 3}) {
        const auto source = Pattern(size, 5);
        WriteFileBytes(dir.File("source"), source);
        // Removing the target makes each round's first copy create a new file.
        std::filesystem::remove(dir.File("new"));
        dbf::CopyFileContents(dbf::PosixFileSystem(), dir.File("source"), dir.File("new"));
        EXPECT_EQ(ReadFileBytes(dir.File("new")), source) << size;

        // The target is 700 bytes longer and has another seed, so any tail left behind, or any
        // uncopied byte, would show in the comparison.
        WriteFileBytes(dir.File("longer"), Pattern(size + 700, 9));
        dbf::CopyFileContents(dbf::PosixFileSystem(), dir.File("source"), dir.File("longer"));
        EXPECT_EQ(ReadFileBytes(dir.File("longer")), source) << size;
    }
}

TEST(FileCopy, FailuresLeaveTheTargetAsItWas)
{
    TempDir dir;
    const auto target = Pattern(100, 1);
    WriteFileBytes(dir.File("target"), target);
    WriteFileBytes(dir.File("source"), Pattern(50, 2));

    EXPECT_EQ(CopyError<dbf::FileOpenError>(dir.File("missing"), dir.File("target")),
              "Cannot open file \"" + dir.File("missing") + "\". No such file or directory");
    // When the source is missing, the copy fails before it creates the target, as the check below
    // confirms.
    EXPECT_EQ(CopyError<dbf::FileOpenError>(dir.File("missing"), dir.File("not-created")),
              "Cannot open file \"" + dir.File("missing") + "\". No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(dir.File("not-created")));
    EXPECT_EQ(CopyError<dbf::FileOpenError>(dir.File("source"), dir.File("no/folder")),
              "Cannot create file \"" + dir.File("no/folder") + "\". No such file or directory");
    std::filesystem::create_directory(dir.File("folder"));
    EXPECT_EQ(CopyError<dbf::FileOpenError>(dir.File("source"), dir.File("folder")),
              "Cannot create file \"" + dir.File("folder") + "\". Is a directory");
    // A file copied onto itself would be emptied before it is read.
    EXPECT_EQ(CopyError<dbf::FileOpenError>(dir.File("target"), dir.File("target")),
              "Cannot create file \"" + dir.File("target") + "\". " + kInUse);
    // After all five failures, including the copy onto itself, the target keeps its first 100
    // bytes.
    EXPECT_EQ(ReadFileBytes(dir.File("target")), target);
}

// Another program holding a file: an open table of a song merger (shared) is
// no target; a file held alone by its writer is no source.
TEST(FileCopy, FilesOtherProcessesHoldAreRefused)
{
    TempDir dir;
    const auto bytes = Pattern(100, 3);
    WriteFileBytes(dir.File("held"), bytes);
    WriteFileBytes(dir.File("source"), Pattern(50, 4));
    struct Case {
        dbf::FileShare share;
        std::string source, target, message;
    };
    const Case cases[] = {
        {dbf::FileShare::DenyNone, dir.File("source"), dir.File("held"),
         "Cannot create file \"" + dir.File("held") + "\". " + kInUse},
        {dbf::FileShare::DenyWrite, dir.File("held"), dir.File("other"),
         "Cannot open file \"" + dir.File("held") + "\". " + kInUse},
    };
    // In each round a child holds "held" with the case's share mode. A DenyNone holder still
    // blocks "held" as a target, and a DenyWrite holder blocks it as a source.
    for (const Case& c : cases) {
        dbftest::ChildProcess holder([&](const dbftest::ChildProcess::Channel& channel) {
            dbf::FileStream open(dir.File("held"), true, c.share);
            channel.Send('o');
            channel.Receive();
            return 0;
        });
        ASSERT_EQ(holder.Receive(), 'o');
        EXPECT_EQ(CopyError<dbf::FileOpenError>(c.source, c.target), c.message);
        holder.Send('x');
        EXPECT_EQ(holder.Wait(), 0);
        EXPECT_EQ(ReadFileBytes(dir.File("held")), bytes);
        // When the source is refused, "other" is never created, so the copy opens its source
        // before creating its target.
        EXPECT_FALSE(std::filesystem::exists(dir.File("other")));
    }
}

TEST(FileCopy, AShortWriteIsAStreamWriteError)
{
    TempDir dir;
    WriteFileBytes(dir.File("source"), Pattern(5000, 6));
    dbftest::ChildProcess child([&](const dbftest::ChildProcess::Channel&) {
        const rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        // The 5000-byte copy runs into the 1000-byte limit, and the failure must carry the
        // stream's write message. Exit code 2 means the limit itself could not be set.
        return CopyError<dbf::StreamError>(dir.File("source"), dir.File("target")) == "Stream write error" ? 0 : 1;
    });
    EXPECT_EQ(child.Wait(), 0);
}

// The copy reaches the disk only through the file system it is given: each
// of its reads and writes failed in turn (a short write among them) is the
// stream's error, never a copy reported whole.
TEST(FileCopy, EveryFailedReadOrWriteThroughTheFileSystemIsReported)
{
    TempDir dir;
    const auto source = Pattern(size_t{2 << 20} + 5, 8);
    WriteFileBytes(dir.File("source"), source);
    dbftest::FaultFileSystem files;
    // A first run with faults off counts the reads and writes of a whole copy. For 2 MiB + 5 bytes
    // that is 3 of each, and these counts bound the failure points tried below.
    files.CountOnly();
    dbf::CopyFileContents(files, dir.File("source"), dir.File("target"));
    EXPECT_EQ(ReadFileBytes(dir.File("target")), source);
    const int64_t reads = files.Count(dbftest::FaultOp::Read);
    const int64_t writes = files.Count(dbftest::FaultOp::Write);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(writes, 3);
    struct Case {
        dbftest::FaultOp op;
        int64_t points;
        bool shortWrite;
        const char* message;
    };
    for (const Case& c : {Case{dbftest::FaultOp::Read, reads, false, "Stream read error"},
                          Case{dbftest::FaultOp::Write, writes, false, "Stream write error"},
                          Case{dbftest::FaultOp::Write, writes, true, "Stream write error"}}) {
        // Every read or write from the first to the last is failed once, in turn. Each attempt
        // must fire exactly one fault and throw the stream's error, and it must never leave the
        // source changed.
        for (int64_t n = 1; n <= c.points; ++n) {
            SCOPED_TRACE(std::string(c.message) + (c.shortWrite ? ", short" : "") + ", point " + std::to_string(n));
            dbftest::Fault fault;
            fault.op = c.op;
            fault.nth = n;
            // With shortWrite set, the write returns fewer bytes than asked instead of failing,
            // and the copy must still report a write error.
            fault.shortWrite = c.shortWrite;
            files.Arm(fault);
            EXPECT_EQ(CopyErrorThrough(files, dir.File("source"), dir.File("target")), c.message);
            EXPECT_EQ(files.Fired(), 1);
            files.Disarm();
            EXPECT_EQ(ReadFileBytes(dir.File("source")), source);
        }
    }
}
