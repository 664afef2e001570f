// Exception classes of the platform layer: the base exception, the database
// error base that the engine's errors derive from, the file-open error that a
// refused share mode raises, and the internal assertion error.
#pragma once

#include <exception>
#include <string>

namespace dbf {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& Message() const noexcept { return message_; }

private:
    std::string message_;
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

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dbf

#define DBF_ASSERT(cond) \
    do { if (!(cond)) throw ::dbf::AssertionFailure(__FILE__, __LINE__); } while (0)
