/*
 * Sets up process-wide index state: the installed-locale list is built once and cached, and
 * StartIndexEngine builds it and registers the production-index and .cdx openers.
 */
#include "index/index_engine.h"

#include "index/cdx_table_index.h"
#include "index/table_indexes.h"
#include "platform/locale_text.h"
#include "storage/table_index.h"

namespace dbf {

const std::vector<uint32_t>& InstalledLocales()
{
    static const std::vector<uint32_t> locales = EnumerateInstalledLocales();
    return locales;
}

void StartIndexEngine()
{
    InstalledLocales();
    SetProductionIndexOpener(&OpenProductionIndexFile);
    SetStructuralCdxOpener(&OpenCdxTableIndex);
}

}  // namespace dbf
