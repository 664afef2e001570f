// Errors of the dataset framework: the silent abort, list index errors,
// variant conversion errors (the framework's message texts are in
// platform/error_messages.h).
#pragma once

#include "platform/error_messages.h"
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

// Raises DatabaseError with the message, prefixed by the component's name
// ("Dbf1: ...") when it has one.
[[noreturn]] void DatabaseErrorIn(const DataSet* component, const std::string& message, ErrorKind kind);
template <typename... Args>
[[noreturn]] void DatabaseErrorIn(const DataSet* component, const ErrorMessage& message, Args... args)
{
    DatabaseErrorIn(component, MessageText(message, args...), message.kind);
}

}  // namespace dbf
