// Sorting a tag's entries within a memory budget: a buffer of entries is
// sorted on an eight-byte head kept beside each entry's offset (so most
// comparisons touch only the slots, in order), written out as a run when it
// is full, and the runs are merged through a heap when read.
#include "index/key_sorter.h"

#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"

#include <algorithm>
#include <cstring>

namespace dbf {

void BcdOrderBytes(const uint8_t* key, std::string& out)
{
    // Sign, then zero before every other value of its sign (zero carries the
    // exponent of 0.1 to 0.9), exponent, digits; negative values complemented.
    const bool negative = (key[1] & 0x80) != 0;
    bool zero = true;
    for (int i = 2; i < 10; ++i) zero = zero && key[i] == 0;
    uint8_t bytes[11];
    bytes[0] = negative ? 0 : 1;
    bytes[1] = zero ? 0 : 1;
    bytes[2] = key[0];
    std::memcpy(bytes + 3, key + 2, 8);
    if (negative)
        for (int i = 1; i < 11; ++i) bytes[i] = static_cast<uint8_t>(~bytes[i]);
    out.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

void DoubleOrderBytes(const uint8_t* key, std::string& out)
{
    // IEEE bits made unsigned-comparable; both zeros compare equal as numbers.
    const double value = BitsToDouble(ReadLE64(key));
    uint64_t bits = value == 0 ? 0 : DoubleToBits(value);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
    uint8_t bytes[8];
    WriteBE64(bytes, bits);
    out.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

namespace {

constexpr size_t kIoBlock = size_t{1} << 20;

// The eight order bytes after the first `skip` (which every entry of the
// buffer shares, so they decide nothing).
uint64_t HeadOf(const uint8_t* entry, size_t skip)
{
    const size_t length = ReadLE16(entry);
    uint8_t head[8] = {};
    std::memcpy(head, entry + 2 + skip, std::min<size_t>(length - skip, 8));
    return ReadBE64(head);
}

}  // namespace

// A temporary file holding one sorted run: every call on the file system
// the sorter makes is here. The file goes with the object.
class KeySorter::RunFile {
public:
    RunFile(FileSystem& files, std::string path) : files_(files), path_(std::move(path)), stream_(files_.Create(path_))
    {
    }
    ~RunFile()
    {
        stream_.reset();
        files_.Remove(path_);
    }
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;

    void Append(const uint8_t* data, size_t length)
    {
        pending_.insert(pending_.end(), data, data + length);
        if (pending_.size() >= kIoBlock) Flush();
    }

    void Flush()
    {
        if (pending_.empty()) return;
        const int64_t length = static_cast<int64_t>(pending_.size());
        if (stream_->WriteAt(size_, pending_.data(), length) != length) throw DbfWriteError(msg::kWriteError);
        size_ += length;
        pending_.clear();
    }

    int64_t Size() const { return size_; }

    int64_t ReadAt(int64_t offset, uint8_t* buffer, int64_t count) { return stream_->ReadAt(offset, buffer, count); }

private:
    FileSystem& files_;
    std::string path_;
    std::unique_ptr<File> stream_;
    std::vector<uint8_t> pending_;
    int64_t size_ = 0;
};

// Reads one run's entries in turn through a buffer that always holds the
// current entry whole.
class KeySorter::RunReader {
public:
    // fixedBytes: the bytes of an entry beside its order bytes.
    RunReader(RunFile& file, size_t bufferSize, size_t fixedBytes)
        : file_(file), buffer_(bufferSize), fixedBytes_(fixedBytes)
    {
    }

    // Positions on the first entry; false for an empty run.
    bool Start()
    {
        fileOffset_ = 0;
        begin_ = end_ = 0;
        return Ensure();
    }

    const uint8_t* Current() const { return buffer_.data() + begin_; }

    bool Advance()
    {
        begin_ += EntrySize(Current());
        return Ensure();
    }

private:
    size_t EntrySize(const uint8_t* entry) const { return ReadLE16(entry) + fixedBytes_; }

    // Whether a whole entry starts at begin_, reading more when needed.
    bool Ensure()
    {
        if (end_ - begin_ >= 2 && end_ - begin_ >= EntrySize(Current())) return true;
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const int64_t left = file_.Size() - fileOffset_;
        if (left <= 0) {
            if (end_ != 0) throw StreamError(msg::kStreamRead);  // a run cut short
            return false;
        }
        if (end_ >= 2 && EntrySize(buffer_.data()) > buffer_.size()) buffer_.resize(EntrySize(buffer_.data()));
        const int64_t wanted = std::min<int64_t>(left, static_cast<int64_t>(buffer_.size() - end_));
        if (file_.ReadAt(fileOffset_, buffer_.data() + end_, wanted) != wanted) throw StreamError(msg::kStreamRead);
        fileOffset_ += wanted;
        end_ += static_cast<size_t>(wanted);
        return Ensure();
    }

    RunFile& file_;
    std::vector<uint8_t> buffer_;
    size_t fixedBytes_;
    int64_t fileOffset_ = 0;
    size_t begin_ = 0;
    size_t end_ = 0;
};

KeySorter::KeySorter(int32_t keyLength, bool descending, std::string spillBase, size_t memory, FileSystem* files)
    : keyLength_(keyLength),
      descending_(descending),
      spillBase_(std::move(spillBase)),
      memory_(memory),
      files_(files ? *files : *EngineGlobals().Files)
{
}

KeySorter::~KeySorter() = default;

bool KeySorter::Less(const uint8_t* a, const uint8_t* b) const
{
    const size_t la = ReadLE16(a);
    const size_t lb = ReadLE16(b);
    int c = std::memcmp(a + 2, b + 2, std::min(la, lb));
    if (c == 0) c = la < lb ? -1 : la > lb ? 1 : 0;
    if (c != 0) return descending_ ? c > 0 : c < 0;
    return ReadLE32(a + 2 + la) < ReadLE32(b + 2 + lb);
}

bool KeySorter::SlotLess(const Slot& a, const Slot& b) const
{
    if (a.head != b.head) return descending_ ? a.head > b.head : a.head < b.head;
    return Less(EntryAt(a.offset), EntryAt(b.offset));
}

void KeySorter::Reserve(uint64_t entries)
{
    slots_.reserve(static_cast<size_t>(std::min<uint64_t>(entries, memory_ / 4 / sizeof(Slot))));
}

void KeySorter::Add(std::string_view order, uint32_t recNo, const uint8_t* key)
{
    const size_t length = std::min(order.size(), kMaxOrderBytes);
    const size_t size = 2 + length + 4 + static_cast<size_t>(keyLength_);
    const bool newBlock = blocksUsed_ == 0 || blockFill_ + size > kBlockBytes;
    // The blocks take three quarters of the budget, the slots the rest.
    const size_t blockLimit = std::max<size_t>(1, memory_ / 4 * 3 / kBlockBytes);
    if (!slots_.empty() && ((newBlock && blocksUsed_ >= blockLimit) || (slots_.size() + 1) * sizeof(Slot) > memory_ / 4))
        SpillBuffer();
    if (blocksUsed_ == 0 || blockFill_ + size > kBlockBytes) {
        if (blocksUsed_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlockBytes));
        ++blocksUsed_;
        blockFill_ = 0;
    }
    const size_t at = ((blocksUsed_ - 1) << kBlockShift) + blockFill_;
    uint8_t* entry = blocks_[blocksUsed_ - 1].get() + blockFill_;
    blockFill_ += size;
    WriteLE16(entry, static_cast<uint16_t>(length));
    std::memcpy(entry + 2, order.data(), length);
    WriteLE32(entry + 2 + length, recNo);
    std::memcpy(entry + 6 + length, key, static_cast<size_t>(keyLength_));
    // Keys often begin alike ("Person number ..."): the heads are taken
    // past what all entries of the buffer share, so they still decide.
    if (slots_.empty()) {
        common_ = length;
    } else if (common_ > 0) {
        const uint8_t* first = blocks_[0].get() + 2;
        const size_t n = std::min(common_, length);
        common_ = static_cast<size_t>(std::mismatch(first, first + n, entry + 2).first - first);
    }
    slots_.push_back(Slot{0, static_cast<uint32_t>(at)});
    ++count_;
}

void KeySorter::SortBuffer()
{
    for (Slot& slot : slots_) slot.head = HeadOf(EntryAt(slot.offset), common_);
    std::sort(slots_.begin(), slots_.end(), [this](const Slot& a, const Slot& b) { return SlotLess(a, b); });
}

std::string KeySorter::RunPath(size_t n) const { return spillBase_ + ".sort" + std::to_string(n) + ".tmp"; }

void KeySorter::SpillBuffer()
{
    SortBuffer();
    // A name no file holds yet: a file of the user's is never emptied.
    size_t n = runs_.size();
    while (files_.IsRegularFile(RunPath(n))) ++n;
    runs_.push_back(std::make_unique<RunFile>(files_, RunPath(n)));
    RunFile& run = *runs_.back();
    for (const Slot& slot : slots_) {
        const uint8_t* entry = EntryAt(slot.offset);
        run.Append(entry, 2 + ReadLE16(entry) + 4 + static_cast<size_t>(keyLength_));
    }
    run.Flush();
    // The blocks are filled again from the first.
    blocksUsed_ = 0;
    blockFill_ = 0;
    slots_.clear();
}

void KeySorter::Finish()
{
    if (finished_) return;
    finished_ = true;
    if (runs_.empty()) {
        SortBuffer();
    } else {
        if (!slots_.empty()) SpillBuffer();
        blocks_.clear();
        blocksUsed_ = 0;
        std::vector<Slot>().swap(slots_);
        // Each run's reader reads ahead in large steps; more gains nothing.
        const size_t share = std::clamp<size_t>(memory_ / 2 / runs_.size(), size_t{64} << 10, size_t{4} << 20);
        for (const auto& run : runs_)
            readers_.push_back(std::make_unique<RunReader>(*run, share, 6 + static_cast<size_t>(keyLength_)));
    }
    Rewind();
}

void KeySorter::Rewind()
{
    nextSlot_ = 0;
    heap_.clear();
    for (const auto& reader : readers_)
        if (reader->Start()) heap_.push_back(reader.get());
    std::make_heap(heap_.begin(), heap_.end(), [this](RunReader* a, RunReader* b) { return Less(b->Current(), a->Current()); });
    last_ = nullptr;
}

bool KeySorter::Next(uint32_t& recNo, const uint8_t*& key)
{
    const uint8_t* entry;
    if (readers_.empty()) {
        if (nextSlot_ >= slots_.size()) return false;
        entry = EntryAt(slots_[nextSlot_++].offset);
    } else {
        auto later = [this](RunReader* a, RunReader* b) { return Less(b->Current(), a->Current()); };
        // The reader that gave the last entry moves on only now: its key was
        // the caller's until this call.
        if (last_ && last_->Advance()) {
            heap_.push_back(last_);
            std::push_heap(heap_.begin(), heap_.end(), later);
        }
        last_ = nullptr;
        if (heap_.empty()) return false;
        std::pop_heap(heap_.begin(), heap_.end(), later);
        last_ = heap_.back();
        heap_.pop_back();
        entry = last_->Current();
    }
    const size_t length = ReadLE16(entry);
    recNo = ReadLE32(entry + 2 + length);
    key = entry + 6 + length;
    return true;
}

}  // namespace dbf
