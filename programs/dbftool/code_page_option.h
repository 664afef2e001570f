// --codepage N of create and copy --create: a Windows or DOS code page
// number and the language driver a new table states it with.
#pragma once

#include "storage/table_format.h"

#include <cstdint>
#include <string>

namespace dbftool {

// The language driver id for the code page given as text: the usual code
// page mark where there is one (1252 is 0x03, 866 0x65, 1251 0xC9 ...), else
// the first driver of the table format's range with that code page. Raises
// UsageError for a text that is no number, or a code page no driver states.
uint8_t LanguageDriverForCodePage(const std::string& text, dbf::TableFormat format);

// Whether the text names UTF-8 ("utf-8", "utf8" in any case, or 65001), which
// a table states by a .cpg code-page file and language driver 0.
bool NamesUtf8(const std::string& text);

}  // namespace dbftool
