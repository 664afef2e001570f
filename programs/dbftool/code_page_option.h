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

}  // namespace dbftool
