// A FoxPro compact index file opened for reading: a compound .cdx (or .dcx)
// whose directory tag lists its tags, or a single compact .idx. Reads the
// headers of the tags (key length, options, order, collation, key and FOR
// expressions) and hands out their tree pages, decoded and checked. Nothing
// is ever written. A file that contradicts its format raises DbfError
// (damaged) naming the file and what is wrong; every pointer is checked
// against the file's size before it is followed.
#pragma once

#include "index/cdx_keys.h"
#include "index/cdx_node.h"
#include "platform/stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

struct CdxTagInfo {
    static constexpr uint8_t kUnique = 0x01;
    static constexpr uint8_t kNullable = 0x02;
    static constexpr uint8_t kCandidate = 0x04;
    static constexpr uint8_t kHasFor = 0x08;
    static constexpr uint8_t kCompact = 0x20;
    static constexpr uint8_t kCompound = 0x40;

    std::string name;          // upper case as the directory holds it
    int64_t headerOffset = 0;
    int64_t root = -1;
    int32_t keyLength = 0;
    uint8_t options = 0;
    bool descending = false;   // stored ascending, read backwards
    std::string expression;    // as typed, trailing blanks dropped
    std::string forExpression; // empty: none
    std::string collation;     // empty: machine (byte) order
    CdxKeyKind kind = CdxKeyKind::Character;
    bool dateKeys = false;     // Double keys that are Julian day numbers

    bool Unique() const { return (options & kUnique) != 0; }
    bool Nullable() const { return (options & kNullable) != 0; }
    bool Candidate() const { return (options & kCandidate) != 0; }
    // Keys under another collation hold weights, not text: they are walked
    // in stored order but cannot be searched with a text.
    bool SearchableByText() const { return collation.empty(); }
    uint8_t Fill() const { return CdxFillByte(kind); }
};

class CdxFile {
public:
    // Trees deeper than this are taken for damaged (pages linked in a loop):
    // even two keys a page would reach 2^32 keys sooner.
    static constexpr int kMaxDepth = 32;

    // Opens the file (an engine path) for reading through the engine's file
    // system, sharing it with writers. Raises DbfError.
    static std::unique_ptr<CdxFile> Open(const std::string& path);
    // Reads a file held in a stream; name is what messages call it.
    CdxFile(std::unique_ptr<Stream> stream, std::string name);
    ~CdxFile();
    CdxFile(const CdxFile&) = delete;
    CdxFile& operator=(const CdxFile&) = delete;

    const std::string& Name() const { return name_; }
    // A compound file (tags in a directory), not a single .idx.
    bool Compound() const { return compound_; }
    int64_t FileSize() const { return size_; }
    // More pages than the file holds means a walk went round in a loop.
    int64_t PageLimit() const { return size_ / kCdxPageSize + 1; }

    const std::vector<CdxTagInfo>& Tags() const { return tags_; }
    // The tag of that name (any letter case), or null.
    const CdxTagInfo* FindTag(const std::string& name) const;
    // Sets what a tag's keys hold (known from the table's fields); its
    // fill byte follows.
    void SetTagKind(size_t tag, CdxKeyKind kind, bool dateKeys)
    {
        tags_.at(tag).kind = kind;
        tags_.at(tag).dateKeys = dateKeys;
    }

    // Reads again what a writer (another process, or this one's own index
    // upkeep) may have changed since the file was opened or last refreshed:
    // the tag's root and, for a reader that keeps decoded pages, the file's
    // size and change counter. Answers whether any of them changed, so that
    // pages decoded before are not to be trusted. (A reader that keeps no
    // pages learns of a grown file when it reads past the size it knew.)
    bool Refresh(const CdxTagInfo& tag, bool keepsPages = true) const;

    // Reads and decodes the tree page at offset. Raises when damaged.
    void ReadNode(const CdxTagInfo& tag, int64_t offset, CdxNode& node) const;
    [[noreturn]] void RaiseDamaged(const std::string& detail) const;

private:
    void ReadBytes(int64_t offset, int32_t length, uint8_t* buffer, const char* what) const;
    CdxTagInfo ReadTagHeader(int64_t offset, const std::string& name) const;
    void ReadDirectory();
    CdxKeyKind GuessKind(const CdxTagInfo& tag) const;

    std::unique_ptr<Stream> stream_;
    std::string name_;
    // What Refresh reads again.
    mutable int64_t size_ = 0;
    mutable uint32_t changeCount_ = 0;
    bool compound_ = false;
    mutable std::vector<CdxTagInfo> tags_;
};

}  // namespace dbf
