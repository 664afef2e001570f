// Pages of a FoxPro compound index being written, its free list and its lock.
#include "index/cdx_page_store.h"

#include "platform/byte_order.h"
#include "platform/exception.h"
#include "storage/dbf_errors.h"
#include "storage/paged_file.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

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
    if (done_) return;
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
    dirty_.clear();
    // The header page's bytes, as an index file's page 0 lock is taken.
    if (!file_.Locks().LockRange(0, kCdxPageSize, true)) {
        --depth_;
        throw DbfError(msg::kRecordLocked);
    }
}

void CdxPageStore::EndOperation()
{
    if (depth_ == 0 || --depth_ > 0) return;
    std::exception_ptr failure;
    if (changed_) {
        // Others may tell a changed file by the counter, as FoxPro's
        // neighbours do; it runs big-endian. A courtesy: a header that
        // cannot be read keeps its counter.
        try {
            uint8_t header[kCdxPageSize];
            Read(0, header);
            WriteBE32(header + kChangeCounter, ReadBE32(header + kChangeCounter) + 1);
            Change(0, header);
            ++changes_;
        } catch (const Exception&) {
        }
    }
    try {
        WriteChangedPages();
    } catch (...) {
        failure = std::current_exception();
    }
    if (file_.LockingRequired()) {
        cache_.clear();
        dirty_.clear();
        if (!file_.Locks().UnlockRange(0, kCdxPageSize)) throw DbfError(msg::kCannotUnlock, file_.PathName().c_str(), "");
    }
    if (failure) std::rethrow_exception(failure);
}

void CdxPageStore::RaiseDamaged(const std::string& detail) const
{
    throw DbfError(msg::kIndexDamaged, name_.c_str(), detail.c_str());
}

CdxPageStore::Page& CdxPageStore::Keep(int64_t offset)
{
    if (const auto found = cache_.find(offset); found != cache_.end()) return found->second;
    if (cache_.size() >= kCachedPages) {
        WriteChangedPages();
        cache_.clear();
    }
    return cache_[offset];
}

void CdxPageStore::Read(int64_t offset, uint8_t* page)
{
    if (offset < 0 || offset % kCdxPageSize != 0)
        RaiseDamaged(Format("a page is named at offset %lld, which is no page's start", static_cast<long long>(offset)));
    if (const auto found = cache_.find(offset); found != cache_.end()) {
        std::memcpy(page, found->second.bytes.data(), kCdxPageSize);
        return;
    }
    if (file_.ReadBytesAt(page, kCdxPageSize, offset) != kCdxPageSize)
        RaiseDamaged(Format("the page at offset %lld lies outside the file", static_cast<long long>(offset)));
    if (!file_.LockingRequired() || depth_ > 0) std::memcpy(Keep(offset).bytes.data(), page, kCdxPageSize);
}

void CdxPageStore::CheckWritten()
{
    if (!file_.WriteFailed()) return;
    file_.ClearWriteFailure();
    cache_.clear();
    dirty_.clear();
    throw DbfWriteError(msg::kWriteIndexError);
}

void CdxPageStore::WriteChangedPages()
{
    if (dirty_.empty()) return;
    std::sort(dirty_.begin(), dirty_.end());
    std::vector<uint8_t> run;
    int64_t runStart = 0;
    auto writeRun = [&] {
        if (run.empty()) return;
        file_.WriteBytesAt(run.data(), static_cast<int32_t>(run.size()), runStart);
        run.clear();
    };
    for (const int64_t offset : dirty_) {
        Page& page = cache_.at(offset);
        if (!run.empty() && offset != runStart + static_cast<int64_t>(run.size())) writeRun();
        if (run.empty()) runStart = offset;
        run.insert(run.end(), page.bytes.begin(), page.bytes.end());
        page.dirty = false;
    }
    writeRun();
    dirty_.clear();
    CheckWritten();
}

void CdxPageStore::Write(int64_t offset, const uint8_t* page)
{
    changed_ = true;
    ++changes_;
    if (depth_ == 0) {
        // Outside an operation: to the file at once.
        cache_.erase(offset);
        file_.WriteBytesAt(page, kCdxPageSize, offset);
        CheckWritten();
        if (!file_.LockingRequired()) std::memcpy(Keep(offset).bytes.data(), page, kCdxPageSize);
        return;
    }
    Change(offset, page);
}

void CdxPageStore::Change(int64_t offset, const uint8_t* page)
{
    Page& kept = Keep(offset);
    std::memcpy(kept.bytes.data(), page, kCdxPageSize);
    if (!kept.dirty) {
        kept.dirty = true;
        dirty_.push_back(offset);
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
    changed_ = true;
    ++changes_;
    const std::vector<uint8_t> zeros(static_cast<size_t>(count) * kCdxPageSize, 0);
    file_.WriteBytesAt(zeros.data(), static_cast<int32_t>(zeros.size()), offset);
    CheckWritten();
    if (!file_.LockingRequired() || depth_ > 0)
        for (int i = 0; i < count; ++i) Keep(offset + i * kCdxPageSize).bytes.fill(0);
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
