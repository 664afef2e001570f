// Text on its way into a field, in the table's code page: a character the
// code page cannot hold is refused, naming the field and the character,
// rather than stored as "?" or a look-alike.
#pragma once

#include <string>
#include <string_view>

namespace dbf {

// UTF-8 text as bytes of the code page, for the field named.
std::string Utf8ToFieldText(const std::string& fieldName, int codePage, std::string_view utf8);
// Bytes of one code page as bytes of another, for the field named; the
// character is shown in the message in the first code page.
std::string TranslateFieldText(const std::string& fieldName, int fromCodePage, int toCodePage, std::string_view bytes);

}  // namespace dbf
