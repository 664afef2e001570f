// Pages of a FoxPro compound index being written, its free list and its lock.
#include "index/cdx_page_store.h"

#include "platform/byte_order.h"
#include "platform/exception.h"
#include "storage/dbf_errors.h"
#include "storage/paged_file.h"

#include <cstring>

namespace dbf {

namespace {

constexpr int64_t kFreeListHead = 4;
constexpr int64_t kChangeCounter = 8;
// Pages kept between operations in the exclusive modes; past this many the
// cache starts over (a tag walked end to end would fill memory otherwise).
constexpr size_t kCachedPages = 8192;

}  // namespace

CdxPageStore::CdxPageStore(PagedFile& file, std::string name) : file_(file), name_(std::move(name)) {}

CdxOperation::~CdxOperation()
{
    try {
        pages_.EndOperation();
    } catch (...) {
        // An unlock that fails is reported by the next lock; the first
        // error is the one on its way out.
    }
}

void CdxPageStore::BeginOperation()
{
    if (depth_++ > 0) return;
    changed_ = false;
    if (!file_.LockingRequired()) return;
    cache_.clear();
    // The header page's bytes, as an index file's page 0 lock is taken.
    if (!file_.Locks().LockRange(0, kCdxPageSize, true)) {
        --depth_;
        throw DbfError(msg::kRecordLocked);
    }
}

void CdxPageStore::EndOperation()
{
    if (depth_ == 0 || --depth_ > 0) return;
    try {
        // Others may tell a changed file by the counter, as FoxPro's
        // neighbours do; it runs big-endian.
        if (changed_) {
            uint8_t counter[4];
            if (file_.ReadBytesAt(counter, 4, kChangeCounter) == 4) {
                WriteBE32(counter, ReadBE32(counter) + 1);
                file_.WriteBytesAt(counter, 4, kChangeCounter);
                if (Page* cached = cache_.count(0) ? &cache_[0] : nullptr) std::memcpy(cached->data() + 8, counter, 4);
            }
            file_.ClearWriteFailure();  // the counter is a courtesy
        }
    } catch (...) {
    }
    if (file_.LockingRequired()) {
        cache_.clear();
        if (!file_.Locks().UnlockRange(0, kCdxPageSize)) throw DbfError(msg::kCannotUnlock, file_.PathName().c_str(), "");
    }
}

void CdxPageStore::RaiseDamaged(const std::string& detail) const
{
    throw DbfError(msg::kIndexDamaged, name_.c_str(), detail.c_str());
}

void CdxPageStore::Read(int64_t offset, uint8_t* page)
{
    if (offset < 0 || offset % kCdxPageSize != 0)
        RaiseDamaged(Format("a page is named at offset %lld, which is no page's start", static_cast<long long>(offset)));
    if (const auto found = cache_.find(offset); found != cache_.end()) {
        std::memcpy(page, found->second.data(), kCdxPageSize);
        return;
    }
    if (file_.ReadBytesAt(page, kCdxPageSize, offset) != kCdxPageSize)
        RaiseDamaged(Format("the page at offset %lld lies outside the file", static_cast<long long>(offset)));
    if (!file_.LockingRequired() || depth_ > 0) {
        if (cache_.size() >= kCachedPages) cache_.clear();
        std::memcpy(cache_[offset].data(), page, kCdxPageSize);
    }
}

void CdxPageStore::CheckWritten()
{
    if (!file_.WriteFailed()) return;
    file_.ClearWriteFailure();
    cache_.clear();
    throw DbfWriteError(msg::kWriteIndexError);
}

void CdxPageStore::Write(int64_t offset, const uint8_t* page)
{
    changed_ = true;
    cache_.erase(offset);
    file_.WriteBytesAt(page, kCdxPageSize, offset);
    CheckWritten();
    if (!file_.LockingRequired() || depth_ > 0) {
        if (cache_.size() >= kCachedPages) cache_.clear();
        std::memcpy(cache_[offset].data(), page, kCdxPageSize);
    }
}

uint32_t CdxPageStore::ReadWord(int64_t offset)
{
    uint8_t page[kCdxPageSize];
    const int64_t start = offset - offset % kCdxPageSize;
    Read(start, page);
    return ReadLE32(page + (offset - start));
}

void CdxPageStore::WriteWord(int64_t offset, uint32_t value)
{
    uint8_t page[kCdxPageSize];
    const int64_t start = offset - offset % kCdxPageSize;
    Read(start, page);
    WriteLE32(page + (offset - start), value);
    Write(start, page);
}

int64_t CdxPageStore::TakePage()
{
    const uint32_t head = ReadWord(kFreeListHead);
    uint8_t page[kCdxPageSize];
    if (head != 0 && head != 0xFFFFFFFFu) {
        const int64_t offset = head;
        // A page on the list is a page of the file past the header.
        if (offset < 2 * kCdxPageSize)
            RaiseDamaged(Format("its free-page list names the page at offset %lld", static_cast<long long>(offset)));
        Read(offset, page);
        WriteWord(kFreeListHead, ReadLE32(page));
        return offset;
    }
    return AppendPages(1);
}

int64_t CdxPageStore::AppendPages(int count)
{
    const int64_t size = file_.DataStream() ? file_.DataStream()->Size() : 0;
    const int64_t offset = (size + kCdxPageSize - 1) / kCdxPageSize * kCdxPageSize;
    // Written at once, so a file that cannot grow fails here.
    uint8_t page[kCdxPageSize] = {};
    for (int i = 0; i < count; ++i) Write(offset + i * kCdxPageSize, page);
    return offset;
}

void CdxPageStore::FreePage(int64_t offset)
{
    const uint32_t head = ReadWord(kFreeListHead);
    uint8_t page[kCdxPageSize] = {};
    WriteLE32(page, head == 0xFFFFFFFFu ? 0 : head);
    Write(offset, page);
    WriteWord(kFreeListHead, static_cast<uint32_t>(offset));
}

}  // namespace dbf
