// Copies a file's bytes into another through the file system's files.
#include "platform/file_copy.h"

#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/paths.h"

#include <algorithm>
#include <vector>

namespace dbf {

void CopyFileContents(FileSystem& files, const std::string& source, const std::string& target)
{
    const std::unique_ptr<File> from = files.OpenHeldForReading(NativePath(source));
    const std::unique_ptr<File> to = files.Create(NativePath(target));
    // The size is read once, so bytes the source gains during the copy are not copied.
    const int64_t size = from->Size();
    // The buffer is the smaller of the file and 1 MiB. An empty source gives an empty buffer and
    // no loop pass, so the target is left empty.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(size, 1 << 20)));
    for (int64_t done = 0; done < size;) {
        const int64_t chunk = std::min<int64_t>(size - done, static_cast<int64_t>(buffer.size()));
        // Each chunk lands at the same offset in both files. Any short count, a failed read's -1
        // included, raises StreamError.
        if (from->ReadAt(done, buffer.data(), chunk) != chunk) throw StreamError(msg::kStreamRead);
        if (to->WriteAt(done, buffer.data(), chunk) != chunk) throw StreamError(msg::kStreamWrite);
        done += chunk;
    }
}

}  // namespace dbf
