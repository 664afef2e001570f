// Keeping a table's structural FoxPro compound index up to date.
#include "index/cdx_table_index.h"

#include "index/cdx_table.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <cstring>
#include <functional>

namespace dbf {

namespace {

// Restores what a step changed when a later step of the same record fails.
class UndoList {
public:
    // Steps are kept in the order the changes were made; the destructor replays them newest first,
    // so a later insert is undone before an earlier removal is reversed.
    void Add(std::function<void()> undo) { steps_.push_back(std::move(undo)); }
    // Called once every change of the record has succeeded; without it the destructor undoes them
    // all when the scope ends.
    void Commit() { steps_.clear(); }
    // Steps run only when an exception left the scope before Commit; an Exception raised by a step
    // is swallowed, so the one already propagating is the one reported.
    ~UndoList()
    {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
            try {
                (*it)();
            } catch (const Exception&) {
                // The first error is the one to report.
            }
        }
    }

private:
    std::vector<std::function<void()>> steps_;
};

}  // namespace

// A temporary CdxFile lists and checks the tags, and only then is file_ set up for writing. tags_
// must be filled before OpenIndexFile builds one writer per tag, and CheckKeysAgree needs those
// writers, so the steps keep this order.
CdxTableIndex::CdxTableIndex(DbfFile& table, const std::string& path)
    : table_(table), name_(ExtractFileName(path))
{
    std::unique_ptr<File> stream;
    try {
        // Any failure to open becomes kCannotOpenIndex naming the path.
        stream = table.Files().Open(path, false, FileShare::DenyNone);
    } catch (const Exception&) {
        throw DbfError(msg::kCannotOpenIndex, path.c_str());
    }
    CdxFile file(std::move(stream), name_);
    if (!file.Compound()) throw DbfError(msg::kForeignIndex, name_.c_str());
    // Resolved before the tag infos are copied into tags_, since the makers and writers work from
    // those copies.
    ResolveCdxKeyKinds(file, table);
    for (const CdxTagInfo& info : file.Tags()) {
        auto tag = std::make_unique<Tag>();
        tag->info = info;
        const char* name = info.name.c_str();
        if (!info.collation.empty())
            throw DbfError(msg::kCdxTagNotKept, name_.c_str(), name,
                           ("is sorted by the collation " + info.collation).c_str());
        try {
            tag->maker = std::make_unique<CdxKeyMaker>(table, tag->info);
            // A blank record shows whether the expression gives keys of
            // the tag's kind and length.
            std::vector<uint8_t> blank(static_cast<size_t>(table.RecordLength()), ' ');
            // A blank record numbered 1: a key of another length is refused just like an
            // expression that cannot be compiled, and both are rewrapped as kCdxTagNotKept with
            // the reason.
            if (tag->maker->Make(1, blank.data()).size() != static_cast<size_t>(info.keyLength))
                throw Exception("gives keys of another length");
        } catch (const Exception& e) {
            throw DbfError(msg::kCdxTagNotKept, name_.c_str(), name,
                           ("cannot be computed here (" + e.Message() + ")").c_str());
        }
        tags_.push_back(std::move(tag));
    }
    file_.SetPathName(path);
    file_.SetFileSystem(table.Files());
    file_.SetAccessMode(table.AccessMode());
    file_.SetRecordLength(kCdxPageSize);
    file_.Locks().SetUseLockArea(false);
    OpenIndexFile();
    // Needs the writers; one tag failing the check refuses the whole open.
    for (auto& tag : tags_) CheckKeysAgree(*tag);
}

// Samples up to eight records, by record number, that the tag takes and that fetch in full; with
// none taken (an empty table, say) the check passes. Five taken with four found reports 1 of its
// first 5.
void CdxTableIndex::CheckKeysAgree(Tag& tag)
{
    // The first records the tag takes must be found under the keys this
    // engine computes: a function that computes otherwise here (another
    // dialect's width of a number, say) would file new records out of order.
    constexpr int32_t kProbes = 8;
    std::vector<uint8_t> record(static_cast<size_t>(table_.RecordLength()));
    CdxKeyMaker::Key key;
    int taken = 0, found = 0;
    const int32_t count = table_.CountRecords();
    for (int32_t r = 1; r <= count && taken < kProbes; ++r) {
        if (table_.FetchRecord(r, record.data()) < table_.RecordLength() || !KeyFor(tag, r, record.data(), key)) continue;
        ++taken;
        // A unique tag keeps a key only for its first holder, so any holder counts there; other
        // tags must hold this key under this exact record number.
        const bool held = tag.info.Unique() ? tag.writer->FindKey(key.data()) != 0
                                            : tag.writer->Contains(key.data(), static_cast<uint32_t>(r));
        found += held ? 1 : 0;
    }
    if (found < taken)
        throw DbfError(msg::kCdxTagNotKept, name_.c_str(), tag.info.name.c_str(),
                       Format("lacks the keys this program computes for %d of its first %d records (the file "
                              "is stale, or its keys are computed otherwise)",
                              taken - found, taken)
                           .c_str());
}

CdxTableIndex::~CdxTableIndex() = default;

// Does nothing when already open. Writers are rebuilt on each open because they refer to the new
// page store, which must exist first.
void CdxTableIndex::OpenIndexFile()
{
    if (file_.IsOpen()) return;
    file_.OpenStorage();
    pages_ = std::make_unique<CdxPageStore>(file_, name_);
    for (auto& tag : tags_) {
        const CdxTagInfo& info = tag->info;
        tag->writer = std::make_unique<CdxTagWriter>(
            *pages_, CdxTagShape{info.name, info.headerOffset, info.keyLength, info.Fill()});
    }
}

void CdxTableIndex::CloseIndexFile()
{
    for (auto& tag : tags_) tag->writer.reset();
    // The extra one makes Changes() advance at every close even when the store recorded none, so a
    // close and reopen always counts as a change.
    if (pages_) changesBefore_ += pages_->Changes() + 1;
    pages_.reset();
    file_.CloseStorage();
}

// DbfError passes through unchanged; any other Exception from the FOR clause or the expression
// becomes kCdxTagNotKept naming the tag and the record number.
bool CdxTableIndex::KeyFor(Tag& tag, int32_t number, const uint8_t* record, CdxKeyMaker::Key& key)
{
    try {
        if (!tag.maker->Takes(number, record)) return false;
        key = tag.maker->Make(number, record);
    } catch (const DbfError&) {
        throw;
    } catch (const Exception& e) {
        throw DbfError(msg::kCdxTagNotKept, name_.c_str(), tag.info.name.c_str(),
                       ("cannot be computed for record " + std::to_string(number) + " (" + e.Message() + ")").c_str());
    }
    return true;
}

// FindKey gives the holding record's number, 0 for none. Record 7 rewritten with the key it
// already has is no violation; the tag, holder and key text are kept for RaiseKeyViolation.
bool CdxTableIndex::Violates(Tag& tag, int32_t number, const CdxKeyMaker::Key& key)
{
    if (!tag.info.Candidate()) return false;
    const uint32_t holder = tag.writer->FindKey(key.data());
    if (holder == 0 || holder == static_cast<uint32_t>(number)) return false;
    violationTag_ = tag.info.name;
    violationRecNo_ = static_cast<int32_t>(holder);
    violationKey_ = CdxKeyText(key.data(), tag.info.keyLength, tag.info.kind, tag.info.Nullable(), tag.info.dateKeys);
    return true;
}

void CdxTableIndex::RaiseKeyViolation()
{
    throw DbfError(msg::kKeyViolation, violationTag_.c_str(), violationRecNo_, violationKey_.c_str());
}

bool CdxTableIndex::HasKeyViolation(const uint8_t* record)
{
    // Number 0 matches no holder, so any record already holding a candidate tag's key counts as a
    // clash.
    const CdxOperation operation(*pages_);
    CdxKeyMaker::Key key;
    for (auto& tag : tags_)
        if (tag->info.Candidate() && KeyFor(*tag, 0, record, key) && Violates(*tag, 0, key)) return true;
    return false;
}

void CdxTableIndex::Insert(Tag& tag, int32_t number, const CdxKeyMaker::Key& key)
{
    // A unique tag holds a key once, for the record that had it first.
    if (tag.info.Unique() && tag.writer->FindKey(key.data()) != 0) return;
    tag.writer->Insert(key.data(), static_cast<uint32_t>(number));
}

void CdxTableIndex::Remove(Tag& tag, int32_t number, const CdxKeyMaker::Key& key)
{
    if (!tag.writer->Remove(key.data(), static_cast<uint32_t>(number)) || !tag.info.Unique()) return;
    // Another record with the key takes its place (the first in the table).
    std::vector<uint8_t> record(static_cast<size_t>(table_.RecordLength()));
    CdxKeyMaker::Key other;
    const int32_t count = table_.CountRecords();
    // Scans the whole table by record number, skipping the removed record and short fetches; the
    // first with the same key takes the entry, and with none the key leaves the tag.
    for (int32_t r = 1; r <= count; ++r) {
        if (r == number || table_.FetchRecord(r, record.data()) < table_.RecordLength()) continue;
        if (KeyFor(tag, r, record.data(), other) && other == key) {
            tag.writer->Insert(key.data(), static_cast<uint32_t>(r));
            return;
        }
    }
}

void CdxTableIndex::AddRecordKeys(int32_t number, const uint8_t* record)
{
    // Two passes: every key is computed and every candidate checked first, and inserts happen only
    // after.
    CdxOperation operation(*pages_);
    std::vector<CdxKeyMaker::Key> keys(tags_.size());
    std::vector<bool> taken(tags_.size());
    for (size_t i = 0; i < tags_.size(); ++i) {
        taken[i] = KeyFor(*tags_[i], number, record, keys[i]);
        // A candidate tag that refuses the record finds every tag unchanged.
        if (taken[i] && Violates(*tags_[i], number, keys[i])) RaiseKeyViolation();
    }
    UndoList undo;
    for (size_t i = 0; i < tags_.size(); ++i) {
        if (!taken[i]) continue;
        Tag& tag = *tags_[i];
        // When another record already holds a unique tag's key, Insert adds nothing, so no undo
        // step is kept for that tag.
        const bool present = tag.info.Unique() && tag.writer->FindKey(keys[i].data()) != 0;
        Insert(tag, number, keys[i]);
        if (!present)
            undo.Add([this, &tag, number, key = keys[i]] { tag.writer->Remove(key.data(), static_cast<uint32_t>(number)); });
    }
    // If an Insert throws, the undo list removes the keys already inserted as the exception
    // leaves, and the operation is never finished.
    undo.Commit();
    operation.Finish();
}

void CdxTableIndex::RemoveRecordKeys(int32_t number, const uint8_t* record)
{
    // Keys come from the image given, which must match what was filed for the record; a unique tag
    // may hand the key on to another record.
    CdxOperation operation(*pages_);
    CdxKeyMaker::Key key;
    for (auto& tag : tags_)
        if (KeyFor(*tag, number, record, key)) Remove(*tag, number, key);
    operation.Finish();
}

void CdxTableIndex::ChangeRecordKeys(int32_t number, const uint8_t* before, const uint8_t* after)
{
    CdxOperation operation(*pages_);
    struct Change {
        bool takenBefore, takenAfter;
        CdxKeyMaker::Key before, after;
    };
    std::vector<Change> changes(tags_.size());
    for (size_t i = 0; i < tags_.size(); ++i) {
        Change& c = changes[i];
        c.takenBefore = KeyFor(*tags_[i], number, before, c.before);
        c.takenAfter = KeyFor(*tags_[i], number, after, c.after);
        // Checked only when the record enters the tag or its key changes, so an unchanged key
        // never clashes with itself.
        const bool moves = c.takenAfter && (!c.takenBefore || c.before != c.after);
        if (moves && Violates(*tags_[i], number, c.after)) RaiseKeyViolation();
    }
    UndoList undo;
    for (size_t i = 0; i < tags_.size(); ++i) {
        Change& c = changes[i];
        // Skipped when taken neither time, or both times with equal keys; a record leaving a FOR
        // clause is only removed, one entering it only inserted.
        if (c.takenBefore == c.takenAfter && (!c.takenBefore || c.before == c.after)) continue;
        Tag& tag = *tags_[i];
        if (c.takenBefore) {
            Remove(tag, number, c.before);
            // Through Insert: if Remove handed a unique key to another record, the re-insert adds
            // nothing.
            undo.Add([this, &tag, number, key = c.before] { Insert(tag, number, key); });
        }
        if (c.takenAfter) {
            Insert(tag, number, c.after);
            // Straight through the writer, not Remove, so undoing never hands a unique key on to
            // another record.
            undo.Add([&tag, number, key = c.after] { tag.writer->Remove(key.data(), static_cast<uint32_t>(number)); });
        }
    }
    undo.Commit();
    operation.Finish();
}

std::unique_ptr<TableIndex> OpenCdxTableIndex(DbfFile& table, const std::string& path)
{
    return std::make_unique<CdxTableIndex>(table, path);
}

}  // namespace dbf
