// DbfDataset: properties, file names, opening and closing, field
// definitions, code pages.
#include "dataset/dbf_dataset.h"

#include "index/cdx_file.h"
#include "index/cdx_tag_cursor.h"

#include "dataset/db_errors.h"
#include "dataset/dbf_blob_stream.h"
#include "dataset/dbf_master_link.h"
#include "expr/dbf_parser.h"
#include "index/cdx_file.h"
#include "index/cdx_tag_cursor.h"
#include "index/index_engine.h"
#include "index/index_file.h"
#include "index/table_indexes.h"
#include "platform/code_pages.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_cursor.h"
#include "storage/code_page_file.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/dbf_globals.h"
#include "storage/field_text_encoding.h"

#include <algorithm>
#include <cstring>

namespace dbf {

namespace {

// The folder of the running program, with its trailing separator.
std::string ProgramFolder() { return ProgramDirectory(); }

}  // namespace

// The bookmark size is 4 bytes. The master link's change and disable notices are routed to
// MasterChanged and MasterDisabled.
DbfDataset::DbfDataset() : masterLink_(std::make_unique<DbfMasterLink>(this))
{
    EngineGlobals();
    StartIndexEngine();  // tables open their production index and keep it up to date
    SetBookmarkSize(4);
    masterLink_->OnMasterChanged = [this] { MasterChanged(); };
    masterLink_->OnMasterDisabled = [this] { MasterDisabled(); };
    // An empty path leaves filePath_ empty, and filePathFull_ becomes the program folder resolved
    // as a relative path.
    SetFilePath("");
}

DbfDataset::~DbfDataset()
{
    destroying_ = true;
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; the table file has been freed.
    }
    // Unhooks the master link only after Close, so closing still sees the master.
    masterLink_->SetDataSource(nullptr);
}

// --- properties ---

void DbfDataset::SetFilePath(const std::string& value)
{
    // The path cannot change while the dataset is active.
    CheckInactive();
    // A non-empty path gets its trailing separator here, so "data" becomes "data\".
    filePath_ = value.empty() ? std::string() : WithTrailingBackslash(value);
    // A relative path is resolved against the running program's folder, not the current directory.
    if (IsAbsolutePath(filePath_)) filePathFull_ = WithTrailingBackslash(filePath_);
    else filePathFull_ = ResolvePath(ProgramFolder(), filePath_);
}

void DbfDataset::SetTableName(const std::string& value)
{
    tableName_ = ExtractFileName(value);
    const std::string folder = ExtractFilePath(value);
    // A name that carries a folder also replaces FilePath, which needs an inactive dataset; a bare
    // name keeps the current path.
    if (!folder.empty()) SetFilePath(folder);
    FieldDefsChanged();
}

void DbfDataset::SetTableLevel(int value)
{
    // Only levels 3, 4, 7 and 25 are accepted; any other value is ignored without an error. An
    // unchanged level returns before CheckInactive, so setting it while open does not fail.
    if (value != 3 && value != 4 && value != 7 && value != 25) return;
    if (value == tableLevel_) return;
    CheckInactive();
    tableLevel_ = value;
}

void DbfDataset::SetShowDeleted(bool value)
{
    if (value == showDeleted_) return;
    showDeleted_ = value;
    // Only a browsing dataset with a cursor re-reads its records; in other states the new flag
    // simply takes effect later.
    if (cursor_ && State() == DataSetState::dsBrowse) {
        UpdateCursorPos();
        Resync(0);
    }
}

void DbfDataset::SetFiltered(bool value)
{
    if (value == Filtered()) return;
    DataSet::SetFiltered(value);
    if (cursor_ && State() == DataSetState::dsBrowse) {
        UpdateCursorPos();
        CursorPosChanged();
        Resync(0);
    }
}

void DbfDataset::SetFilterText(const std::string& value)
{
    if (value == Filter()) return;
    // The filter compiles before the text is stored, so a filter that fails to compile leaves the
    // old text in place.
    CompileFilter(value);
    DataSet::SetFilterText(value);
    // Records are re-read only when filtering is on; otherwise the new text waits until Filtered
    // is set.
    if (cursor_ && Filtered() && State() == DataSetState::dsBrowse) {
        UpdateCursorPos();
        Resync(0);
    }
}

DbfFieldDefs* DbfDataset::GetTableFieldDefs() { return tableFile_ ? &tableFile_->FieldDefinitions() : nullptr; }

// An unresolved code page (tmUnknown) makes the dataset unmodifiable, as does ReadOnly.
bool DbfDataset::GetCanModify() { return !readOnly_ && translationMode_ != dbf::TranslationMode::tmUnknown; }

// --- the table file ---

void DbfDataset::PrepareTableFile(FileAccessMode mode)
{
    tableFile_ = std::make_unique<DbfFile>();
    if (storage_ == DbfStorage::stoFile) {
        tableFile_->SetPathName(TableFilePath());
        tableFile_->SetAccessMode(mode);
    } else {
        // With memory storage, new and existing file modes map onto amMemoryNew and
        // amMemoryExisting, so the shared, exclusive and read-only cases become the same. Other
        // modes pass through unchanged.
        tableFile_->SetMemoryStream(storageStream_);
        switch (mode) {
        case FileAccessMode::amExclusiveNew:
        case FileAccessMode::amSharedNew: mode = FileAccessMode::amMemoryNew; break;
        case FileAccessMode::amExclusiveExisting:
        case FileAccessMode::amSharedExisting:
        case FileAccessMode::amSharedReadOnly: mode = FileAccessMode::amMemoryExisting; break;
        default: break;
        }
        tableFile_->SetAccessMode(mode);
    }
    tableFile_->SetCreateIfMissing(false);
    tableFile_->SetUseFloatFields(useFloatFields_);
    tableFile_->SetDateTimeHandling(dateTimeHandling_);
    // The handlers are copied only when set, so the file keeps its own defaults otherwise.
    if (OnIndexMissing) tableFile_->SetOnIndexMissing(OnIndexMissing);
    if (OnLocaleError) tableFile_->SetOnLocaleError(OnLocaleError);
}

void DbfDataset::CloseTableFile()
{
    cursor_.reset();
    activeIndexFile_ = nullptr;
    activeTag_ = nullptr;
    cdxTag_.reset();
    cdxFile_.reset();
    cdxLooked_ = false;
    // Moving the file into a local clears tableFile_ before CloseTable runs and frees the file
    // even if CloseTable throws.
    const std::unique_ptr<DbfFile> table = std::move(tableFile_);
    if (table) table->CloseTable();
}

void DbfDataset::DiscardTableFile()
{
    cursor_.reset();
    activeIndexFile_ = nullptr;
    activeTag_ = nullptr;
    cdxTag_.reset();
    cdxFile_.reset();
    cdxLooked_ = false;
    // Unlike CloseTableFile, this frees the file without CloseTable. The error paths and the start
    // of InternalOpen use it.
    tableFile_.reset();
}

// --- opening and closing ---

void DbfDataset::InternalOpen()
{
    DiscardTableFile();
    editRecNo_ = -1;
    bool create = false;
    // With file storage, the table is created only when openMode_ is not omNormal and no regular
    // file exists at the path. With memory storage, it is created when no stream was given.
    if (storage_ == DbfStorage::stoFile)
        create = openMode_ != DbfOpenMode::omNormal && !EngineGlobals().Files->IsRegularFile(NativePath(TableFilePath()));
    else
        create = storageStream_ == nullptr;
    if (create) {
        bool doCreate = true;
        // BeforeAutoCreate can veto the creation; InternalOpen then returns without opening any
        // table.
        if (BeforeAutoCreate) BeforeAutoCreate(*this, doCreate);
        if (!doCreate) return;
        CreateTableFrom(nullptr);
    }

    // ReadOnly takes precedence over Exclusive.
    FileAccessMode mode = FileAccessMode::amSharedExisting;
    if (readOnly_) mode = FileAccessMode::amSharedReadOnly;
    else if (exclusive_) mode = FileAccessMode::amExclusiveExisting;
    PrepareTableFile(mode);
    tableFile_->OpenTable();
    if (tableFile_->AbortOpen()) throw AbortError();

    // The level and language come from the opened file and override any values set beforehand.
    tableLevel_ = TableLevelOf(tableFile_->TableFormat());
    languageId_ = tableFile_->LanguageDriverId();

    // The field definitions are rebuilt from the open file before fields are created and bound,
    // and all of this happens before the first record is read.
    FieldDefsChanged();
    UpdateFieldDefs();
    CreateFields();
    BindFields(true);

    // Holds one empty blob-stream slot per table field definition.
    blobStreams_.assign(static_cast<size_t>(tableFile_->FieldDefinitions().Count()), nullptr);

    DetectTranslationMode();
    // For an unknown code page, OnLanguageWarning chooses the translation. laNone, or no handler,
    // leaves tmUnknown, which makes GetCanModify return false.
    if (translationMode_ == dbf::TranslationMode::tmUnknown) {
        DbfLanguageAction action = DbfLanguageAction::laNone;
        if (OnLanguageWarning) OnLanguageWarning(*this, action);
        switch (action) {
        case DbfLanguageAction::laUseOem:
            tableFile_->SetEffectiveCodePage(OemCodePage());
            translationMode_ = dbf::TranslationMode::tmOem;
            break;
        case DbfLanguageAction::laUseAnsi:
            tableFile_->SetEffectiveCodePage(AnsiCodePage());
            translationMode_ = dbf::TranslationMode::tmAnsi;
            break;
        case DbfLanguageAction::laUseDefault:
            tableFile_->SetEffectiveCodePage(EngineGlobals().FallbackCodePage);
            // The fallback code page may be ANSI, OEM, installed or unknown, so the mode is
            // detected again rather than assumed.
            DetectTranslationMode();
            break;
        default: break;
        }
    }

    searchBuffer_ = AllocRecordBuffer();
    OpenListedIndexes();
    // A filter that fails to compile against this table is cleared instead of failing the open.
    try {
        CompileFilter(Filter());
    } catch (const DbfError&) {
        // A filter naming a field the table lacks does not stop the open.
        DataSet::SetFilterText("");
    }
    ApplyIndexName();
    InternalFirst();
}

void DbfDataset::InternalClose()
{
    RemoveFilledIndexDefs();
    // Detached streams no longer call back into this dataset when a holder that still shares them
    // lets go.
    for (auto& stream : blobStreams_)
        if (stream) stream->Detach();
    blobStreams_.clear();
    searchBuffer_.reset();
    BindFields(false);
    // Only fields created from the definitions are destroyed; fields defined beforehand stay.
    if (DefaultFields()) DestroyFields();
    filterParser_.reset();
    editRecNo_ = -1;
    // The header is stamped only for a writable table. If that fails, the file is freed without
    // CloseTable and the error is raised again.
    if (tableFile_ && !readOnly_) {
        try {
            tableFile_->StampHeader();
        } catch (...) {
            DiscardTableFile();
            throw;
        }
    }
    CloseTableFile();
}

void DbfDataset::DetectTranslationMode()
{
    // The mode is chosen from the effective code page: ANSI or UTF-8 gives tmAnsi, the OEM page
    // gives tmOem, any other installed page gives tmInstalled, and the rest give tmUnknown.
    const int codePage = tableFile_->EffectiveCodePage();
    // UTF-8 text goes to and from the fields as it is: no single-byte ANSI
    // code page holds it (FieldTextCodePage tells the callers).
    if (codePage == AnsiCodePage() || codePage == kUtf8CodePage) translationMode_ = dbf::TranslationMode::tmAnsi;
    else if (codePage == OemCodePage()) translationMode_ = dbf::TranslationMode::tmOem;
    else if (EngineGlobals().IsCodePageInstalled(codePage)) translationMode_ = dbf::TranslationMode::tmInstalled;
    else translationMode_ = dbf::TranslationMode::tmUnknown;
}

// --- field definitions ---

void DbfDataset::InternalInitFieldDefs()
{
    // An open table supplies the definitions directly. Otherwise the file is opened read-only just
    // for reading them and is then closed, or discarded on failure.
    if (tableFile_) {
        BuildFieldDefs();
        return;
    }
    PrepareTableFile(FileAccessMode::amSharedReadOnly);
    try {
        tableFile_->OpenTable();
        BuildFieldDefs();
    } catch (...) {
        DiscardTableFile();
        throw;
    }
    CloseTableFile();
}

void DbfDataset::BuildFieldDefs()
{
    dbf::FieldDefs& defs = FieldDefs();
    defs.Clear();
    DbfFieldDefs& tableDefs = tableFile_->FieldDefinitions();
    for (int i = 0; i < tableDefs.Count(); ++i) {
        DbfFieldDef& tableDef = tableDefs.FieldAt(i);
        const std::string base = tableDef.FieldName();
        std::string name = base;
        // Duplicate names get numbered: a second "NAME" becomes "NAME2", or "NAME3" if "NAME2" is
        // taken. The table definition is renamed to match.
        for (int n = 2; defs.Find(name); ++n) name = base + std::to_string(n);
        if (name != base) tableDef.SetFieldName(name);
        const FieldType type = tableDef.FieldType();
        // Only string, BCD and byte types carry a size into the definition; the other types pass
        // 0.
        const bool sized = type == FieldType::ftString || type == FieldType::ftBCD || type == FieldType::ftBytes ||
                           type == FieldType::ftVarBytes;
        FieldDef& def = defs.Add(name, type, sized ? tableDef.Size() : 0, false);
        // Auto-increment fields are marked read-only.
        if (type == FieldType::ftAutoInc) def.SetAttribute(FieldAttribute::faReadonly, true);
    }
    AddProductionIndexDefs();
}

// --- code pages ---

int DbfDataset::Translate(const char* src, char* dest, bool toOem, const Field* field)
{
    if (!src || !dest) return 0;
    // OnTranslate replaces the built-in conversion; a result of -1 asks for the length to be
    // measured from dest.
    if (OnTranslate) {
        const int result = OnTranslate(*this, src, dest, toOem);
        return result == -1 ? static_cast<int>(std::strlen(dest)) : result;
    }
    const int ansi = AnsiCodePage();
    const int table = tableFile_ ? tableFile_->EffectiveCodePage() : ansi;
    int from = table, to = ansi;
    // tmAnsi never converts. Otherwise reading converts from the table's page to ANSI, and writing
    // (toOem) converts from ANSI to the table's page.
    if (translationMode_ == dbf::TranslationMode::tmAnsi) from = to = ansi;
    else if (toOem) from = ansi, to = table;
    if (from == to) {
        // A plain copy; in place there is nothing to do but measure.
        const size_t length = std::strlen(src);
        // memmove allows src and dest to overlap; in place, the text is only measured.
        if (src != dest) std::memmove(dest, src, length + 1);
        return static_cast<int>(length);
    }
    if (toOem && field) {
        // Refused whole when the table's code page lacks a character.
        const size_t length = std::strlen(src);
        const std::string converted = TranslateFieldText(field->FieldName(), from, to, std::string_view(src, length));
        // The converted text is cut to the source length, so dest never grows past what src held.
        // The return value is the source length, not the converted one.
        const size_t n = std::min(converted.size(), length);
        std::memmove(dest, converted.data(), n);
        // A shorter result is ended at n. A result of equal length needs a terminator only when
        // dest is a separate buffer.
        if (n < length) dest[n] = 0;
        else if (src != dest) dest[length] = 0;
        return static_cast<int>(length);
    }
    // Without a field, the conversion runs on the whole zero-terminated text, which the length of
    // -1 stands for.
    return TranslateText(from, to, src, -1, dest);
}

}  // namespace dbf
