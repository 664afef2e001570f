// Whole-file copies through a file system, as both programs make them: the
// song merger for new collections, the reset utility for its four copies.
#pragma once

#include <string>

namespace dbf {

class FileSystem;

// Opens source for reading, held against writers that want it alone
// (FileSystem::OpenHeldForReading), creates target or empties it
// (FileSystem::Create), copies source's whole size from its start into
// target, then frees target's file and source's. Both names are engine paths
// (drive form, mapped by NativePath). Errors are the files': a source that
// cannot be opened or is held alone, a target that cannot be created or is
// in use (both FileOpenError), a short read or write (StreamError "Stream
// read error" / "Stream write error").
void CopyFileContents(FileSystem& files, const std::string& source, const std::string& target);

}  // namespace dbf
