// The process-wide settings of the engine: installed code pages, the code
// page and language driver of new and unlabelled tables, how currency fields
// map, and the name written into _DBASELOCK.
#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dbf {

class DbfGlobals {
public:
    DbfGlobals();

    // Picks the language driver of new tables for a code page and the user's locale.
    uint8_t ChooseLanguageForCodePage(int codePage);
    bool IsCodePageInstalled(int codePage) const;
    void ReadMachineName();

    std::vector<int32_t> InstalledCodePages;
    bool CurrencyAsBCD = true;
    int32_t FallbackCodePage = 0;
    uint8_t NewTableLanguageId = 0;
    std::string LockHolderName;
    int32_t LockHolderNameLength = 0;
    // The file system that files opened from then on reach the disk through
    // (a test puts one that fails on cue here). Never null.
    FileSystem* Files = &PosixFileSystem();
};

// The one DbfGlobals of the process, made on first use and kept to the end.
DbfGlobals& EngineGlobals();

}  // namespace dbf
