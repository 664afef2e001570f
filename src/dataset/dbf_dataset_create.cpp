// DbfDataset: creating a new, empty table from the dataset's field
// definitions or from another table's.
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "platform/paths.h"
#include "storage/dbf_field_defs.h"
#include "storage/dbf_file.h"

namespace dbf {

namespace {

TableFormat FormatOfLevel(int level)
{
    switch (level) {
    case 3: return TableFormat::tfDbase3;
    case 7: return TableFormat::tfDbase7;
    case 25: return TableFormat::tfFoxPro;
    default: return TableFormat::tfDbase4;
    }
}

}  // namespace

void DbfDataset::CreateEmptyTableFrom(const DbfFieldDefs* definitions)
{
    CheckInactive();
    CreateTableFrom(definitions);
}

void DbfDataset::CreateTableFrom(const DbfFieldDefs* definitions)
{
    std::unique_ptr<DbfFieldDefs> own;
    if (!definitions) {
        own = std::make_unique<DbfFieldDefs>();
        own->SetTableFormat(FormatOfLevel(tableLevel_));
        own->SetUseFloatFields(useFloatFields_);
        if (FieldDefs().Count() == 0) InitFieldDefsFromFields();
        const dbf::FieldDefs& defs = FieldDefs();
        for (int i = 0; i < defs.Count(); ++i) {
            const FieldDef& def = defs[i];
            DbfFieldDef& tableDef = own->AddFieldDef();
            tableDef.SetFieldName(def.Name());
            tableDef.SetFieldType(def.DataType());  // gives the type's default size
            if (def.Size() > 0) {
                tableDef.SetSize(def.Size());
                tableDef.SetPrecision(def.Precision());
            }
        }
        definitions = own.get();
    }

    if (storage_ == DbfStorage::stoMemory && !storageStream_) {
        ownedStorageStream_ = std::make_unique<MemoryStream>();
        storageStream_ = ownedStorageStream_.get();
    }
    bool opened = false;
    try {
        PrepareTableFile(FileAccessMode::amExclusiveNew);
        tableFile_->SetTableFormat(FormatOfLevel(tableLevel_));
        tableFile_->SetLanguageDriverId(languageId_);
        tableFile_->SetDateTimeAsText(false);
        tableFile_->OpenTable();
        opened = true;
        tableFile_->CreateTable(*definitions, 512);
        CreateListedIndexes();
    } catch (...) {
        DiscardTableFile();
        // A half-written table is removed (its memo file may stay). A file
        // that could not be opened is someone else's: it stays.
        if (opened && storage_ == DbfStorage::stoFile) DeleteFileAt(TableFilePath());
        throw;
    }
    CloseTableFile();
}

}  // namespace dbf
