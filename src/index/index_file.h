// One open MDX or NDX index file: a paged file of 512-byte page numbers
// holding B+-trees of keys, up to 47 tags in an MDX file, one in an NDX
// file. Owned by a table, which calls it on every record it appends, changes
// or marks deleted. It is the catalogue of its tags: which there are, which
// is selected, their keys and collation, and keeping them up to date.
//
//   index_block_store.*     (the base) blocks, their cache, free pages and
//                           the operation lock
//   index_file.cpp          opening, creating, closing, tags, collation,
//                           the tag side of new pages and roots, saving
//   index_file_keys.cpp     computing and comparing keys, maintaining the tags
//   index_file_build.cpp    filling a tag from all records at once
//   tree_cursor.*           (Cursor()) searching, walking, key ranges,
//                           approximate positions, refreshing in shared modes
//   key_order.*             (Order()) the order of the selected tag's keys
//
// The page objects of a tag's tree see the file only as its blocks
// (IndexBlockStore) and as their tag (TagTree); the cursor sees it as those
// and as the selection of tags (TagSelection). In the shared modes every
// operation on the trees runs under the operation lock (page 0's record
// lock, see IndexBlockStore): writers of the file never interleave, and
// readers never see a tree half-way through a change.
#pragma once

#include "expr/expr_value.h"
#include "index/index_block_store.h"
#include "index/index_defs.h"
#include "index/index_page.h"
#include "index/index_tag.h"
#include "index/key_collation.h"
#include "index/key_order.h"
#include "index/tree_cursor.h"
#include "storage/table_format.h"
#include "storage/table_index.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class DbfFile;
class DbfParser;

class IndexFile : public IndexBlockStore, public TableIndex, private TagSelection {
public:
    explicit IndexFile(DbfFile* table);
    ~IndexFile() override;

    // Set by the table before OpenIndexFile.
    void SetTableCodePage(int32_t codePage) { tableCodePage_ = codePage; }
    void SetOnLocaleError(LocaleErrorHandler handler) { onLocaleError_ = std::move(handler); }

    // Opening and closing. Damaged files raise DbfError naming the damage.
    void OpenIndexFile() override;
    void CloseIndexFile() override;
    bool IndexOpen() const { return open_; }
    // The collation could not be honoured and the table must not use the file.
    bool Disabled() const { return disabled_; }
    // Opened for searching only: records added afterwards get no keys.
    bool Unmaintained() const { return unmaintained_; }
    TableFormat Kind() const { return kind_; }
    bool IsMdx() const { return kind_ != TableFormat::tfDbase3; }

    // Tags.
    void AddIndex(const std::string& expression, const std::string& tagName, IndexOptions options);
    void RemoveIndex(const std::string& tagName);
    void EmptyIndexFile();
    void EmptyCurrentTag();
    void SelectTagNo(int slot) override;
    void SelectTagByName(const std::string& name);
    int FindTagNo(const std::string& name) const;
    int TagCount() const override;
    void AddTagNamesTo(std::vector<std::string>& list) const;
    void FillIndexDef(const std::string& tagName, DbfIndexDef& def);
    std::string KeyExpressionText() const;
    std::string DisplayName() const;
    int32_t CollationCodePage() const { return collationCodePage_; }
    int CurrentTagNo() const override { return currentTagNo_; }
    const std::string& CurrentTagName() const { return currentTagName_; }
    DbfParser* CurrentParser() const;

    // The selected tag.
    int32_t KeyLength() const { return geometry_.keyLength; }
    char KeyTypeLetter() const { return keyType_; }
    bool Descending() const { return order_.Descending(); }
    // 0 duplicates allowed, 1 unique (first record only), 2 distinct.
    int UniquenessMode() const override { return uniqueMode_; }
    bool CharacterKeys() const { return order_.KeyKind() == KeyCompare::Character; }
    bool DoubleKeys() const { return order_.KeyKind() == KeyCompare::Double; }
    KeyOrder& Order() override { return order_; }
    // How entries lie in the selected tag's pages.
    const TagGeometry& PageLayout() const { return geometry_; }
    int32_t RootPageNo() const override;
    IndexPage* CurrentRoot() const override { return currentRoot_; }
    IndexPage* CurrentLeaf() const override { return currentLeaf_; }
    // A page object of the selected tag outside its chain, to read pages one by one.
    std::unique_ptr<IndexPage> NewPageObject();

    // Keys and their maintenance (index_file_keys.cpp).
    const uint8_t* ComputeRecordKey(const uint8_t* record) override;
    const uint8_t* EncodeNumericKey(const void* value, ExprValueKind kind);
    std::vector<std::string> IndexNames() override;
    bool HasKeyViolation(const uint8_t* record) override;
    [[noreturn]] void RaiseKeyViolation() override;
    void BeginAppends() override;
    void EndAppends() override;
    void AddRecordKeys(int32_t number, const uint8_t* record) override;
    void RemoveRecordKeys(int32_t number, const uint8_t* record) override;
    void ChangeRecordKeys(int32_t number, const uint8_t* before, const uint8_t* after) override;
    void RemoveDistinctKeys(int32_t number, const uint8_t* record) override;
    // The keys of a record marked deleted, which distinct tags do not hold.
    void AddDeletedRecordKeys(int32_t number, const uint8_t* record) override;
    void SetMaintainCurrentOnly(bool flag);
    bool MaintainCurrentOnly() const { return maintainCurrentOnly_; }
    // A key of the selected tag as its user knows it: text without its
    // trailing blanks, a number, a date (YYYY-MM-DD).
    std::string KeyDisplayText(const uint8_t* key) const;
    // A character key from the table's code page into the collation code page.
    void TranslateKeyText(const uint8_t* source, uint8_t* destination) const;
    PagedFile& IndexStorage() override { return *this; }
    std::exception_ptr TakeUnlockFailure() override { return IndexBlockStore::TakeUnlockFailure(); }

    // Fills the selected tag, emptied before, from every record of the table
    // at once (index_file_build.cpp).
    void BuildCurrentTag();

    // Searching and walking the selected tag.
    TreeCursor& Cursor() { return cursor_; }

    // PagedFile.
    void SaveHeader() override;
    void FinishPendingWork() override;
    void BeginExclusiveAccess() override;
    void EndExclusiveAccess() override;

    [[noreturn]] void RaiseDamaged(const std::string& detail) const override;

protected:
    void WriteHeldPages() override;

private:
    static constexpr int kMaxTags = 47;
    static constexpr int32_t kMaxKeyLength = 100;
    static constexpr int32_t kPageUnit = 512;
    static constexpr int32_t kMdxHeaderLength = 2048;
    static constexpr int32_t kMdxBlockLength = 1024;
    static constexpr int32_t kNdxBlockLength = 512;
    static constexpr uint32_t kBinaryCollation = KeyCollation::kBinaryCollation;

    using KeyCompare = KeyOrder::Kind;

    // TagTree and TagSelection, for the page chain of the selected tag and its cursor.
    const TagGeometry& Geometry() const override { return geometry_; }
    int32_t TakeFreePage(const BlockImage* content = nullptr) override;
    void GrowTree(IndexPage& oldRoot, int32_t pageNo) override;
    void ReleaseHeaderLock() override;
    bool LoadingChain() const override { return loadingChain_; }
    void ReadTagHead() override;
    void LoadTagChain(int slot) override;
    bool ChainMarked() const override;
    void SetChainMarked(bool marked) override;
    // The selected MDX tag's root page and page counter, as the file holds them.
    void ReadTagHeaderHead();

    struct TagSlot {
        std::vector<uint8_t> header;  // MDX: the tag header block; NDX: unused
        std::unique_ptr<DbfParser> parser;
        std::unique_ptr<IndexPage> root;
        IndexPage* leaf = nullptr;
        bool headerModified = false;
        bool marksSet = false;  // some page object of the chain holds a range mark
        uint64_t headReadUnder = 0;  // the lock under which the tag header's head was read
        // Why the tag's keys cannot be computed (its key uses a function this
        // program lacks): the tag can be walked and sought, not kept up to
        // date. Empty for a sound tag.
        std::string keyProblem;
    };

    // index_file.cpp
    void ResolveCollation();
    void SetCollationLocale(uint32_t locale);
    std::string TagName(int slot) const;
    void ReadTags();
    void ComputeKeyGeometry();
    void CheckKeyGeometry();
    // What a tag header says of the order, uniqueness and keys of its tag.
    struct TagProperties {
        bool descending = false;
        int uniqueMode = 0;
        char keyType = 'C';
    };
    TagProperties ReadTagProperties(const uint8_t* header) const;
    // An NDX header in this engine's layout (flags and key letter at 8-9).
    static bool OwnNdxHeader(const uint8_t* header);
    void LoadTagProperties();
    void CheckKeyLength() const;
    void CheckParserFitsTag(int slot);
    // Compiles the tag's key expression; a function this program lacks
    // leaves the tag readable but not maintainable (its keyProblem).
    void CompileTagKey(int slot, const std::string& text);
    // Raises the keyProblem of a tag that a record change would have to update.
    void RequireMaintainableTags() const;
    uint8_t* TagHeader(int slot);
    void WriteTagHeader(int slot);
    void SaveFileHeader();
    void EmptyAllTags();
    void PointScanView(int slot);
    int32_t TagHeaderPage(int slot);

    // index_file_keys.cpp
    template <class Step> void ForEachMaintainedTag(Step step);
    void InsertAtCursor(const uint8_t* key);
    void DeleteAtCursor(const uint8_t* key);
    bool CheckDistinctTag(const uint8_t* record);
    bool HasViolationInMaintainedTags(const uint8_t* record);
    bool AnyDistinctTag();
    void NoteViolation(const uint8_t* key, int32_t recNo);

    DbfFile* table_;
    std::string currentTagName_;
    std::array<TagSlot, kMaxTags> slots_;
    uint8_t* currentHeader_ = nullptr;
    TableFormat kind_ = TableFormat::tfDbase3;
    IndexPage* currentRoot_ = nullptr;
    IndexPage* currentLeaf_ = nullptr;
    DbfParser* currentParser_ = nullptr;
    std::unique_ptr<MdxTagLayout> selectedView_;
    std::unique_ptr<MdxTagLayout> scanView_;
    bool dbase7Layout_ = false;
    TagGeometry geometry_;  // of the selected tag
    int32_t tagEntrySize_ = 32;
    int32_t tagTableOffset_ = 544;
    int32_t currentTagHeaderPage_ = 0;
    int currentTagNo_ = -1;
    // Properties of the selected tag.
    int uniqueMode_ = 0;
    char keyType_ = 'C';

    bool deletingRecord_ = false;
    bool skipDistinct_ = false;
    int32_t headerLockPage_ = -1;
    std::array<uint8_t, kMaxKeyLength + 1> scratchKey_{};
    std::array<uint8_t, kMaxKeyLength + 1> recordKey_{};   // the last computed key
    std::array<uint8_t, kMaxKeyLength + 1> asideKey_{};    // a key kept across another computation
    bool maintainKeys_ = false;
    bool open_ = false;
    bool maintainCurrentOnly_ = true;
    int32_t searchRecNo_ = -1;
    uint8_t numericKey_[12] = {};
    uint8_t doubleKey_[8] = {};
    bool disabled_ = false;
    bool unmaintained_ = false;
    KeyCollation collation_;
    KeyOrder order_{collation_, geometry_};  // of the selected tag
    uint32_t collationLocale_ = kBinaryCollation;
    int32_t collationCodePage_ = 0;
    int32_t tableCodePage_ = 0;
    LocaleErrorHandler onLocaleError_;
    // What RaiseKeyViolation reports.
    std::string violationIndex_;
    int32_t violationRecNo_ = -1;
    std::string violationKey_;

    bool loadingChain_ = false;
    // Declared last: its state refers to the tags above.
    TreeCursor cursor_{*this, *this, table_};
};

}  // namespace dbf
