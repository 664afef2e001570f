// DbfDataset: index definitions and the index files they name, index
// selection, key seeks, key ranges and the master/detail link.
#include "dataset/data_source.h"
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "dataset/dbf_master_link.h"
#include "expr/dbf_parser.h"
#include "index/cdx_file.h"
#include "index/cdx_table.h"
#include "index/cdx_tag_cursor.h"
#include "index/index_cursor.h"
#include "index/index_file.h"
#include "index/index_keys.h"
#include "index/table_indexes.h"
#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/locale_text.h"
#include "platform/scope_exit.h"
#include "storage/dbf_common.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <cstring>

namespace dbf {

namespace {

// An expression's value as a number of a key: dates as day numbers (Julian
// days; the empty date 0), logical values as 1 and 0.
double ExprNumber(const uint8_t* value, ExprValueKind kind)
{
    switch (kind) {
    case ExprValueKind::vkInteger: {
        int32_t v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }
    case ExprValueKind::vkLargeInt: {
        int64_t v;
        std::memcpy(&v, value, sizeof v);
        return static_cast<double>(v);
    }
    case ExprValueKind::vkFloat:
    case ExprValueKind::vkDateTime: {
        double v;
        std::memcpy(&v, value, sizeof v);
        if (kind == ExprValueKind::vkDateTime && v != 0) v += kJulianDayOf18991230;
        return v;
    }
    case ExprValueKind::vkBoolean: return value[0] ? 1 : 0;
    default: return 0;
    }
}

std::string UpperText(std::string text)
{
    UpperCaseAnsi(text.data(), text.size());
    return text;
}

}  // namespace

// --- index definitions and files ---

std::string DbfDataset::ResolveIndexFileName(const std::string& name) const
{
    // A name with no extension is a tag of the production index and comes back unchanged; only a
    // file name such as "cust.ndx" is completed against filePathFull_. Trimming is left to the
    // callers.
    if (ExtractFileExt(name).empty()) return name;
    return ResolveFileName(filePathFull_, name);
}

// Each listed definition is opened, or made, in list order, with its file name resolved like any
// other index name. Unlike CreateListedIndexes, it passes false and no error outlets to
// OpenOrCreateIndex.
void DbfDataset::OpenListedIndexes()
{
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        const DbfIndexDef& def = indexDefs_.At(i);
        // A listed tag the production index lacks is made; an error while
        // making it leaves the table without it.
        OpenOrCreateIndex(*tableFile_, ResolveIndexFileName(def.IndexFile()), def.SortField(), def.Options(), false);
    }
}

// Runs after CreateTableFrom has written the new table. The first index that reports an error ends
// the loop and is raised as a DbfError of the reported kind, which makes CreateTableFrom discard
// the new files.
void DbfDataset::CreateListedIndexes()
{
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        const DbfIndexDef& def = indexDefs_.At(i);
        std::string error;
        ErrorKind kind = ErrorKind::Other;
        OpenOrCreateIndex(*tableFile_, ResolveIndexFileName(def.IndexFile()), def.SortField(), def.Options(), true,
                          &error, &kind);
        if (!error.empty()) throw DbfError(error, kind);
    }
}

// Lists each tag of the production index that no definition names yet, so a user's definition of
// the same name is kept and not doubled. A table with no production index adds nothing.
void DbfDataset::AddProductionIndexDefs()
{
    IndexFile* production = ProductionIndexOf(*tableFile_);
    if (!production) return;
    std::vector<std::string> names;
    production->AddTagNamesTo(names);
    for (const std::string& name : names)
        if (!indexDefs_.FindByIndexFile(name)) production->FillIndexDef(name, indexDefs_.Add());
}

// Undoes AddProductionIndexDefs: only definitions filled from the file that name a tag (no
// extension) are deleted, and user definitions and index-file entries stay. The walk runs
// backwards so a deletion does not shift entries still to be visited.
void DbfDataset::RemoveFilledIndexDefs()
{
    for (int i = indexDefs_.Count() - 1; i >= 0; --i) {
        const DbfIndexDef& def = indexDefs_.At(i);
        if (def.FilledFromFile() && ExtractFileExt(def.IndexFile()).empty()) indexDefs_.Delete(i);
    }
}

// On success tableFile_ stays set, and the caller must end with CloseTableFile or
// DiscardTableFile. A stoMemory table is opened from the storage stream, and a failure after
// PrepareTableFile frees the file before rethrowing.
void DbfDataset::OpenTableAlone(bool withListedIndexes)
{
    PrepareTableFile(storage_ == DbfStorage::stoFile ? FileAccessMode::amExclusiveExisting
                                                     : FileAccessMode::amMemoryExisting);
    try {
        tableFile_->OpenTable();
        if (withListedIndexes) OpenListedIndexes();
    } catch (...) {
        DiscardTableFile();
        throw;
    }
}

void DbfDataset::AddIndex(const std::string& name, const std::string& expression, IndexOptions options)
{
    // The name is trimmed and resolved once, so making, checking and describing the index all use
    // the same text.
    const std::string resolved = ResolveIndexFileName(TrimBlanks(name));
    const bool open = Active();
    if (open) {
        CheckBrowseMode();
    } else {
        // A closed dataset opens its table alone for the purpose.
        OpenTableAlone(false);
    }
    try {
        std::string error;
        ErrorKind kind = ErrorKind::Other;
        OpenOrCreateIndex(*tableFile_, resolved, expression, options, true, &error, &kind);
        if (!error.empty()) throw DbfError(error, kind);
        // OpenOrCreateIndex can report no error and still leave no index of that name; this check
        // turns that case into "Index does not exist".
        if (!FindIndexFile(*tableFile_, resolved)) throw DbfError(msg::kIndexNotExist, resolved.c_str());
    } catch (...) {
        // Only a table opened here is freed; an open dataset keeps its table.
        if (!open) DiscardTableFile();
        throw;
    }
    if (!open) {
        CloseTableFile();
    } else if (ExtractFileExt(resolved).empty()) {
        // A tag is described from the file, as at open.
        DbfIndexDef* def = indexDefs_.FindByIndexFile(UpperText(TrimBlanks(name)));
        if (!def) def = &indexDefs_.Add();
        ProductionIndexOf(*tableFile_)->FillIndexDef(resolved, *def);
    }
    // This runs for open and closed datasets alike, so a new index file is listed once under the
    // name as given. A later open then finds it through OpenListedIndexes.
    if (!ExtractFileExt(resolved).empty() && !indexDefs_.Find(TrimBlanks(name))) {
        // An index file is opened again at every open: the table does not name it.
        DbfIndexDef& def = indexDefs_.Add();
        def.SetIndexFile(TrimBlanks(name));
        def.SetSortField(expression);
        def.SetOptions(options);
    }
}

void DbfDataset::DeleteIndex(const std::string& name)
{
    const std::string resolved = ResolveIndexFileName(TrimBlanks(name));
    const bool open = Active();
    if (open) {
        CheckBrowseMode();
    } else {
        OpenTableAlone(true);
    }
    // Closes only a table that was opened here. It runs after the try block, so a failure takes
    // DiscardTableFile instead.
    auto finish = [&] {
        if (!open) CloseTableFile();
    };
    try {
        IndexFile* index = FindIndexFile(*tableFile_, resolved);
        if (!index) throw DbfError(msg::kIndexNotExist, resolved.c_str());
        // Removing the selected index first switches to physical order, so the cursor never walks
        // a removed index.
        if (index == activeIndexFile_) SetIndexName("");
        const bool shared = tableFile_->AccessModeShared();
        // A shared table is switched to exclusive access for the removal, and the ScopeExit
        // switches it back on every exit, thrown or not.
        if (shared) tableFile_->BeginExclusiveAccess();
        {
            const ScopeExit endExclusive([&] {
                if (shared) tableFile_->EndExclusiveAccess();
            });
            tableFile_->RequireExclusiveAccess();
            // A non-MDX index file holds a single index: removing it erases the file and drops it
            // from the table. In an MDX only the tag goes, and its name is unregistered from the
            // table.
            if (!index->IsMdx()) {
                index->RemoveIndex(resolved);  // erases the file
                tableFile_->RemoveIndexFile(index);
            } else {
                index->RemoveIndex(resolved);
                tableFile_->UnregisterIndexName(resolved);
                if (index->TagCount() == 0 && index == ProductionIndexOf(*tableFile_)) {
                    // The last tag takes the index file and the table's link to it along.
                    std::unique_ptr<TableIndex> removed = tableFile_->RemoveIndexFile(index);
                    index->CloseIndexFile();
                    index->EraseFile();
                    tableFile_->Header().Bytes()[28] = 0;
                    tableFile_->SaveHeader();
                }
            }
        }
    } catch (...) {
        if (!open) DiscardTableFile();
        throw;
    }
    finish();
    // A definition is dropped when it matches by upper-cased name or by resolved path, so an index
    // file listed under another spelling of its path goes too. The walk runs backwards because
    // entries are deleted.
    for (int i = indexDefs_.Count() - 1; i >= 0; --i) {
        const std::string& listed = indexDefs_.At(i).IndexFile();
        if (listed == UpperText(TrimBlanks(name)) || ResolveIndexFileName(listed) == resolved) indexDefs_.Delete(i);
    }
}

void DbfDataset::RegenerateIndexes()
{
    // Requires browse mode and an open table. Entries of the table's index list that are not
    // IndexFile objects are skipped.
    CheckBrowseMode();
    if (!tableFile_) DatabaseErrorIn(this, dbmsg::kDataSetClosed);
    const bool shared = tableFile_->AccessModeShared();
    if (shared) tableFile_->BeginExclusiveAccess();
    {
        const ScopeExit endExclusive([&] {
            if (shared) tableFile_->EndExclusiveAccess();
        });
        tableFile_->RequireExclusiveAccess();
        for (int i = 0; i < tableFile_->IndexFileCount(); ++i) {
            auto* index = dynamic_cast<IndexFile*>(tableFile_->IndexFileAt(i));
            if (!index) continue;
            FillIndex(*tableFile_, *index, "");
            if (index->WriteFailed()) {
                // The write failure is cleared before raising, so it does not carry over into
                // later writes on the same index.
                index->ClearWriteFailure();
                throw DbfWriteError(msg::kWriteIndexError);
            }
        }
    }
    // A browsing dataset recomputes the selected tag's key range over the rebuilt keys and rereads
    // its buffers from the cursor.
    if (State() == DataSetState::dsBrowse) {
        if (activeTag_) activeTag_->RecomputeRange(false);
        CursorPosChanged();
        UpdateCursorPos();
        Resync(0);
    }
}

// --- index selection ---

void DbfDataset::SetIndexName(const std::string& value)
{
    indexName_ = value;
    // The name is only stored while no table file exists; it is applied through ApplyIndexName
    // once one does.
    if (!tableFile_) return;
    ApplyIndexName();
}

const CdxTagInfo* DbfDataset::FindCdxTag(const std::string& name)
{
    if (!cdxLooked_) {
        // Raises when the file cannot be read; asked again next time.
        cdxFile_ = OpenStructuralCdx(*tableFile_);
        cdxLooked_ = true;
    }
    // A table without a structural .cdx gets null here, and because cdxLooked_ is already set, the
    // file is not looked for again.
    return cdxFile_ ? cdxFile_->FindTag(name) : nullptr;
}

void DbfDataset::ApplyIndexName()
{
    const std::string name = ResolveIndexFileName(TrimBlanks(indexName_));
    // An empty name selects physical order. An MDX or NDX index of the name is preferred over a
    // .cdx tag.
    IndexFile* index = name.empty() ? nullptr : FindIndexFile(*tableFile_, name);
    // A tag of the table's FoxPro compound index, where no MDX tag has the name.
    const CdxTagInfo* cdxTag = !name.empty() && !index && ExtractFileExt(name).empty() ? FindCdxTag(name) : nullptr;
    // This is the record to return to once the cursor is replaced. It is the active buffer's
    // bookmark while browsing a non-empty dataset, otherwise the old cursor's record, and 1 when
    // there is no cursor yet.
    int32_t position = 1;
    if (cursor_) {
        if (State() == DataSetState::dsBrowse && !IsEmpty()) {
            UpdateCursorPos();
            position = BufferBookmark(ActiveBuffer());
        } else {
            position = cursor_->CurrentRecord();
        }
    }
    // A key range belongs to the index it was set on.
    if (activeTag_) activeTag_->ClearKeyRange();
    // All selection state is reset here, so each branch below starts from physical-order defaults
    // and none keeps a pointer into the previous tag.
    cursor_.reset();
    activeIndexFile_ = nullptr;
    activeTag_ = nullptr;
    cdxTag_.reset();
    activeKeyFormat_ = IndexKeyFormat();
    activeKeyExpression_.clear();
    if (index) {
        index->SelectTagByName(name);
        activeIndexFile_ = index;
        activeTag_ = &index->Cursor();
        activeKeyFormat_ = KeyFormatOf(*index);
        activeKeyExpression_ = index->KeyExpressionText();
        cursor_ = std::make_unique<IndexCursor>(*activeTag_, tableFile_.get());
        // An active master link restricts the new tag at once.
        CheckMasterRange();
    } else if (cdxTag) {
        cdxTag_ = std::make_unique<CdxTagCursor>(*cdxFile_, *cdxTag, *tableFile_);
        activeTag_ = cdxTag_.get();
        activeKeyFormat_ = KeyFormatOf(*cdxTag);
        activeKeyExpression_ = cdxTag->expression;
        cursor_ = std::make_unique<IndexCursor>(*activeTag_, tableFile_.get());
        CheckMasterRange();
    } else {
        cursor_ = std::make_unique<DbfCursor>(tableFile_.get());
        // For an empty or unknown name, indexName_ is cleared so that the property reports
        // physical order.
        indexName_.clear();
    }
    // Only a positive position is restored on the new cursor.
    if (position > 0) cursor_->GotoRecord(position);
    if (State() == DataSetState::dsBrowse) {
        CursorPosChanged();
        Resync(0);
    }
    // The error is raised after the switch to physical order, so the dataset stays usable when the
    // name is unknown.
    if (!name.empty() && !index && !cdxTag) throw DbfError(msg::kIndexNotExist, name.c_str());
}

std::string DbfDataset::IndexFieldNames() const
{
    // Listed definitions take precedence. A .cdx tag, which Indexes does not list, reports its own
    // expression, and physical order gives empty text.
    const DbfIndexDef* def = const_cast<DbfIndexDefs&>(indexDefs_).FindByIndexFile(indexName_);
    if (def) return def->SortField();
    return cdxTag_ ? cdxTag_->Tag().expression : std::string();
}

void DbfDataset::SetIndexFieldNames(const std::string& value)
{
    // If no definition has that expression text, the empty name selects physical order.
    const DbfIndexDef* def = indexDefs_.FindBySortField(value);
    SetIndexName(def ? def->IndexFile() : std::string());
}

// --- key seeks ---

std::vector<uint8_t> DbfDataset::TextKey(const std::string& text)
{
    // The program's text in the table's code page, then (MDX and NDX) in
    // the collation's, as the tag's keys are compared.
    std::string inTable(text.size() + 1, '\0');
    // The copy includes the terminator so Translate can convert the buffer in place.
    std::memcpy(inTable.data(), text.c_str(), text.size() + 1);
    Translate(inTable.c_str(), inTable.data(), true);
    // Translation can shorten the text, so the string is cut at its first zero.
    inTable.resize(std::strlen(inTable.c_str()));
    std::vector<uint8_t> key = TextToKey(activeKeyFormat_, inTable);
    if (activeIndexFile_) activeIndexFile_->TranslateKeyText(key.data(), key.data());
    return key;
}

bool DbfDataset::ActiveDateKeys() const
{
    if (cdxTag_) return cdxTag_->Tag().dateKeys;
    // Only double-valued keys of an MDX or NDX file can hold dates. The answer is true when the
    // tag's compiled key expression yields a date-time.
    if (!activeIndexFile_ || !activeIndexFile_->DoubleKeys()) return false;
    const DbfParser* parser = activeIndexFile_->CurrentParser();
    return parser && parser->CompiledKind() == ExprValueKind::vkDateTime;
}

std::vector<uint8_t> DbfDataset::VariantToKey(const Variant& value)
{
    if (!activeTag_) return {};
    if (activeKeyFormat_.Numeric()) {
        // Example: a date whose AsFloat is 2.0 becomes kJulianDayOf18991230 + 2 before it is
        // encoded.
        double number = value.AsFloat();
        // Dates stand in the keys as day numbers (Julian days).
        if (ActiveDateKeys()) number += kJulianDayOf18991230;
        return NumberToKey(activeKeyFormat_, number);
    }
    if (activeKeyFormat_.layout == IndexKeyFormat::Layout::FoxLogical)
        return NumberToKey(activeKeyFormat_, value.AsBoolean() ? 1 : 0);
    return TextKey(value.AsString());
}

bool DbfDataset::SeekValue(const Variant& value, SearchMode mode)
{
    // A null value never seeks, and the cursor stays where it was.
    if (!activeTag_ || value.IsNull()) return false;
    const std::vector<uint8_t> key = VariantToKey(value);
    return SeekKeyBuffer(key.data(), mode);
}

bool DbfDataset::SeekKeyBuffer(const uint8_t* key, SearchMode mode)
{
    if (!activeTag_) return false;
    CheckBrowseMode();
    // The bookmark taken before the seek is where a hidden match sends the dataset back.
    const Bookmark back = GetBookmark();
    // When the seek finds no place, the cursor returns to the active record and the buffers are
    // not reread.
    if (!activeTag_->SeekKey(key, mode)) {
        ReturnCursorToActive();
        return false;
    }
    CursorPosChanged();
    Resync(0);
    UpdateCursorPos();
    const int32_t c = activeTag_->CompareCurrentKey(key);
    bool found = true;
    // SeekEqual needs c == 0. SeekNearest accepts c <= 0 and SeekAfter only c < 0, and both fail
    // at Eof or on an empty dataset.
    switch (mode) {
    case SearchMode::SeekEqual: found = c == 0; break;
    case SearchMode::SeekNearest: found = !Eof() && !IsEmpty() && c <= 0; break;
    case SearchMode::SeekAfter: found = !Eof() && !IsEmpty() && c < 0; break;
    }
    // With an empty bookmark, meaning the dataset was empty before, there is nowhere to return to
    // and the dataset stays where the seek left it.
    if (!found && !back.empty()) {
        // The key's records are hidden (deleted, filtered): back to where the seek began.
        InternalGotoBookmark(back.data());
        Resync(rmExact | rmCenter);
    }
    return found;
}

// --- key ranges ---

void DbfDataset::ApplyKeyRange(const uint8_t* low, const uint8_t* high)
{
    if (!activeTag_) return;
    activeTag_->SetKeyRange(low, high);
    // While opening, the records are read once the range is in place.
    if (State() != DataSetState::dsInactive && State() != DataSetState::dsOpening) First();
}

void DbfDataset::SetRange(const Variant& low, const Variant& high)
{
    if (!activeTag_) return;
    // A null end becomes an empty vector and is passed as nullptr, leaving that end of the range
    // open.
    const std::vector<uint8_t> lowKey = low.IsNull() ? std::vector<uint8_t>() : VariantToKey(low);
    const std::vector<uint8_t> highKey = high.IsNull() ? std::vector<uint8_t>() : VariantToKey(high);
    ApplyKeyRange(lowKey.empty() ? nullptr : lowKey.data(), highKey.empty() ? nullptr : highKey.data());
}

void DbfDataset::CancelKeyRange()
{
    if (!activeTag_) return;
    // The cursor is put back on the active record, so the buffers reread around the same record
    // once the range is lifted.
    activeTag_->ClearKeyRange();
    if (State() == DataSetState::dsBrowse) {
        ReturnCursorToActive();
        Resync(0);
    }
}

// --- the master link ---

dbf::DataSource* DbfDataset::MasterSource() const { return masterLink_->DataSource(); }

void DbfDataset::SetMasterSource(dbf::DataSource* source)
{
    // A source that already leads back to this dataset is refused as a circular link.
    if (source && IsLinkedTo(source)) DatabaseErrorIn(this, dbmsg::kCircularDataLink);
    masterLink_->SetDataSource(source);
}

const std::string& DbfDataset::MasterFields() const { return masterLink_->FieldsText(); }

void DbfDataset::SetMasterFields(const std::string& value) { masterLink_->SetFieldsText(value); }

void DbfDataset::MasterChanged()
{
    CheckBrowseMode();
    CheckMasterRange();
}

// When the master is disabled, its range is lifted and the detail shows all records of the
// selected index.
void DbfDataset::MasterDisabled() { CancelKeyRange(); }

void DbfDataset::CheckMasterRange()
{
    // Nothing changes unless the link is active, its key parser is ready and a tag is selected. In
    // physical order the master has no effect.
    if (masterLink_->Active() && masterLink_->ParserReady() && activeTag_) ApplyMasterRange();
}

void DbfDataset::ApplyMasterRange()
{
    const uint8_t* value = masterLink_->EvaluateMasterKey();
    if (!value) {
        // The master shows no record: neither does the detail.
        activeTag_->SetEmptyRange();
        if (State() != DataSetState::dsInactive && State() != DataSetState::dsOpening) First();
        return;
    }
    DbfParser& parser = masterLink_->KeyParser();
    const ExprValueKind kind = parser.CompiledKind();
    const IndexKeyFormat& format = activeKeyFormat_;
    std::vector<uint8_t> key;
    if (format.layout == IndexKeyFormat::Layout::Text) {
        // Text of the master's table as a key of this table's index: cut or
        // blank-padded to the key's length, in the collation's code page.
        const size_t length = static_cast<size_t>(std::max(format.keyLength, 0));
        // A master key that is not text contributes no characters, so the key is made from empty
        // text.
        const size_t n = kind == ExprValueKind::vkString ? parser.TextResultLength(value, length) : 0;
        std::string text(reinterpret_cast<const char*>(value), n);
        DbfFile* masterTable = parser.BoundTable();
        const int from = masterTable ? masterTable->EffectiveCodePage() : tableFile_->EffectiveCodePage();
        const int to = tableFile_->EffectiveCodePage();
        // Text is converted only when the two tables' code pages differ. A negative written count
        // gives empty text.
        if (from != to && !text.empty()) {
            std::string converted(text.size() + 1, '\0');
            const int written = TranslateText(from, to, text.c_str(), static_cast<int>(text.size()), converted.data());
            text.assign(converted.data(), static_cast<size_t>(std::max(written, 0)));
        }
        key = TextToKey(format, text);
        if (activeIndexFile_) activeIndexFile_->TranslateKeyText(key.data(), key.data());
    } else if (activeIndexFile_) {
        // The buffer is at least keyLength bytes long, so the copy of the encoded key fits. Only
        // its first keyLength bytes are filled from the encoding.
        key.assign(static_cast<size_t>(std::max(format.keyLength, 12)) + 16, 0);
        const uint8_t* encoded = activeIndexFile_->EncodeNumericKey(value, kind);
        std::memcpy(key.data(), encoded, static_cast<size_t>(format.keyLength));
    } else {
        // A .cdx tag with a non-text layout gets its key from the master value read as a number by
        // ExprNumber.
        key = NumberToKey(format, ExprNumber(value, kind));
    }
    // With the same key as both low and high end, only records whose key equals the master's value
    // remain.
    ApplyKeyRange(key.data(), key.data());
}

}  // namespace dbf
