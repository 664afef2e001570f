// Exception classes of the platform layer: the base exception with the kind
// of error it reports, the database error base that the engine's errors
// derive from, the file-open error that a refused share mode raises, and the
// internal assertion error.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>

namespace dbf {

// What went wrong, for callers that decide what to do next; the message says
// it to a person. A closed list: a new kind is a change every switch sees.
enum class ErrorKind : uint8_t {
    Other,              // none of the kinds below (an internal fault, say)
    Locked,             // another process holds the record, the table or its file
    KeyViolation,       // the key is present already in a distinct index
    Damaged,            // a file's contents contradict its own format
    NotFound,           // a file, index, tag, field or record that is not there
    AccessDenied,       // the system refused access to a file
    ExclusiveNeeded,    // the operation needs the table opened exclusively
    WriteFailed,        // a write did not complete: disk full, I/O error, file removed
    ReadFailed,         // a read returned fewer bytes than the file should hold
    InvalidValue,       // a value the field or the conversion cannot hold
    InvalidExpression,  // an expression text that cannot be compiled or evaluated
    InvalidDefinition,  // a table, field or index layout that cannot be made
    Unsupported,        // a valid format or feature this engine does not handle
    ChangedElsewhere,   // another process deleted or replaced what the operation needs
    WrongState,         // the object's state does not allow the operation (a closed dataset)
};

// One message text (printf placeholders) and the kind of error it reports:
// an error raised with it cannot get the kind wrong.
struct ErrorMessage {
    const char* text;
    ErrorKind kind;
};

// The kind of error a system call's errno reports.
ErrorKind ErrorKindOfErrno(int error);

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The message's text with its placeholders filled. Arguments are what printf
// takes (numbers and C strings), checked here because the text is no literal.
template <typename... Args>
std::string MessageText(const ErrorMessage& message, Args... args)
{
    static_assert(((std::is_arithmetic_v<Args> || std::is_same_v<Args, const char*> ||
                    std::is_same_v<Args, char*>) && ...),
                  "message arguments are numbers and C strings");
    if constexpr (sizeof...(Args) == 0) {
        return message.text;
    } else {
        return Format(message.text, args...);
    }
}

class Exception : public std::exception {
public:
    explicit Exception(std::string message, ErrorKind kind = ErrorKind::Other)
        : message_(std::move(message)), kind_(kind)
    {
    }
    explicit Exception(const ErrorMessage& message) : Exception(message.text, message.kind) {}
    template <typename First, typename... Rest>
    Exception(const ErrorMessage& message, First first, Rest... rest)
        : Exception(MessageText(message, first, rest...), message.kind)
    {
    }
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }
    ErrorKind Kind() const noexcept { return kind_; }

private:
    std::string message_;
    ErrorKind kind_;
};

// Base of every error raised by a database component.
class DatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened with the requested access and share mode
// (another process holds it in a conflicting mode, or the system refused).
class FileOpenError : public Exception {
public:
    using Exception::Exception;
};

// Stream I/O errors that are not share-mode conflicts.
class StreamError : public Exception {
public:
    using Exception::Exception;
};

// A text that is not a valid number (or other value) for a conversion.
class ConvertError : public Exception {
public:
    using Exception::Exception;
};

// An internal consistency check failed.
class AssertionFailure : public Exception {
public:
    AssertionFailure(const char* file, int line);
};

}  // namespace dbf

#define DBF_ASSERT(cond) \
    do { if (!(cond)) throw ::dbf::AssertionFailure(__FILE__, __LINE__); } while (0)
