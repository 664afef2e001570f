// Puts a file system in place as the engine's (EngineGlobals().Files) for the
// length of a scope, so that every file the engine opens meanwhile uses it.
#pragma once

#include "platform/file_system.h"
#include "storage/dbf_globals.h"

namespace dbftest {

class ScopedEngineFileSystem {
public:
    explicit ScopedEngineFileSystem(dbf::FileSystem& files) : previous_(dbf::EngineGlobals().Files)
    {
        dbf::EngineGlobals().Files = &files;
    }
    ~ScopedEngineFileSystem() { dbf::EngineGlobals().Files = previous_; }
    ScopedEngineFileSystem(const ScopedEngineFileSystem&) = delete;
    ScopedEngineFileSystem& operator=(const ScopedEngineFileSystem&) = delete;

private:
    dbf::FileSystem* previous_;
};

}  // namespace dbftest
