// The pages of a FoxPro compound index being written: reads and writes of
// 512-byte pages through the index's paged file, pages taken from the free
// list in the file header (or the file's end) and given back to it, and the
// operation lock under which another process never sees a tree half-way
// through a change. Pages changed within an operation are written together
// when the outermost one ends (a page rewritten for every record of a batch
// goes out once); a failed write raises the index write error then, and a
// page that grows the file is written at once. A page that cannot be read
// or does not belong where it is named raises the file's damaged-index error.
#pragma once

#include "index/cdx_node.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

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
    // page read before; the last End writes the changed pages and lets the
    // lock go, so that what another process sees under the lock is the
    // file. End raises the index write error when a page could not be
    // written (the lock goes all the same).
    void BeginOperation();
    void EndOperation();
    bool InOperation() const { return depth_ > 0; }
    // Counts the pages changed through this store: a reader in the same
    // process tells from it whether the file changed.
    uint64_t Changes() const { return changes_; }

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
    struct Page {
        std::array<uint8_t, kCdxPageSize> bytes;
        bool dirty = false;
    };
    void CheckWritten();
    // Writes the changed pages in file order, neighbours in one write.
    void WriteChangedPages();
    // Keeps the page's new bytes, to be written when the operation ends.
    void Change(int64_t offset, const uint8_t* page);
    // Keeps a page read or written; the cache starts over when full.
    Page& Keep(int64_t offset);

    PagedFile& file_;
    std::string name_;
    int depth_ = 0;
    bool changed_ = false;
    uint64_t changes_ = 0;
    // Pages read while nobody else can change them: in the exclusive modes
    // always, in the shared ones for the length of an operation. Pages
    // changed in the operation under way are marked dirty.
    std::unordered_map<int64_t, Page> cache_;
    std::vector<int64_t> dirty_;
};

// The operation lock around a scope, exceptions included.
class CdxOperation {
public:
    explicit CdxOperation(CdxPageStore& pages) : pages_(pages) { pages_.BeginOperation(); }
    // Ends the operation where it went well, raising what writing its
    // pages met; a scope left by an exception ends it in the destructor,
    // which keeps quiet (the first error is the one on its way out).
    void Finish()
    {
        done_ = true;
        pages_.EndOperation();
    }
    ~CdxOperation();
    CdxOperation(const CdxOperation&) = delete;
    CdxOperation& operator=(const CdxOperation&) = delete;

private:
    CdxPageStore& pages_;
    bool done_ = false;
};

}  // namespace dbf
