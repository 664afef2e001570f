// The block store under a layout of neither MDX nor NDX: free pages come
// from the counter where the owner says it lies, and blocks changed in an
// operation reach the file when the operation ends.
#include "index/index_block_store.h"

#include "platform/byte_order.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace dbf;
using dbftest::TempDir;

namespace {

constexpr int32_t kBlock = 512;
constexpr int kCounterAt = 8;

// A header block, pages 1-3 in use (filled with their number) and page 4
// free; the counter names `counter`.
std::string MakeStoreFile(const TempDir& dir, uint32_t counter)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(kBlock) * 5, 0);
    for (int page = 1; page < 4; ++page)
        std::memset(bytes.data() + page * kBlock, page, kBlock);
    WriteLE32(bytes.data() + kCounterAt, counter);
    const std::string path = dir.File("blocks.idx");
    dbftest::WriteFileBytes(path, bytes);
    return path;
}

void OpenStore(IndexBlockStore& store, const std::string& path, FileAccessMode mode)
{
    store.SetPathName(path);
    store.SetAccessMode(mode);
    store.OpenStorage();
    store.SetPagesAfterHeader(false);
    store.Locks().SetUseLockArea(false);
    store.SetRecordLength(kBlock);
    store.SetHeaderLength(kBlock);
    store.SetBlockLayout({kBlock, 1, kCounterAt});
    store.LoadHeader();
    store.MarkBlocksFlushed();
}

TEST(IndexBlockStore, FreePagesComeFromTheOwnersCounterAndNeverFromPagesInUse)
{
    struct Case {
        uint32_t counter;
        int32_t expected;
    };
    // A sound counter; one inside the header; one past the end of the file.
    for (const Case c : {Case{4, 4}, Case{0, 5}, Case{99, 5}}) {
        TempDir dir;
        const std::string path = MakeStoreFile(dir, c.counter);
        {
            IndexBlockStore store;
            OpenStore(store, path, FileAccessMode::amExclusiveExisting);
            BlockImage image = store.NewBlockImage();
            std::memset(image.get(), 0x7E, kBlock);
            const int32_t page = store.TakeFreeBlock(&image);
            EXPECT_EQ(page, c.expected) << c.counter;
            EXPECT_EQ(store.NextFreeCounter(), c.expected + 1) << c.counter;
            store.Header().MarkChanged();
            store.CloseStorage();
        }
        const std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path);
        // A run reserved past the end is cut back to the pages handed out.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(kBlock) * (c.expected + 1)) << c.counter;
        EXPECT_EQ(ReadLE32(bytes.data() + kCounterAt), static_cast<uint32_t>(c.expected + 1));
        EXPECT_EQ(bytes[static_cast<size_t>(c.expected) * kBlock], 0x7E);
        for (int page = 1; page < 4; ++page) EXPECT_EQ(bytes[static_cast<size_t>(page) * kBlock], page);
    }
}

TEST(IndexBlockStore, SharedBlocksChangedInAnOperationReachTheFileWhenItEnds)
{
    TempDir dir;
    const std::string path = MakeStoreFile(dir, 4);
    IndexBlockStore store;
    OpenStore(store, path, FileAccessMode::amSharedExisting);
    {
        IndexBlockStore::OperationLock outer(store);
        {
            IndexBlockStore::OperationLock inner(store);
            std::vector<uint8_t> block(kBlock, 0x55);
            store.WriteBlock(2, block.data());
        }
        // Still inside the operation: the file holds the old block.
        EXPECT_EQ(dbftest::ReadFileBytes(path)[2 * kBlock], 2);
        std::vector<uint8_t> read(kBlock, 0);
        store.ReadBlock(2, read.data());
        EXPECT_EQ(read[0], 0x55);  // the operation sees its own change
    }
    EXPECT_EQ(dbftest::ReadFileBytes(path)[2 * kBlock], 0x55);
    store.CloseStorage();
}

}  // namespace
