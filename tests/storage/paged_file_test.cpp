/*
 * Exercises PagedFile, which treats a disk file or an in-memory stream as a header followed by
 * fixed-length records. Each test sets a path or a stream and an access mode, opens with
 * OpenStorage, and then gives the header and record lengths before it reads, writes, counts or
 * locks. The cases cover which modes create or share, record offsets and counts, open failures and
 * create-if-missing, and when a saved header reaches the file. They also cover locks and the
 * switch to exclusive access between opens, and write failures. Tests that need a second process
 * use ChildProcess and trade single characters over its channel, so each step happens in a fixed
 * order.
 */
#include "storage/paged_file.h"

#include "error_kinds.h"
#include "platform/exception.h"
#include "platform/file_stream.h"
#include "process.h"
#include "storage/dbf_errors.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace dbf;
using dbftest::ChildProcess;
using dbftest::TempDir;

namespace {

// A file of a 32-byte header, records of 10 bytes, and an end-of-file byte.
std::string MakeFile(const TempDir& dir, const std::string& name, int records, bool eofByte = true)
{
    // Record r, counted from 0, is filled with the digit r % 10, so record number 1 holds '0' and
    // record 3 holds '2'; three records plus the end byte make a 63-byte file.
    std::vector<uint8_t> bytes(32, 'H');
    for (int r = 0; r < records; ++r)
        for (int i = 0; i < 10; ++i) bytes.push_back(static_cast<uint8_t>('0' + r % 10));
    if (eofByte) bytes.push_back(0x1A);
    const std::string path = dir.File(name);
    dbftest::WriteFileBytes(path, bytes);
    return path;
}

// Every test that uses it gives a 32-byte header and 10-byte records, matching what MakeFile
// writes.
void Configure(PagedFile& f, const std::string& path, FileAccessMode mode)
{
    f.SetPathName(path);
    f.SetAccessMode(mode);
    f.OpenStorage();
    f.SetHeaderLength(32);
    f.SetRecordLength(10);
}

}  // namespace

// Each row pairs a mode with whether it creates (the New modes) and whether it is shared (the
// Shared modes); the mode's number is printed on a mismatch.
TEST(PagedFile, AccessModeTable)
{
    struct Row { FileAccessMode mode; bool creates; bool shared; };
    const Row rows[] = {
        {FileAccessMode::amReadOnly, false, false},          {FileAccessMode::amMemoryNew, true, false},
        {FileAccessMode::amMemoryExisting, false, false},    {FileAccessMode::amExclusiveNew, true, false},
        {FileAccessMode::amExclusiveExisting, false, false}, {FileAccessMode::amSharedNew, true, true},
        {FileAccessMode::amSharedExisting, false, true},     {FileAccessMode::amSharedReadOnly, false, true},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(AccessModeCreates(r.mode), r.creates) << static_cast<int>(r.mode);
        EXPECT_EQ(AccessModeShared(r.mode), r.shared) << static_cast<int>(r.mode);
    }
}

// Three records plus the end byte make 63 bytes: (63 - 32) / 10 gives 3 whole records, and the
// lone trailing byte is not counted.
TEST(PagedFile, CountsWholeRecordsOnly)
{
    TempDir dir;
    PagedFile f;
    Configure(f, MakeFile(dir, "t.dbf", 3), FileAccessMode::amExclusiveExisting);
    EXPECT_EQ(f.CountRecords(), 3);
    // Record 0 stands for the header at offset 0; record n starts at 32 + (n - 1) * 10, so record
    // 3 starts at 52.
    EXPECT_EQ(f.RecordOffset(0), 0);
    EXPECT_EQ(f.RecordOffset(1), 32);
    EXPECT_EQ(f.RecordOffset(3), 52);
    char buf[10];
    EXPECT_EQ(f.FetchRecord(3, buf), 10);
    EXPECT_EQ(buf[0], '2');
    EXPECT_EQ(f.FetchRecord(4, buf), 1);  // only the end-of-file byte
    // Record 9 would start at 112, past the end of the file, so nothing is read.
    EXPECT_EQ(f.FetchRecord(9, buf), 0);
    // The header, as record 0, exists; record 4 does not, although one byte lies at its offset.
    EXPECT_TRUE(f.RecordExists(0));
    EXPECT_TRUE(f.RecordExists(3));
    EXPECT_FALSE(f.RecordExists(4));
}

// When pages are not placed after the header, page n starts at n * 512 and the header takes page
// 0.
TEST(PagedFile, PagesCountedFromFileStart)
{
    MemoryStream stream;
    PagedFile f;
    f.SetAccessMode(FileAccessMode::amMemoryExisting);
    f.SetMemoryStream(&stream);
    f.SetPagesAfterHeader(false);
    f.OpenStorage();
    f.SetHeaderLength(512);
    f.SetRecordLength(512);
    EXPECT_EQ(f.RecordOffset(2), 1024);
    EXPECT_EQ(f.RecordOffset(0), 0);
    std::vector<uint8_t> page(512, 7);
    // Writing page 2 fills bytes 1024 to 1535, which grows the empty stream to 1536 bytes.
    f.StoreRecord(2, page.data());
    EXPECT_EQ(stream.Size(), 1536);
    EXPECT_EQ(f.CountRecords(), 3);  // page 0 (the header) counts as a page here
}

// Every mode that needs an existing file must fail with a plain Exception that names the path,
// leave the object closed and keep the mode asked for.
TEST(PagedFile, MissingFileRaisesPlainException)
{
    TempDir dir;
    const std::string path = dir.File("missing.dbf");
    for (auto mode : {FileAccessMode::amReadOnly, FileAccessMode::amExclusiveExisting,
                      FileAccessMode::amSharedExisting, FileAccessMode::amSharedReadOnly}) {
        PagedFile f;
        f.SetPathName(path);
        f.SetAccessMode(mode);
        try {
            f.OpenStorage();
            FAIL() << "opened a missing file";
        } catch (const DbfError&) {
            FAIL() << "must not be a DbfError";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Open: file not found: \"" + path + "\".");
        }
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.AccessMode(), mode);
    }
}

// With create-if-missing, an existing-file mode turns into its New counterpart while the file is
// open, and closing restores the mode asked for.
TEST(PagedFile, CreateIfMissingCreatesAnEmptyFile)
{
    TempDir dir;
    const std::string path = dir.File("new.dbf");
    PagedFile f;
    f.SetPathName(path);
    f.SetAccessMode(FileAccessMode::amSharedExisting);
    f.SetCreateIfMissing(true);
    f.OpenStorage();
    EXPECT_EQ(f.AccessMode(), FileAccessMode::amSharedNew);
    EXPECT_TRUE(std::filesystem::exists(path));
    // The created file is empty; opening writes no header.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    f.CloseStorage();
    EXPECT_EQ(f.AccessMode(), FileAccessMode::amSharedExisting);
}

TEST(PagedFile, FailedCreateLeavesTheModeAskedForAndTheNextOpenKeepsTheFile)
{
    // The folder is missing at the first open: the file cannot be made.
    // Another program then makes it with records; the next open must not
    // take the mode the failed attempt had turned into a creating one.
    TempDir dir;
    const std::string folder = dir.File("later");
    for (auto mode : {FileAccessMode::amSharedExisting, FileAccessMode::amExclusiveExisting}) {
        // Each pass starts with the folder gone, so the first open cannot make the file.
        std::filesystem::remove_all(folder);
        PagedFile f;
        f.SetPathName(folder + "/t.dbf");
        f.SetAccessMode(mode);
        f.SetCreateIfMissing(true);
        EXPECT_THROW(f.OpenStorage(), Exception);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(f.AccessMode(), mode);
        std::filesystem::create_directory(folder);
        std::vector<uint8_t> bytes(32, 'H');
        bytes.insert(bytes.end(), 10, '7');
        dbftest::WriteFileBytes(folder + "/t.dbf", bytes);
        f.OpenStorage();
        EXPECT_EQ(f.AccessMode(), mode);
        f.CloseStorage();
        // 42 bytes is the 32-byte header plus the one record the other program wrote, so reopening
        // in the mode asked for kept the file instead of emptying it as a creating mode does.
        EXPECT_EQ(std::filesystem::file_size(folder + "/t.dbf"), 42u);
    }
}

// A creating mode cuts whatever is there, here a 63-byte file with three records, down to zero
// bytes.
TEST(PagedFile, CreatingModeEmptiesAnExistingFile)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "t.dbf", 3);
    PagedFile f;
    f.SetPathName(path);
    f.SetAccessMode(FileAccessMode::amExclusiveNew);
    f.OpenStorage();
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// A 3-byte file is read with a 32-byte header: the three bytes come through and the other 29 read
// as zero.
TEST(PagedFile, HeaderLongerThanFileIsZeroFilled)
{
    TempDir dir;
    const std::string path = dir.File("short.dbf");
    dbftest::WriteFileBytes(path, {1, 2, 3});
    PagedFile f;
    f.SetPathName(path);
    f.SetAccessMode(FileAccessMode::amReadOnly);
    f.OpenStorage();
    f.SetHeaderLength(32);
    const uint8_t* h = f.Header().Bytes();
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[2], 3);
    for (int i = 3; i < 32; ++i) EXPECT_EQ(h[i], 0) << i;
    // No bytes lie past the header, so there are no records.
    EXPECT_EQ(f.CountRecords(), 0);
}

// In shared mode SaveHeader writes through at once; in exclusive mode the file keeps 'H' until
// CloseStorage writes the header.
TEST(PagedFile, HeaderIsLazyInExclusiveModeAndEagerInShared)
{
    TempDir dir;
    for (auto mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        // MakeFile rewrites the same file on each pass, so both modes start from an 'H' header.
        const std::string path = MakeFile(dir, "h.dbf", 1);
        PagedFile f;
        Configure(f, path, mode);
        f.Header().Bytes()[0] = 'X';
        f.SaveHeader();
        const bool shared = mode == FileAccessMode::amSharedExisting;
        EXPECT_EQ(dbftest::ReadFileBytes(path)[0], shared ? 'X' : 'H');
        f.CloseStorage();
        EXPECT_EQ(dbftest::ReadFileBytes(path)[0], 'X');
    }
}

// Two records without the end byte make a 52-byte file; storing record 3 at offset 52 appends it
// and raises the count.
TEST(PagedFile, StoreRecordAdvancesCachedCount)
{
    TempDir dir;
    PagedFile f;
    Configure(f, MakeFile(dir, "t.dbf", 2, false), FileAccessMode::amExclusiveExisting);
    EXPECT_EQ(f.CountRecords(), 2);
    const char rec[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    f.StoreRecord(3, rec);
    EXPECT_EQ(f.CountRecords(), 3);
    f.TruncateToRecords(1);
    EXPECT_EQ(f.CountRecords(), 1);
    // Truncating to one record cuts the file to 32 + 10 = 42 bytes.
    EXPECT_EQ(std::filesystem::file_size(f.PathName()), 42u);
}

// The child locks record 5 and reports 'L'. The parent checks its own locks, then sends 'g' so the
// child releases and reports 'U', and finally sends 'q' so the child closes and exits with 0. A
// child exit of 1 means its lock failed.
TEST(PagedFile, RecordLocksBetweenProcesses)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "locks.dbf", 6);
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        PagedFile f;
        Configure(f, path, FileAccessMode::amSharedExisting);
        if (!f.Locks().Acquire(5, false)) return 1;
        ch.Send('L');
        ch.Receive();  // wait for the parent's go
        f.Locks().Release(5);
        ch.Send('U');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'L');
    PagedFile f;
    Configure(f, path, FileAccessMode::amSharedExisting);
    // The second argument says whether to wait; without waiting, the held lock is refused at once.
    EXPECT_FALSE(f.Locks().Acquire(5, false));
    EXPECT_TRUE(f.Locks().Acquire(4, false));  // other records are free
    EXPECT_TRUE(f.Locks().Acquire(0, false));  // and so is the header lock
    child.Send('g');
    // This returns once the child, told to go, releases record 5; the child's 'U' is read only
    // afterwards.
    EXPECT_TRUE(f.Locks().Acquire(5, true));    // waits until the child unlocks
    EXPECT_EQ(child.Receive(), 'U');
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
}

// With the lock area off, a record lock covers the record's own bytes. The child locks the 10
// bytes of record 2 at offset 42 directly, and the parent's Acquire of record 2 must collide with
// that range while records 1 and 3 stay free.
TEST(PagedFile, RecordLockOnRecordBytesWithoutLockArea)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "memo.dbt", 4);
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        PagedFile f;
        // Both processes turn the lock area off before opening.
        f.Locks().SetUseLockArea(false);
        Configure(f, path, FileAccessMode::amSharedExisting);
        if (!f.Locks().LockRange(f.RecordOffset(2), 10, false)) return 1;
        ch.Send('L');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'L');
    PagedFile f;
    f.Locks().SetUseLockArea(false);
    Configure(f, path, FileAccessMode::amSharedExisting);
    EXPECT_FALSE(f.Locks().Acquire(2, false));
    EXPECT_TRUE(f.Locks().Acquire(1, false));
    EXPECT_TRUE(f.Locks().Acquire(3, false));
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
}

// Locks and opens conflict even between two PagedFile objects in one process.
TEST(PagedFile, TwoOpensInOneProcessExcludeEachOther)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "t.dbf", 3);
    PagedFile a, b;
    Configure(a, path, FileAccessMode::amSharedExisting);
    Configure(b, path, FileAccessMode::amSharedExisting);
    ASSERT_TRUE(a.Locks().Acquire(2, false));
    EXPECT_FALSE(b.Locks().Acquire(2, false));
    a.Locks().Release(2);
    EXPECT_TRUE(b.Locks().Acquire(2, false));

    PagedFile c;
    c.SetPathName(path);
    c.SetAccessMode(FileAccessMode::amExclusiveExisting);
    // An exclusive open is refused with FileOpenError while a and b hold shared opens.
    EXPECT_THROW(c.OpenStorage(), FileOpenError);
    EXPECT_FALSE(c.IsOpen());

    // Readers may open while a writer holds the file exclusively.
    a.CloseStorage();
    b.CloseStorage();
    PagedFile x, r;
    Configure(x, path, FileAccessMode::amExclusiveExisting);
    // While x holds the file exclusively, a shared read-only open succeeds but a shared writable
    // one (w) is refused.
    EXPECT_NO_THROW(Configure(r, path, FileAccessMode::amSharedReadOnly));
    PagedFile w;
    w.SetPathName(path);
    w.SetAccessMode(FileAccessMode::amSharedExisting);
    EXPECT_THROW(w.OpenStorage(), FileOpenError);
}

// BeginExclusiveAccess does not throw while another process has the file open; it leaves the mode
// shared, and RequireExclusiveAccess is what reports ExclusiveNeeded.
TEST(PagedFile, ExclusiveAccessRefusedWhileAnotherProcessHasTheFile)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "t.dbf", 3);
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        PagedFile f;
        Configure(f, path, FileAccessMode::amSharedExisting);
        ch.Send('O');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'O');
    PagedFile f;
    Configure(f, path, FileAccessMode::amSharedExisting);
    EXPECT_NO_THROW(f.BeginExclusiveAccess());
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.AccessMode(), FileAccessMode::amSharedExisting);
    try {
        f.RequireExclusiveAccess();
        FAIL();
    } catch (const DbfError& e) {
        EXPECT_EQ(e.Kind(), ErrorKind::ExclusiveNeeded);
    }
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);

    // Alone, the switch succeeds and is undone by EndExclusiveAccess.
    f.BeginExclusiveAccess();
    EXPECT_EQ(f.AccessMode(), FileAccessMode::amExclusiveExisting);
    EXPECT_NO_THROW(f.RequireExclusiveAccess());
    f.EndExclusiveAccess();
    EXPECT_EQ(f.AccessMode(), FileAccessMode::amSharedExisting);
    EXPECT_TRUE(f.IsOpen());
}

// The parent counts 2, then a child appends records 3 to 5 and the file grows from 52 to 82 bytes.
// The parent's next count must show 5, so a shared count is not carried over from before.
TEST(PagedFile, SharedCountSeesAppendsOfAnotherProcess)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "t.dbf", 2, false);
    PagedFile f;
    Configure(f, path, FileAccessMode::amSharedExisting);
    EXPECT_EQ(f.CountRecords(), 2);
    EXPECT_FALSE(f.RecordExists(3));
    ChildProcess child([&](const ChildProcess::Channel&) {
        PagedFile g;
        Configure(g, path, FileAccessMode::amSharedExisting);
        const char rec[10] = {};
        for (int n = 3; n <= 5; ++n) g.StoreRecord(n, rec);
        // The child's exit code reports whether any of its writes failed.
        return g.WriteFailed() ? 1 : 0;
    });
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(f.CountRecords(), 5);
    EXPECT_TRUE(f.RecordExists(5));
}

// The child ignores SIGXFSZ so that a write past the file-size limit fails with an error instead
// of ending the process; exit codes 2 to 5 name the step that went wrong.
TEST(PagedFile, WriteBeyondFileSizeLimitSetsWriteFailed)
{
    TempDir dir;
    const std::string path = MakeFile(dir, "t.dbf", 2, false);
    ChildProcess child([&](const ChildProcess::Channel&) {
        std::signal(SIGXFSZ, SIG_IGN);
        // 52 is the 32-byte header plus 2 records of 10, which is the file's current size.
        rlimit lim{52, 52};  // header + 2 records
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 2;
        PagedFile f;
        Configure(f, path, FileAccessMode::amExclusiveExisting);
        const char rec[10] = {'x'};
        f.StoreRecord(1, rec);  // inside the limit
        if (f.WriteFailed()) return 3;
        // Record 3 would start at 52, exactly at the limit, so this write fails.
        f.StoreRecord(3, rec);
        if (!f.WriteFailed()) return 4;
        f.ClearWriteFailure();
        return f.WriteFailed() ? 5 : 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    // The failed write left the file at its 52 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 52u);
}

// Record 1 would span bytes 32 to 41. The stream does not grow to take it, so the write is flagged
// as failed and the stream stays empty.
TEST(PagedFile, MemoryStreamThatRefusesToGrowSetsWriteFailed)
{
    MemoryStream stream(40);
    PagedFile f;
    f.SetMemoryStream(&stream);
    f.SetAccessMode(FileAccessMode::amMemoryNew);
    f.OpenStorage();
    f.SetHeaderLength(32);
    f.SetRecordLength(10);
    const char rec[10] = {};
    f.StoreRecord(1, rec);
    EXPECT_TRUE(f.WriteFailed());
    EXPECT_EQ(stream.Size(), 0);
}

// A memory mode with no stream supplied makes its own stream and reports amMemoryNew.
TEST(PagedFile, MemoryModeWithoutStreamMakesOne)
{
    PagedFile f;
    f.SetAccessMode(FileAccessMode::amMemoryExisting);
    f.OpenStorage();
    EXPECT_EQ(f.AccessMode(), FileAccessMode::amMemoryNew);
    f.SetHeaderLength(32);
    f.SetRecordLength(10);
    const char rec[10] = {};
    f.StoreRecord(1, rec);
    EXPECT_EQ(f.CountRecords(), 1);
    EXPECT_FALSE(f.WriteFailed());
}
