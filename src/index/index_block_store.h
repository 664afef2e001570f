// The blocks of an index file: reading and writing them through a cache,
// handing out free blocks from the file header's counter, and the
// operation lock under which a shared file's blocks are read and changed.
// It knows nothing of tags, keys or trees: the kind of index file that
// derives from it says how long its blocks are and where its counter lies.
//
// In the shared modes every operation runs under the record lock of page 0
// (the file header), taken once per operation and re-entered freely within
// it: writers never interleave, and readers never see a tree half-way
// through a change. Blocks read under the lock stay valid until it goes;
// blocks changed under it are written together when it goes.
#pragma once

#include "storage/paged_file.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dbf {

// The image of one block. Page objects share unchanged images with the
// block cache and copy one before they change it.
using BlockImage = std::shared_ptr<uint8_t[]>;

class IndexBlockStore : public PagedFile {
public:
    // Where the file header keeps the count of pages handed out (a 32-bit
    // little-endian page number: the next free page) and the unit page
    // numbers count in. Blocks are RecordLength() bytes long.
    struct Layout {
        int32_t pageUnit = 512;
        int32_t firstFreePage = 1;      // the lowest page the counter may name
        int32_t freeCounterOffset = 0;  // in the file header
    };

    IndexBlockStore() = default;

    // Set while the file opens, once the kind of file is known.
    void SetBlockLayout(const Layout& layout);
    int32_t BlockLength() const { return RecordLength(); }
    // The file as it stands now is what the trees reach: blocks handed out
    // from here on are new (they are written first at a flush).
    void MarkBlocksFlushed() { flushedCounter_ = NextFreeCounter(); }

    // Block images: a zeroed one, and the block at pageNo (through the
    // cache). Images have room behind the block: numeric comparisons read up
    // to ten bytes of a key whatever its stated length.
    BlockImage NewBlockImage() const;
    // The block at pageNo into the page object's image (replaced when shared).
    void ReadBlockImageInto(int32_t pageNo, BlockImage& image);
    void WriteBlockImage(int32_t pageNo, const BlockImage& image);
    void ReadBlock(int32_t pageNo, uint8_t* buffer);
    void WriteBlock(int32_t pageNo, const uint8_t* buffer);
    // Whether a page object may change the image it shares with the block
    // cache in place (the cache marks the block to be written).
    bool ChangeInPlace(int32_t pageNo, const BlockImage& image);
    // The file holds another image of the block than the cache: the cached
    // one is let go unwritten.
    void ForgetBlock(int32_t pageNo);
    // Whether pageNo names a whole block inside the file.
    bool BlockInFile(int32_t pageNo);
    // Writes the changed blocks, new blocks first; DropBlocks lets go of all.
    void FlushBlocks();
    void DropBlocks();

    // The next free page; its first image (content, or zeros) is written at
    // once, so a block the file cannot take fails here. The counter in the
    // header buffer is advanced; saving the header is the caller's.
    int32_t TakeFreeBlock(const BlockImage* content = nullptr);
    // A run of pages blocks long for blocks written past the cache; the
    // changed blocks are written first.
    int32_t TakeFreeRun(int64_t blocks);
    int32_t NextFreeCounter() const;

    // The operation lock, counted: Enter takes page 0's record lock in the
    // shared modes when none is held, Leave writes what the operation
    // changed and lets it go when the count drops to none.
    void EnterOperation();
    void LeaveOperation();
    // The unlock error an OperationLock met at the end of its scope (the
    // operation itself was done), given once; none when there was none.
    std::exception_ptr TakeUnlockFailure() { return std::exchange(unlockFailure_, nullptr); }
    // What marks a block read now (LockGeneration), and whether a block
    // read under that mark is still the file's.
    uint64_t LockGeneration() const { return lockDepth_ > 0 ? lockGeneration_ : 0; }
    bool BlockCurrent(uint64_t readUnder) const;
    // Reads the file header again (other processes change it), noting it
    // current for the rest of the operation.
    void ReloadHeader();

    // Damage found in a block: raises DbfError naming it.
    [[noreturn]] virtual void RaiseDamaged(const std::string& detail) const;

    void CloseStorage() override;

    // The operation lock around a scope (re-entrant), exceptions included.
    class OperationLock {
    public:
        explicit OperationLock(IndexBlockStore& store) : store_(store) { store_.EnterOperation(); }
        ~OperationLock();
        OperationLock(const OperationLock&) = delete;
        OperationLock& operator=(const OperationLock&) = delete;

    private:
        IndexBlockStore& store_;
    };

protected:
    // Called before the operation lock goes: the page objects hand their
    // changed pages to the store, which writes them together.
    virtual void WriteHeldPages() {}

private:
    // Blocks kept in memory in the modes without locking: reads of a block
    // seen before cost no system call, and rewrites of blocks already in the
    // file wait for the next flush. Blocks that grow the file are written at
    // once, so a failed write (a full disk, a size limit) shows at the
    // operation that caused it.
    struct CachedBlock {
        BlockImage image;
        bool dirty = false;
    };
    BlockImage ReadBlockImage(int32_t pageNo);
    // Blocks are kept in the cache: always without locking, in the shared
    // modes while page 0's lock is held.
    bool BlocksHeld() const { return !LockingRequired() || lockDepth_ > 0; }
    CachedBlock* CachedAt(int32_t pageNo);
    void StoreInCache(int32_t pageNo, const BlockImage& image, bool dirty);
    void MarkDirty(int32_t pageNo, CachedBlock& block);
    void WriteDirtyBlocks();
    // Grows the file by a run of empty blocks from pageNo on (exclusive and
    // memory modes); the unused ones are cut off again at close.
    void ReserveBlocks(int32_t pageNo);
    void TrimReservedBlocks();
    int64_t FileSize();
    // The next free page named by the counter, or the end of the file when
    // the counter names no page a block may be handed out at.
    int32_t CounterPage(int64_t fileSize) const;

    Layout layout_;
    // Indexed by page number: only pages inside the file are ever cached.
    std::vector<CachedBlock> blockCache_;
    std::vector<int32_t> cachedPages_;  // the pages cached, to let go of them
    std::vector<int32_t> dirtyPages_;   // the pages changed since they were written
    int64_t reservedFrom_ = -1;   // the file's size before blocks were reserved, -1 none
    int32_t flushedCounter_ = 0;  // the next free page the file held at the last flush
    int lockDepth_ = 0;
    bool headerFresh_ = false;     // the file header was read under the present lock
    uint64_t lockGeneration_ = 0;  // counts the times page 0's lock was taken
    std::exception_ptr unlockFailure_;  // kept by OperationLock for the table to report
};

}  // namespace dbf
