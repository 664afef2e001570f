// The dataset framework's field data types. The ordinals are part of the
// engine's messages (a type is reported by its ordinal in hexadecimal), so the
// order must not change.
#pragma once

#include <cstdint>

namespace dbf {

enum class FieldType : uint8_t {
    ftUnknown = 0,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
};

inline constexpr int FieldTypeOrdinal(FieldType type) { return static_cast<int>(type); }

// The enumerator's name, for example "ftString".
const char* FieldTypeName(FieldType type);

}  // namespace dbf
