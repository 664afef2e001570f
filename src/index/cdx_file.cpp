// Opening a FoxPro compact index: the file header, the directory of a
// compound file and the header of every tag.
#include "index/cdx_file.h"

#include "index/cdx_cursor.h"
#include "platform/ascii.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"

#include <cstring>
#include <set>

namespace dbf {

namespace {

constexpr int32_t kHeaderLength = 1024;
// The change counter writers step after every change (big-endian).
constexpr int64_t kChangeCounterOffset = 8;
constexpr int32_t kDirectoryKeyLength = 10;

// A NUL-ended text at offset within the expression page of the header;
// raises through damaged when it would run out of the page.
std::string ExpressionAt(const uint8_t* header, int offset, int length, bool& sound)
{
    // The text must lie wholly inside the expression page that starts kCdxPageSize bytes into the
    // header, and it must be at least one byte long. When it does not, the empty text comes back
    // with sound false, and the caller raises.
    sound = offset >= 0 && length >= 1 && offset + length <= kCdxPageSize;
    if (!sound) return std::string();
    const auto* text = reinterpret_cast<const char*>(header + kCdxPageSize + offset);
    // strnlen stops at the first NUL or after length bytes, so a text with no NUL in its span is
    // cut at length.
    const size_t n = strnlen(text, static_cast<size_t>(length));
    std::string result(text, n);
    while (!result.empty() && (result.back() == ' ' || result.back() == '\0')) result.pop_back();
    return result;
}

// Binary keys of four bytes hold integers; others doubles.
CdxKeyKind BinaryKind(const CdxTagInfo& tag)
{
    // A nullable key spends its first byte on the null marker, so only the rest counts. For
    // example, a nullable key of 5 bytes leaves 4 and is an Integer, while one of 9 leaves 8 and
    // is a Double.
    return tag.keyLength - (tag.Nullable() ? 1 : 0) == 4 ? CdxKeyKind::Integer : CdxKeyKind::Double;
}

}  // namespace

std::unique_ptr<CdxFile> CdxFile::Open(const std::string& path)
{
    const std::string native = NativePath(path);
    std::unique_ptr<File> file;
    try {
        file = EngineGlobals().Files->Open(native, false, FileShare::DenyNone);
    } catch (const Exception&) {
        // Any engine exception from opening becomes a cannot-open error that names the path as the
        // caller gave it, not the native one.
        throw DbfError(msg::kCannotOpenIndex, path.c_str());
    }
    // Messages name the file by the last part of its native path only.
    return std::make_unique<CdxFile>(std::move(file), ExtractFileName(native));
}

CdxFile::CdxFile(std::unique_ptr<Stream> stream, std::string name) : stream_(std::move(stream)), name_(std::move(name))
{
    size_ = stream_->Size();
    if (size_ < kHeaderLength) RaiseDamaged("it is shorter than its header");
    uint8_t header[kHeaderLength];
    ReadBytes(0, kHeaderLength, header, "its header");
    // The change counter is big-endian, while every other header field read here is little-endian.
    changeCount_ = ReadBE32(header + kChangeCounterOffset);
    const uint8_t options = header[14];
    // The options byte of the file's first header decides the layout. Without the compact bit the
    // file is refused, not reported as damaged.
    if (!(options & CdxTagInfo::kCompact))
        throw DbfError(msg::kIndexKindUnsupported, name_.c_str(), "an uncompressed FoxPro index");
    compound_ = (options & CdxTagInfo::kCompound) != 0;
    if (compound_) {
        ReadDirectory();
        return;
    }
    // A single .idx holds one tag at offset 0, named after the file with its extension dropped and
    // its letters upper-cased. For example, orders.idx gives the tag ORDERS.
    std::string tagName = ChangeFileExt(name_, "");
    for (char& c : tagName) c = AsciiUpper(c);
    tags_.push_back(ReadTagHeader(0, tagName));
    // The table is not known here, so the kind comes from the tree's bytes. SetTagKind may correct
    // it later, and the fill byte follows the kind.
    tags_.back().kind = GuessKind(tags_.back());
}

CdxFile::~CdxFile() = default;

bool CdxFile::Refresh(const CdxTagInfo& tag, bool keepsPages) const
{
    bool changed = false;
    uint8_t bytes[4];
    // Size and counter are compared only for a reader that keeps pages. Otherwise a change shows
    // only through the root, or through ReadBytes noticing growth.
    if (keepsPages) {
        const int64_t size = stream_->Size();
        if (size < kHeaderLength) RaiseDamaged("it is shorter than its header");
        changed = size != size_;
        size_ = size;
        ReadBytes(kChangeCounterOffset, 4, bytes, "its header");
        const uint32_t count = ReadBE32(bytes);
        changed = changed || count != changeCount_;
        changeCount_ = count;
    }
    // Only a tag held in tags_ has its root read again. For any other tag, the answer rests on the
    // size and the counter alone.
    const auto at = static_cast<size_t>(&tag - tags_.data());
    if (at >= tags_.size() || &tags_[at] != &tag) return changed;
    const std::string what = "the header of tag " + tag.name;
    // Only the first four bytes of the tag header are read again: the link to the root page.
    ReadBytes(tag.headerOffset, 4, bytes, what.c_str());
    const int64_t root = CdxLink(ReadLE32(bytes));
    if (root < 0) RaiseDamaged(what + " names no root page");
    changed = changed || root != tags_[at].root;
    tags_[at].root = root;
    return changed;
}

void CdxFile::RaiseDamaged(const std::string& detail) const
{
    throw DbfError(msg::kIndexDamaged, name_.c_str(), detail.c_str());
}

void CdxFile::ReadBytes(int64_t offset, int32_t length, uint8_t* buffer, const char* what) const
{
    // The file may have grown since its size was last read.
    if (offset >= 0 && offset > size_ - length) size_ = stream_->Size();
    // The bound is written as offset > size_ - length, not as offset + length > size_. For
    // example, with size_ 2048 and length 512, offset 1536 is accepted and 1537 is refused.
    if (offset < 0 || offset > size_ - length)
        RaiseDamaged(Format("%s at offset %lld lies outside the file", what, static_cast<long long>(offset)));
    if (stream_->ReadAt(offset, buffer, length) != length)
        RaiseDamaged(Format("%s at offset %lld cannot be read whole", what, static_cast<long long>(offset)));
}

CdxTagInfo CdxFile::ReadTagHeader(int64_t offset, const std::string& name) const
{
    uint8_t header[kHeaderLength];
    // An empty name stands for the directory's own header at offset 0, and messages call it that.
    const std::string what = name.empty() ? std::string("the directory's header") : "the header of tag " + name;
    ReadBytes(offset, kHeaderLength, header, what.c_str());
    CdxTagInfo tag;
    tag.name = name;
    tag.headerOffset = offset;
    tag.root = CdxLink(ReadLE32(header));
    tag.keyLength = ReadLE16(header + 12);
    tag.options = header[14];
    tag.descending = ReadLE16(header + 502) != 0;
    // Every key length outside 1..kCdxMaxKeyLength is refused before any page is decoded with it.
    if (tag.keyLength < 1 || tag.keyLength > kCdxMaxKeyLength)
        RaiseDamaged(Format("%s gives a key length of %d", what.c_str(), tag.keyLength));
    if (tag.root < 0) RaiseDamaged(what + " names no root page");
    if (!(tag.options & CdxTagInfo::kCompact)) RaiseDamaged(what + " is not that of a compact index");
    bool sound = true;
    tag.expression = ExpressionAt(header, ReadLE16(header + 508), ReadLE16(header + 510), sound);
    if (!sound) RaiseDamaged(what + " places its key expression outside its page");
    const int forLength = ReadLE16(header + 506);
    // A FOR length of 0 or 1 counts as no FOR clause, and forExpression stays empty.
    if (forLength > 1) {
        tag.forExpression = ExpressionAt(header, ReadLE16(header + 504), forLength, sound);
        if (!sound) RaiseDamaged(what + " places its FOR expression outside its page");
    }
    // The collation name has at most eight bytes and ends early at a NUL. MACHINE is stored as
    // empty, which is the byte order that SearchableByText accepts.
    for (int i = 490; i < 498 && header[i] != 0; ++i) tag.collation += static_cast<char>(header[i]);
    if (tag.collation == "MACHINE") tag.collation.clear();
    return tag;
}

void CdxFile::ReadDirectory()
{
    // The directory is itself a tag at offset 0. Its keys are tag names, and its record numbers
    // are the offsets of the tags' headers.
    CdxTagInfo directory = ReadTagHeader(0, std::string());
    if (directory.keyLength != kDirectoryKeyLength)
        RaiseDamaged(Format("its tag directory has keys of %d bytes, not 10", directory.keyLength));
    // The names are read as plain bytes whatever the directory's header says, so the Character
    // fill and byte order apply.
    directory.kind = CdxKeyKind::Character;
    directory.collation.clear();
    CdxCursor cursor(*this, directory);
    // Each tag has a header of its own: no more tags than pages, however
    // many entries a hostile directory packs into its leaves.
    std::set<uint32_t> headers;
    for (bool on = cursor.First(); on; on = cursor.Next()) {
        // A name takes all ten key bytes; trailing blanks and NULs are cut off below.
        std::string tagName(reinterpret_cast<const char*>(cursor.Key()), kDirectoryKeyLength);
        while (!tagName.empty() && (tagName.back() == ' ' || tagName.back() == '\0')) tagName.pop_back();
        if (tagName.empty()) RaiseDamaged("its tag directory holds a tag without a name");
        // Record number 0 would point back at the directory's own header at the file's start.
        if (cursor.RecNo() == 0) RaiseDamaged("its tag directory places tag " + tagName + " at the file's header");
        if (!headers.insert(cursor.RecNo()).second)
            RaiseDamaged(Format("its tag directory gives two tags the header at offset %u", cursor.RecNo()));
        // FindTag ignores letter case, so names differing only in case count as the same tag.
        if (FindTag(tagName)) RaiseDamaged("its tag directory names tag " + tagName + " twice");
        tags_.push_back(ReadTagHeader(cursor.RecNo(), tagName));
        tags_.back().kind = GuessKind(tags_.back());
    }
}

const CdxTagInfo* CdxFile::FindTag(const std::string& name) const
{
    // A linear scan; the first tag whose name matches is the one returned.
    for (const CdxTagInfo& tag : tags_)
        if (EqualsIgnoringAsciiCase(tag.name, name)) return &tag;
    return nullptr;
}

void CdxFile::ReadNode(const CdxTagInfo& tag, int64_t offset, CdxNode& node) const
{
    uint8_t page[kCdxPageSize];
    ReadBytes(offset, kCdxPageSize, page, "a tree page");
    // The decoding depends on the tag's key length and fill byte, so the kind must be set before
    // the pages are read. DecodeCdxNode answers an empty text when the page is sound.
    const std::string problem = DecodeCdxNode(page, offset, tag.keyLength, tag.Fill(), node);
    if (!problem.empty())
        RaiseDamaged(Format("in the page at offset %lld of tag %s, %s", static_cast<long long>(offset),
                            tag.name.empty() ? "directory" : tag.name.c_str(), problem.c_str()));
}

CdxKeyKind CdxFile::GuessKind(const CdxTagInfo& tag) const
{
    // Without the table the key's type is unknown. The entries of an
    // interior node repeat the last key of their child, fill included,
    // which tells the fill; a root leaf alone has binary bytes in binary
    // keys (numbers and dates hold bytes below the blank).
    CdxTagInfo probe = tag;
    // Decoding starts with the Character fill; a leaf is decoded a second time with the binary
    // fill only when that fails to match its parent.
    probe.kind = CdxKeyKind::Character;
    CdxNode node, parent;
    bool haveParent = false;
    int64_t offset = tag.root;
    // The descent follows the leftmost path down to its leaf, and at most kMaxDepth levels.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        try {
            ReadNode(probe, offset, node);
        } catch (const DbfError&) {
            // A damaged page just gives Character here. The damage raises later, when a cursor
            // walks the tag.
            return CdxKeyKind::Character;  // reported when the tag is walked
        }
        if (!node.IsLeaf()) {
            if (node.Count() == 0) break;
            parent = node;
            haveParent = true;
            // parent keeps the node whose first key should repeat the last key of this child, once
            // the child is decoded with the right fill.
            offset = node.children.front();
            continue;
        }
        if (node.Count() == 0) break;
        const uint8_t* last = node.KeyAt(node.Count() - 1);
        const size_t length = static_cast<size_t>(tag.keyLength);
        // The last key matches under the Character fill, so the keys are blank-filled text.
        if (haveParent && std::memcmp(last, parent.KeyAt(0), length) == 0) return CdxKeyKind::Character;
        if (haveParent) {
            probe.kind = CdxKeyKind::Double;
            try {
                ReadNode(probe, offset, node);
            } catch (const DbfError&) {
                return CdxKeyKind::Character;
            }
            // A match under the binary fill means binary keys, Integer or Double by length.
            // Matching under neither fill gives Character.
            if (std::memcmp(node.KeyAt(node.Count() - 1), parent.KeyAt(0), length) == 0) return BinaryKind(tag);
            return CdxKeyKind::Character;
        }
        // A lone root leaf has no parent to compare with. Any byte below the blank past the null
        // marker, say 0x05, marks the keys as binary.
        const int first = tag.Nullable() ? 1 : 0;
        for (int i = 0; i < node.Count(); ++i)
            for (size_t b = static_cast<size_t>(first); b < length; ++b)
                if (node.KeyAt(i)[b] < 0x20) return BinaryKind(tag);
        break;
    }
    return CdxKeyKind::Character;
}

}  // namespace dbf
