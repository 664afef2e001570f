// A table's structural FoxPro compound index kept up to date as records are
// appended, changed and marked deleted: each tag's key computed from the
// record (FOR clauses honoured), a unique tag holding each key once, a
// candidate tag refusing a key another record holds before anything is
// written. Opened with the table in the writing modes; a tag this engine
// cannot keep (another collation, an expression it cannot compute) refuses
// the open, naming the tag. In the shared modes every change runs under the
// lock of the file's header page, so processes writing at once take turns.
#pragma once

#include "index/cdx_file.h"
#include "index/cdx_key_maker.h"
#include "index/cdx_page_store.h"
#include "index/cdx_tag_writer.h"
#include "storage/paged_file.h"
#include "storage/table_index.h"

#include <memory>
#include <string>
#include <vector>

namespace dbf {

class CdxTableIndex : public TableIndex {
public:
    // Opens the compound index at path (native) for the table, with the
    // table's access mode. Raises DbfError when the file cannot be read or
    // a tag cannot be kept.
    CdxTableIndex(DbfFile& table, const std::string& path);
    ~CdxTableIndex() override;

    std::vector<std::string> IndexNames() override { return {}; }
    bool HasKeyViolation(const uint8_t* record) override;
    [[noreturn]] void RaiseKeyViolation() override;
    void BeginAppends() override { pages_->BeginOperation(); }
    void EndAppends() override { pages_->EndOperation(); }
    void AddRecordKeys(int32_t number, const uint8_t* record) override;
    void RemoveRecordKeys(int32_t number, const uint8_t* record) override;
    void ChangeRecordKeys(int32_t number, const uint8_t* before, const uint8_t* after) override;
    // A record marked deleted keeps its entries (a FOR clause on DELETED()
    // sees the change through ChangeRecordKeys).
    void RemoveDistinctKeys(int32_t, const uint8_t*) override {}
    void AddDeletedRecordKeys(int32_t number, const uint8_t* record) override { AddRecordKeys(number, record); }
    void OpenIndexFile() override;
    void CloseIndexFile() override;
    PagedFile& IndexStorage() override { return file_; }
    // Counts the changes this upkeep made to the file (tag cursors of the
    // same table read the file again when it moved).
    uint64_t Changes() const { return changesBefore_ + (pages_ ? pages_->Changes() : 0); }

private:
    struct Tag {
        CdxTagInfo info;
        std::unique_ptr<CdxKeyMaker> maker;
        std::unique_ptr<CdxTagWriter> writer;
    };
    // The tag's key for the record, or false when its FOR clause leaves
    // the record out.
    // Refuses a tag whose entries for its first records are not under the
    // keys computed here.
    void CheckKeysAgree(Tag& tag);
    bool KeyFor(Tag& tag, int32_t number, const uint8_t* record, CdxKeyMaker::Key& key);
    // Whether a candidate tag holds key for another record than number;
    // notes the violation.
    bool Violates(Tag& tag, int32_t number, const CdxKeyMaker::Key& key);
    void Insert(Tag& tag, int32_t number, const CdxKeyMaker::Key& key);
    void Remove(Tag& tag, int32_t number, const CdxKeyMaker::Key& key);

    DbfFile& table_;
    std::string name_;
    PagedFile file_;
    std::unique_ptr<CdxPageStore> pages_;
    uint64_t changesBefore_ = 0;  // of the page stores of earlier opens
    std::vector<std::unique_ptr<Tag>> tags_;
    std::string violationTag_;
    int32_t violationRecNo_ = 0;
    std::string violationKey_;
};

// The opener the engine registers with the storage layer.
std::unique_ptr<TableIndex> OpenCdxTableIndex(DbfFile& table, const std::string& path);

}  // namespace dbf
