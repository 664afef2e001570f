/*
 * Maps a field definition's data type to a concrete Field subclass and copies the definition's
 * required, read-only and hidden-column attributes onto the new field. A second function gives
 * each type the name that messages show.
 */
#include "dataset/field_factory.h"

#include "dataset/blob_fields.h"
#include "dataset/boolean_field.h"
#include "dataset/bytes_fields.h"
#include "dataset/date_time_fields.h"
#include "dataset/db_errors.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_field.h"

namespace dbf {

// The new field is not yet bound to a dataset: its dataSet_ stays null until Fields::Add sets it.
std::unique_ptr<Field> CreateFieldFor(const FieldDef& def)
{
    using enum FieldType;
    const std::string& name = def.Name();
    std::unique_ptr<Field> field;
    // Several storage types share one class: the three text types become StringField, and DateTime
    // and TimeStamp both become DateTimeField.
    switch (def.DataType()) {
    case ftString:
    case ftFixedChar:
    // Only the text, BCD and byte fields take their size from the definition; the other classes
    // are built from the name alone.
    case ftWideString: field = std::make_unique<StringField>(name, def.Size()); break;
    case ftSmallint: field = std::make_unique<SmallintField>(name); break;
    case ftInteger: field = std::make_unique<IntegerField>(name); break;
    case ftWord: field = std::make_unique<WordField>(name); break;
    case ftAutoInc: field = std::make_unique<AutoIncField>(name); break;
    case ftLargeint: field = std::make_unique<LargeintField>(name); break;
    case ftFloat: field = std::make_unique<FloatField>(name); break;
    case ftCurrency: field = std::make_unique<CurrencyField>(name); break;
    case ftBCD: field = std::make_unique<BCDField>(name, def.Size()); break;
    case ftBoolean: field = std::make_unique<BooleanField>(name); break;
    case ftDate: field = std::make_unique<DateField>(name); break;
    case ftTime: field = std::make_unique<TimeField>(name); break;
    case ftDateTime:
    case ftTimeStamp: field = std::make_unique<DateTimeField>(name); break;
    case ftBytes: field = std::make_unique<BytesField>(name, def.Size()); break;
    case ftVarBytes: field = std::make_unique<VarBytesField>(name, def.Size()); break;
    case ftMemo: field = std::make_unique<MemoField>(name); break;
    case ftGraphic: field = std::make_unique<GraphicField>(name); break;
    case ftBlob: field = std::make_unique<BlobField>(name); break;
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    // These blob kinds share TypedBlobField, which is given the exact type.
    case ftOraClob: field = std::make_unique<TypedBlobField>(name, def.DataType()); break;
    // A type not listed here throws before any field is built.
    default: throw DatabaseError(dbmsg::kUnknownFieldType, name.c_str());
    }
    field->SetRequired(def.Required());
    field->SetReadOnly(def.HasAttribute(FieldAttribute::faReadonly));
    // Hidden columns become invisible; otherwise the field keeps its default of visible.
    if (def.HasAttribute(FieldAttribute::faHiddenCol)) field->SetVisible(false);
    return field;
}

// Types that have no case here, such as ftTimeStamp, ftOraBlob and ftOraClob, are named "Unknown".
const char* FieldTypeDisplayName(FieldType type)
{
    using enum FieldType;
    switch (type) {
    case ftString: return "String";
    case ftSmallint: return "Smallint";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftBCD: return "BCD";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftBytes: return "Bytes";
    case ftVarBytes: return "VarBytes";
    case ftAutoInc: return "AutoInc";
    case ftBlob: return "Blob";
    case ftMemo: return "Memo";
    case ftGraphic: return "Graphic";
    case ftFmtMemo: return "FmtMemo";
    case ftParadoxOle: return "ParadoxOle";
    case ftDBaseOle: return "DBaseOle";
    case ftTypedBinary: return "TypedBinary";
    case ftFixedChar: return "FixedChar";
    case ftWideString: return "WideString";
    case ftLargeint: return "Largeint";
    default: return "Unknown";
    }
}

}  // namespace dbf
