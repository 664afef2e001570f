// The lock-wait observer: a registered observer hears of every retry of a
// wait for a lock another process holds, with the file and the time waited,
// and once of the wait's end; locks taken at once, or tried without
// waiting, tell it nothing.
#include "storage/lock_wait.h"
#include "storage/paged_file.h"

#include "process.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using dbftest::ChildProcess;
using dbftest::TempDir;
using dbf::FileAccessMode;
using dbf::PagedFile;

namespace {

class Recorder : public dbf::LockWaitObserver {
public:
    void Waiting(const std::string& pathName, std::chrono::milliseconds waited) override
    {
        paths.push_back(pathName);
        waits.push_back(waited);
        if (onWaiting) onWaiting(waited);
    }
    void WaitEnded(const std::string& pathName) override { ended.push_back(pathName); }

    std::vector<std::string> paths;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::string> ended;
    std::function<void(std::chrono::milliseconds)> onWaiting;
};

// Registers the recorder for one test.
class Registered {
public:
    explicit Registered(Recorder& recorder) { dbf::SetLockWaitObserver(&recorder); }
    ~Registered() { dbf::SetLockWaitObserver(nullptr); }
};

void Configure(PagedFile& f, const std::string& path)
{
    f.SetPathName(path);
    f.SetAccessMode(FileAccessMode::amSharedExisting);
    f.OpenStorage();
    f.SetHeaderLength(32);
    f.SetRecordLength(10);
}

}  // namespace

TEST(LockWait, TheObserverHearsOfEachRetryAndOfTheEnd)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    dbftest::WriteFileBytes(path, std::vector<uint8_t>(32 + 50, 'x'));
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        PagedFile f;
        Configure(f, path);
        if (!f.Locks().Acquire(5, false)) return 1;
        ch.Send('L');
        ch.Receive();
        f.Locks().Release(5);
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'L');
    Recorder recorder;
    Registered registered(recorder);
    PagedFile f;
    Configure(f, path);
    // Taken at once, or tried without waiting: not a word.
    EXPECT_TRUE(f.Locks().Acquire(4, true));
    EXPECT_FALSE(f.Locks().Acquire(5, false));
    EXPECT_TRUE(recorder.paths.empty());
    EXPECT_TRUE(recorder.ended.empty());

    bool released = false;
    recorder.onWaiting = [&](std::chrono::milliseconds waited) {
        if (!released && waited >= std::chrono::milliseconds(100)) {
            child.Send('g');
            released = true;
        }
    };
    EXPECT_TRUE(f.Locks().Acquire(5, true));
    ASSERT_GE(recorder.waits.size(), 5u);
    for (size_t i = 1; i < recorder.waits.size(); ++i) EXPECT_GE(recorder.waits[i], recorder.waits[i - 1]);
    EXPECT_GE(recorder.waits.back(), std::chrono::milliseconds(100));
    for (const std::string& p : recorder.paths) EXPECT_EQ(p, path);
    EXPECT_EQ(recorder.ended, std::vector<std::string>{path});
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
}
