/*
 * Builds assertion messages, maps errno values to error kinds, and formats printf-style text into
 * a std::string by measuring the length first and writing second.
 */
#include "platform/exception.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace dbf {

AssertionFailure::AssertionFailure(const char* file, int line)
    : Exception(Format("Assertion failure (%s, line %d)", file, line))
{
}

ErrorKind ErrorKindOfErrno(int error)
{
    // Several errno values collapse into one kind; any value not listed here, 0 included, gives
    // Other.
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO: return ErrorKind::WriteFailed;
    case ENOENT:
    case ENOTDIR: return ErrorKind::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ErrorKind::AccessDenied;
    case EAGAIN:
    case ETXTBSY: return ErrorKind::Locked;
    default: return ErrorKind::Other;
    }
}

std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // The null-buffer pass only measures, and it consumes the copy because a va_list cannot be
    // passed to vsnprintf twice.
    const int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (needed > 0) {
        // One extra byte holds the terminator that vsnprintf writes; the resize after it drops
        // that byte. A zero or negative length returns an empty string.
        result.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(result.data(), result.size(), format, args);
        result.resize(static_cast<size_t>(needed));
    }
    va_end(args);
    return result;
}

}  // namespace dbf
