// DbfDataset: creating a new, empty table from the dataset's field
// definitions or from another table's.
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "expr/dbf_parser.h"
#include "platform/locale_text.h"
#include "platform/paths.h"
#include "storage/dbf_errors.h"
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

    // Everything is checked before a file is touched: a refused layout
    // leaves an existing table and its memo file as they were.
    CheckListedIndexExpressions(*definitions);
    if (storage_ == DbfStorage::stoMemory && !storageStream_) {
        ownedStorageStream_ = std::make_unique<MemoryStream>();
        storageStream_ = ownedStorageStream_.get();
    }
    bool created = false;
    try {
        PrepareTableFile(FileAccessMode::amExclusiveNew);
        tableFile_->SetTableFormat(FormatOfLevel(tableLevel_));
        tableFile_->SetLanguageDriverId(languageId_);
        tableFile_->SetDateTimeAsText(false);
        tableFile_->CreateNewTable(*definitions, 512);
        created = true;
        CreateListedIndexes();
    } catch (...) {
        // A half-made table is removed with its memo file; a file that
        // could not be opened is someone else's and stays.
        if (created) tableFile_->DiscardNewFiles();
        DiscardTableFile();
        throw;
    }
    CloseTableFile();
}

void DbfDataset::CheckListedIndexExpressions(const DbfFieldDefs& definitions)
{
    bool any = false;
    for (int i = 0; i < indexDefs_.Count(); ++i) any = any || !indexDefs_.At(i).SortField().empty();
    // The layout first, with its own messages.
    DbfFile probe;
    probe.SetTableFormat(FormatOfLevel(tableLevel_));
    probe.CheckNewDefinitions(definitions);
    if (!any) return;
    // The keys are tried on the same layout made in memory.
    probe.SetAccessMode(FileAccessMode::amMemoryNew);
    probe.SetLanguageDriverId(languageId_);
    probe.OpenTable();
    probe.CreateTable(definitions, 512);
    for (int i = 0; i < indexDefs_.Count(); ++i) {
        std::string expression = indexDefs_.At(i).SortField();
        if (expression.empty()) continue;
        UpperCaseAnsi(expression.data(), expression.size());
        DbfParser parser(&probe);
        parser.SetExpression(expression);
        switch (parser.CompiledKind()) {
        case ExprValueKind::vkString:
            if (parser.ResultWidth() < 1) throw DbfError(msg::kIndexResultEmpty, expression.c_str());
            break;
        case ExprValueKind::vkInteger:
        case ExprValueKind::vkLargeInt:
        case ExprValueKind::vkFloat: break;
        default: throw DbfError(msg::kInvalidIndexType);
        }
    }
}

}  // namespace dbf
