// Language drivers: the one-byte ids and the names by which tables state the
// code page and locale of their text, and the rules that map between them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbf {

// Which column of the language driver table a search compares with.
enum class LanguageColumn : uint8_t { Locale, NameSuffix };

// Code page of an id; 0 for id 0 and ids not in the table.
int LanguageCodePage(uint8_t id);
// Locale identifier of an id (0x10000 and above never match a locale).
uint32_t LanguageLocale(uint8_t id);
// Name suffix of an id packed into an integer, first character in the
// lowest byte; false when the id has no suffix (no name is built for it).
bool LanguageNameSuffixKey(uint8_t id, uint32_t& key);
// The suffix as text ("" for the ids whose suffix is empty or missing).
std::string LanguageNameSuffix(uint8_t id);

// Packs up to three characters the way suffix keys are compared.
uint32_t PackSuffixKey(std::string_view text);

// The id whose code page equals codePage (any code page when 0) and whose
// entry in `column` equals key; among several, the last one of the dBase
// range wins unless preferFoxPro is set and one of the FoxPro range exists.
// 0 when nothing matches.
uint8_t FindLanguageDriver(int codePage, uint32_t key, LanguageColumn column, bool preferFoxPro);

// The id for a code page and locale; falls back to any code page with that locale.
uint8_t LanguageIdFor(int codePage, uint32_t locale, bool preferFoxPro);

// The language driver name for a code page and locale, e.g. "DBWINWE0" or
// "FOXDEWIN"; empty when no id matches.
std::string BuildLanguageDriverName(int codePage, uint32_t locale, bool foxPro);

// The id a language driver name stands for; 0 when none matches. A name
// whose code-page part is no number also gives 0 (see the .cpp).
uint8_t LanguageIdFromName(std::string_view name);

// The code page a dBase 7 language driver name states (0 when none).
int CodePageFromLanguageName(std::string_view name);

}  // namespace dbf
