// The pages of a FoxPro compound index being written: reads and writes of
// 512-byte pages through the index's paged file, pages taken from the free
// list in the file header (or the file's end) and given back to it, and the
// operation lock under which another process never sees a tree half-way
// through a change. A failed write raises the index write error at once; a
// page that cannot be read or does not belong where it is named raises the
// file's damaged-index error.
#pragma once

#include "index/cdx_node.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace dbf {

class PagedFile;

class CdxPageStore {
public:
    // file is open (on disk or in memory); name is what messages call it.
    CdxPageStore(PagedFile& file, std::string name);

    const std::string& Name() const { return name_; }
    PagedFile& File() { return file_; }

    // The operation lock, counted: in the shared modes the first Begin takes
    // the lock of the file's header page (waiting for it) and forgets every
    // page read before; the last End lets it go. Pages are written as they
    // change, so what a process sees under the lock is the file.
    void BeginOperation();
    void EndOperation();
    bool InOperation() const { return depth_ > 0; }

    void Read(int64_t offset, uint8_t* page);
    void Write(int64_t offset, const uint8_t* page);
    // Four bytes inside a page (a root pointer, a list head), little-endian.
    uint32_t ReadWord(int64_t offset);
    void WriteWord(int64_t offset, uint32_t value);

    // A page to use: the head of the free list, else a new one at the file's end.
    int64_t TakePage();
    // count new pages at the file's end, zeroed (a tag's header takes two in a row).
    int64_t AppendPages(int count);
    // Puts a page no tree uses any more on the free list.
    void FreePage(int64_t offset);

    [[noreturn]] void RaiseDamaged(const std::string& detail) const;

private:
    using Page = std::array<uint8_t, kCdxPageSize>;
    void CheckWritten();

    PagedFile& file_;
    std::string name_;
    int depth_ = 0;
    bool changed_ = false;
    // Pages read while nobody else can change them: in the exclusive modes
    // always, in the shared ones for the length of an operation.
    std::unordered_map<int64_t, Page> cache_;
};

// The operation lock around a scope, exceptions included.
class CdxOperation {
public:
    explicit CdxOperation(CdxPageStore& pages) : pages_(pages) { pages_.BeginOperation(); }
    ~CdxOperation();
    CdxOperation(const CdxOperation&) = delete;
    CdxOperation& operator=(const CdxOperation&) = delete;

private:
    CdxPageStore& pages_;
};

}  // namespace dbf
