/*
 * Maps a field type to its enumerator's name through a table indexed by the type's ordinal.
 */
#include "platform/field_type.h"

namespace dbf {

const char* FieldTypeName(FieldType type)
{
    static const char* const names[] = {
        "ftUnknown",  "ftString",     "ftSmallint",    "ftInteger",   "ftWord",      "ftBoolean",
        "ftFloat",    "ftCurrency",   "ftBCD",         "ftDate",      "ftTime",      "ftDateTime",
        "ftBytes",    "ftVarBytes",   "ftAutoInc",     "ftBlob",      "ftMemo",      "ftGraphic",
        "ftFmtMemo",  "ftParadoxOle", "ftDBaseOle",    "ftTypedBinary", "ftCursor",  "ftFixedChar",
        "ftWideString", "ftLargeint", "ftADT",         "ftArray",     "ftReference", "ftDataSet",
        "ftOraBlob",  "ftOraClob",    "ftVariant",     "ftInterface", "ftIDispatch", "ftGuid",
        "ftTimeStamp", "ftFMTBcd",
    };
    const auto index = static_cast<unsigned>(type);
    // The table follows the enum's order entry for entry. An ordinal past the table's end falls
    // back to "ftUnknown", so a type without a name here prints as unknown.
    return index < sizeof names / sizeof names[0] ? names[index] : "ftUnknown";
}

}  // namespace dbf
