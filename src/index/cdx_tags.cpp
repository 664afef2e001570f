// Adding and dropping the tags of a FoxPro table's structural compound index.
#include "index/cdx_tags.h"

#include "expr/dbf_parser.h"
#include "index/cdx_file.h"
#include "index/cdx_key_maker.h"
#include "index/cdx_page_store.h"
#include "index/cdx_table.h"
#include "index/cdx_tag_writer.h"
#include "platform/ascii.h"
#include "platform/byte_order.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/scope_exit.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/paged_file.h"

#include <cstring>
#include <deque>

namespace dbf {

namespace {

// Directory keys are tag names, upper-cased and padded with spaces to this length.
constexpr int32_t kDirectoryKeyLength = 10;
// A bit in byte 28 of the table header, set while the table has its compound file.
constexpr uint8_t kStructuralFlag = 0x01;

// An index header: root, key length, options, order, key and FOR texts.
std::vector<uint8_t> HeaderPages(int64_t root, int32_t keyLength, uint8_t options, bool descending,
                                 const std::string& key, const std::string& forText)
{
    // Two zero-filled pages: the first holds the root, key length, options and order fields, and
    // the second holds the key text. The zero bytes left after each text end it.
    std::vector<uint8_t> header(2 * kCdxPageSize, 0);
    WriteLE32(header.data(), static_cast<uint32_t>(root));
    WriteLE16(header.data() + 12, static_cast<uint16_t>(keyLength));
    header[14] = options;
    header[15] = 1;
    WriteLE16(header.data() + 502, descending ? 1 : 0);
    // Text lengths count the terminating zero byte, which the zero fill supplies.
    WriteLE16(header.data() + 504, static_cast<uint16_t>(key.size() + 1));
    WriteLE16(header.data() + 506, static_cast<uint16_t>(forText.size() + 1));
    WriteLE16(header.data() + 508, 0);
    WriteLE16(header.data() + 510, static_cast<uint16_t>(key.size() + 1));
    std::memcpy(header.data() + kCdxPageSize, key.data(), key.size());
    std::memcpy(header.data() + kCdxPageSize + key.size() + 1, forText.data(), forText.size());
    return header;
}

std::vector<uint8_t> EmptyRootLeaf(int32_t keyLength)
{
    CdxNode node;
    node.attributes = CdxNode::kRoot | CdxNode::kLeaf;
    node.keyLength = keyLength;
    std::vector<uint8_t> page(kCdxPageSize);
    // The encoder's result is not checked: a leaf of no entries is taken to fit.
    EncodeCdxLeaf(node, ' ', page.data());
    return page;
}

std::string DirectoryKey(const std::string& name)
{
    std::string key = AsciiUpperText(name);
    // Names longer than ten bytes are cut. Example: "orders" becomes "ORDERS" and four spaces.
    key.resize(kDirectoryKeyLength, ' ');
    return key;
}

const uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const uint8_t*>(text.data()); }

// The compound file opened alone, with its page store and directory.
class OpenCdx {
public:
    // The file is opened for exclusive use of an existing file, in page-sized records. The
    // directory writer's header offset is 0, so the file header's root word leads to the
    // directory.
    explicit OpenCdx(DbfFile& table, const std::string& path)
    {
        file_.SetPathName(path);
        file_.SetFileSystem(table.Files());
        file_.SetAccessMode(FileAccessMode::amExclusiveExisting);
        file_.SetRecordLength(kCdxPageSize);
        file_.OpenStorage();
        pages_ = std::make_unique<CdxPageStore>(file_, ExtractFileName(path));
        directory_ = std::make_unique<CdxTagWriter>(*pages_, CdxTagShape{"", 0, kDirectoryKeyLength, ' '});
    }
    ~OpenCdx() { file_.CloseStorage(); }
    CdxPageStore& Pages() { return *pages_; }
    CdxTagWriter& Directory() { return *directory_; }
    bool DirectoryEmpty()
    {
        uint8_t page[kCdxPageSize];
        pages_->Read(CdxLink(pages_->ReadWord(0)), page);
        // Empty means a root leaf whose entry count, the word at byte 2, is zero; a root that is
        // an interior node never counts as empty.
        return ReadLE16(page + 2) == 0 && (ReadLE16(page) & CdxNode::kLeaf);
    }

private:
    PagedFile file_;
    std::unique_ptr<CdxPageStore> pages_;
    std::unique_ptr<CdxTagWriter> directory_;
};

// Frees every page of the tag whose header lies at offset, header included,
// and takes it out of the directory.
void RemoveTag(OpenCdx& cdx, const std::string& name, int64_t header)
{
    CdxPageStore& pages = cdx.Pages();
    uint8_t page[kCdxPageSize];
    pages.Read(header, page);
    const int64_t root = CdxLink(ReadLE32(page));
    const int32_t keyLength = ReadLE16(page + 12);
    std::deque<int64_t> queue{root};
    std::vector<int64_t> tree;
    // Breadth-first walk from the root, capped at 1 << 24 pages. A page that fails to decode
    // raises before the directory or the free list changes.
    while (!queue.empty() && tree.size() < 1u << 24) {
        const int64_t offset = queue.front();
        queue.pop_front();
        tree.push_back(offset);
        pages.Read(offset, page);
        CdxNode node;
        const std::string problem = DecodeCdxNode(page, offset, keyLength, ' ', node);
        if (!problem.empty()) pages.RaiseDamaged(problem);
        for (int64_t child : node.children) queue.push_back(child);
    }
    // The directory entry's record number is the tag's header offset.
    cdx.Directory().Remove(Bytes(DirectoryKey(name)), static_cast<uint32_t>(header));
    for (int64_t offset : tree) pages.FreePage(offset);
    // The header's second page is freed along with its first.
    pages.FreePage(header + kCdxPageSize);
    pages.FreePage(header);
}

void SetStructuralFlag(DbfFile& table, bool set)
{
    uint8_t* header = table.Header().Bytes();
    header[28] = static_cast<uint8_t>(set ? header[28] | kStructuralFlag : header[28] & ~kStructuralFlag);
    table.Header().MarkChanged();
    table.SaveHeader();
    table.FlushWrites();
    // A failed write is cleared on the table and reported as an exception.
    if (table.WriteFailed()) {
        table.ClearWriteFailure();
        throw DbfWriteError(msg::kWriteError);
    }
}

// The key length and kind of a new tag's keys, from its expression.
void ShapeTag(DbfFile& table, CdxTagInfo& tag, const std::string& file)
{
    // Every refusal throws a DbfError naming the file, the tag and the reason.
    auto refuse = [&](const std::string& why) {
        throw DbfError(msg::kCdxTagNotKept, file.c_str(), tag.name.c_str(), why.c_str());
    };
    if (const DbfFieldDef* field = CdxLoneField(table, tag.expression)) {
        if (field->NullPosition() >= 0) refuse("is on a field that can be null, whose keys are not written here");
        // The type letter is compared in upper case. Character fields give keys of the field's
        // size; numeric and date fields give 8-byte doubles.
        switch (AsciiUpper(static_cast<char>(field->NativeFieldType()))) {
        case 'C': case 'V': case 'Q': tag.kind = CdxKeyKind::Character; tag.keyLength = field->Size(); break;
        case 'N': case 'F': case 'B': tag.kind = CdxKeyKind::Double; tag.keyLength = 8; break;
        case 'D': case 'T': tag.kind = CdxKeyKind::Double; tag.dateKeys = true; tag.keyLength = 8; break;
        case 'I': tag.kind = CdxKeyKind::Integer; tag.keyLength = 4; break;
        case 'L': tag.kind = CdxKeyKind::Logical; tag.keyLength = 1; break;
        default: refuse(Format("is on a field of type %c, whose keys are not written here", field->NativeFieldType()));
        }
    } else {
        try {
            DbfParser parser(&table);
            parser.SetExpression(tag.expression);
            // An expression that is more than one field is compiled against the table, and its
            // result kind sets the key kind; strings take the compiled result width.
            switch (parser.CompiledKind()) {
            case ExprValueKind::vkString: tag.kind = CdxKeyKind::Character; tag.keyLength = parser.ResultWidth(); break;
            case ExprValueKind::vkInteger:
            case ExprValueKind::vkLargeInt:
            case ExprValueKind::vkFloat: tag.kind = CdxKeyKind::Double; tag.keyLength = 8; break;
            case ExprValueKind::vkDateTime: tag.kind = CdxKeyKind::Double; tag.dateKeys = true; tag.keyLength = 8; break;
            case ExprValueKind::vkBoolean: tag.kind = CdxKeyKind::Logical; tag.keyLength = 1; break;
            default: refuse("gives keys of a type that is not written here");
            }
        } catch (const DbfError&) {
            throw;
        } catch (const Exception& e) {
            refuse("cannot be computed here (" + e.Message() + ")");
        }
    }
    // Applies to both paths. Example: a character field wider than kCdxMaxKeyLength is refused
    // here.
    if (tag.keyLength < 1 || tag.keyLength > kCdxMaxKeyLength)
        refuse(Format("gives keys of %d bytes; a tag holds 1 to %d", tag.keyLength, kCdxMaxKeyLength));
}

void FillTag(DbfFile& table, CdxPageStore& pages, const CdxTagInfo& tag)
{
    CdxKeyMaker maker(table, tag);
    CdxTagWriter writer(pages, CdxTagShape{tag.name, tag.headerOffset, tag.keyLength, tag.Fill()});
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    const int32_t count = table.CountRecords();
    for (int32_t r = 1; r <= count; ++r) {
        // A short read of a record is taken as a damaged table.
        if (table.FetchRecord(r, record.data()) < table.RecordLength()) throw DbfError(msg::kInvalidDbfFile);
        if (!maker.Takes(r, record.data())) continue;
        const CdxKeyMaker::Key key = maker.Make(r, record.data());
        // Records are visited in ascending order, so a held key belongs to an earlier record. A
        // unique tag keeps that earlier entry; a candidate tag fails and names it.
        if (tag.Unique() || tag.Candidate()) {
            if (const uint32_t holder = writer.FindKey(key.data())) {
                if (tag.Unique()) continue;
                throw DbfError(msg::kKeyViolation, tag.name.c_str(), static_cast<int32_t>(holder),
                               CdxKeyText(key.data(), tag.keyLength, tag.kind, false, tag.dateKeys).c_str());
            }
        }
        writer.Insert(key.data(), static_cast<uint32_t>(r));
    }
}

std::string CdxPathFor(const DbfFile& table)
{
    // A table with the .dbc extension gets a .dcx file; any other gets .cdx, with the table's base
    // name.
    const bool container = EqualsIgnoringAsciiCase(ExtractFileExt(table.PathName()), ".dbc");
    return NativePath(ChangeFileExt(table.PathName(), container ? ".dcx" : ".cdx"));
}

}  // namespace

void CreateCdxTag(DbfFile& table, const CdxTagDefinition& definition)
{
    table.RequireExclusiveAccess();
    std::string path = table.CdxPath();
    // An empty CdxPath means the table has no compound file yet, so this call creates one and must
    // remove it again on failure.
    const bool created = path.empty();
    if (created) path = CdxPathFor(table);
    const std::string file = ExtractFileName(path);
    CdxTagInfo tag;
    tag.name = AsciiUpperText(definition.name);
    tag.expression = definition.expression;
    tag.forExpression = definition.forExpression;
    tag.descending = definition.descending;
    tag.options = CdxTagInfo::kCompact | CdxTagInfo::kCompound | (definition.unique ? CdxTagInfo::kUnique : 0) |
                  (definition.candidate ? CdxTagInfo::kCandidate : 0) |
                  (definition.forExpression.empty() ? 0 : CdxTagInfo::kHasFor);
    // Shape and key maker are checked before anything is written, so a refused tag leaves the
    // files untouched.
    ShapeTag(table, tag, file);
    try {
        CdxKeyMaker probe(table, tag);
    } catch (const Exception& e) {
        throw DbfError(msg::kCdxTagNotKept, file.c_str(), tag.name.c_str(),
                       ("cannot be computed here (" + e.Message() + ")").c_str());
    }
    if (created) {
        // A file header over an empty tag directory.
        std::vector<uint8_t> bytes = HeaderPages(2 * kCdxPageSize, kDirectoryKeyLength, 0xE0, false, "", "");
        const std::vector<uint8_t> directory = EmptyRootLeaf(kDirectoryKeyLength);
        bytes.insert(bytes.end(), directory.begin(), directory.end());
        std::unique_ptr<File> made = table.Files().Create(path);
        if (made->WriteAt(0, bytes.data(), static_cast<int64_t>(bytes.size())) != static_cast<int64_t>(bytes.size())) {
            // The handle is released before the partly written file is removed.
            made.reset();
            table.Files().Remove(path);
            throw DbfWriteError(msg::kWriteIndexError);
        }
    }
    try {
        OpenCdx cdx(table, path);
        const std::string key = DirectoryKey(tag.name);
        // Tag names are unique in the directory, compared by their padded upper-case key.
        if (cdx.Directory().FindKey(Bytes(key)) != 0) throw DbfError(msg::kCdxTagExists, file.c_str(), tag.name.c_str());
        tag.headerOffset = cdx.Pages().AppendPages(2);
        tag.root = cdx.Pages().TakePage();
        const std::vector<uint8_t> header =
            HeaderPages(tag.root, tag.keyLength, tag.options, tag.descending, tag.expression, tag.forExpression);
        cdx.Pages().Write(tag.headerOffset, header.data());
        cdx.Pages().Write(tag.headerOffset + kCdxPageSize, header.data() + kCdxPageSize);
        cdx.Pages().Write(tag.root, EmptyRootLeaf(tag.keyLength).data());
        // The directory maps the name key to the tag's header offset; RemoveTag and DropCdxTag
        // read it back from there.
        cdx.Directory().Insert(Bytes(key), static_cast<uint32_t>(tag.headerOffset));
        try {
            FillTag(table, cdx.Pages(), tag);
        } catch (...) {
            // For a file that existed, only the new tag is taken out again, keeping the fill
            // error; a created file is removed whole by the outer handler.
            if (!created) {
                try {
                    RemoveTag(cdx, tag.name, tag.headerOffset);
                } catch (const Exception&) {
                    // The first error is the one to report.
                }
            }
            throw;
        }
    } catch (...) {
        if (created) table.Files().Remove(path);
        throw;
    }
    if (created) {
        try {
            // The header flag is set only after the file is complete; if it cannot be saved, the
            // new file is removed again.
            SetStructuralFlag(table, true);
        } catch (...) {
            // A file the table does not name would go stale: it goes again.
            table.Files().Remove(path);
            throw;
        }
    }
}

void DropCdxTag(DbfFile& table, const std::string& name)
{
    table.RequireExclusiveAccess();
    const std::string path = table.CdxPath();
    if (path.empty()) throw DbfError(msg::kIndexNotExist, name.c_str());
    bool empty = false;
    {
        // The scope closes the compound file before the table header changes and before the file
        // is removed.
        OpenCdx cdx(table, path);
        const uint32_t header = cdx.Directory().FindKey(Bytes(DirectoryKey(name)));
        if (header == 0) throw DbfError(msg::kIndexNotExist, name.c_str());
        RemoveTag(cdx, name, header);
        empty = cdx.DirectoryEmpty();
    }
    // The file stays while any tag remains in its directory.
    if (!empty) return;
    // The last tag takes the file and the table's link to it along.
    SetStructuralFlag(table, false);
    table.Files().Remove(path);
}

}  // namespace dbf
