// Opening, creating and closing index files; tags; collation; page
// allocation, tree growth, header locks and saving; the block cache.
#include "index/index_file.h"

#include "expr/dbf_parser.h"
#include "expr/parser_exception.h"
#include "index/index_engine.h"
#include "index/index_keys.h"
#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/exception.h"
#include "platform/locale_text.h"
#include "platform/scope_exit.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/language_drivers.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// A DriverLocale result equal to this is taken as "no locale for this driver", both when opening
// and when creating a file.
constexpr uint32_t kNoLocale = 0x10000;

// The collation locale of a language driver. The one driver whose locale is
// the neutral 0 (0x57, "US0") collates as US English: the neutral locale is
// no installed locale, and a file written with it could not be opened again.
uint32_t DriverLocale(uint8_t id)
{
    const uint32_t locale = LanguageLocale(id);
    return locale == 0 ? 0x0409 : locale;
}

// Folds only a to z, so the extension test below does not depend on the locale.
std::string UpperAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

// Tag names are compared in this ANSI upper case, on both sides.
std::string UpperAnsi(std::string text)
{
    UpperCaseAnsi(text.data(), text.size());
    return text;
}

}  // namespace

// Starting with no tag selected clears the tag name and sets currentTagNo_ to -1.
IndexFile::IndexFile(DbfFile* table) : table_(table) { SelectTagNo(-1); }

IndexFile::~IndexFile()
{
    // CloseIndexFile may throw from flushing; the destructor swallows that so unwinding is not
    // ended by a second exception.
    try {
        CloseIndexFile();
    } catch (...) {
        // A destructor must not throw; failed writes are already noted.
    }
}

// Always throws. With a tag selected the tag message is used, naming the tag only for MDX files
// (an NDX tag gives an empty tag text); with none selected the damage is reported against the
// file.
void IndexFile::RaiseDamaged(const std::string& detail) const
{
    // Damage in a tag (its header or its tree) stops the operation: only a
    // tag built anew is sound again.
    if (currentTagNo_ >= 0) {
        const std::string tag = IsMdx() ? " " + currentTagName_ : std::string();
        throw DbfError(msg::kIndexTagDamaged, PathName().c_str(), detail.c_str(), tag.c_str());
    }
    throw DbfError(msg::kIndexDamaged, PathName().c_str(), detail.c_str());
}

DbfParser* IndexFile::CurrentParser() const { return currentParser_; }

// Each page object is bound to this file twice: as the paged storage it reads from and as the tag
// tree it belongs to.
std::unique_ptr<IndexPage> IndexFile::NewPageObject()
{
    TagTree& tree = *this;
    return std::make_unique<IndexPage>(*this, tree);
}

// ---- opening and closing ---------------------------------------------------

void IndexFile::OpenIndexFile()
{
    // A second call on an open object does nothing.
    if (open_) return;
    OpenStorage();
    try {
        // Every piece of per-file state is reset before the header is read, because a closed
        // object may be opened again with different contents.
        SetPagesAfterHeader(false);
        Locks().SetUseLockArea(false);
        maintainKeys_ = false;
        order_.ForgetSearchKey();
        searchRecNo_ = -1;
        headerLockPage_ = -1;
        currentTagHeaderPage_ = 0;
        disabled_ = unmaintained_ = false;
        cursor_.DropRange();
        currentTagNo_ = -1;
        currentRoot_ = currentLeaf_ = nullptr;
        currentParser_ = nullptr;
        const bool creating = AccessModeCreates();
        // The extension alone decides: ".mdx" in any case is MDX, anything else (".ndx", no
        // extension) is handled as an NDX file.
        if (UpperAscii(ExtractFileExt(PathName())) != ".MDX") {
            kind_ = TableFormat::tfDbase3;
            geometry_.entryPrefix = 8;
            geometry_.pageHeader = 4;
            geometry_.singlePointer = false;
            SetRecordLength(kNdxBlockLength);
            SetHeaderLength(kNdxBlockLength);
            // The count of pages handed out lies at bytes 4-7.
            SetBlockLayout({kPageUnit, 1, 4});
            // An NDX file has one tag, always in slot 0, and its keys are compared byte-wise; no
            // language driver is consulted.
            TagSlot& slot = slots_[0];
            slot.parser = std::make_unique<DbfParser>(table_);
            slot.root = NewPageObject();
            SelectTagNo(0);
            SetCollationLocale(kBinaryCollation);
        } else {
            geometry_.entryPrefix = 4;
            geometry_.pageHeader = 8;
            geometry_.singlePointer = true;
            SetRecordLength(kMdxBlockLength);
            SetPageLength(kPageUnit);
            SetHeaderLength(kMdxHeaderLength);
            // The count of pages handed out lies at bytes 32-35.
            SetBlockLayout({kPageUnit, kMdxHeaderLength / kPageUnit, 32});
            if (creating) {
                // A new MDX file takes the table's format unless that is dBase III, which gets
                // dBase IV; an existing one is dBase 7 when header byte 0 is 3.
                kind_ = table_ && table_->TableFormat() != TableFormat::tfDbase3 ? table_->TableFormat()
                                                                                 : TableFormat::tfDbase4;
            } else {
                kind_ = Header().Bytes()[0] == 3 ? TableFormat::tfDbase7 : TableFormat::tfDbase4;
            }
            // Only files opened from disk use the dBase 7 tag-entry layout; a file created here
            // always gets dBase IV entries, even for a dBase 7 table.
            dbase7Layout_ = kind_ == TableFormat::tfDbase7 && !creating;
            if (dbase7Layout_) {
                selectedView_ = std::make_unique<Mdx7Tag>();
                scanView_ = std::make_unique<Mdx7Tag>();
            } else {
                selectedView_ = std::make_unique<Mdx4Tag>();
                scanView_ = std::make_unique<Mdx4Tag>();
            }
            // Each slot has its own block-sized tag header buffer; currentHeader_ points at slot
            // 0's until a tag is selected.
            for (TagSlot& slot : slots_) slot.header.assign(static_cast<size_t>(kMdxBlockLength), 0);
            currentHeader_ = slots_[0].header.data();
        }
        if (creating) {
            // A new file starts from a zeroed header with 32-byte tag entries from byte 544, the
            // same values EmptyIndexFile then writes into the header.
            std::memset(Header().Bytes(), 0, static_cast<size_t>(HeaderLength()));
            tagEntrySize_ = 32;
            tagTableOffset_ = 544;
            EmptyIndexFile();
        } else {
            if (!DataStream() || DataStream()->Size() < HeaderLength())
                RaiseDamaged("the file is shorter than its header");
            // Collation is settled before tags are read, since key comparisons use it; a refusal
            // there sets disabled_, and then no tag is read at all.
            if (IsMdx()) ResolveCollation();
            if (!disabled_) ReadTags();
        }
        // For NDX files or fewer than two tags this still ends up true (see
        // SetMaintainCurrentOnly).
        SetMaintainCurrentOnly(false);
        MarkBlocksFlushed();
        open_ = true;
    } catch (...) {
        // open_ is set first because CloseIndexFile returns at once when it is false; this way the
        // half-built objects and the storage are released before the error goes on.
        open_ = true;
        try {
            CloseIndexFile();
        } catch (...) {
        }
        throw;
    }
}

void IndexFile::CloseIndexFile()
{
    if (!open_) return;
    try {
        // IsOpen is the storage's state and open_ this object's, so a failure while opening
        // storage still reaches the cleanup below.
        if (IsOpen()) FinishPendingWork();
    } catch (...) {
        // Closing goes on: the objects are freed and the storage closed.
    }
    currentParser_ = nullptr;
    currentRoot_ = currentLeaf_ = nullptr;
    for (TagSlot& slot : slots_) {
        slot.root.reset();
        slot.parser.reset();
        slot.header.clear();
        slot.leaf = nullptr;
        slot.headerModified = false;
    }
    currentHeader_ = nullptr;
    selectedView_.reset();
    scanView_.reset();
    currentTagNo_ = -1;
    currentTagName_.clear();
    CloseStorage();
    open_ = false;
}

void IndexFile::ResolveCollation()
{
    // Worked cases: table driver 0 with header byte 0 gives byte-wise order; table 0 with header X
    // uses X's locale; a table driver T with header 0 or T uses T's locale; any other header byte
    // is a mismatch.
    const uint8_t tableId = table_ ? table_->LanguageDriverId() : 0;
    const uint8_t headerId = Header().Bytes()[31];
    LocaleError error{};
    bool failed = false;
    uint32_t collation = kBinaryCollation;
    if (tableId == 0) {
        collation = headerId == 0 ? kBinaryCollation : DriverLocale(headerId);
    } else if (headerId != 0 && headerId != tableId) {
        error = LocaleError::LocaleMismatch;
        failed = true;
    } else {
        collation = DriverLocale(tableId);
    }
    if (!failed && collation == kNoLocale) {
        error = LocaleError::LocaleUnknown;
        failed = true;
    }
    if (!failed && collation != kBinaryCollation) {
        const std::vector<uint32_t>& installed = InstalledLocales();
        // binary_search relies on InstalledLocales being in ascending order.
        if (!std::binary_search(installed.begin(), installed.end(), collation)) {
            error = LocaleError::LocaleNotInstalled;
            failed = true;
        }
    }
    if (!failed) {
        SetCollationLocale(collation);
        return;
    }
    // With no handler installed, or one that leaves the answer alone, the file is refused.
    LocaleSolution answer = LocaleSolution::DoNotOpen;
    if (onLocaleError_) onLocaleError_(error, answer);
    if (answer == LocaleSolution::DoNotOpen) {
        // A disabled file opens but OpenIndexFile skips ReadTags, so it shows no tags.
        disabled_ = true;
    } else if (answer == LocaleSolution::OpenUnmaintained) {
        unmaintained_ = true;
        // Searching still needs an order: the one the file was built with
        // when it names one the system offers, byte-wise otherwise.
        const uint32_t fileLocale = headerId != 0 ? DriverLocale(headerId) : kBinaryCollation;
        const std::vector<uint32_t>& installed = InstalledLocales();
        SetCollationLocale(fileLocale != kBinaryCollation &&
                                   std::binary_search(installed.begin(), installed.end(), fileLocale)
                               ? fileLocale
                               : kBinaryCollation);
    } else {
        // Any other answer is taken as a locale identifier to collate with.
        SetCollationLocale(static_cast<uint32_t>(answer));
    }
}

// Byte-wise order works in the table's own code page; a locale collates in that locale's ANSI code
// page, converting from the table's.
void IndexFile::SetCollationLocale(uint32_t locale)
{
    collationLocale_ = locale;
    if (locale == kBinaryCollation) {
        collationCodePage_ = tableCodePage_;
        collation_.SetBinary(tableCodePage_);
    } else {
        collationCodePage_ = LocaleAnsiCodePage(locale);
        collation_.SetLocale(locale, tableCodePage_, collationCodePage_);
    }
}

// For NDX files the file header is the tag header, so every slot maps to it.
uint8_t* IndexFile::TagHeader(int slot)
{
    return IsMdx() ? slots_[static_cast<size_t>(slot)].header.data() : Header().Bytes();
}

// Entries lie at tagTableOffset_ + tagEntrySize_ * slot: with 32-byte entries from 544, slot 2 is
// at byte 608.
void IndexFile::PointScanView(int slot)
{
    scanView_->PointAt(Header().Bytes() + tagTableOffset_ + static_cast<ptrdiff_t>(tagEntrySize_) * slot);
}

// The scan view is used so the selected view keeps pointing at the current tag's entry.
int32_t IndexFile::TagHeaderPage(int slot)
{
    PointScanView(slot);
    return scanView_->GetHeaderPage();
}

void IndexFile::ReadTags()
{
    LoadHeader();
    if (!IsMdx()) {
        SelectTagNo(0);
        // A file created a moment ago holds no index yet.
        if (ReadLE16(Header().Bytes() + 12) == 0 && Header().Bytes()[24] == 0) {
            geometry_.keyLength = 0;
            return;
        }
        // Order matters: CheckKeyGeometry validates the stated sizes, LoadTagProperties sets the
        // key kind, and CheckKeyLength and CompileTagKey's type check both read that kind.
        CheckKeyGeometry();
        LoadTagProperties();
        CheckKeyLength();
        const char* text = reinterpret_cast<const char*>(Header().Bytes() + 24);
        // The key expression is stored from byte 24 as text of at most 220 bytes, ending at the
        // first zero byte.
        CompileTagKey(0, std::string(text, strnlen(text, 220)));
        LoadTagChain(0);
        SelectTagNo(0);
        return;
    }
    for (TagSlot& slot : slots_) slot.headerModified = false;
    // The tag table starts one entry after byte 512: 32-byte entries give 544, as a new file
    // writes.
    tagEntrySize_ = Header().Bytes()[26];
    tagTableOffset_ = 512 + tagEntrySize_;
    if (tagEntrySize_ < scanView_->MinimumEntrySize())
        RaiseDamaged("its tag entries are " + std::to_string(tagEntrySize_) + " bytes long");
    // Capacity is 1536 / entry size - 1, capped at kMaxTags: 32-byte entries give 47 before the
    // cap.
    const int capacity = std::min(kMaxTags, 1536 / tagEntrySize_ - 1);
    const int count = ReadLE16(Header().Bytes() + 28);
    if (count > capacity)
        RaiseDamaged("its header names " + std::to_string(count) + " tags, more than the " + std::to_string(capacity) +
                     " it can hold");
    for (int i = 0; i < count; ++i) {
        TagSlot& slot = slots_[static_cast<size_t>(i)];
        SelectTagNo(-1);  // damage found before the tag is selected is the file's
        const int32_t page = TagHeaderPage(i);
        // A new file's page counter starts at 4, so a tag header below page 4 cannot be one this
        // format hands out.
        if (page < 4 || !BlockInFile(page))
            RaiseDamaged("the header of tag " + std::to_string(i + 1) + " lies at page " + std::to_string(page) +
                         ", outside the file");
        ReadBlock(page, slot.header.data());
        // Parser and page objects are reused when tags are read again, as BeginExclusiveAccess
        // does.
        if (!slot.parser) slot.parser = std::make_unique<DbfParser>(table_);
        if (!slot.root) slot.root = NewPageObject();
        // Selecting now points currentHeader_ at this slot's header for the checks below and makes
        // any damage report name this tag.
        SelectTagNo(i);
        CheckKeyGeometry();
        LoadTagProperties();
        CheckKeyLength();
        const char* text = reinterpret_cast<const char*>(slot.header.data() + 24);
        CompileTagKey(i, std::string(text, strnlen(text, 220)));
        LoadTagChain(i);
    }
    // Reading leaves no tag selected; callers choose one afterwards.
    SelectTagNo(-1);
}

// The root page number comes from the first four bytes of the tag header; the root descends to its
// first entries and the deepest page object reached becomes the tag's leaf.
void IndexFile::LoadTagChain(int slotNo)
{
    TagSlot& slot = slots_[static_cast<size_t>(slotNo)];
    slot.root->ResetState();
    slot.leaf = nullptr;
    slot.marksSet = false;
    currentRoot_ = slot.root.get();
    currentLeaf_ = nullptr;  // no object is the leaf until the first descent
    // The Loading guard clears the flag when the function leaves, also when LoadPage or
    // DescendFirst throws.
    loadingChain_ = true;
    struct Loading {
        bool& flag;
        ~Loading() { flag = false; }
    } loading{loadingChain_};
    slot.root->LoadPage(static_cast<int32_t>(ReadLE32(TagHeader(slotNo))));
    slot.root->DescendFirst();
    IndexPage* lowest = slot.root.get();
    while (lowest->Child()) lowest = lowest->Child();
    slot.leaf = lowest;
    currentLeaf_ = lowest;
}

void IndexFile::ComputeKeyGeometry()
{
    // Entry size is key plus prefix rounded up to a multiple of 4, and the count is what fits
    // after the page header: a 10-byte key with a 4-byte prefix gives 16-byte entries, and a
    // 512-byte page with an 8-byte header would hold 31.
    const int32_t entry = (geometry_.keyLength + geometry_.entryPrefix + 3) / 4 * 4;
    const int32_t count = (RecordLength() - geometry_.pageHeader) / entry;
    WriteLE16(currentHeader_ + 18, static_cast<uint16_t>(entry));
    WriteLE16(currentHeader_ + 14, static_cast<uint16_t>(count));
    geometry_.entrySize = entry;
    geometry_.maxEntries = count;
}

void IndexFile::CheckKeyGeometry()
{
    geometry_.keyLength = ReadLE16(currentHeader_ + 12);
    geometry_.maxEntries = ReadLE16(currentHeader_ + 14);
    geometry_.entrySize = ReadLE16(currentHeader_ + 18);
    // Stated sizes that overflow a page are recomputed (key length capped first) and written back
    // into the header rather than refused; the checks below then run on the repaired values.
    if (static_cast<int64_t>(geometry_.maxEntries) * geometry_.entrySize + geometry_.pageHeader > RecordLength()) {
        geometry_.keyLength = std::min(geometry_.keyLength, kMaxKeyLength);
        WriteLE16(currentHeader_ + 12, static_cast<uint16_t>(geometry_.keyLength));
        ComputeKeyGeometry();
    }
    const std::string tag = IsMdx() ? "tag " + currentTagName_ : "the index";
    if (geometry_.keyLength < 1 || geometry_.keyLength > kMaxKeyLength)
        RaiseDamaged(tag + " has keys of " + std::to_string(geometry_.keyLength) + " bytes");
    // Besides size limits, a page must hold at least 3 entries and each entry must be wide enough
    // for its key and prefix.
    if (geometry_.entrySize < geometry_.keyLength + geometry_.entryPrefix || geometry_.maxEntries < 3 ||
        static_cast<int64_t>(geometry_.maxEntries) * geometry_.entrySize + geometry_.pageHeader > RecordLength())
        RaiseDamaged(tag + " states " + std::to_string(geometry_.maxEntries) + " entries of " + std::to_string(geometry_.entrySize) +
                     " bytes for keys of " + std::to_string(geometry_.keyLength) + " bytes");
}

IndexFile::TagProperties IndexFile::ReadTagProperties(const uint8_t* h) const
{
    TagProperties properties;
    if (IsMdx() || OwnNdxHeader(h)) {
        properties.descending = (h[8] & 0x08) != 0;
        // 0x20 is tested before 0x40, so the 0x60 a primary tag is written with reads as mode 2
        // and a lone 0x40 as mode 1.
        properties.uniqueMode = (h[8] & 0x20) ? 2 : (h[8] & 0x40) ? 1 : 0;
        properties.keyType = static_cast<char>(h[9]);
    } else {
        // Other programs' NDX files keep ascending keys, say "unique" in
        // byte 23 and the kind of key in the word at 16 (0 for text); what
        // they keep at 8-11 is theirs (dBase III: nothing, xbase64: its key
        // count + 1).
        properties.uniqueMode = h[23] != 0 ? 1 : 0;
        // A nonzero word at 16 makes the key numeric.
        properties.keyType = ReadLE16(h + 16) == 0 ? 'C' : 'N';
    }
    return properties;
}

bool IndexFile::OwnNdxHeader(const uint8_t* h)
{
    // This engine writes its flags and key letter at 8-9 and 0x5800 at 10:
    // as a key count that would be some 1.5 billion keys.
    const char letter = static_cast<char>(h[9]);
    return h[10] == 0x00 && h[11] == 0x58 && (letter == 'C' || letter == 'N' || letter == 'F' || letter == 'D');
}

void IndexFile::LoadTagProperties()
{
    const uint8_t* h = currentHeader_;
    const TagProperties properties = ReadTagProperties(h);
    uniqueMode_ = properties.uniqueMode;
    keyType_ = properties.keyType;
    // Date keys ('D', dBase IV's date tags) are the double of the day
    // number, as dates are in NDX files.
    const KeyCompare kind = keyType_ == 'C'                   ? KeyCompare::Character
                            : !IsMdx() || keyType_ == 'D' ? KeyCompare::Double
                                                              : KeyCompare::Bcd;
    // Text keys ('C') compare as characters; numeric keys are doubles in NDX files and for 'D'
    // keys, and BCD for other MDX keys.
    order_.Select(kind, properties.descending);
    geometry_.keyLength = ReadLE16(h + 12);
    geometry_.maxEntries = ReadLE16(h + 14);
    geometry_.entrySize = ReadLE16(h + 18);
}

// An unknown function in the key does not stop the file from opening: the message is kept as
// keyProblem, raised later by RequireMaintainableTags, and the type check is skipped; other
// expression errors propagate.
void IndexFile::CompileTagKey(int slotNo, const std::string& text)
{
    TagSlot& slot = slots_[static_cast<size_t>(slotNo)];
    slot.keyProblem.clear();
    try {
        slot.parser->SetExpression(text);
    } catch (const UnknownFunctionError& e) {
        const std::string tag = IsMdx() ? currentTagName_ : ExtractFileName(PathName());
        slot.keyProblem =
            MessageText(msg::kIndexFunctionMissing, PathName().c_str(), tag.c_str(), e.FunctionName().c_str());
        return;
    }
    CheckParserFitsTag(slotNo);
}

// Unmaintained files never raise; with only the current tag maintained only its problem counts,
// otherwise every tag's (just slot 0 for NDX).
void IndexFile::RequireMaintainableTags() const
{
    if (unmaintained_) return;
    if (maintainCurrentOnly_ && currentTagNo_ >= 0) {
        const std::string& problem = slots_[static_cast<size_t>(currentTagNo_)].keyProblem;
        if (!problem.empty()) throw DbfError(problem, msg::kIndexFunctionMissing.kind);
        return;
    }
    for (int i = 0; i < (IsMdx() ? TagCount() : 1); ++i)
        if (!slots_[static_cast<size_t>(i)].keyProblem.empty())
            throw DbfError(slots_[static_cast<size_t>(i)].keyProblem, msg::kIndexFunctionMissing.kind);
}

void IndexFile::CheckKeyLength() const
{
    // Double keys, numeric NDX or date keys alike, must be exactly kDoubleKeyLength bytes; BCD and
    // text keys are not checked here.
    if (order_.KeyKind() == KeyCompare::Double && geometry_.keyLength != kDoubleKeyLength)
        RaiseDamaged("its " + std::string(keyType_ == 'D' ? "date" : "numeric") + " keys are " +
                     std::to_string(geometry_.keyLength) + " bytes long, not 8");
}

void IndexFile::CheckParserFitsTag(int slot)
{
    DbfParser& parser = *slots_[static_cast<size_t>(slot)].parser;
    const ExprValueKind kind = parser.CompiledKind();
    const bool text = kind == ExprValueKind::vkString;
    const bool number = kind == ExprValueKind::vkInteger || kind == ExprValueKind::vkLargeInt ||
                        kind == ExprValueKind::vkFloat || kind == ExprValueKind::vkDateTime;
    const bool character = order_.KeyKind() == KeyCompare::Character;
    // A text tag needs a string result; any other tag needs an integer, large integer, float or
    // date-time result.
    if ((character && !text) || (!character && !number))
        throw DbfError(msg::kIndexKeyTypeMismatch, DisplayName().c_str(), parser.ExpressionText().c_str(), keyType_);
}

// ---- tags ------------------------------------------------------------------

int IndexFile::TagCount() const
{
    // No open storage or no header means no tags; an NDX file always counts as one.
    if (!IsOpen() || !Header().Bytes()) return 0;
    if (!IsMdx()) return 1;
    // The count read at byte 28 is clamped to the table's capacity; the max with 1 keeps the
    // division defined before an entry size is known.
    const int capacity = std::min(kMaxTags, 1536 / std::max(tagEntrySize_, 1) - 1);
    return std::clamp<int>(ReadLE16(Header().Bytes() + 28), 0, capacity);
}

std::string IndexFile::TagName(int slot) const
{
    if (!IsMdx()) return ExtractFileName(PathName());
    Mdx4Tag view4;
    Mdx7Tag view7;
    // Local views keep this const method from moving the selected or scan view, and match the
    // layout the file was opened with.
    MdxTagLayout& view = dbase7Layout_ ? static_cast<MdxTagLayout&>(view7) : view4;
    view.PointAt(const_cast<uint8_t*>(Header().Bytes()) + tagTableOffset_ + static_cast<ptrdiff_t>(tagEntrySize_) * slot);
    return view.GetName();
}

void IndexFile::SelectTagNo(int slot)
{
    // Deselecting clears only the name and number; the current header, parser, root and leaf
    // pointers stay as they were.
    if (slot < 0) {
        currentTagName_.clear();
    } else {
        TagSlot& s = slots_[static_cast<size_t>(slot)];
        currentHeader_ = TagHeader(slot);
        currentParser_ = s.parser.get();
        currentRoot_ = s.root.get();
        currentLeaf_ = s.leaf;
        // For MDX the tag's name and header page come from its entry in the tag table.
        if (IsMdx()) {
            selectedView_->PointAt(Header().Bytes() + tagTableOffset_ + static_cast<ptrdiff_t>(tagEntrySize_) * slot);
            currentTagName_ = selectedView_->GetName();
            currentTagHeaderPage_ = selectedView_->GetHeaderPage();
        }
        LoadTagProperties();
    }
    currentTagNo_ = slot;
    // Every selection resets key upkeep to on, unless the file was opened unmaintained.
    maintainKeys_ = !unmaintained_;
}

void IndexFile::SelectTagByName(const std::string& name)
{
    if (!IsMdx()) {
        SelectTagNo(0);
        return;
    }
    const int slot = FindTagNo(name);
    // An unknown name leaves the current selection unchanged.
    if (slot >= 0) SelectTagNo(slot);
}

int IndexFile::FindTagNo(const std::string& name) const
{
    if (!IsOpen()) return -1;
    if (!IsMdx()) return 0;
    // Both names are upper-cased by the ANSI rules, so "orders" finds a tag stored as "ORDERS".
    const std::string wanted = UpperAnsi(name);
    for (int i = 0; i < TagCount(); ++i)
        if (UpperAnsi(TagName(i)) == wanted) return i;
    return -1;
}

void IndexFile::AddTagNamesTo(std::vector<std::string>& list) const
{
    if (!IsMdx()) return;
    for (int i = 0; i < TagCount(); ++i) list.push_back(TagName(i));
}

std::vector<std::string> IndexFile::IndexNames()
{
    std::vector<std::string> names;
    if (IsMdx()) AddTagNamesTo(names);
    else names.push_back(ExtractFileName(PathName()));
    return names;
}

// The current selection is saved, another tag is selected to read its properties, and the previous
// selection is then restored.
void IndexFile::FillIndexDef(const std::string& tagName, DbfIndexDef& def)
{
    const std::string kept = currentTagName_;
    const int keptNo = currentTagNo_;
    SelectTagByName(tagName);
    def.SetIndexFile(tagName);
    def.SetSortField(KeyExpressionText());
    IndexOptions options{IndexOption::ixExpression};
    if (order_.Descending()) options.Include(IndexOption::ixDescending);
    if (uniqueMode_ == 1) options.Include(IndexOption::ixUnique);
    if (uniqueMode_ == 2) options.Include(IndexOption::ixPrimary);
    def.SetOptions(options);
    def.SetFilledFromFile(true);
    // MDX restores by name; NDX or no previous tag restores by number, -1 included.
    if (IsMdx() && keptNo >= 0) SelectTagByName(kept);
    else SelectTagNo(keptNo);
}

std::string IndexFile::KeyExpressionText() const
{
    // Without a selected tag there is no expression to show.
    if (!currentParser_) return std::string();
    // A key this program cannot compute is shown as the file states it.
    if (currentTagNo_ >= 0 && !slots_[static_cast<size_t>(currentTagNo_)].keyProblem.empty() && currentHeader_) {
        const char* text = reinterpret_cast<const char*>(currentHeader_ + 24);
        return std::string(text, strnlen(text, 220));
    }
    return currentParser_->ExpressionText();
}

std::string IndexFile::DisplayName() const { return IsMdx() ? currentTagName_ : PathName(); }

int32_t IndexFile::RootPageNo() const
{
    // The root page number is the first 32-bit little-endian value of the tag header.
    return currentHeader_ ? static_cast<int32_t>(ReadLE32(currentHeader_)) : 0;
}

void IndexFile::AddIndex(const std::string& expression, const std::string& tagName, IndexOptions options)
{
    RequireExclusiveAccess();
    char letter;
    {
        // A throwaway parser decides the key letter: strings give 'C', integers and floats 'N',
        // and any other result (dates included) is refused.
        DbfParser probe(table_);
        probe.SetExpression(expression);
        switch (probe.CompiledKind()) {
        case ExprValueKind::vkString: letter = 'C'; break;
        case ExprValueKind::vkInteger:
        case ExprValueKind::vkLargeInt:
        case ExprValueKind::vkFloat: letter = 'N'; break;
        default: throw DbfError(msg::kInvalidIndexType);
        }
        // A text key must be at least one byte wide, since its width becomes the key length.
        if (letter == 'C' && probe.ResultWidth() < 1)
            throw DbfError(msg::kIndexResultEmpty, expression.c_str());
    }
    int slotNo = 0;
    if (IsMdx()) {
        const int count = TagCount();
        // The same capacity rule as ReadTags: with 32-byte entries, at most 47 tags (or kMaxTags
        // if smaller).
        if (count >= std::min(kMaxTags, 1536 / tagEntrySize_ - 1)) throw DbfError(msg::kTooManyIndexes);
        slotNo = count;
        TagSlot& slot = slots_[static_cast<size_t>(slotNo)];
        if (!slot.parser) slot.parser = std::make_unique<DbfParser>(table_);
        if (!slot.root) slot.root = NewPageObject();
        slot.root->ResetState();
        // The new slot starts empty, with its root as its only page and so also its leaf.
        slot.leaf = slot.root.get();
        slot.marksSet = false;
        std::fill(slot.header.begin(), slot.header.end(), 0);
        PointScanView(slotNo);
        std::memset(scanView_->Entry(), 0, static_cast<size_t>(tagEntrySize_));
        scanView_->SetName(UpperAnsi(tagName));
        // The ixExpression option maps to key format byte 0x00, anything else to 0x10.
        scanView_->SetKeyFormatByte(options.Has(IndexOption::ixExpression) ? 0x00 : 0x10);
        scanView_->SetLinkByte1(0);
        scanView_->SetLinkByte2(0);
        scanView_->SetLinkByte3(0);
        scanView_->SetFixedByte(2);
        scanView_->SetKeyTypeByte(static_cast<uint8_t>(letter));
        // The named entry reaches the file header before a page is taken, so the tag exists in the
        // table while its header page is being assigned.
        SaveFileHeader();
        // The new slot is made current by hand rather than by SelectTagNo, so no properties are
        // loaded from its still-zeroed header.
        currentHeader_ = slot.header.data();
        currentParser_ = slot.parser.get();
        currentRoot_ = slot.root.get();
        currentLeaf_ = slot.leaf;
        currentTagNo_ = slotNo;
        currentTagName_ = scanView_->GetName();
        // With this slot current, TakeFreePage also raises the new tag header's page count.
        const int32_t page = TakeFreePage();
        currentTagHeaderPage_ = page;
        PointScanView(slotNo);
        scanView_->SetHeaderPage(page);
        // The tag count grows only after the entry holds its header page.
        WriteLE16(Header().Bytes() + 28, static_cast<uint16_t>(count + 1));
        SetMaintainCurrentOnly(false);
        SaveFileHeader();
        selectedView_->PointAt(scanView_->Entry());
    } else {
        // An NDX file is rebuilt from a zeroed header, since its header is the tag.
        std::memset(Header().Bytes(), 0, static_cast<size_t>(HeaderLength()));
        SelectTagNo(0);
    }
    // Emptying gives the tag a fresh root page and writes its header.
    EmptyCurrentTag();
    TagSlot& slot = slots_[static_cast<size_t>(slotNo)];
    slot.parser->SetExpression(expression);
    maintainKeys_ = !unmaintained_;
    uint8_t* h = currentHeader_;
    // Flags: 0x08 descending, 0x10 text, 0x60 primary or 0x40 unique; byte 23 gets 0x21 or 1 as
    // well, which is where ReadTagProperties looks for "unique" in NDX files not written here.
    uint8_t flags = static_cast<uint8_t>((options.Has(IndexOption::ixDescending) ? 0x08 : 0) | (letter == 'C' ? 0x10 : 0));
    h[23] = 0;
    if (options.Has(IndexOption::ixPrimary)) {
        flags |= 0x60;
        h[23] = 0x21;
    } else if (options.Has(IndexOption::ixUnique)) {
        flags |= 0x40;
        h[23] = 1;
    }
    h[8] = flags;
    h[9] = static_cast<uint8_t>(letter);
    // Numeric keys are 12 bytes in MDX (BCD) and 8 in NDX (a double, as CheckKeyLength requires).
    geometry_.keyLength = letter == 'C' ? slot.parser->ResultWidth() : IsMdx() ? 12 : 8;
    WriteLE16(h + 12, static_cast<uint16_t>(geometry_.keyLength));
    ComputeKeyGeometry();
    std::memset(h + 24, 0, 220);
    // At most 219 bytes are copied into the 220 just zeroed, so the stored expression always ends
    // with a zero byte.
    std::memcpy(h + 24, expression.data(), std::min<size_t>(expression.size(), 219));
    // For NDX the word 0x5800 puts 0x00 at byte 10 and 0x58 at byte 11, the mark OwnNdxHeader
    // looks for.
    WriteLE16(h + 10, IsMdx() ? 0 : 0x5800);
    // Non-text NDX keys get 1 in word 16, the way NDX headers not written here mark numeric keys.
    WriteLE16(h + 16, (letter == 'D' || (!IsMdx() && letter != 'C')) ? 1 : 0);
    WriteLE16(h + 20, 2);
    h[22] = 0;
    h[244] = 0;
    h[245] = 0;
    h[246] = 1;
    WriteLE32(h + 248, 0);
    WriteLE32(h + 252, 0);
    SaveHeader();
    LoadTagProperties();
    // A zero byte is placed just past the key length in the scratch key.
    scratchKey_[static_cast<size_t>(geometry_.keyLength)] = 0;
}

void IndexFile::RemoveIndex(const std::string& tagName)
{
    RequireExclusiveAccess();
    // Removing an NDX index closes and deletes the whole file.
    if (!IsMdx()) {
        CloseIndexFile();
        EraseFile();
        return;
    }
    const int slot = FindTagNo(tagName);
    // An unknown tag name is ignored.
    if (slot < 0) return;
    const int count = TagCount();
    if (slot < count - 1) {
        uint8_t* table = Header().Bytes() + tagTableOffset_;
        const size_t size = static_cast<size_t>(tagEntrySize_);
        // Later entries move down one place and the last is zeroed: with 5 tags, removing slot 1
        // moves entries 2-4 to 1-3 and clears entry 4.
        std::memmove(table + size * slot, table + size * (slot + 1), size * static_cast<size_t>(count - 1 - slot));
        std::memset(table + size * (count - 1), 0, size);
    }
    // The slots are rotated the same way, so each parser, page tree and header buffer stays with
    // its entry, and the removed tag's objects end up in the freed last slot.
    std::rotate(slots_.begin() + slot, slots_.begin() + slot + 1, slots_.begin() + count);
    // Moved slots are marked so their headers are written again on the next FinishPendingWork.
    for (int i = slot; i < count - 1; ++i) slots_[static_cast<size_t>(i)].headerModified = true;
    slots_[static_cast<size_t>(count - 1)].headerModified = false;
    slots_[static_cast<size_t>(count - 1)].leaf = nullptr;
    if (slots_[static_cast<size_t>(count - 1)].root) slots_[static_cast<size_t>(count - 1)].root->ResetState();
    slots_[static_cast<size_t>(count - 1)].marksSet = false;
    WriteLE16(Header().Bytes() + 28, static_cast<uint16_t>(count - 1));
    SaveFileHeader();
    // The selection follows its tag; a removed tag leaves none selected.
    if (currentTagNo_ == slot) {
        SelectTagNo(-1);
        currentRoot_ = currentLeaf_ = nullptr;
        currentParser_ = nullptr;
    } else if (currentTagNo_ > slot) {
        SelectTagNo(currentTagNo_ - 1);
    }
    // Re-evaluated for the new count: with one tag left only the current one is maintained.
    SetMaintainCurrentOnly(maintainCurrentOnly_);
}

void IndexFile::EmptyCurrentTag()
{
    // Pending pages and headers are written before the tag is cut back.
    FinishPendingWork();
    OperationLock lock(*this);
    // With no tag selected, slot 0's objects are used.
    TagSlot& slot = slots_[static_cast<size_t>(currentTagNo_ < 0 ? 0 : currentTagNo_)];
    // The tag's page count at bytes 4-7 restarts from the pages the file header takes.
    WriteLE32(currentHeader_ + 4, static_cast<uint32_t>(HeaderLength() / PageLength()));
    IndexPage& root = *slot.root;
    root.ResetState();
    slot.marksSet = false;
    // The root takes a new page, becomes the leaf too, and its number is written as the tag's root
    // before the header and the empty root page are saved.
    root.TakeNewPageNo();
    WriteLE32(currentHeader_, static_cast<uint32_t>(root.PageNo()));
    slot.leaf = &root;
    currentRoot_ = &root;
    currentLeaf_ = &root;
    SaveHeader();
    root.MarkModified();
    root.SavePage();
    cursor_.DropRange();
}

void IndexFile::EmptyAllTags()
{
    const int previous = currentTagNo_;
    for (int i = 0; i < TagCount(); ++i) {
        // Slots without page objects are skipped; the previous selection is restored afterwards.
        if (!slots_[static_cast<size_t>(i)].root) continue;
        SelectTagNo(i);
        EmptyCurrentTag();
    }
    if (previous >= 0) SelectTagNo(previous);
    else SelectTagNo(-1);
}

void IndexFile::EmptyIndexFile()
{
    FinishPendingWork();
    // For NDX, after emptying, cached blocks are written and dropped and the file is cut to the
    // page counter, so nothing follows the new root.
    if (!IsMdx()) {
        SelectTagNo(0);
        EmptyCurrentTag();
        FlushBlocks();
        DropBlocks();
        TruncateToRecords(NextFreeCounter());
        return;
    }
    uint8_t* h = Header().Bytes();
    const LocalTimeParts now = CurrentLocalTime();
    const uint8_t languageId = table_ ? table_->LanguageDriverId() : 0;
    h[0] = 2;
    // Creation date bytes: year minus 1900 in one byte, then month and day; the same three go to
    // bytes 44-46.
    h[1] = static_cast<uint8_t>((now.year - 1900) & 0xFF);
    h[2] = static_cast<uint8_t>(now.month);
    h[3] = static_cast<uint8_t>(now.day);
    std::memset(h + 4, 0, 16);
    const std::string base = ChangeFileExt(ExtractFileName(PathName()), "");
    // Up to 15 bytes of the file's base name, with no extension; the 16 bytes zeroed before leave
    // at least one zero after it.
    std::memcpy(h + 4, base.data(), std::min<size_t>(base.size(), 15));
    WriteLE16(h + 20, 2);
    WriteLE16(h + 22, kMdxBlockLength);
    h[24] = 1;
    h[25] = 48;
    h[26] = 32;
    h[30] = 0;
    h[31] = languageId;
    // The page counter starts at 4, which is why ReadTags rejects tag headers below page 4.
    WriteLE32(h + 32, 4);
    h[44] = static_cast<uint8_t>((now.year - 1900) & 0xFF);
    h[45] = static_cast<uint8_t>(now.month);
    h[46] = static_cast<uint8_t>(now.day);
    h[529] = 1;
    tagEntrySize_ = 32;
    tagTableOffset_ = 544;
    // Here an unknown driver falls back to byte-wise order without asking the locale-error
    // handler.
    uint32_t locale = languageId != 0 ? DriverLocale(languageId) : kBinaryCollation;
    if (locale == kNoLocale) locale = kBinaryCollation;
    SetCollationLocale(locale);
    SaveFileHeader();
    const int previous = currentTagNo_;
    // The tag count at 28 and the tag entries are not touched by the header rewrite, so existing
    // tags are kept, each with a newly taken header page.
    for (int i = 0; i < TagCount(); ++i) {
        SelectTagNo(i);
        const int32_t page = TakeFreePage();
        PointScanView(i);
        scanView_->SetHeaderPage(page);
        currentTagHeaderPage_ = page;
        WriteTagHeader(i);
    }
    SaveFileHeader();
    if (previous >= 0) SelectTagNo(previous);
    else SelectTagNo(-1);
    // Each tag then gets an empty root, and the file is cut at the page counter, dropping
    // everything the old trees used.
    EmptyAllTags();
    FinishPendingWork();
    DropBlocks();
    TruncateToRecords(NextFreeCounter());
}

void IndexFile::SetMaintainCurrentOnly(bool flag)
{
    // With one tag, or an NDX file, maintaining only the current tag is forced on whatever is
    // asked.
    maintainCurrentOnly_ = (!IsMdx() || TagCount() < 2) ? true : flag;
}

// ---- pages, locks, saving --------------------------------------------------

int32_t IndexFile::TakeFreePage(const BlockImage* content)
{
    // Taking a page also writes the file header holding the page counter (for MDX), and raises the
    // current tag's page count at bytes 4-7 by one record's pages.
    OperationLock lock(*this);
    const int32_t result = TakeFreeBlock(content);
    const int32_t step = PagesPerRecord();
    if (IsMdx()) {
        SaveFileHeader();
        WriteLE32(currentHeader_ + 4, ReadLE32(currentHeader_ + 4) + static_cast<uint32_t>(step));
    }
    SaveHeader();
    return result;
}

void IndexFile::GrowTree(IndexPage& oldRoot, int32_t pageNo)
{
    TagSlot& slot = slots_[static_cast<size_t>(currentTagNo_)];
    // Only the selected tag's root can be grown.
    DBF_ASSERT(slot.root.get() == &oldRoot);
    auto newRoot = NewPageObject();
    newRoot->AssignPageNo(pageNo);
    newRoot->AcquireLock();
    // The lock page (the tag header page for MDX, 0 for NDX) marks an open operation that only
    // ReleaseHeaderLock leaves again.
    headerLockPage_ = IsMdx() ? currentTagHeaderPage_ : 0;
    EnterOperation();
    // The new root's page number is written into the tag header, then the old root goes below the
    // new one.
    WriteLE32(currentHeader_, static_cast<uint32_t>(newRoot->PageNo()));
    newRoot->MakeRootAbove(std::move(slot.root));
    slot.root = std::move(newRoot);
    currentRoot_ = slot.root.get();
    if (IsMdx()) {
        WriteTagHeader(currentTagNo_);
    } else {
        Header().MarkChanged();
        SaveHeaderIfChanged();
    }
}

void IndexFile::ReleaseHeaderLock()
{
    // -1 means no header lock is held, so a call without a preceding GrowTree does nothing.
    if (headerLockPage_ < 0) return;
    LeaveOperation();
    headerLockPage_ = -1;
}

// Always the file header; SaveHeader below handles the current tag's header instead.
void IndexFile::SaveFileHeader() { PagedFile::SaveHeader(); }

void IndexFile::SaveHeader()
{
    if (!IsMdx()) {
        PagedFile::SaveHeader();
        return;
    }
    // An MDX file with no tag selected has no tag header to save.
    if (currentTagNo_ < 0) return;
    // Under locking the header goes to disk at once so other processes see it; otherwise it is
    // only marked and FinishPendingWork writes it.
    if (LockingRequired()) WriteTagHeader(currentTagNo_);
    else slots_[static_cast<size_t>(currentTagNo_)].headerModified = true;
}

void IndexFile::WriteTagHeader(int slot)
{
    const int32_t page = TagHeaderPage(slot);
    // Page 0 or below is never written; the modified mark is cleared anyway.
    if (page > 0) WriteBlock(page, slots_[static_cast<size_t>(slot)].header.data());
    slots_[static_cast<size_t>(slot)].headerModified = false;
}

void IndexFile::FinishPendingWork()
{
    if (!IsOpen()) return;
    if (!IsMdx()) {
        if (slots_[0].root) slots_[0].root->SaveAll();
        SaveHeaderIfChanged();
    } else {
        const int count = TagCount();
        // Pages are saved for every slot holding objects, but headers only for slots below the tag
        // count, so a freed slot's stale header is not written.
        for (int i = 0; i < kMaxTags; ++i) {
            TagSlot& slot = slots_[static_cast<size_t>(i)];
            if (slot.headerModified && i < count) WriteTagHeader(i);
            if (slot.root) slot.root->SaveAll();
        }
        SaveHeaderIfChanged();
    }
    FlushBlocks();
}

void IndexFile::BeginExclusiveAccess()
{
    PagedFile::BeginExclusiveAccess();
    // Alone with the file now: what another process changed while it was
    // shared is read afresh.
    if (open_ && SavedAccessMode() && !LockingRequired() && !disabled_) {
        // The selection is kept by number and restored only while that number is still within the
        // tag count read anew.
        const int kept = currentTagNo_;
        ReadTags();
        MarkBlocksFlushed();
        if (kept >= 0 && kept < TagCount()) SelectTagNo(kept);
    }
}

void IndexFile::EndExclusiveAccess()
{
    // Changes are written before access is shared again, so other processes find them on disk.
    if (SavedAccessMode() && IsOpen()) FinishPendingWork();
    PagedFile::EndExclusiveAccess();
}

void IndexFile::ReadTagHeaderHead()
{
    // Other processes change only the root page and the page counter of a
    // tag (the rest needs exclusive access): those are read again, once
    // under each taking of page 0's lock (within it, the tag header in
    // memory is the current one, changes of this operation included).
    if (!BlockInFile(currentTagHeaderPage_)) RaiseDamaged("a tag header lies outside the file");
    TagSlot& slot = slots_[static_cast<size_t>(currentTagNo_)];
    const uint64_t generation = LockGeneration();
    // A generation of 0 never matches, so the head is read on every call; otherwise once per lock
    // generation.
    if (generation != 0 && slot.headReadUnder == generation) return;
    slot.headReadUnder = generation;
    uint8_t head[8];
    if (ReadBytesAt(head, 8, RecordOffset(currentTagHeaderPage_)) < 8)
        RaiseDamaged("the header of tag " + currentTagName_ + " is cut short");
    // Only the first 8 bytes (root page at 0-3, page count at 4-7) are replaced; the rest of the
    // header in memory stays.
    std::memcpy(currentHeader_, head, 8);
}

void IndexFile::ReadTagHead()
{
    if (IsMdx()) {
        ReadTagHeaderHead();
    } else {
        ReloadHeader();  // an NDX file's header is its tag's header
    }
}

bool IndexFile::ChainMarked() const
{
    // The mark is kept per slot; with no tag selected it reads as false and setting it does
    // nothing.
    return currentTagNo_ >= 0 && slots_[static_cast<size_t>(currentTagNo_)].marksSet;
}

void IndexFile::SetChainMarked(bool marked)
{
    if (currentTagNo_ >= 0) slots_[static_cast<size_t>(currentTagNo_)].marksSet = marked;
}

void IndexFile::WriteHeldPages()
{
    // Every slot with a page tree is saved, selected or not.
    for (TagSlot& slot : slots_)
        if (slot.root) slot.root->SaveAll();
}

}  // namespace dbf
