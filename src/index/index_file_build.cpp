// Filling a tag from every record of the table at once: the keys are
// computed in one pass over the records and sorted by their order bytes
// within a bounded memory (KeySorter), and the tree is written bottom-up,
// leaves first, each page once. The result is a tree the page chain could
// have built key by key: equal keys in record order, every inner key the
// greatest key of its subtree, all leaves at one depth.
#include "expr/dbf_parser.h"
#include "index/index_file.h"
#include "index/index_keys.h"
#include "index/key_sorter.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/byte_order.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace dbf {

namespace {

// Consecutive blocks gathered into large writes.
class BlockWriter {
public:
    BlockWriter(PagedFile& file, int32_t blockLength, int32_t step)
        : file_(file), blockLength_(blockLength), step_(step)
    {
    }
    ~BlockWriter() = default;

    uint8_t* Next(int32_t pageNo)
    {
        if (pending_ > 0 && (pageNo != firstPage_ + pending_ * step_ || pending_ == kBatch)) Flush();
        if (pending_ == 0) firstPage_ = pageNo;
        buffer_.resize(static_cast<size_t>(pending_ + 1) * static_cast<size_t>(blockLength_));
        uint8_t* block = buffer_.data() + static_cast<size_t>(pending_) * static_cast<size_t>(blockLength_);
        std::memset(block, 0, static_cast<size_t>(blockLength_));
        ++pending_;
        return block;
    }

    void Flush()
    {
        if (pending_ == 0) return;
        file_.WriteBytesAt(buffer_.data(), pending_ * blockLength_, file_.RecordOffset(firstPage_));
        pending_ = 0;
    }

private:
    static constexpr int32_t kBatch = 256;
    PagedFile& file_;
    int32_t blockLength_;
    int32_t step_;
    std::vector<uint8_t> buffer_;
    int32_t firstPage_ = 0;
    int32_t pending_ = 0;
};

// Splits count items into pages of at most capacity, as evenly as possible.
std::vector<int32_t> PageSizes(int64_t count, int32_t capacity)
{
    const int64_t pages = std::max<int64_t>(1, (count + capacity - 1) / capacity);
    std::vector<int32_t> sizes(static_cast<size_t>(pages), static_cast<int32_t>(count / pages));
    for (int64_t i = 0; i < count % pages; ++i) ++sizes[static_cast<size_t>(i)];
    return sizes;
}

}  // namespace

void IndexFile::BuildCurrentTag()
{
    if (!table_ || currentTagNo_ < 0 || geometry_.keyLength <= 0 || !currentParser_) return;
    DbfFile& table = *table_;
    const int32_t recordLength = table.RecordLength();
    const int32_t records = table.CountRecords();
    const size_t keyLength = static_cast<size_t>(geometry_.keyLength);
    if (recordLength <= 0 || records <= 0) return;

    // Entries by order bytes, equal keys in record order; past the sorter's
    // budget the runs wait in files beside the index.
    KeySorter sorter(geometry_.keyLength, order_.Descending(), NativePath(PathName()));
    sorter.Reserve(static_cast<uint64_t>(records));
    std::vector<uint8_t> keyCopy(keyLength + 16, 0);  // numeric keys are read up to ten bytes
    std::string order;
    const int32_t chunkRecords = std::max<int32_t>(1, (1 << 18) / recordLength);
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkRecords) * static_cast<size_t>(recordLength) + 1);
    for (int32_t first = 1; first <= records; first += chunkRecords) {
        const int32_t wanted = std::min(chunkRecords, records - first + 1);
        const int32_t got =
            table.ReadBytesPlainlyAt(chunk.data(), wanted * recordLength, table.RecordOffset(first)) / recordLength;
        for (int32_t i = 0; i < got; ++i) {
            const uint8_t* record = chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(recordLength);
            // Deleted records hold no key in a distinct tag.
            if (uniqueMode_ == 2 && record[0] == '*') continue;
            const uint8_t* key = ComputeRecordKey(record);
            switch (order_.KeyKind()) {
            case KeyCompare::Character: collation_.OrderKey(key, geometry_.keyLength, order); break;
            case KeyCompare::Double:
                std::memcpy(keyCopy.data(), key, keyLength);
                DoubleOrderBytes(keyCopy.data(), order);
                break;
            default:
                std::memcpy(keyCopy.data(), key, keyLength);
                BcdOrderBytes(keyCopy.data(), order);
                break;
            }
            sorter.Add(order, static_cast<uint32_t>(first + i), key);
        }
        if (got < wanted) break;
    }
    if (sorter.Count() == 0) return;
    sorter.Finish();

    // Unique tags keep the first record of each key; distinct tags refuse a
    // second. A pass before anything is written counts what is kept.
    uint64_t kept = sorter.Count();
    std::vector<uint8_t> previous(keyLength + 16, 0);
    std::vector<uint8_t> current(keyLength + 16, 0);
    // Whether the entry repeats the key last kept (and is to be left out).
    auto repeats = [&](bool first, uint32_t recNo, const uint8_t* key) {
        std::memcpy(current.data(), key, keyLength);
        if (!first && order_.CompareEntryKeys(previous.data(), current.data()) == 0) {
            if (uniqueMode_ == 1) return true;
            // The record refused is the later one: the first keeps the key.
            NoteViolation(current.data(), static_cast<int32_t>(recNo));
            RaiseKeyViolation();
        }
        previous.swap(current);
        return false;
    };
    if (uniqueMode_ != 0) {
        kept = 0;
        uint32_t recNo = 0;
        const uint8_t* key = nullptr;
        for (bool first = true; sorter.Next(recNo, key); first = false)
            if (!repeats(first, recNo, key)) ++kept;
        sorter.Rewind();
    }

    // Pages are handed out in one run from the next free page.
    const int32_t step = PagesPerRecord();
    const int32_t maxEntries = geometry_.maxEntries;
    std::vector<std::vector<int32_t>> levels;
    levels.push_back(PageSizes(static_cast<int64_t>(kept), maxEntries));
    while (levels.back().size() > 1) levels.push_back(PageSizes(static_cast<int64_t>(levels.back().size()), maxEntries));
    // The empty root the tag was given becomes the new root; the other pages are new.
    int64_t pageCount = -1;
    for (const auto& level : levels) pageCount += static_cast<int64_t>(level.size());
    const int32_t rootPage = RootPageNo();
    const size_t lastLevel = levels.size() - 1;
    OperationLock lock(*this);
    const int32_t firstPage = TakeFreeRun(pageCount);
    int32_t nextPage = firstPage;
    if (IsMdx()) {
        SaveFileHeader();
        WriteLE32(currentHeader_ + 4, ReadLE32(currentHeader_ + 4) + static_cast<uint32_t>(pageCount * step));
    }

    BlockWriter writer(*this, BlockLength(), step);
    const int32_t prefix = geometry_.entryPrefix;
    auto entry = [&](uint8_t* block, int32_t i) { return block + geometry_.pageHeader + static_cast<size_t>(i) * geometry_.entrySize; };
    // Children of the level being written: page number and greatest key.
    std::vector<int32_t> childPages;
    std::vector<uint8_t> childKeys;  // keyLength bytes a child
    auto takePage = [&](size_t level) {
        if (level == lastLevel) return rootPage;
        const int32_t pageNo = nextPage;
        nextPage += step;
        return pageNo;
    };
    uint32_t recNo = 0;
    const uint8_t* key = nullptr;
    bool first = true;
    // The next entry kept.
    auto nextEntry = [&]() {
        while (sorter.Next(recNo, key)) {
            const bool skip = uniqueMode_ != 0 && repeats(first, recNo, key);
            first = false;
            if (!skip) return;
        }
        DBF_ASSERT(false);  // fewer entries than counted
    };
    for (const int32_t size : levels.front()) {
        const int32_t pageNo = takePage(0);
        uint8_t* block = writer.Next(pageNo);
        WriteLE32(block, static_cast<uint32_t>(size));
        for (int32_t i = 0; i < size; ++i) {
            nextEntry();
            uint8_t* e = entry(block, i);
            WriteLE32(IsMdx() ? e : e + 4, recNo);
            std::memcpy(e + prefix, key, keyLength);
        }
        childPages.push_back(pageNo);
        childKeys.insert(childKeys.end(), entry(block, size - 1) + prefix, entry(block, size - 1) + prefix + keyLength);
    }
    for (size_t level = 1; level < levels.size(); ++level) {
        std::vector<int32_t> pages;
        std::vector<uint8_t> maxima;
        size_t child = 0;
        for (const int32_t size : levels[level]) {
            const int32_t pageNo = takePage(level);
            uint8_t* block = writer.Next(pageNo);
            WriteLE32(block, static_cast<uint32_t>(size - 1));
            for (int32_t i = 0; i < size; ++i, ++child) {
                uint8_t* e = entry(block, i);
                WriteLE32(e, static_cast<uint32_t>(childPages[child]));
                std::memcpy(e + prefix, childKeys.data() + child * keyLength, keyLength);
            }
            pages.push_back(pageNo);
            maxima.insert(maxima.end(), childKeys.data() + (child - 1) * keyLength,
                          childKeys.data() + child * keyLength);
        }
        childPages.swap(pages);
        childKeys.swap(maxima);
    }
    writer.Flush();
    // The root's old image may wait in the block cache: the file holds the new one.
    ForgetBlock(rootPage);
    LoadTagChain(currentTagNo_);
}

}  // namespace dbf
