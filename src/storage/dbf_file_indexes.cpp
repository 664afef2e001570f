// The index files a table keeps up to date: the production index opened with
// the table, the list of files in use with the names they are registered
// under, and the calls through which every append, change and deletion
// reaches each of them. The index layer implements TableIndex; storage only
// calls it.
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <algorithm>
#include <atomic>

namespace dbf {

namespace {

std::atomic<ProductionIndexOpener> productionIndexOpener{nullptr};
std::atomic<ProductionIndexOpener> structuralCdxOpener{nullptr};

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void SetProductionIndexOpener(ProductionIndexOpener opener) { productionIndexOpener.store(opener); }
ProductionIndexOpener RegisteredProductionIndexOpener() { return productionIndexOpener.load(); }
void SetStructuralCdxOpener(ProductionIndexOpener opener) { structuralCdxOpener.store(opener); }
ProductionIndexOpener RegisteredStructuralCdxOpener() { return structuralCdxOpener.load(); }

int DbfFile::IndexFileCount() const { return static_cast<int>(indexFiles_.size()); }

TableIndex* DbfFile::IndexFileAt(int index) const
{
    return index >= 0 && index < IndexFileCount() ? indexFiles_[static_cast<size_t>(index)].get() : nullptr;
}

TableIndex* DbfFile::AddIndexFile(std::unique_ptr<TableIndex> file, bool production)
{
    TableIndex* added = file.get();
    indexFiles_.push_back(std::move(file));
    if (production) productionIndex_ = added;
    return added;
}

std::unique_ptr<TableIndex> DbfFile::RemoveIndexFile(TableIndex* file)
{
    std::erase_if(indexByName_, [file](const auto& entry) { return entry.second == file; });
    if (productionIndex_ == file) productionIndex_ = nullptr;
    for (auto it = indexFiles_.begin(); it != indexFiles_.end(); ++it) {
        if (it->get() != file) continue;
        std::unique_ptr<TableIndex> removed = std::move(*it);
        indexFiles_.erase(it);
        return removed;
    }
    return nullptr;
}

void DbfFile::RegisterIndexName(const std::string& name, TableIndex* file)
{
    for (auto& entry : indexByName_) {
        if (SameNameIgnoringCase(entry.first, name)) {
            entry.second = file;
            return;
        }
    }
    indexByName_.emplace_back(name, file);
}

void DbfFile::UnregisterIndexName(const std::string& name)
{
    std::erase_if(indexByName_, [&name](const auto& entry) { return SameNameIgnoringCase(entry.first, name); });
}

TableIndex* DbfFile::FindIndexFile(const std::string& name) const
{
    for (const auto& entry : indexByName_)
        if (SameNameIgnoringCase(entry.first, name)) return entry.second;
    return nullptr;
}

std::string DbfFile::CdxPath() const
{
    // A database container keeps its compound index in a .dcx.
    const bool container = SameNameIgnoringCase(ExtractFileExt(PathName()), ".dbc");
    const std::string path = ChangeFileExt(PathName(), container ? ".dcx" : ".cdx");
    const std::string native = NativePath(path);
    return Files().IsRegularFile(native) ? native : std::string();
}

void DbfFile::CheckCdxForWriting()
{
    if (ignoreCdx_ || AccessModeReadOnly() || productionIndex_) return;
    const std::string cdx = CdxPath();
    if (cdx.empty()) return;
    // Header byte 28 bit 0 makes the file the table's structural index; a
    // dBase table's flag is its .mdx's while there is one.
    const uint8_t* header = Header().Bytes();
    const bool structural = header && HeaderLength() > 28 && (header[28] & 0x01) &&
                            (tableFormat_ == dbf::TableFormat::tfFoxPro ||
                             !Files().IsRegularFile(NativePath(ChangeFileExt(PathName(), ".mdx"))));
    const ProductionIndexOpener opener = RegisteredStructuralCdxOpener();
    if (!structural || !opener) throw DbfError(msg::kForeignIndex, ExtractFileName(cdx).c_str());
    // Kept up to date from here on, as the production index is.
    AddIndexFile(opener(*this, cdx), true);
}

void DbfFile::OpenProductionIndex()
{
    // FoxPro keeps other flags in header byte 28 and no .mdx.
    if (productionIndex_ || !ProductionIndexFlag()) return;
    const std::string path = ChangeFileExt(PathName(), ".mdx");
    if (!Files().IsRegularFile(NativePath(path))) {
        // The flag is FoxPro's, for its .cdx, and stays as it is.
        if (!CdxPath().empty()) return;
        bool deleteLink = true;
        if (onIndexMissing_) onIndexMissing_(deleteLink);
        // Dropped with the next header save; a read-only table keeps showing
        // its header as stored.
        if (!deleteLink) abortOpen_ = true;
        else if (!AccessModeReadOnly()) Header().Bytes()[28] = 0;
        return;
    }
    const ProductionIndexOpener opener = RegisteredProductionIndexOpener();
    if (!opener) {
        // Without the index engine nobody would keep the index up to date:
        // reading is harmless, writing would leave it stale.
        if (AccessModeReadOnly()) return;
        throw DbfError(msg::kCannotOpenIndex, path.c_str());
    }
    std::unique_ptr<TableIndex> index = opener(*this, path);
    if (!index) return;
    TableIndex* added = AddIndexFile(std::move(index), true);
    for (const std::string& name : added->IndexNames()) RegisterIndexName(name, added);
}

void DbfFile::OpenListedIndexFiles()
{
    for (auto& file : indexFiles_) file->OpenIndexFile();
}

bool DbfFile::CloseIndexFiles()
{
    // Index files may keep changed pages until they close: a page that could
    // not be written then is reported like any other.
    bool failed = false;
    for (auto& file : indexFiles_) {
        file->CloseIndexFile();
        failed = file->IndexStorage().WriteFailed() || failed;
        file->IndexStorage().ClearWriteFailure();
    }
    if (productionIndex_) RemoveIndexFile(productionIndex_);
    return !failed;
}

bool DbfFile::IndexHasKeyViolation(int index, const uint8_t* record)
{
    return indexFiles_[static_cast<size_t>(index)]->HasKeyViolation(record);
}

void DbfFile::IndexRaiseKeyViolation(int index, int32_t number, const uint8_t*)
{
    indexFiles_[static_cast<size_t>(index)]->RaiseKeyViolation();
    throw DbfError(msg::kKeyViolation, "", number, "");  // not reached
}

void DbfFile::IndexAddRecordKeys(int index, int32_t number, const uint8_t* record)
{
    try {
        indexFiles_[static_cast<size_t>(index)]->AddRecordKeys(number, record);
    } catch (...) {
        // An append adds to the files in order: those before this one hold
        // the record's keys already, and the record will not be written.
        for (int i = 0; i < index; ++i) {
            try {
                indexFiles_[static_cast<size_t>(i)]->RemoveRecordKeys(number, record);
            } catch (const Exception&) {
                // The first error is the one to report.
            }
        }
        throw;
    }
}

void DbfFile::IndexBeginAppends()
{
    for (int i = 0; i < IndexFileCount(); ++i) {
        try {
            indexFiles_[static_cast<size_t>(i)]->BeginAppends();
        } catch (...) {
            while (--i >= 0) indexFiles_[static_cast<size_t>(i)]->EndAppends();
            throw;
        }
    }
}

bool DbfFile::IndexEndAppends()
{
    // Every file is let go; a file that could not write its pages is reported.
    bool written = true;
    for (int i = IndexFileCount() - 1; i >= 0; --i) {
        try {
            indexFiles_[static_cast<size_t>(i)]->EndAppends();
        } catch (const Exception&) {
            written = false;
        }
        if (IndexWriteFailed(i)) {
            IndexClearWriteFailure(i);
            written = false;
        }
    }
    return written;
}

void DbfFile::IndexRemoveRecordKeys(int index, int32_t number, const uint8_t* record)
{
    indexFiles_[static_cast<size_t>(index)]->RemoveRecordKeys(number, record);
}

void DbfFile::IndexChangeRecordKeys(int index, int32_t number, const uint8_t* before, const uint8_t* after)
{
    try {
        indexFiles_[static_cast<size_t>(index)]->ChangeRecordKeys(number, before, after);
    } catch (...) {
        // The files before this one moved their keys already; the record
        // keeps its old image, so they move back.
        for (int i = 0; i < index; ++i) {
            try {
                indexFiles_[static_cast<size_t>(i)]->ChangeRecordKeys(number, after, before);
            } catch (const Exception&) {
            }
        }
        throw;
    }
}

void DbfFile::ChangeIndexKeys(int32_t number, const uint8_t* before, const uint8_t* after)
{
    // A record being deleted has lost its distinct keys already
    // (NoteRecordDeleted); its other keys stay where they are.
    if (before[0] != '*') {
        for (int i = 0; i < IndexFileCount(); ++i) IndexChangeRecordKeys(i, number, before, after);
        return;
    }
    // A record that was deleted holds no key in distinct tags, and an edit
    // of it (shown deleted) must not take one a live record may want: its
    // keys go out whole and come back as the new image asks.
    auto add = [&](TableIndex& file, const uint8_t* image) {
        if (image[0] == '*') file.AddDeletedRecordKeys(number, image);
        else file.AddRecordKeys(number, image);
    };
    for (int i = 0; i < IndexFileCount(); ++i) {
        TableIndex& file = *indexFiles_[static_cast<size_t>(i)];
        file.RemoveRecordKeys(number, before);
        try {
            add(file, after);
        } catch (...) {
            // This file took none of the new keys; it and those before it
            // get the old ones back.
            for (int j = 0; j <= i; ++j) {
                try {
                    TableIndex& back = *indexFiles_[static_cast<size_t>(j)];
                    if (j < i) back.RemoveRecordKeys(number, after);
                    add(back, before);
                } catch (const Exception&) {
                    // The first error is the one to report.
                }
            }
            throw;
        }
    }
}

void DbfFile::IndexRemoveDistinctKeys(int index, int32_t number, const uint8_t* record)
{
    indexFiles_[static_cast<size_t>(index)]->RemoveDistinctKeys(number, record);
}

bool DbfFile::IndexWriteFailed(int index) const
{
    return indexFiles_[static_cast<size_t>(index)]->IndexStorage().WriteFailed();
}

std::exception_ptr DbfFile::TakeIndexUnlockFailure()
{
    std::exception_ptr first;
    for (const auto& file : indexFiles_)
        if (std::exception_ptr failure = file->TakeUnlockFailure(); failure && !first) first = failure;
    return first;
}

void DbfFile::IndexClearWriteFailure(int index)
{
    indexFiles_[static_cast<size_t>(index)]->IndexStorage().ClearWriteFailure();
}

void DbfFile::IndexBeginExclusiveAccess(int index)
{
    indexFiles_[static_cast<size_t>(index)]->IndexStorage().BeginExclusiveAccess();
}

void DbfFile::IndexEndExclusiveAccess(int index)
{
    indexFiles_[static_cast<size_t>(index)]->IndexStorage().EndExclusiveAccess();
}

}  // namespace dbf
