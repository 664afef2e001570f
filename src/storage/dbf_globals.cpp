/*
 * Builds the one process-wide DbfGlobals on first use. The constructor sets the fallback code page
 * and the new-table language driver from the ANSI code page, maps currency as BCD, lists the
 * installed code pages once and takes the lock holder name from the machine name.
 */
#include "storage/dbf_globals.h"

#include "platform/code_pages.h"
#include "platform/system_info.h"
#include "storage/language_drivers.h"

#include <algorithm>
#include <memory>

namespace dbf {

DbfGlobals::DbfGlobals()
{
    FallbackCodePage = AnsiCodePage();
    ChooseLanguageForCodePage(AnsiCodePage());
    CurrencyAsBCD = true;
    for (int codePage : EnumerateInstalledCodePages()) InstalledCodePages.push_back(codePage);
    ReadMachineName();
}

uint8_t DbfGlobals::ChooseLanguageForCodePage(int codePage)
{
    NewTableLanguageId = LanguageIdFor(codePage, UserDefaultLcid(), false);
    return NewTableLanguageId;
}

bool DbfGlobals::IsCodePageInstalled(int codePage) const
{
    return std::find(InstalledCodePages.begin(), InstalledCodePages.end(), codePage) != InstalledCodePages.end();
}

void DbfGlobals::ReadMachineName()
{
    // The system call fills a 16-character buffer: at most 15 characters.
    LockHolderName = ComputerName().substr(0, 15);
    LockHolderNameLength = static_cast<int32_t>(LockHolderName.size());
}

DbfGlobals& EngineGlobals()
{
    // A function-local static, so it is made on the first call and only once, even when threads
    // call at the same time.
    static const std::unique_ptr<DbfGlobals> globals = std::make_unique<DbfGlobals>();
    return *globals;
}

}  // namespace dbf
