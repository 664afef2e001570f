// The kind a file error carries follows from what the system said, whatever
// the message text: callers decide on it (wait, report damage, give up).
#include "error_kinds.h"
#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/file_copy.h"
#include "platform/file_stream.h"
#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using dbf::ErrorKind;
using dbftest::KindOf;
using dbftest::TempDir;

// A refused open must carry the kind that matches the system's reason. A missing file, or a
// missing parent folder on create, gives NotFound. A folder opened or created over, or a file of
// mode 0, gives AccessDenied.
TEST(ErrorKinds, RefusedFileOpensSayWhy)
{
    TempDir dir;
    dbftest::WriteFileBytes(dir.File("plain"), {1, 2, 3});
    std::filesystem::create_directory(dir.File("folder"));
    dbftest::WriteFileBytes(dir.File("closed"), {1});
    ::chmod(dir.File("closed").c_str(), 0);
    const bool root = ::geteuid() == 0;  // root reads a file of mode 0 all the same
    struct Case {
        const char* what;
        std::function<void()> open;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"missing file", [&] { dbf::FileStream(dir.File("missing"), false, dbf::FileShare::DenyNone); },
         ErrorKind::NotFound},
        {"create in a missing folder", [&] { dbf::FileStream::Create(dir.File("no/file")); }, ErrorKind::NotFound},
        {"a folder", [&] { dbf::FileStream(dir.File("folder"), true, dbf::FileShare::DenyNone); },
         ErrorKind::AccessDenied},
        {"create over a folder", [&] { dbf::FileStream::Create(dir.File("folder")); }, ErrorKind::AccessDenied},
        {"no permission", [&] { dbf::FileStream(dir.File("closed"), false, dbf::FileShare::DenyNone); },
         root ? ErrorKind::Other : ErrorKind::AccessDenied},
    };
    for (const Case& c : cases) {
        // Under root the mode-0 file opens, so it could never give AccessDenied; its case is the
        // only one marked Other, and it is skipped.
        if (root && c.kind == ErrorKind::Other) continue;
        EXPECT_EQ(KindOf(c.open), c.kind) << c.what;
    }
}

TEST(ErrorKinds, AFileAnotherProcessHoldsIsLocked)
{
    TempDir dir;
    dbftest::WriteFileBytes(dir.File("held"), {1, 2, 3});
    // The child opens the file with DenyWrite, reports 'o', and holds the file open until it
    // receives a byte back.
    dbftest::ChildProcess holder([&](const dbftest::ChildProcess::Channel& channel) {
        dbf::FileStream open(dir.File("held"), true, dbf::FileShare::DenyWrite);
        channel.Send('o');
        channel.Receive();
        return 0;
    });
    // Waiting for 'o' makes sure the child's stream is open before the three attempts below;
    // without the wait, they could run before the file is held.
    ASSERT_EQ(holder.Receive(), 'o');
    EXPECT_EQ(KindOf([&] { dbf::FileStream(dir.File("held"), true, dbf::FileShare::DenyNone); }), ErrorKind::Locked);
    EXPECT_EQ(KindOf([&] { dbf::FileStream::Create(dir.File("held")); }), ErrorKind::Locked);
    // A copy that reads the held file as its source is refused with Locked as well, not only the
    // writer's open and create.
    EXPECT_EQ(KindOf([&] { dbf::CopyFileContents(dbf::PosixFileSystem(), dir.File("held"), dir.File("copy")); }), ErrorKind::Locked);
    // The 'x' releases the child's Receive; the child then returns 0, and its stream is destroyed
    // along with it.
    holder.Send('x');
    EXPECT_EQ(holder.Wait(), 0);
}

TEST(ErrorKinds, AWriteTheFileSizeLimitStopsFailsAsAWrite)
{
    TempDir dir;
    dbftest::WriteFileBytes(dir.File("source"), std::vector<uint8_t>(5000, 7));
    // The size limit is set inside a child process, so the test runner keeps its own limit. The
    // 5000-byte source cannot fit under 1000 bytes. The child exits 0 for WriteFailed, 1 for any
    // other kind, and 2 if setrlimit failed.
    dbftest::ChildProcess child([&](const dbftest::ChildProcess::Channel&) {
        const rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        const auto kind = KindOf([&] { dbf::CopyFileContents(dbf::PosixFileSystem(), dir.File("source"), dir.File("target")); });
        return kind == ErrorKind::WriteFailed ? 0 : 1;
    });
    EXPECT_EQ(child.Wait(), 0);
}

// A message with placeholders keeps its kind when it is filled in.
TEST(ErrorKinds, FilledMessagesKeepTheirKind)
{
    // The three arguments fill the index name, record number and key into the message's second and
    // third lines, and the kind survives that filling.
    const dbf::DatabaseError keyViolation(dbf::msg::kKeyViolation, "NAME", 5, "BANANA");
    EXPECT_STREQ(keyViolation.what(), "Key violation. (Key already present in file).\r\nIndex: NAME\r\nRecord=5 Key='BANANA'.");
    EXPECT_EQ(keyViolation.Kind(), ErrorKind::KeyViolation);
    // A text with a per cent sign and no arguments is taken as it stands.
    const dbf::DatabaseError plain(dbf::ErrorMessage{"100% full", ErrorKind::WriteFailed});
    EXPECT_STREQ(plain.what(), "100% full");
    EXPECT_EQ(plain.Kind(), ErrorKind::WriteFailed);
}
