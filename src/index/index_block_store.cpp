// The block cache, free-page counter and operation lock of an index file.
#include "index/index_block_store.h"

#include "platform/byte_order.h"
#include "platform/exception.h"
#include "platform/scope_exit.h"
#include "storage/dbf_errors.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// Blocks the cache holds before it is written out and emptied.
constexpr size_t kCacheBytes = 64u << 20;

}  // namespace

void IndexBlockStore::SetBlockLayout(const Layout& layout)
{
    layout_ = layout;
    reservedFrom_ = -1;
    lockDepth_ = 0;
}

void IndexBlockStore::RaiseDamaged(const std::string& detail) const
{
    throw DbfError(msg::kIndexDamaged, PathName().c_str(), detail.c_str());
}

// ---- the operation lock ----------------------------------------------------

IndexBlockStore::OperationLock::~OperationLock()
{
    try {
        store_.LeaveOperation();
    } catch (const DbfUnlockError&) {
        // The operation's changes are all written: the table reports the
        // lock once the rest of its own operation is in place too.
        if (!store_.unlockFailure_) store_.unlockFailure_ = std::current_exception();
    } catch (...) {
        // Failed writes are noted in the write-failure flag.
    }
}

void IndexBlockStore::EnterOperation()
{
    if (!LockingRequired()) return;
    if (lockDepth_++ == 0) {
        Locks().Acquire(0, true);
        // Another process may have allocated pages since: the header is read
        // again before this operation allocates one (TakeFreeBlock). Blocks
        // read from now on stay valid until the lock goes; none kept from
        // before (a time of exclusive access, say) is trusted.
        DropBlocks();
        headerFresh_ = false;
        ++lockGeneration_;
    }
}

void IndexBlockStore::LeaveOperation()
{
    if (!LockingRequired() || lockDepth_ == 0) return;
    if (--lockDepth_ == 0) {
        // Every page the operation changed reaches the file before another
        // process may read it.
        const ScopeExit unlock([this] {
            DropBlocks();
            Locks().Release(0);
        });
        WriteHeldPages();
        SaveHeaderIfChanged();
        FlushBlocks();
    }
}

bool IndexBlockStore::BlockCurrent(uint64_t readUnder) const
{
    return !LockingRequired() || (lockDepth_ > 0 && readUnder == lockGeneration_);
}

void IndexBlockStore::ReloadHeader()
{
    LoadHeader();
    headerFresh_ = lockDepth_ > 0;
}

// ---- free pages ------------------------------------------------------------

int32_t IndexBlockStore::NextFreeCounter() const
{
    if (!Header().Bytes()) return 0;
    return static_cast<int32_t>(ReadLE32(Header().Bytes() + layout_.freeCounterOffset));
}

int32_t IndexBlockStore::CounterPage(int64_t fileSize) const
{
    // A counter inside the header or past the end of the file (damage, or a
    // crash between growing the file and saving the header) hands out the
    // end of the file: never a page in use, never a hole in the file.
    const int32_t unit = layout_.pageUnit;
    const int32_t minimum = layout_.firstFreePage;
    const int64_t filePages = std::max<int64_t>((fileSize + unit - 1) / unit, minimum);
    const int32_t counter = NextFreeCounter();
    return counter < minimum || counter > filePages ? static_cast<int32_t>(filePages) : counter;
}

int32_t IndexBlockStore::TakeFreeBlock(const BlockImage* content)
{
    OperationLock lock(*this);
    if (LockingRequired() && !headerFresh_) {
        LoadHeader();
        headerFresh_ = true;
    }
    const int32_t step = PagesPerRecord();
    const int32_t result = CounterPage(FileSize());
    // The block belongs to the file from now on. A block that cannot be
    // written (a full disk, a size limit) is not handed out.
    const bool failedBefore = WriteFailed();
    const int64_t blockEnd = static_cast<int64_t>(result) * layout_.pageUnit + BlockLength();
    if (!LockingRequired() && blockEnd > FileSize()) ReserveBlocks(result);
    if (LockingRequired()) {
        // Written at once, past the blocks held back until the lock goes.
        ForgetBlock(result);
        if (content) {
            StoreRecord(result, content->get());
            StoreInCache(result, *content, false);
        } else {
            const std::vector<uint8_t> zeros(static_cast<size_t>(BlockLength()), 0);
            StoreRecord(result, zeros.data());
        }
    } else if (content) {
        WriteBlockImage(result, *content);
    }
    if (FileSize() < blockEnd) {
        // Reported by the error: the flag keeps only what went unreported.
        ForgetBlock(result);
        if (!failedBefore) ClearWriteFailure();
        throw DbfWriteError(msg::kWriteIndexError);
    }
    WriteLE32(Header().Bytes() + layout_.freeCounterOffset, static_cast<uint32_t>(result + step));
    return result;
}

int32_t IndexBlockStore::TakeFreeRun(int64_t blocks)
{
    FlushBlocks();
    const int32_t first = CounterPage(DataStream()->Size());
    WriteLE32(Header().Bytes() + layout_.freeCounterOffset, static_cast<uint32_t>(first + blocks * PagesPerRecord()));
    return first;
}

int64_t IndexBlockStore::FileSize()
{
    // Alone with the file, the size as last written is the size.
    return LockingRequired() ? DataStream()->Size() : KnownFileSize();
}

void IndexBlockStore::ReserveBlocks(int32_t pageNo)
{
    // Without other processes, the file grows by many blocks at once (a
    // write of zeros that a full disk or a size limit refuses now, not when
    // the pages are written later); what is left unused goes at close.
    const int64_t start = static_cast<int64_t>(pageNo) * layout_.pageUnit;
    const bool failedBefore = WriteFailed();
    if (reservedFrom_ < 0) reservedFrom_ = FileSize();
    const int64_t blocks = std::clamp<int64_t>(start / BlockLength() / 16, 16, 256);
    const std::vector<uint8_t> zeros(static_cast<size_t>(blocks * BlockLength()), 0);
    WriteBytesAt(zeros.data(), static_cast<int32_t>(zeros.size()), start);
    if (WriteFailed() && !failedBefore && FileSize() >= start + BlockLength()) {
        // Part of the run reached the file: enough for this block.
        ClearWriteFailure();
    }
}

void IndexBlockStore::TrimReservedBlocks()
{
    if (reservedFrom_ < 0 || !DataStream()) return;
    const int32_t unit = layout_.pageUnit;
    const int64_t used = std::max<int64_t>(static_cast<int64_t>(NextFreeCounter()) * unit, reservedFrom_);
    reservedFrom_ = -1;
    if (DataStream()->Size() > used) TruncateToRecords(static_cast<int32_t>(used / unit));
}

void IndexBlockStore::CloseStorage()
{
    lockDepth_ = 0;
    if (IsOpen()) {
        FlushBlocks();
        SaveHeaderIfChanged();
        TrimReservedBlocks();
    }
    DropBlocks();
    PagedFile::CloseStorage();
}

// ---- blocks ----------------------------------------------------------------

bool IndexBlockStore::BlockInFile(int32_t pageNo)
{
    if (pageNo <= 0 || !DataStream()) return false;
    const int64_t end = static_cast<int64_t>(pageNo) * layout_.pageUnit + BlockLength();
    if (end <= KnownFileSize()) return true;
    return end <= DataStream()->Size();
}

BlockImage IndexBlockStore::NewBlockImage() const
{
    return std::make_shared<uint8_t[]>(static_cast<size_t>(BlockLength()) + 16, uint8_t{0});
}

bool IndexBlockStore::ChangeInPlace(int32_t pageNo, const BlockImage& image)
{
    // Only the cache and the page object hold the image: the page object
    // changes the cached block itself, which thereby waits to be written.
    CachedBlock* block = CachedAt(pageNo);
    if (!block || block->image.get() != image.get() || image.use_count() != 2) return false;
    MarkDirty(pageNo, *block);
    return true;
}

void IndexBlockStore::MarkDirty(int32_t pageNo, CachedBlock& block)
{
    if (block.dirty) return;
    block.dirty = true;
    dirtyPages_.push_back(pageNo);
}

IndexBlockStore::CachedBlock* IndexBlockStore::CachedAt(int32_t pageNo)
{
    if (pageNo <= 0 || static_cast<size_t>(pageNo) >= blockCache_.size()) return nullptr;
    CachedBlock& block = blockCache_[static_cast<size_t>(pageNo)];
    return block.image ? &block : nullptr;
}

void IndexBlockStore::StoreInCache(int32_t pageNo, const BlockImage& image, bool dirty)
{
    if (pageNo <= 0) return;
    if (cachedPages_.size() * static_cast<size_t>(BlockLength()) >= kCacheBytes) {
        // Blocks as the file holds them go first; changed blocks only when
        // they alone fill half the cache.
        if (dirtyPages_.size() * 2 * static_cast<size_t>(BlockLength()) >= kCacheBytes) FlushBlocks();
        std::erase_if(cachedPages_, [this](int32_t page) {
            CachedBlock& block = blockCache_[static_cast<size_t>(page)];
            if (block.dirty) return false;
            block.image.reset();
            return true;
        });
    }
    if (static_cast<size_t>(pageNo) >= blockCache_.size())
        blockCache_.resize(static_cast<size_t>(pageNo) + 1 + blockCache_.size() / 2);
    CachedBlock& block = blockCache_[static_cast<size_t>(pageNo)];
    if (!block.image) cachedPages_.push_back(pageNo);
    block.image = image;
    if (dirty) MarkDirty(pageNo, block);
}

void IndexBlockStore::ForgetBlock(int32_t pageNo)
{
    CachedBlock* block = CachedAt(pageNo);
    if (!block) return;
    if (block->dirty) std::erase(dirtyPages_, pageNo);
    block->image.reset();
    block->dirty = false;
    std::erase(cachedPages_, pageNo);
}

BlockImage IndexBlockStore::ReadBlockImage(int32_t pageNo)
{
    const bool cached = BlocksHeld();
    if (cached) {
        if (CachedBlock* block = CachedAt(pageNo)) return block->image;
    }
    BlockImage image = NewBlockImage();
    if (FetchRecord(pageNo, image.get()) < BlockLength())
        RaiseDamaged("page " + std::to_string(pageNo) + " is cut short");
    if (cached) StoreInCache(pageNo, image, false);
    return image;
}

void IndexBlockStore::WriteBlockImage(int32_t pageNo, const BlockImage& image)
{
    if (LockingRequired()) {
        // Under page 0's lock nobody else reads the file's pages: changed
        // blocks go out together when the lock goes (LeaveOperation).
        if (lockDepth_ > 0) StoreInCache(pageNo, image, true);
        else StoreRecord(pageNo, image.get());
        return;
    }
    const bool insideFile = static_cast<int64_t>(pageNo) * layout_.pageUnit + BlockLength() <= KnownFileSize();
    if (!insideFile) StoreRecord(pageNo, image.get());
    StoreInCache(pageNo, image, insideFile);
}

void IndexBlockStore::ReadBlock(int32_t pageNo, uint8_t* buffer)
{
    if (!BlocksHeld()) {
        // Read afresh each time: straight into the buffer.
        if (FetchRecord(pageNo, buffer) < BlockLength()) RaiseDamaged("page " + std::to_string(pageNo) + " is cut short");
        return;
    }
    const BlockImage image = ReadBlockImage(pageNo);
    std::memcpy(buffer, image.get(), static_cast<size_t>(BlockLength()));
}

void IndexBlockStore::ReadBlockImageInto(int32_t pageNo, BlockImage& image)
{
    if (BlocksHeld()) {
        if (CachedBlock* block = CachedAt(pageNo)) {
            image = block->image;
            return;
        }
    }
    // An image the page object holds alone (the cache holds no other page
    // in it) takes the block's bytes in place.
    if (!image || image.use_count() != 1) image = NewBlockImage();
    if (FetchRecord(pageNo, image.get()) < BlockLength()) RaiseDamaged("page " + std::to_string(pageNo) + " is cut short");
    if (BlocksHeld()) StoreInCache(pageNo, image, false);
}

void IndexBlockStore::WriteBlock(int32_t pageNo, const uint8_t* buffer)
{
    BlockImage image = NewBlockImage();
    std::memcpy(image.get(), buffer, static_cast<size_t>(BlockLength()));
    WriteBlockImage(pageNo, image);
}

void IndexBlockStore::FlushBlocks()
{
    if (!dirtyPages_.empty()) {
        // Blocks new since the last flush go first: the tree the file holds
        // does not reach them yet. Then the blocks it does reach. Runs of
        // neighbouring blocks go out in one write.
        std::sort(dirtyPages_.begin(), dirtyPages_.end());
        const auto firstNew = std::lower_bound(dirtyPages_.begin(), dirtyPages_.end(), flushedCounter_);
        std::rotate(dirtyPages_.begin(), firstNew, dirtyPages_.end());
        WriteDirtyBlocks();
    }
    flushedCounter_ = NextFreeCounter();
}

void IndexBlockStore::WriteDirtyBlocks()
{
    const size_t length = static_cast<size_t>(BlockLength());
    const int32_t step = std::max(PagesPerRecord(), 1);
    std::vector<uint8_t> run;
    int32_t runStart = 0;
    int32_t runNext = 0;
    auto writeRun = [&] {
        if (run.empty()) return;
        WriteBytesAt(run.data(), static_cast<int32_t>(run.size()), RecordOffset(runStart));
        run.clear();
    };
    for (const int32_t page : dirtyPages_) {
        CachedBlock& block = blockCache_[static_cast<size_t>(page)];
        if (!block.dirty || !block.image) continue;
        if (!run.empty() && (page != runNext || run.size() >= (1u << 20))) writeRun();
        if (run.empty()) runStart = page;
        run.insert(run.end(), block.image.get(), block.image.get() + length);
        runNext = page + step;
        block.dirty = false;
    }
    writeRun();
    dirtyPages_.clear();
}

void IndexBlockStore::DropBlocks()
{
    for (const int32_t page : cachedPages_) blockCache_[static_cast<size_t>(page)] = CachedBlock{};
    cachedPages_.clear();
    dirtyPages_.clear();
}

}  // namespace dbf
