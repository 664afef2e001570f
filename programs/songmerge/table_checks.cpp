/*
 * Helpers the main window calls before it opens or copies a table, each raising a DbfError that
 * names the file when something is wrong. TableFile joins a dataset's folder and table name, and
 * WithFileName appends that name to a message. OpenTable and the two checks build their messages
 * from both. KindOf folds each field type into a broad value kind so that CheckLayouts can let a
 * copy by position pass between related types, and KindName words the kind for its message.
 */
#include "table_checks.h"

#include "dataset/data_set.h"
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"

#include <exception>

namespace songmerge {

namespace {

// The kinds of value a copy by position can carry from one field to another.
enum class ValueKind { kText, kNumber, kDate, kLogical, kBinary, kOther };

// Any type not listed here falls to kOther, which CheckLayouts accepts only when both fields have
// exactly the same type.
ValueKind KindOf(dbf::FieldType type)
{
    using dbf::FieldType;
    switch (type) {
    case FieldType::ftString:
    case FieldType::ftFixedChar:
    case FieldType::ftWideString:
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo: return ValueKind::kText;
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftWord:
    case FieldType::ftFloat:
    case FieldType::ftCurrency:
    case FieldType::ftBCD:
    case FieldType::ftAutoInc:
    case FieldType::ftLargeint: return ValueKind::kNumber;
    case FieldType::ftDate:
    case FieldType::ftTime:
    case FieldType::ftDateTime: return ValueKind::kDate;
    case FieldType::ftBoolean: return ValueKind::kLogical;
    case FieldType::ftBytes:
    case FieldType::ftVarBytes:
    case FieldType::ftBlob:
    case FieldType::ftGraphic:
    case FieldType::ftParadoxOle:
    case FieldType::ftDBaseOle:
    case FieldType::ftTypedBinary: return ValueKind::kBinary;
    default: return ValueKind::kOther;
    }
}

const char* KindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::kText: return "a text field";
    case ValueKind::kNumber: return "a number field";
    case ValueKind::kDate: return "a date field";
    case ValueKind::kLogical: return "a logical field";
    case ValueKind::kBinary: return "a binary field";
    default: return "a field of another kind";
    }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::string TableFile(const dbf::DbfDataset& table) { return table.FilePathFull() + table.TableName(); }

std::string WithFileName(const std::string& message, const std::string& file)
{
    // Example: "Table is busy" with file C:\x\songs.dbf gives: Table is busy. File:
    // "C:\x\songs.dbf". An empty file name, or a message that already holds the name, comes back
    // unchanged, so an error wrapped twice names its file once.
    if (file.empty() || message.find(file) != std::string::npos) return message;
    std::string text = message;
    // Only a missing full stop is added; an empty message gets none and starts with " File:".
    if (!text.empty() && text.back() != '.') text += '.';
    return text + " File: " + Quoted(file) + ".";
}

void OpenTable(dbf::DbfDataset& table)
{
    try {
        table.Open();
    } catch (const dbf::AbortError&) {
        throw;
    } catch (const dbf::Exception& e) {
        // The engine's error kind is kept; only the text gains the file name.
        throw dbf::DbfError(WithFileName(e.what(), TableFile(table)), e.Kind());
    } catch (const std::exception& e) {
        throw dbf::DbfError(WithFileName(e.what(), TableFile(table)));
    }
}

void CheckNotSameFile(const dbf::DbfDataset& source, const dbf::DbfDataset& target)
{
    // Whether two names are one file is left to dbf::SameFile, not to a comparison of the strings.
    if (!dbf::SameFile(TableFile(source), TableFile(target))) return;
    throw dbf::DbfError("Cannot copy " + Quoted(TableFile(source)) + " into " +
                        Quoted(TableFile(target)) +
                        ": they are the same file. Nothing was copied.");
}

void CheckLayouts(dbf::DbfDataset& source, dbf::DbfDataset& target)
{
    // With either table closed there are no fields to compare, so nothing is thrown.
    if (!source.Active() || !target.Active()) return;
    const std::string sourceName = dbf::ExtractFileName(TableFile(source));
    const std::string targetName = dbf::ExtractFileName(TableFile(target));
    // A target may have more fields than the source; its fields past the source's count are not
    // compared.
    if (target.FieldCount() < source.FieldCount()) {
        throw dbf::DbfError("The songs cannot be copied: " + Quoted(sourceName) + " has " +
                            std::to_string(source.FieldCount()) + " fields, but " + Quoted(targetName) +
                            " only " + std::to_string(target.FieldCount()) + ". Nothing was copied.");
    }
    for (int i = 0; i < source.FieldCount(); ++i) {
        const dbf::Field& from = source.Fields()[i];
        const dbf::Field& to = target.Fields()[i];
        const ValueKind fromKind = KindOf(from.DataType());
        const ValueKind toKind = KindOf(to.DataType());
        // Example: ftString into ftMemo passes, both being text, and so does ftInteger into
        // ftFloat; ftDate into ftString throws, naming field i + 1 (1-based) in both tables.
        if (from.DataType() == to.DataType() || (fromKind == toKind && fromKind != ValueKind::kOther)) continue;
        throw dbf::DbfError("The songs cannot be copied: field " + std::to_string(i + 1) + " differs. It is " +
                            from.FieldName() + ", " + KindName(fromKind) + ", in " + Quoted(sourceName) +
                            ", but " + to.FieldName() + ", " + KindName(toKind) + ", in " + Quoted(targetName) +
                            ". Nothing was copied.");
    }
}

}  // namespace songmerge
