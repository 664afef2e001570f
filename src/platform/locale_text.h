// Locale services on text in Windows code pages: collation of two texts for a
// locale (CompareStringA), case mapping that keeps the byte length
// (CharUpperA/CharLowerA), and the installed locales. Everything is
// backed by ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace dbf {

// Compares two texts by the collation of a locale (an LCID), the texts taken in
// that locale's ANSI code page: negative, zero or positive. Tertiary strength;
// with ignoreCase, secondary strength (case differences do not count).
int CompareLocaleText(uint32_t lcid, bool ignoreCase, std::string_view a, std::string_view b);

// The same with the code page of the texts given explicitly.
int CompareLocaleText(uint32_t lcid, int codePage, bool ignoreCase, std::string_view a, std::string_view b);

// Whether the two texts collate equal (CompareLocaleText gives zero). Equal
// bytes, and printable ASCII under a case-sensitive collation that ignores
// no printable character in a code page that keeps ASCII, are answered
// without decoding the texts.
bool LocaleTextEqual(uint32_t lcid, int codePage, bool ignoreCase, std::string_view a, std::string_view b);
// Whether distinct texts of printable ASCII never collate equal under the
// locale's collation (case-sensitive, ignoring no printable character).
bool AsciiTextsCollateApart(uint32_t lcid, bool ignoreCase);

// Maps the text in place to upper or lower case, the bytes taken in the code
// page. The byte length never changes: a character whose mapped form does not
// fit in the same bytes of that code page stays as it is.
void UpperCaseText(int codePage, char* text, size_t length);
void LowerCaseText(int codePage, char* text, size_t length);

// The same in the system's ANSI code page.
void UpperCaseAnsi(char* text, size_t length);
void LowerCaseAnsi(char* text, size_t length);

// The LCIDs of the locales ICU knows, ascending, each once.
std::vector<uint32_t> EnumerateInstalledLocales();

}  // namespace dbf
