/*
 * Sequential writes advance the position only by the bytes WriteAt stored; the memory stream keeps
 * its bytes in a vector capped at maxSize_, filling any gap a write or resize opens with zeros.
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>

namespace dbf {

int64_t Stream::Write(const void* buffer, int64_t count)
{
    const int64_t n = WriteAt(position_, buffer, count);
    if (n > 0) position_ += n;
    return n;
}

bool MemoryStream::SetSize(int64_t size)
{
    if (size < 0 || size > maxSize_) return false;
    data_.resize(static_cast<size_t>(size), 0);
    return true;
}

int64_t MemoryStream::ReadAt(int64_t offset, void* buffer, int64_t count)
{
    const int64_t size = Size();
    if (offset < 0 || count <= 0 || offset >= size) return 0;
    const int64_t n = std::min(count, size - offset);
    std::memcpy(buffer, data_.data() + offset, static_cast<size_t>(n));
    return n;
}

int64_t MemoryStream::WriteAt(int64_t offset, const void* buffer, int64_t count)
{
    if (offset < 0 || count <= 0) return 0;
    // Compared as offset > maxSize_ - count so that offset + count cannot overflow; a write that
    // would pass the cap stores nothing.
    if (offset > maxSize_ - count) return 0;
    const int64_t end = offset + count;
    if (end > Size()) data_.resize(static_cast<size_t>(end), 0);
    std::memcpy(data_.data() + offset, buffer, static_cast<size_t>(count));
    return count;
}

}  // namespace dbf
