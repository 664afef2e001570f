// Filling a tag from every record of the table at once: the keys are
// computed in one pass over the records, sorted, and the tree is written
// bottom-up, leaves first, each page once. The result is a tree the page
// chain could have built key by key: equal keys in record order, every
// inner key the greatest key of its subtree, all leaves at one depth.
#include "expr/dbf_parser.h"
#include "index/index_file.h"
#include "index/index_keys.h"
#include "platform/byte_order.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <cstring>
#include <numeric>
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
    if (!table_ || currentTagNo_ < 0 || keyLength_ <= 0 || !currentParser_) return;
    DbfFile& table = *table_;
    const int32_t recordLength = table.RecordLength();
    const int32_t records = table.CountRecords();
    const size_t keyLength = static_cast<size_t>(keyLength_);
    if (recordLength <= 0 || records <= 0) return;

    // Keys in record order.
    std::vector<uint8_t> keys;
    std::vector<int32_t> recNos;
    keys.reserve(static_cast<size_t>(records) * keyLength);
    recNos.reserve(static_cast<size_t>(records));
    const int32_t chunkRecords = std::max<int32_t>(1, (1 << 18) / recordLength);
    std::vector<uint8_t> chunk(static_cast<size_t>(chunkRecords) * static_cast<size_t>(recordLength) + 1);
    for (int32_t first = 1; first <= records; first += chunkRecords) {
        const int32_t wanted = std::min(chunkRecords, records - first + 1);
        const int32_t got =
            table.ReadBytesAt(chunk.data(), wanted * recordLength, table.RecordOffset(first)) / recordLength;
        for (int32_t i = 0; i < got; ++i) {
            const uint8_t* record = chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(recordLength);
            // Deleted records hold no key in a distinct tag.
            if (uniqueMode_ == 2 && record[0] == '*') continue;
            const uint8_t* key = ComputeRecordKey(record);
            keys.insert(keys.end(), key, key + keyLength);
            recNos.push_back(first + i);
        }
        if (got < wanted) break;
    }
    const size_t count = recNos.size();
    if (count == 0) return;
    keys.resize(keys.size() + 16);  // numeric comparisons read up to ten bytes of the last key
    auto keyAt = [&](size_t i) { return keys.data() + i * keyLength; };

    // Sort: by key in the tag's order, equal keys in record order.
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    if (compare_ == KeyCompare::Character) {
        std::string pool;
        std::vector<size_t> offsets(count + 1, 0);
        // The first eight bytes of each order key as a number: most
        // comparisons end there, without reaching into the pool.
        std::vector<uint64_t> heads(count);
        std::string orderKey;
        for (size_t i = 0; i < count; ++i) {
            collation_.OrderKey(keyAt(i), keyLength_, orderKey);
            uint64_t head = 0;
            for (size_t j = 0; j < 8; ++j)
                head = head << 8 | (j < orderKey.size() ? static_cast<uint8_t>(orderKey[j]) : 0u);
            heads[i] = head;
            pool += orderKey;
            offsets[i + 1] = pool.size();
        }
        auto view = [&](uint32_t i) { return std::string_view(pool).substr(offsets[i], offsets[i + 1] - offsets[i]); };
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            int c = heads[a] < heads[b] ? -1 : heads[a] > heads[b] ? 1 : 0;
            if (c == 0) c = view(a).compare(view(b));
            return descending_ ? c > 0 : c < 0;
        });
    } else {
        const bool bcd = compare_ == KeyCompare::Bcd;
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const int c = bcd ? CompareBcdKeys(keyAt(a), keyAt(b)) : CompareDoubleKeys(keyAt(a), keyAt(b));
            return descending_ ? c > 0 : c < 0;
        });
    }

    // Unique tags keep the first record of each key; distinct tags refuse a second.
    if (uniqueMode_ != 0) {
        std::vector<uint32_t> kept;
        kept.reserve(count);
        for (const uint32_t i : order) {
            if (!kept.empty() && CompareEntryKeys(keyAt(kept.back()), keyAt(i)) == 0) {
                if (uniqueMode_ == 1) continue;
                // The record refused is the later one: the first keeps the key.
                NoteViolation(keyAt(i), recNos[i]);
                RaiseKeyViolation();
            }
            kept.push_back(i);
        }
        order.swap(kept);
    }

    // Pages are handed out in one run from the next free page.
    const int32_t step = PagesPerRecord();
    const int32_t maxEntries = maxEntries_;
    std::vector<std::vector<int32_t>> levels;
    levels.push_back(PageSizes(static_cast<int64_t>(order.size()), maxEntries));
    while (levels.back().size() > 1) levels.push_back(PageSizes(static_cast<int64_t>(levels.back().size()), maxEntries));
    // The empty root the tag was given becomes the new root; the other pages are new.
    int64_t pageCount = -1;
    for (const auto& level : levels) pageCount += static_cast<int64_t>(level.size());
    const int32_t rootPage = RootPageNo();
    const size_t lastLevel = levels.size() - 1;
    OperationLock lock(*this);
    const int32_t minimum = IsMdx() ? kMdxHeaderLength / kPageUnit : 1;
    uint8_t* counter = FreePageCounter();
    FlushBlockCache();
    const int64_t filePages = std::max<int64_t>((DataStream()->Size() + kPageUnit - 1) / kPageUnit, minimum);
    int32_t nextPage = static_cast<int32_t>(ReadLE32(counter));
    if (nextPage < minimum || nextPage > filePages) nextPage = static_cast<int32_t>(filePages);
    const int32_t firstPage = nextPage;
    WriteLE32(counter, static_cast<uint32_t>(firstPage + pageCount * step));
    if (IsMdx()) {
        SaveFileHeader();
        WriteLE32(currentHeader_ + 4, ReadLE32(currentHeader_ + 4) + static_cast<uint32_t>(pageCount * step));
    }

    BlockWriter writer(*this, BlockLength(), step);
    const int32_t prefix = entryPrefix_;
    auto entry = [&](uint8_t* block, int32_t i) { return block + pageHeader_ + static_cast<size_t>(i) * entrySize_; };
    // Children of the level being written: page number and greatest key.
    std::vector<int32_t> childPages;
    std::vector<uint32_t> childKeys;  // index into keys of the subtree's greatest key
    size_t next = 0;
    auto takePage = [&](size_t level) {
        if (level == lastLevel) return rootPage;
        const int32_t pageNo = nextPage;
        nextPage += step;
        return pageNo;
    };
    for (const int32_t size : levels.front()) {
        const int32_t pageNo = takePage(0);
        uint8_t* block = writer.Next(pageNo);
        WriteLE32(block, static_cast<uint32_t>(size));
        for (int32_t i = 0; i < size; ++i, ++next) {
            uint8_t* e = entry(block, i);
            const uint32_t k = order[next];
            WriteLE32(IsMdx() ? e : e + 4, static_cast<uint32_t>(recNos[k]));
            std::memcpy(e + prefix, keyAt(k), keyLength);
        }
        childPages.push_back(pageNo);
        childKeys.push_back(order[next - 1]);
    }
    for (size_t level = 1; level < levels.size(); ++level) {
        std::vector<int32_t> pages;
        std::vector<uint32_t> maxima;
        size_t child = 0;
        for (const int32_t size : levels[level]) {
            const int32_t pageNo = takePage(level);
            uint8_t* block = writer.Next(pageNo);
            WriteLE32(block, static_cast<uint32_t>(size - 1));
            for (int32_t i = 0; i < size; ++i, ++child) {
                uint8_t* e = entry(block, i);
                WriteLE32(e, static_cast<uint32_t>(childPages[child]));
                std::memcpy(e + prefix, keyAt(childKeys[child]), keyLength);
            }
            pages.push_back(pageNo);
            maxima.push_back(childKeys[child - 1]);
        }
        childPages.swap(pages);
        childKeys.swap(maxima);
    }
    writer.Flush();
    // The root's old image may wait in the block cache: the file holds the new one.
    ForgetCached(rootPage);
    LoadTagChain(currentTagNo_);
}

}  // namespace dbf
