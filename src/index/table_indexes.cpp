#include "index/table_indexes.h"

#include "index/index_file.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/locale_text.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/language_drivers.h"

#include <optional>
#include <vector>

namespace dbf {

namespace {

// The access mode of an index file for its table's mode.
FileAccessMode IndexAccessMode(FileAccessMode tableMode)
{
    switch (tableMode) {
    case FileAccessMode::amMemoryNew:
    case FileAccessMode::amMemoryExisting: return FileAccessMode::amMemoryNew;
    case FileAccessMode::amExclusiveNew:
    case FileAccessMode::amExclusiveExisting: return FileAccessMode::amExclusiveExisting;
    case FileAccessMode::amSharedNew:
    case FileAccessMode::amSharedExisting: return FileAccessMode::amSharedExisting;
    case FileAccessMode::amSharedReadOnly: return FileAccessMode::amSharedReadOnly;
    case FileAccessMode::amReadOnly: return FileAccessMode::amReadOnly;
    }
    return FileAccessMode::amSharedReadOnly;
}

// A language driver id as messages show it: 0x57 (code page 1252).
std::string DriverText(uint8_t id)
{
    const int codePage = LanguageCodePage(id);
    return Format("0x%02X", id) + (codePage != 0 ? " (code page " + std::to_string(codePage) + ")" : std::string());
}

}  // namespace

std::unique_ptr<TableIndex> OpenProductionIndexFile(DbfFile& table, const std::string& path)
{
    auto index = std::make_unique<IndexFile>(&table);
    index->SetPathName(path);
    index->SetFileSystem(table.Files());
    index->SetAccessMode(table.AccessMode());
    index->SetCreateIfMissing(false);
    index->SetTableCodePage(table.EffectiveCodePage());
    // The table's handler answers; the error asked about is noted here.
    std::optional<LocaleError> asked;
    const LocaleErrorHandler& tableHandler = table.OnLocaleError();
    index->SetOnLocaleError([&asked, &tableHandler](LocaleError& error, LocaleSolution& answer) {
        asked = error;
        if (tableHandler) tableHandler(error, answer);
    });
    try {
        index->OpenIndexFile();
    } catch (const Exception&) {
        index->SetOnLocaleError(table.OnLocaleError());
        // Reading the table needs no index; writing must keep it up to date.
        if (table.AccessModeReadOnly()) return nullptr;
        throw;
    }
    index->SetOnLocaleError(table.OnLocaleError());
    if (!index->Disabled()) return index;
    // An index left out while the table is written would go stale: a
    // collation it cannot honour refuses the writing open, as damage does.
    if (table.AccessModeReadOnly() || !asked) return nullptr;
    const std::string file = ExtractFileName(path);
    const std::string indexDriver = DriverText(index->Header().Bytes()[31]);
    index->CloseIndexFile();
    if (*asked == LocaleError::LocaleMismatch)
        throw DbfError(msg::kIndexOtherCollation, file.c_str(), indexDriver.c_str(),
                              ExtractFileName(table.PathName()).c_str(), DriverText(table.LanguageDriverId()).c_str());
    throw DbfError(msg::kIndexCollationMissing, file.c_str(), indexDriver.c_str());
}

IndexFile* FindIndexFile(DbfFile& table, const std::string& name)
{
    return dynamic_cast<IndexFile*>(table.FindIndexFile(name));
}

IndexFile* ProductionIndexOf(const DbfFile& table) { return dynamic_cast<IndexFile*>(table.ProductionIndex()); }

void FillIndex(DbfFile& table, IndexFile& index, const std::string& tagName)
{
    const std::string keptTag = index.CurrentTagName();
    const int keptNo = index.CurrentTagNo();
    const bool keptMaintain = index.MaintainCurrentOnly();
    if (tagName.empty()) {
        index.SelectTagNo(-1);
        index.EmptyIndexFile();
        index.SetMaintainCurrentOnly(false);
    } else {
        index.SelectTagByName(tagName);
        // A tag just added holds an empty tree already: emptying it again
        // would leave its first page unused.
        const IndexPage* root = index.CurrentRoot();
        if (!root || root->Child() || root->EntryCount() != 0) index.EmptyCurrentTag();
        index.SetMaintainCurrentOnly(true);
    }
    if (!tagName.empty() && !index.LockingRequired()) {
        index.BuildCurrentTag();
    } else {
        std::vector<uint8_t> record(static_cast<size_t>(std::max(table.RecordLength(), 0)) + 1);
        const int32_t count = table.CountRecords();
        for (int32_t n = 1; n <= count; ++n) {
            if (table.FetchRecord(n, record.data()) < table.RecordLength()) break;
            // A deleted record keeps no key in a distinct tag.
            if (record[0] == '*') index.AddDeletedRecordKeys(n, record.data());
            else index.AddRecordKeys(n, record.data());
        }
    }
    index.FinishPendingWork();
    index.SetMaintainCurrentOnly(keptMaintain);
    if (index.IsMdx() && keptNo >= 0) index.SelectTagByName(keptTag);
    else index.SelectTagNo(keptNo);
}

void OpenOrCreateIndex(DbfFile& table, const std::string& name, const std::string& expression, IndexOptions options,
                       bool create, std::string* error, ErrorKind* errorKind)
{
    if (error) error->clear();
    if (errorKind) *errorKind = ErrorKind::Other;
    IndexFile* index = FindIndexFile(table, name);
    // A tag of the production index asked for again is rebuilt (under
    // exclusive access, below).
    bool rebuild = index && index == ProductionIndexOf(table) && create;
    bool openedHere = false;
    bool createdHere = false;
    if (!index && !name.empty()) {
        std::string file;
        bool production = false;
        if (!ExtractFileExt(name).empty()) {
            file = name;
        } else if (IndexFile* existing = ProductionIndexOf(table)) {
            index = existing;
        } else {
            file = ChangeFileExt(table.PathName(), ".mdx");
            production = true;
        }
        if (!index) {
            auto opened = std::make_unique<IndexFile>(&table);
            opened->SetPathName(file);
            opened->SetFileSystem(table.Files());
            opened->SetAccessMode(IndexAccessMode(table.AccessMode()));
            opened->SetCreateIfMissing(create || !expression.empty());
            opened->SetTableCodePage(table.EffectiveCodePage());
            opened->SetOnLocaleError(table.OnLocaleError());
            const bool existed = table.Files().IsRegularFile(NativePath(file));
            try {
                opened->OpenIndexFile();
            } catch (const Exception&) {
                // A file made here and refused (an order the table's text
                // cannot have) is not left behind.
                opened.reset();
                if (!existed) table.Files().Remove(NativePath(file));
                throw;
            }
            if (opened->Disabled()) return;
            if (!existed && expression.empty()) {
                opened->CloseIndexFile();
                opened->EraseFile();
                return;
            }
            createdHere = !existed;
            create = createdHere;
            index = static_cast<IndexFile*>(table.AddIndexFile(std::move(opened), production));
            openedHere = true;
        }
        table.RegisterIndexName(name, index);
    }
    if (!index) return;
    if (!create && index == ProductionIndexOf(table)) create = index->FindTagNo(name) < 0;
    if (!create) return;

    bool began = false;
    if (table.AccessModeShared()) {
        table.BeginExclusiveAccess();
        began = true;
    }
    try {
        // Another process may have appended while the table was shared.
        if (!table.AccessModeShared()) table.LoadHeader();
        if (rebuild) index->RemoveIndex(name);
        // Keys read the fields raw: the expression's text is the table's too.
        std::string upper = expression;
        UpperCaseText(table.EffectiveCodePage(), upper.data(), upper.size());
        index->AddIndex(upper, name, options);
        FillIndex(table, *index, name);
        if (index->WriteFailed()) {
            index->ClearWriteFailure();
            throw DbfWriteError(msg::kWriteIndexError);
        }
        if (began && table.SavedAccessMode() == FileAccessMode::amSharedReadOnly) {
            index->CloseIndexFile();
            index->SetAccessMode(FileAccessMode::amSharedReadOnly);
            index->OpenIndexFile();
        }
        if (index == ProductionIndexOf(table) && table.TableFormat() != TableFormat::tfFoxPro) {
            table.Header().Bytes()[28] = 1;
            table.SaveHeader();
            // A table header that does not say so leaves the new file unknown
            // to the table, and unkept by its writes: it goes again. (Under
            // exclusive access the header is written here, not at its end.)
            table.FlushWrites();
            if (table.WriteFailed()) {
                table.ClearWriteFailure();
                table.Header().Bytes()[28] = 0;
                throw DbfWriteError(msg::kWriteError);
            }
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        const auto* known = dynamic_cast<const Exception*>(&e);
        if (errorKind) *errorKind = known ? known->Kind() : ErrorKind::Other;
        try {
            if (openedHere) {
                std::unique_ptr<TableIndex> removed = table.RemoveIndexFile(index);
                auto* file = static_cast<IndexFile*>(removed.get());
                file->CloseIndexFile();
                if (createdHere) file->EraseFile();
            } else {
                index->RemoveIndex(name);
                if (!index->IndexOpen()) table.RemoveIndexFile(index);  // an NDX file goes whole
                else if (index->FindTagNo(name) < 0) table.UnregisterIndexName(name);
            }
        } catch (const std::exception&) {
            // The first error is the one reported.
        }
    }
    if (began) table.EndExclusiveAccess();
}

}  // namespace dbf
