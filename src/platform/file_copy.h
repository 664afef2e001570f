// Whole-file copies through two file streams, as both programs make them:
// the song merger for new collections, the reset utility for its four copies.
#pragma once

#include <string>

namespace dbf {

// Opens source for reading (taking no share lock), creates target or empties
// it (FileStream::Create), copies source's whole size from its start into
// target, then frees target's stream and source's. Both names are engine paths
// (drive form, mapped by NativePath). Errors are the file streams': a source
// that cannot be opened, a target that cannot be created or is in use (both
// FileOpenError), a short read or write (StreamError "Stream read error" /
// "Stream write error").
void CopyFileContents(const std::string& source, const std::string& target);

}  // namespace dbf
