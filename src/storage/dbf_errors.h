// The engine's exception classes and its table of message texts.
#pragma once

#include "platform/exception.h"

namespace dbf {

class DbfError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

class DbfWriteError : public DbfError {
public:
    using DbfError::DbfError;
};

// The engine's message texts, used exactly as they stand (printf placeholders).
namespace msg {
inline constexpr const char* kFileNotFound = "Open: file not found: \"%s\".";
inline constexpr const char* kVersion = "Dbf engine V%d.%d";
inline constexpr const char* kRecordLocked = "Record locked.";
inline constexpr const char* kWriteError = "Error while writing occurred. (Disk full?)";
inline constexpr const char* kWriteIndexError =
    "Error while writing occurred; indexes probably corrupted. (Disk full?)";
inline constexpr const char* kKeyViolation =
    "Key violation. (Key already present in file).\r\nIndex: %s\r\nRecord=%d Key='%s'.";
inline constexpr const char* kInvalidDbfFile = "Invalid DBF file.";
inline constexpr const char* kValueTooLong = "Value is too long: %d characters (it can't be more than %d).";
inline constexpr const char* kInvalidFieldCount = "Invalid field count: %d (must be between 1 and 4095).";
inline constexpr const char* kInvalidFieldType = "Invalid field type '%s' for field '%s'.";
inline constexpr const char* kFieldNotSupported =
    "Cannot create field \"%s\", field type %x not supported by DBF.";
inline constexpr const char* kIndexUnknownField = "Index based on unknown field \"%s\".";
// The same faults of an expression that is no index key (a filter, say).
inline constexpr const char* kExpressionUnknownField = "Unknown field \"%s\" in expression \"%s\".";
inline constexpr const char* kExpressionUnknownFunction = "Unknown function %s in expression \"%s\".";
inline constexpr const char* kIndexUnknownFunction = "The function %s in index key \"%s\" is unknown to this program.";
inline constexpr const char* kExpressionInvalidFieldType =
    "Field \"%s\" cannot be used in expression \"%s\": its type has no value there.";
inline constexpr const char* kExpressionResultTooLong = "Result of \"%s\" too long, >100 characters (%d).";
inline constexpr const char* kRecNoUnavailable = "RECNO() cannot be used in \"%s\": no record number is known there.";
inline constexpr const char* kIndexInvalidFieldType =
    "Field \"%s\" is an invalid field type to base index on.";
inline constexpr const char* kIndexResultTooLong = "Index result for \"%s\" too long, >100 characters (%d).";
inline constexpr const char* kInvalidIndexType = "Invalid index type: can only be string or float.";
inline constexpr const char* kCannotOpenIndex = "Cannot open index: \"%s\".";
inline constexpr const char* kTooManyIndexes = "Can not create index: too many indexes in file.";
inline constexpr const char* kIndexNotExist = "Index \"%s\" does not exist.";
inline constexpr const char* kNeedExclusiveAccess = "Exclusive access is required for this operation.";

// The table's file was removed or replaced while it was open for writing.
inline constexpr const char* kFileGone =
    "Table file \"%s\" was removed or replaced while it was open; what was written to it is lost.";

// A byte-range lock the system refuses for another reason than another holder.
inline constexpr const char* kCannotLock = "Cannot lock \"%s\": %s.";

// An edit asked for a record that another process has marked deleted.
inline constexpr const char* kRecordDeletedByOther = "Record was deleted by another user.";

// Text with a character the table's code page lacks: the character, its
// code point, the field name and the code page.
inline constexpr const char* kCharacterNotHeld =
    "The character \"%s\" (U+%04X) cannot be stored in field '%s': code page %d does not have it";

// A number whose fixed-point text is wider than its field: value, field
// name, letter and size (with the decimals of a number field).
inline constexpr const char* kValueTooWide = "Value %s is too wide for field '%s' (%s)";

// Tables the engine refuses, with the reason.
inline constexpr const char* kDbase2NotSupported = "dBase II tables are not supported";
inline constexpr const char* kUnreadableFieldType = "field %s has type %s, which this engine cannot read";
// Index files of the table that this engine cannot keep up to date.
inline constexpr const char* kForeignIndex = "%s is a FoxPro index this program cannot keep up to date.";
inline constexpr const char* kIndexOtherCollation =
    "Index file \"%s\" is sorted for language driver %s, the table \"%s\" uses %s: the index cannot be kept up "
    "to date.";
inline constexpr const char* kIndexCollationMissing =
    "Index file \"%s\" is sorted for language driver %s, whose collation this system lacks: the index cannot be "
    "kept up to date.";
inline constexpr const char* kRecordLengthShort =
    "the header's record length %d is shorter than the %d bytes its fields need";
inline constexpr const char* kRecordLengthLong =
    "the header's record length %d disagrees with the %d bytes its fields need, and the file holds whole "
    "records of neither";
}  // namespace msg

}  // namespace dbf
