// Errors of the dataset framework: the silent abort, list index errors,
// variant conversion errors, and the framework's own message texts.
#pragma once

#include "platform/exception.h"

#include <string>

namespace dbf {

class DataSet;

// Ends an operation without a message: callers that show errors ignore it.
class AbortError : public Exception {
public:
    AbortError() : Exception("Operation aborted") {}
};

// An index past the end of a list (fields by position, for example).
class ListError : public Exception {
public:
    using Exception::Exception;
};

// A variant value that cannot be turned into the type asked for.
class VariantError : public Exception {
public:
    using Exception::Exception;
};

// The framework's message texts (printf placeholders).
namespace dbmsg {
inline constexpr const char* kDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* kDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* kNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* kDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* kDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* kRecordNotFound = "Record not found";
inline constexpr const char* kFieldNotFound = "Field '%s' not found";
inline constexpr const char* kFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* kFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* kFieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* kFieldTypeMismatch = "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* kFieldSizeMismatch = "Size mismatch for field '%s', expecting: %d actual: %d";
inline constexpr const char* kDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* kUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* kInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* kInvalidInteger = "'%s' is not a valid integer value";
inline constexpr const char* kInvalidFloat = "'%s' is not a valid floating point value";
inline constexpr const char* kInvalidDate = "'%s' is not a valid date";
inline constexpr const char* kInvalidTime = "'%s' is not a valid time";
inline constexpr const char* kInvalidDateTime = "'%s' is not a valid date and time";
inline constexpr const char* kListIndexError = "List index out of bounds (%d)";
inline constexpr const char* kCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* kVariantConvert = "Could not convert variant of type (%s) into type (%s)";
inline constexpr const char* kNoBlobField = "Field '%s' is not a blob field";
}  // namespace dbmsg

// Raises DatabaseError with the message, prefixed by the component's name
// ("Dbf1: ...") when it has one.
[[noreturn]] void DatabaseErrorIn(const DataSet* component, const std::string& message);

}  // namespace dbf
