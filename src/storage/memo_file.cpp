#include "storage/memo_file.h"

#include "platform/byte_order.h"
#include "platform/exception.h"
#include "platform/scope_exit.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace dbf {

namespace {

constexpr uint8_t kTerminator = 0x1A;
constexpr int32_t kMemoHeaderBytes = 8;
constexpr int32_t kCopyChunk = 64 * 1024;
constexpr int32_t kSmallestDbaseBlock = 64;

// Raised when a memo value is written where no memo can be stored: the memo
// file is missing (the table opened without it) or states no block length.

int64_t CeilDiv(int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

MemoFile::MemoFile(const MemoFileSettings& settings)
    : tableFile_(settings.tableFile),
      tableFormat_(settings.tableFormat),
      requestedBlockLength_(settings.requestedBlockLength)
{
    SetPathName(settings.pathName);
    SetAccessMode(settings.accessMode);
    SetSavedAccessMode(settings.savedAccessMode);
    SetCreateIfMissing(settings.createIfMissing);
    SetGatherWritesWhenExclusive(true);
    if (settings.memoryStream) SetMemoryStream(settings.memoryStream);
    if (settings.files) SetFileSystem(*settings.files);
}

void MemoFile::FlushWrites()
{
    WritePending();
    // A header that failed to follow leaves the next free block behind the
    // memos just written: the next memo would overwrite them.
    SaveHeaderIfChanged();
    if (WriteFailed()) dataLost_ = true;
}

MemoFile::~MemoFile()
{
    try {
        CloseMemo();
    } catch (...) {
        // A destructor must not throw; a failed header write is already noted.
    }
}

void MemoFile::OpenMemo()
{
    if (memoOpen_) return;
    SetPagesAfterHeader(false);
    OpenStorage();
    SetHeaderLength(kHeaderSize);
    if (IsDbase3() && Header().Bytes()) Header().Bytes()[16] = 3;
    // Locks cover the file's real bytes: the header lock is block 0 itself.
    Locks().SetUseLockArea(false);
    // A creating mode on an empty stream means a new file (a memory stream
    // handed in with content is kept as it is).
    if (AccessModeCreates() && CurrentFileSize() == 0) {
        const int32_t requested = requestedBlockLength_;
        SetNextFreeBlock(requested != 0 && requested <= kHeaderSize ? kHeaderSize / requested : 1);
        SetBlockLengthInHeader(requested);
        SaveHeader();
    }
    SetRecordLength(BlockLengthFromHeader());
    if (tableFormat_ != TableFormat::tfFoxPro) {
        // BDE writes dBase IV and dBase 7 memo files with blocks of 64 bytes;
        // any other length that is no multiple of 64 is taken as damage.
        if (RecordLength() == 0 || RecordLength() % kSmallestDbaseBlock != 0) {
            SetBlockLengthInHeader(kHeaderSize);
            SetRecordLength(kHeaderSize);
            SaveHeader();
        }
        // Such files keep their header in block 0 alone and their first memo
        // in block 1: a longer header write would put old bytes over it.
        if (RecordLength() < kHeaderSize) SetHeaderLength(RecordLength());
    }
    // The header fields of a block (8 bytes) are read from the buffer even when
    // a damaged header states a shorter block.
    blockBuffer_.assign(static_cast<size_t>(std::max(RecordLength(), kMemoHeaderBytes)) + 2, 0);
    memoOpen_ = true;
}

void MemoFile::CloseMemo()
{
    if (!memoOpen_ && !IsOpen()) return;
    CloseStorage();
    blockBuffer_.clear();
    memoOpen_ = false;
    readingAhead_ = false;
    readAhead_.Drop();
}

void MemoFile::SetReadAhead(bool on)
{
    readingAhead_ = on && IsOpen() && AccessModeReadOnly() && tableFile_;
    readAhead_.Drop();
}

int32_t MemoFile::ReadMemoBytes(void* buffer, int32_t length, int64_t offset)
{
    if (readingAhead_) {
        const uint64_t moment = tableFile_->RecordReadMoment();
        // Within the size known: what lies past it is read as before, and
        // so learnt.
        if (readAhead_.Serve(offset, buffer, length, moment) ||
            readAhead_.Fill(*DataStream(), offset, KnownFileSize() - offset, buffer, length, moment)) {
            DataStream()->Seek(offset + length);
            return length;
        }
    }
    return ReadBytesAt(buffer, length, offset);
}

int64_t MemoFile::CurrentFileSize()
{
    // Nobody else writes in the exclusive modes: the size kept is the size,
    // gathered blocks included.
    if (GatheringWrites()) return KnownFileSize();
    return DataStream() ? DataStream()->Size() : 0;
}

void MemoFile::LoadMemo(int32_t firstBlock, Stream& stream)
{
    stream.Seek(0);
    stream.SetSize(0);
    const int32_t blockLength = BlockLength();
    if (!memoOpen_ || firstBlock <= 0 || blockLength <= 0) return;
    // The 8 bytes that state a memo's length are read whole even where the
    // blocks are shorter (Visual FoxPro writes memo files with 1-byte blocks).
    const int32_t got = ReadMemoBytes(blockBuffer_.data(), std::max(blockLength, kMemoHeaderBytes),
                                      RecordOffset(firstBlock));
    if (got <= 0) return;
    // A first block cut short by the end of the file holds zeros after it.
    std::fill(blockBuffer_.begin() + got, blockBuffer_.end(), 0);
    const int32_t stated = StoredMemoLength();
    if (stated != -1) LoadKnownLength(firstBlock, std::max(stated, 0), stream);
    else LoadUpToTerminator(firstBlock, got, stream);
}

void MemoFile::LoadKnownLength(int32_t firstBlock, int64_t length, Stream& stream)
{
    // The data runs on from offset 8 of the first block through the following
    // blocks. A stated length past the end of the file stops at the end.
    const int64_t start = RecordOffset(firstBlock) + kMemoHeaderBytes;
    if (start + length > KnownFileSize()) length = std::min(length, std::max<int64_t>(CurrentFileSize() - start, 0));
    // What the first block holds has been read already.
    const int64_t inFirst = std::clamp<int64_t>(BlockLength() - kMemoHeaderBytes, 0, length);
    auto* memory = dynamic_cast<MemoryStream*>(&stream);
    if (memory) {
        std::vector<uint8_t>& data = memory->Data();
        data.resize(static_cast<size_t>(length));
        if (inFirst > 0) std::memcpy(data.data(), blockBuffer_.data() + kMemoHeaderBytes, static_cast<size_t>(inFirst));
        int64_t copied = inFirst;
        while (copied < length) {
            const int32_t want = static_cast<int32_t>(std::min<int64_t>(length - copied, INT32_MAX));
            const int32_t n = ReadMemoBytes(data.data() + copied, want, start + copied);
            if (n <= 0) break;
            copied += n;
            if (n < want) break;
        }
        data.resize(static_cast<size_t>(copied));
        return;
    }
    if (inFirst > 0) stream.WriteAt(0, blockBuffer_.data() + kMemoHeaderBytes, inFirst);
    int64_t copied = inFirst;
    chunk_.resize(static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(length - copied, 1), kCopyChunk)));
    while (copied < length) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(length - copied, kCopyChunk));
        const int32_t n = ReadMemoBytes(chunk_.data(), want, start + copied);
        if (n <= 0) break;
        stream.WriteAt(copied, chunk_.data(), n);
        copied += n;
        if (n < want) break;
    }
    stream.SetSize(copied);
}

void MemoFile::LoadUpToTerminator(int32_t firstBlock, int32_t firstRead, Stream& stream)
{
    // dBase III memos end at two 0x1A bytes, Clipper's at a single one; the
    // rest of the block is padding (blanks or NULs). A 0x1A (or two) followed
    // by other bytes in its block is a byte of the memo: binary memos hold
    // them. When no such clean end comes before the next memo begins (or the
    // file ends), the memo ends at its first pair of 0x1A bytes (writers that
    // leave old bytes after the end), or else where the next memo begins.
    int64_t copied = 0;
    int64_t firstPair = -1;  // where the first 0x1A 0x1A lies in the memo
    int32_t block = firstBlock;
    int32_t got = firstRead;
    int32_t limit = -1;  // NextMemoStart, asked once a memo runs past its first block
    bool pendingTerminator = false;  // the last block ended in a 0x1A
    auto paddingFrom = [](const uint8_t* data, int32_t from, int32_t got) {
        // Padding, and the 0x1A bytes some writers add to it.
        while (from < got && (data[from] == ' ' || data[from] == 0 || data[from] == kTerminator)) ++from;
        return from == got;
    };
    for (;;) {
        const uint8_t* data = blockBuffer_.data();
        const bool full = got == BlockLength();
        if (pendingTerminator && data[0] == kTerminator) {
            // A pair across the blocks' edge.
            if (firstPair < 0) firstPair = copied - 1;
            if (paddingFrom(data, 1, got)) {
                stream.SetSize(copied - 1);
                return;
            }
        }
        for (int32_t pos = 0; pos < got; ++pos) {
            if (data[pos] != kTerminator) continue;
            const bool pair = pos + 1 < got && data[pos + 1] == kTerminator;
            if (pair && firstPair < 0) firstPair = copied + pos;
            // A 0x1A that ends a full block is decided by the next block.
            if (pos + 1 == got && full) break;
            if (paddingFrom(data, pair ? pos + 2 : pos + 1, got)) {
                stream.WriteAt(copied, data, pos);
                stream.SetSize(copied + pos);
                return;
            }
        }
        stream.WriteAt(copied, data, got);
        copied += got;
        pendingTerminator = data[got - 1] == kTerminator;
        bool more = got == BlockLength() && block != INT32_MAX;
        if (more) {
            if (limit < 0) limit = NextMemoStart(firstBlock);
            more = block + 1 < limit;
        }
        if (more) {
            ++block;
            std::fill(blockBuffer_.begin(), blockBuffer_.end(), 0);
            got = FetchRecord(block, blockBuffer_.data());
            more = got > 0;
        }
        if (!more) {
            // A lone 0x1A as the memo's last byte ends it.
            if (firstPair >= 0) stream.SetSize(firstPair);
            else if (pendingTerminator) stream.SetSize(copied - 1);
            return;
        }
    }
}

int32_t MemoFile::NextMemoStart(int32_t block)
{
    if (!tableFile_) return INT32_MAX;
    // Records appended since the last look are added; a table that shrank
    // is looked at anew.
    const int32_t count = tableFile_->KnownRecordCount();
    if (memoStartsCount_ < 0 || count < memoStartsCount_) {
        memoStarts_.clear();
        memoStartsCount_ = 0;
    }
    if (count > memoStartsCount_) {
        tableFile_->CollectMemoBlocks(memoStartsCount_ + 1, memoStarts_);
        memoStartsCount_ = count;
    }
    const auto next = std::upper_bound(memoStarts_.begin(), memoStarts_.end(), block);
    return next == memoStarts_.end() ? INT32_MAX : *next;
}

bool MemoFile::OwnsBlocks(int32_t firstBlock, int64_t blocks)
{
    const int64_t end = static_cast<int64_t>(firstBlock) + blocks;
    if (end > CeilDiv(CurrentFileSize(), BlockLength())) return false;
    return end <= NextMemoStart(firstBlock);
}

void MemoFile::ReloadSharedHeader()
{
    // Another process may have taken space since the header was read.
    if (!LockingRequired()) return;
    LoadHeader();
    if (IsDbase3() && Header().Bytes()) Header().Bytes()[16] = 3;
}

void MemoFile::BuildMemoImage(Stream& stream, int32_t blocks)
{
    const int64_t size = stream.Size();
    std::vector<uint8_t>& image = image_;
    image.assign(static_cast<size_t>(blocks) * static_cast<size_t>(BlockLength()), ' ');
    int64_t at = 0;
    switch (tableFormat_) {
    case TableFormat::tfDbase3:
        break;
    case TableFormat::tfDbase4:
    case TableFormat::tfDbase7:
        image[0] = 0xFF;
        image[1] = 0xFF;
        image[2] = 0x08;
        image[3] = 0x00;
        WriteLE32(&image[4], static_cast<uint32_t>(size + kMemoHeaderBytes));
        at = kMemoHeaderBytes;
        break;
    case TableFormat::tfFoxPro:
        WriteBE32(&image[0], 1);
        WriteBE32(&image[4], static_cast<uint32_t>(size));
        at = kMemoHeaderBytes;
        break;
    }
    const int64_t read = stream.ReadAt(0, image.data() + at, size);
    if (read < 0) throw StreamError(msg::kStreamRead);
    at += read;
    if (IsDbase3()) {
        image[static_cast<size_t>(at)] = kTerminator;
        image[static_cast<size_t>(at) + 1] = kTerminator;
    }
}

int32_t MemoFile::FreeSpaceStart()
{
    const int32_t blockLength = BlockLength();
    int32_t start = NextFreeBlock();
    if (start <= 0) {
        start = 1;
        SetNextFreeBlock(1);
    }
    // Every memo before the next free block is complete once the header
    // lock is held, so the file reaches it. A damaged header that points
    // past the end would leave a hole of any size: the end serves instead.
    // (The header counts as written: a new file may not have it on disk yet.)
    // The file's size is asked only when the block before the next free
    // one is not there to read.
    uint8_t probe = 0;
    const int64_t lastByte = static_cast<int64_t>(start) * blockLength - 1;
    if (lastByte >= kHeaderSize && ReadBytesAt(&probe, 1, lastByte) != 1) {
        const int64_t endBlock =
            std::max<int64_t>(CeilDiv(std::max<int64_t>(CurrentFileSize(), kHeaderSize), blockLength), 1);
        if (start > endBlock) start = static_cast<int32_t>(endBlock);
    }
    return start;
}

void MemoFile::SaveNewMemos(const std::vector<std::string_view>& values, std::vector<int32_t>& firstBlocks)
{
    firstBlocks.assign(values.size(), 0);
    const int32_t blockLength = BlockLength();
    const int32_t headerBytes = IsDbase3() ? 0 : kMemoHeaderBytes;
    const int32_t terminatorBytes = IsDbase3() ? 2 : 0;
    // Every memo's blocks, one after the other, and where each starts.
    std::vector<uint8_t> images;
    std::vector<int64_t> starts(values.size(), -1);
    int64_t blocks = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i].empty()) continue;
        if (!memoOpen_ || blockLength <= 0) throw DbfError(msg::kMemoNotWritable, PathName().c_str());
        const auto size = static_cast<int64_t>(values[i].size());
        const int64_t needed = CeilDiv(size + headerBytes + terminatorBytes, blockLength);
        if (blocks + needed > INT32_MAX / blockLength) throw DbfWriteError(msg::kWriteError);
        MemoryStream stream;
        stream.WriteAt(0, values[i].data(), size);
        BuildMemoImage(stream, static_cast<int32_t>(needed));
        images.insert(images.end(), image_.begin(), image_.end());
        starts[i] = blocks;
        blocks += needed;
    }
    if (blocks == 0) return;
    Locks().Acquire(0, true);
    const ScopeExit release([this] { Locks().Release(0); });
    ReloadSharedHeader();
    const int32_t start = FreeSpaceStart();
    if (static_cast<int64_t>(start) + blocks > INT32_MAX) throw DbfWriteError(msg::kWriteError);
    WriteBytesAt(images.data(), static_cast<int32_t>(images.size()), RecordOffset(start));
    SetNextFreeBlock(start + static_cast<int32_t>(blocks));
    SaveHeader();
    for (size_t i = 0; i < values.size(); ++i) {
        if (starts[i] < 0) continue;
        firstBlocks[i] = start + static_cast<int32_t>(starts[i]);
        if (memoStartsCount_ >= 0)
            memoStarts_.insert(std::upper_bound(memoStarts_.begin(), memoStarts_.end(), firstBlocks[i]),
                               firstBlocks[i]);
    }
}

void MemoFile::SaveMemo(int32_t& firstBlock, int32_t previousLength, Stream& stream)
{
    const int64_t size = stream.Size();
    if (size <= 0) {
        firstBlock = 0;
        return;
    }
    const int32_t blockLength = BlockLength();
    if (!memoOpen_ || blockLength <= 0) throw DbfError(msg::kMemoNotWritable, PathName().c_str());
    const int32_t headerBytes = IsDbase3() ? 0 : kMemoHeaderBytes;
    const int32_t terminatorBytes = IsDbase3() ? 2 : 0;
    const int64_t needed = CeilDiv(size + headerBytes + terminatorBytes, blockLength);
    const int64_t previous = CeilDiv(std::max(previousLength, 0), blockLength);
    // A memo that has no block yet always takes new space: block 0 is the
    // header. A memo rewritten in place keeps to its own blocks: a damaged
    // one whose length runs past them (into the next memo, or past the end
    // of the file) moves.
    const bool takeNewSpace = previous < needed || firstBlock <= 0 || !OwnsBlocks(firstBlock, needed);
    // Block numbers are 32-bit: a memo that cannot be numbered cannot be stored.
    if (needed > INT32_MAX / blockLength) throw DbfWriteError(msg::kWriteError);
    BuildMemoImage(stream, static_cast<int32_t>(needed));
    const std::vector<uint8_t>& image = image_;

    if (takeNewSpace) {
        Locks().Acquire(0, true);
        ReloadSharedHeader();
        const int32_t start = FreeSpaceStart();
        if (static_cast<int64_t>(start) + needed > INT32_MAX) {
            Locks().Release(0);
            throw DbfWriteError(msg::kWriteError);
        }
        firstBlock = start;
    }
    // All its blocks in one write.
    WriteBytesAt(image.data(), static_cast<int32_t>(image.size()), RecordOffset(firstBlock));
    if (takeNewSpace) {
        SetNextFreeBlock(firstBlock + static_cast<int32_t>(needed));
        SaveHeader();
        Locks().Release(0);
        if (memoStartsCount_ >= 0) {
            memoStarts_.insert(std::upper_bound(memoStarts_.begin(), memoStarts_.end(), firstBlock), firstBlock);
        }
    }
}

}  // namespace dbf
