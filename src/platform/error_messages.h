// The message texts of every layer, each with the kind of error it reports:
// one table, so that a text and its kind cannot drift apart. The texts are
// used exactly as they stand (printf placeholders); raise them through the
// error classes, e.g. DbfError(msg::kRecordLocked).
#pragma once

#include "platform/exception.h"

namespace dbf {

namespace msg {
using K = ErrorKind;

// ---- files (the kind of a refused open or create follows the system's errno)
inline constexpr ErrorMessage kCannotOpenFile{"Cannot open file \"%s\". %s", K::Other};
// Takes the path and then the reason text, in the same order as kCannotOpenFile.
inline constexpr ErrorMessage kCannotCreateFile{"Cannot create file \"%s\". %s", K::Other};
// Unlike the two above, this failure to open has the fixed kind Locked and takes only the file
// name; its reason is part of the text.
inline constexpr ErrorMessage kFileInUse{
    "Cannot open file \"%s\". The process cannot access the file because it is being used by another process",
    K::Locked};
// Has no placeholders; the kind ReadFailed separates it from the WriteFailed texts.
inline constexpr ErrorMessage kStreamRead{"Stream read error", K::ReadFailed};
inline constexpr ErrorMessage kStreamWrite{"Stream write error", K::WriteFailed};

// ---- conversions of texts to values
inline constexpr ErrorMessage kInvalidTimestamp{"'%d.%d' is not a valid timestamp", K::InvalidValue};
// Takes the rejected text; dbmsg::kInvalidInteger is initialised from this entry.
inline constexpr ErrorMessage kInvalidInteger{"'%s' is not a valid integer value", K::InvalidValue};
// dbmsg::kInvalidFloat is initialised from this entry.
inline constexpr ErrorMessage kInvalidFloat{"'%s' is not a valid floating point value", K::InvalidValue};

// ---- tables and memos
inline constexpr ErrorMessage kFileNotFound{"Open: file not found: \"%s\".", K::NotFound};
// Shares the kind Locked with kFileInUse, so only the text tells a record lock from a file held
// elsewhere.
inline constexpr ErrorMessage kRecordLocked{"Record locked.", K::Locked};
// Has the kind WriteFailed, like kStreamWrite; the full disk is only suggested in the text.
inline constexpr ErrorMessage kWriteError{"Error while writing occurred. (Disk full?)", K::WriteFailed};
// The index-writing variant of kWriteError, with the same kind.
inline constexpr ErrorMessage kWriteIndexError{
    "Error while writing occurred; indexes probably corrupted. (Disk full?)", K::WriteFailed};
// Arguments in order are the index name, the record number (%d) and the key text; the CR LF pairs
// break the message into three lines.
inline constexpr ErrorMessage kKeyViolation{
    "Key violation. (Key already present in file).\r\nIndex: %s\r\nRecord=%d Key='%s'.", K::KeyViolation};
// Carries no detail; kRecordLengthShort and kRecordLengthLong give specific header faults with the
// same kind.
inline constexpr ErrorMessage kInvalidDbfFile{"Invalid DBF file.", K::Damaged};
// Takes two ints: the actual length first, then the limit.
inline constexpr ErrorMessage kValueTooLong{"Value is too long: %d characters (it can't be more than %d).",
                                            K::InvalidValue};
// The limits 1 and 4095 are fixed in the text; only the rejected count is passed.
inline constexpr ErrorMessage kInvalidFieldCount{"Invalid field count: %d (must be between 1 and 4095).",
                                                 K::InvalidDefinition};
// Takes the field name, then the type code, which %x prints in hexadecimal.
inline constexpr ErrorMessage kFieldNotSupported{
    "Cannot create field \"%s\", field type %x not supported by DBF.", K::InvalidDefinition};
// The second %s is the reason; the text adds the closing period.
inline constexpr ErrorMessage kCannotCreateField{"Cannot create field \"%s\": %s.", K::InvalidDefinition};
// Takes the field's position as %d, because there is no name to show.
inline constexpr ErrorMessage kFieldNameEmpty{"Cannot create field %d: its name is empty.", K::InvalidDefinition};
// The length goes through %lld, so it is passed as long long; 70000 shows as "record length
// 70000".
inline constexpr ErrorMessage kRecordTooLong{"Cannot create table: record length %lld is more than 65535.",
                                             K::InvalidDefinition};
// Takes the field count as int, then the header size as long long.
inline constexpr ErrorMessage kHeaderTooLong{
    "Cannot create table: %d fields need a header of %lld bytes, more than 65535.", K::InvalidDefinition};
// Its own kind, ExclusiveNeeded, keeps it apart from the WrongState texts.
inline constexpr ErrorMessage kNeedExclusiveAccess{"Exclusive access is required for this operation.",
                                                   K::ExclusiveNeeded};
// Has one kind, NotFound, for both cases the text names: a missing file and a missing block
// length.
inline constexpr ErrorMessage kMemoNotWritable{
    "Cannot write memo: memo file \"%s\" is missing or has no block length.", K::NotFound};

// The table's file was removed or replaced while it was open for writing.
inline constexpr ErrorMessage kFileGone{
    "Table file \"%s\" was removed or replaced while it was open; what was written to it is lost.",
    K::WriteFailed};

// A byte-range lock the system refuses for another reason than another holder.
inline constexpr ErrorMessage kCannotLock{"Cannot lock \"%s\": %s.", K::AccessDenied};
// A lock this process holds that the system would not release: other
// programs wait for it until the file is closed.
inline constexpr ErrorMessage kCannotUnlock{"Cannot unlock \"%s\": %s.", K::AccessDenied};

// An edit asked for a record that another process has marked deleted.
inline constexpr ErrorMessage kRecordDeletedByOther{"Record was deleted by another user.", K::ChangedElsewhere};

// Text with a character the table's code page lacks: the character, its
// code point, the field name and the code page.
inline constexpr ErrorMessage kCharacterNotHeld{
    "The character \"%s\" (U+%04X) cannot be stored in field '%s': code page %d does not have it", K::InvalidValue};

// A number whose fixed-point text is wider than its field: value, field
// name, letter and size (with the decimals of a number field).
inline constexpr ErrorMessage kValueTooWide{"Value %s is too wide for field '%s' (%s)", K::InvalidValue};

// Tables the engine refuses, with the reason.
inline constexpr ErrorMessage kDbase2NotSupported{"dBase II tables are not supported", K::Unsupported};
// Both arguments are strings: the field name and the type as text.
inline constexpr ErrorMessage kUnreadableFieldType{"field %s has type %s, which this engine cannot read",
                                                   K::Unsupported};
// Takes the header's record length first, then the bytes the fields need.
inline constexpr ErrorMessage kRecordLengthShort{
    "the header's record length %d is shorter than the %d bytes its fields need", K::Damaged};
// Uses the same argument order as kRecordLengthShort.
inline constexpr ErrorMessage kRecordLengthLong{
    "the header's record length %d disagrees with the %d bytes its fields need, and the file holds whole "
    "records of neither",
    K::Damaged};

// ---- expressions
inline constexpr ErrorMessage kExpressionUnknownField{"Unknown field \"%s\" in expression \"%s\".",
                                                      K::InvalidExpression};
// Takes the function name, then the whole expression.
inline constexpr ErrorMessage kExpressionUnknownFunction{"Unknown function %s in expression \"%s\".",
                                                         K::InvalidExpression};
// Takes the field name, then the expression.
inline constexpr ErrorMessage kExpressionInvalidFieldType{
    "Field \"%s\" cannot be used in expression \"%s\": its type has no value there.", K::InvalidExpression};
// Takes the expression and the actual length; the limit of 100 is written into the text, as in
// kIndexResultTooLong.
inline constexpr ErrorMessage kExpressionResultTooLong{"Result of \"%s\" too long, >100 characters (%d).",
                                                       K::InvalidExpression};
// Takes the expression text only.
inline constexpr ErrorMessage kRecNoUnavailable{
    "RECNO() cannot be used in \"%s\": no record number is known there.", K::InvalidExpression};
// Parser texts with single-quoted names and no expression text, unlike the kExpression entries
// above.
inline constexpr ErrorMessage kUnknownFunction{"Unknown function '%s' found.", K::InvalidExpression};
inline constexpr ErrorMessage kUnknownVariable{"Unknown variable '%s' found.", K::InvalidExpression};
inline constexpr ErrorMessage kUnequalBrackets{"Unequal brackets", K::InvalidExpression};
// Takes the two operand texts that have nothing between them.
inline constexpr ErrorMessage kMissingOperator{"Missing operator between '%s' and '%s'", K::InvalidExpression};
// The bracket texts take no arguments.
inline constexpr ErrorMessage kEmptyBrackets{"Empty brackets ()", K::InvalidExpression};
inline constexpr ErrorMessage kMissingOperatorBrackets{"Missing operator between )(", K::InvalidExpression};
inline constexpr ErrorMessage kMissingOperatorAfterBracket{"Missing operator between ) and constant/variable",
                                                           K::InvalidExpression};
inline constexpr ErrorMessage kMissingOperatorBeforeBracket{"Missing operator between constant/variable and (",
                                                            K::InvalidExpression};
// The argument-count and structure texts from here on are fixed strings of kind InvalidExpression.
inline constexpr ErrorMessage kArgumentTypeMismatch{"Argument type mismatch", K::InvalidExpression};
inline constexpr ErrorMessage kTooFewArguments{"Function or operand has too few arguments", K::InvalidExpression};
inline constexpr ErrorMessage kTooManyArguments{"Function or operand has too many arguments",
                                                K::InvalidExpression};
inline constexpr ErrorMessage kArgumentLimit{"Too many arguments", K::InvalidExpression};
inline constexpr ErrorMessage kOperatorMissing{"Operator/function missing", K::InvalidExpression};
inline constexpr ErrorMessage kExpressionTooComplex{"Expression too complex", K::InvalidExpression};
inline constexpr ErrorMessage kExpressionValueTooLong{"Expression value too long", K::InvalidExpression};
// Its kind is InvalidDefinition rather than InvalidExpression, unlike the parser texts around it.
inline constexpr ErrorMessage kReplaceArgumentCount{"Cannot replace variable/function MaxFunctionArg doesn't match",
                                                    K::InvalidDefinition};
// Has the kind WrongState: the refusal depends on an existing expression, not on the definition.
inline constexpr ErrorMessage kUndefineInUse{"Cannot undefine function/variable while expression present",
                                             K::WrongState};
// The evaluation-time texts from here down have the kind InvalidValue, separating bad values from
// bad expressions.
inline constexpr ErrorMessage kStrLengthRange{"STR length out of range", K::InvalidValue};
inline constexpr ErrorMessage kPadLengthRange{"PAD length out of range", K::InvalidValue};
inline constexpr ErrorMessage kDivisionByZero{"Division by zero", K::InvalidValue};
inline constexpr ErrorMessage kFloatDivisionByZero{"Floating point division by zero", K::InvalidValue};
inline constexpr ErrorMessage kInvalidFloatOperation{"Invalid floating point operation", K::InvalidValue};
inline constexpr ErrorMessage kFloatOverflow{"Floating point overflow", K::InvalidValue};

// ---- indexes
inline constexpr ErrorMessage kIndexUnknownField{"Index based on unknown field \"%s\".", K::InvalidExpression};
// Has the kind Unsupported, unlike kIndexUnknownField: the key names a function this program
// lacks.
inline constexpr ErrorMessage kIndexUnknownFunction{
    "The function %s in index key \"%s\" is unknown to this program.", K::Unsupported};
// Takes the field name.
inline constexpr ErrorMessage kIndexInvalidFieldType{"Field \"%s\" is an invalid field type to base index on.",
                                                     K::InvalidExpression};
// Takes the key expression and the actual length; it mirrors kExpressionResultTooLong.
inline constexpr ErrorMessage kIndexResultTooLong{"Index result for \"%s\" too long, >100 characters (%d).",
                                                  K::InvalidExpression};
// Takes the key expression.
inline constexpr ErrorMessage kIndexResultEmpty{"Index result for \"%s\" is empty.", K::InvalidExpression};
// Has no arguments; only string and float keys are named.
inline constexpr ErrorMessage kInvalidIndexType{"Invalid index type: can only be string or float.",
                                                K::InvalidExpression};
// Has the kind NotFound, taking the index name or path.
inline constexpr ErrorMessage kCannotOpenIndex{"Cannot open index: \"%s\".", K::NotFound};
// Has no arguments and the kind InvalidDefinition.
inline constexpr ErrorMessage kTooManyIndexes{"Can not create index: too many indexes in file.",
                                              K::InvalidDefinition};
// Takes the index name; its kind is NotFound.
inline constexpr ErrorMessage kIndexNotExist{"Index \"%s\" does not exist.", K::NotFound};
// Takes the file name, then a description of the damage.
inline constexpr ErrorMessage kIndexDamaged{"Index file \"%s\" is damaged: %s.", K::Damaged};
// Takes three strings: file, problem, then a suffix that goes straight after "tag" with no space.
inline constexpr ErrorMessage kIndexTagDamaged{"Index file \"%s\" is damaged: %s; re-create the tag%s.", K::Damaged};
// Takes the index name and the key expression, then %c, the expected key type as one character.
inline constexpr ErrorMessage kIndexKeyTypeMismatch{
    "Index \"%s\": the key expression \"%s\" does not give keys of type '%c'.", K::Damaged};
// Index files of the table that this engine cannot keep up to date.
inline constexpr ErrorMessage kIndexFunctionMissing{
    "Index file \"%s\": tag %s uses the function %s, which this program lacks; the file cannot be kept up to date.",
    K::Unsupported};
// An index file of a kind this engine recognises but cannot read.
inline constexpr ErrorMessage kIndexKindUnsupported{"Index file \"%s\" is %s, which this program cannot read.",
                                                    K::Unsupported};
// Its %s opens the sentence, so the caller supplies the subject.
inline constexpr ErrorMessage kForeignIndex{"%s is a FoxPro index this program cannot keep up to date.",
                                            K::Unsupported};
// Takes the file name, then the tag name.
inline constexpr ErrorMessage kCdxTagExists{"Index file \"%s\" has a tag %s already.", K::InvalidDefinition};
// Takes the subject, the tag name, then a phrase that ends the sentence.
inline constexpr ErrorMessage kCdxTagNotKept{"%s is a FoxPro index this program cannot keep up to date: tag %s %s.",
                                             K::Unsupported};
// Takes four strings: index file, the index's driver, table file, the table's driver.
inline constexpr ErrorMessage kIndexOtherCollation{
    "Index file \"%s\" is sorted for language driver %s, the table \"%s\" uses %s: the index cannot be kept up "
    "to date.",
    K::Unsupported};
// Takes the index file, then the driver whose collation is absent.
inline constexpr ErrorMessage kIndexCollationMissing{
    "Index file \"%s\" is sorted for language driver %s, whose collation this system lacks: the index cannot be "
    "kept up to date.",
    K::Unsupported};

// ---- copying records between tables
inline constexpr ErrorMessage kLayoutsDiffer{
    "Cannot copy records as stored: field %d of the target table differs from the source's.", K::InvalidDefinition};
// Takes two code page numbers: the source, then the target.
inline constexpr ErrorMessage kCannotConvertCodePage{"Cannot convert text from code page %d to code page %d.",
                                                     K::Unsupported};
// Takes the field name, the target code page and the byte count needed.
inline constexpr ErrorMessage kTooLongAfterConversion{
    "Field '%s' cannot hold its text in code page %d: it needs %d bytes.", K::InvalidValue};
// Takes the field name, the text, then the code page.
inline constexpr ErrorMessage kNoSuchCharacter{"Field '%s' cannot hold \"%s\": code page %d has no such character.",
                                               K::InvalidValue};
// Takes the field name and the code page, without the characters.
inline constexpr ErrorMessage kNoPlaceInCodePage{
    "Text for field \"%s\" holds characters that code page %d has no place for.", K::InvalidValue};
// Takes the target's field count first, then the source's.
inline constexpr ErrorMessage kTooFewFields{"Cannot copy records: the target table has %d fields, the source table %d.",
                                            K::InvalidDefinition};
// Takes both paths as given.
inline constexpr ErrorMessage kOntoItself{"Cannot copy a table onto itself: \"%s\" and \"%s\" are the same file.",
                                          K::InvalidDefinition};
}  // namespace msg

// The dataset framework's message texts.
namespace dbmsg {
using K = ErrorKind;
// The dataset framework's texts use the same ErrorMessage form; these state errors have the kind
// WrongState.
inline constexpr ErrorMessage kDataSetOpen{"Cannot perform this operation on an open dataset", K::WrongState};
inline constexpr ErrorMessage kDataSetClosed{"Cannot perform this operation on a closed dataset", K::WrongState};
inline constexpr ErrorMessage kNotEditing{"Dataset not in edit or insert mode", K::WrongState};
inline constexpr ErrorMessage kDataSetEmpty{"Cannot perform this operation on an empty dataset", K::WrongState};
inline constexpr ErrorMessage kDataSetReadOnly{"Cannot modify a read-only dataset", K::WrongState};
// Has the kind NotFound and no arguments.
inline constexpr ErrorMessage kRecordNotFound{"Record not found", K::NotFound};
inline constexpr ErrorMessage kFieldNotFound{"Field '%s' not found", K::NotFound};
inline constexpr ErrorMessage kFieldReadOnly{"Field '%s' cannot be modified", K::WrongState};
// Takes the field name, then the requested type name.
inline constexpr ErrorMessage kFieldAccessError{"Cannot access field '%s' as type %s", K::InvalidValue};
// Takes four strings: the value, the field name, then the lower and upper bound, all preformatted.
inline constexpr ErrorMessage kFieldRangeError{
    "%s is not a valid value for field '%s'. The allowed range is %s to %s", K::InvalidValue};
// Takes the field, the expected type and the actual type; a mismatch counts as a definition error.
inline constexpr ErrorMessage kFieldTypeMismatch{"Type mismatch for field '%s', expecting: %s actual: %s",
                                                 K::InvalidDefinition};
// Like kFieldTypeMismatch, but with sizes as ints.
inline constexpr ErrorMessage kFieldSizeMismatch{"Size mismatch for field '%s', expecting: %d actual: %d",
                                                 K::InvalidDefinition};
// Takes the repeated name.
inline constexpr ErrorMessage kDuplicateFieldName{"Duplicate field name '%s'", K::InvalidDefinition};
// Has the kind Unsupported, taking the field name.
inline constexpr ErrorMessage kUnknownFieldType{"Field '%s' is of an unknown type", K::Unsupported};
// Takes the rejected text first, then the field name.
inline constexpr ErrorMessage kInvalidBoolValue{"'%s' is not a valid boolean value for field '%s'", K::InvalidValue};
// A copy of msg::kInvalidInteger, so the two share text and kind.
inline constexpr ErrorMessage kInvalidInteger = msg::kInvalidInteger;
inline constexpr ErrorMessage kInvalidFloat = msg::kInvalidFloat;
// The date, time and date-time texts each take the rejected text.
inline constexpr ErrorMessage kInvalidDate{"'%s' is not a valid date", K::InvalidValue};
inline constexpr ErrorMessage kInvalidTime{"'%s' is not a valid time", K::InvalidValue};
inline constexpr ErrorMessage kInvalidDateTime{"'%s' is not a valid date and time", K::InvalidValue};
// Takes the out-of-range index; its kind is NotFound.
inline constexpr ErrorMessage kListIndexError{"List index out of bounds (%d)", K::NotFound};
// Has no arguments.
inline constexpr ErrorMessage kCircularDataLink{"Circular datalinks are not allowed", K::InvalidDefinition};
// Takes the source type name, then the target type name.
inline constexpr ErrorMessage kVariantConvert{"Could not convert variant of type (%s) into type (%s)",
                                              K::InvalidValue};
// Takes the field name.
inline constexpr ErrorMessage kNoBlobField{"Field '%s' is not a blob field", K::InvalidValue};
// Has the kind WrongState, taking the field name.
inline constexpr ErrorMessage kNoDataSet{"Field '%s' has no dataset", K::WrongState};
// Has no arguments and the kind WrongState.
inline constexpr ErrorMessage kMasterNotOpen{"The master of a DbfDataset must be an open DbfDataset",
                                             K::WrongState};
}  // namespace dbmsg

}  // namespace dbf
