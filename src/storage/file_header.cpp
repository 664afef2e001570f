// Reading and writing a paged file's header bytes.
#include "storage/file_header.h"

#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/stream.h"

#include <algorithm>

namespace dbf {

// Does nothing while the header has no length. After a short read the rest is zeroed: a 512-byte
// header read from a 100-byte file keeps 412 zeros.
void FileHeader::ReadFrom(Stream& stream, int64_t offset)
{
    if (bytes_.empty()) return;
    const int64_t got = stream.ReadAt(offset, bytes_.data(), static_cast<int64_t>(bytes_.size()));
    if (got < 0) throw StreamError(msg::kStreamRead);
    std::fill(bytes_.begin() + got, bytes_.end(), 0);
}

// An empty header counts as written.
bool FileHeader::WriteTo(Stream& stream, int64_t offset)
{
    if (bytes_.empty()) return true;
    const int64_t size = static_cast<int64_t>(bytes_.size());
    return stream.WriteAt(offset, bytes_.data(), size) == size;
}

}  // namespace dbf
