// Copying bytes out of a shared file mapping without dying when the file is
// cut short underneath it: another process that truncates a mapped file turns
// the next touch of a page past the new end into SIGBUS. The copy catches
// that signal on its own thread and reports failure instead.
#pragma once

#include <cstddef>

namespace dbf {

// Copies count bytes from mapped memory; false when a page of the source is
// no longer backed by the file (the destination then holds an unknown part).
bool GuardedMappedCopy(void* destination, const void* source, size_t count);

}  // namespace dbf
