// DbfDataset: creating a new, empty table in the image of another open
// table, for copies that keep the source's layout as stored.
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "dataset/record_copy.h"
#include "platform/paths.h"
#include "storage/dbf_globals.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

namespace dbf {

void DbfDataset::CreateEmptyTableLike(DbfDataset& source, int languageDriverId)
{
    CheckInactive();
    DbfFile* from = source.TableFile();
    if (!from) throw DbfError(msg::kInvalidDbfFile);
    if (storage_ == DbfStorage::stoMemory && !storageStream_) {
        ownedStorageStream_ = std::make_unique<MemoryStream>();
        storageStream_ = ownedStorageStream_.get();
    }
    bool opened = false;
    try {
        PrepareTableFile(FileAccessMode::amExclusiveNew);
        // Creating the target empties it: it must not be the source.
        if (storage_ == DbfStorage::stoFile) RefuseCopyOntoItself(from->PathName(), tableFile_->PathName());
        tableFile_->SetTableFormat(from->TableFormat());
        tableFile_->OpenTable();
        opened = true;
        tableFile_->CreateTableLike(*from, languageDriverId);
    } catch (...) {
        DiscardTableFile();
        // A half-written table is removed; a file that could not be opened
        // is someone else's and stays.
        if (opened && storage_ == DbfStorage::stoFile) EngineGlobals().Files->Remove(NativePath(TableFilePath()));
        throw;
    }
    CloseTableFile();
}

}  // namespace dbf
