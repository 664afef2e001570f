#include "platform/file_copy.h"

#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/file_stream.h"
#include "platform/paths.h"

#include <algorithm>
#include <cerrno>
#include <sys/file.h>
#include <vector>

namespace dbf {

void CopyFileContents(const std::string& source, const std::string& target)
{
    const std::string sourcePath = NativePath(source);
    FileStream from(sourcePath, false, FileShare::DenyNone);
    // A reading stream holds its file against writers that want it alone (a
    // read-only FileStream takes no share lock of its own). This is also what
    // refuses a target that is the source itself instead of emptying it.
    int rc;
    do {
        rc = ::flock(from.Descriptor(), LOCK_SH | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        throw FileOpenError(msg::kFileInUse, sourcePath.c_str());
    const std::unique_ptr<FileStream> to = FileStream::Create(NativePath(target));
    const int64_t size = from.Size();
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(size, 1 << 20)));
    for (int64_t done = 0; done < size;) {
        const int64_t chunk = std::min<int64_t>(size - done, static_cast<int64_t>(buffer.size()));
        if (from.ReadAt(done, buffer.data(), chunk) != chunk) throw StreamError(msg::kStreamRead);
        if (to->WriteAt(done, buffer.data(), chunk) != chunk) throw StreamError(msg::kStreamWrite);
        done += chunk;
    }
}

}  // namespace dbf
