// The "=" of a text with a star pattern, as the rule has it ("abc*" a prefix,
// "*abc" a suffix, "*abc*" a part, else the whole text, each compared in the
// locale's collation), and the shortcut that decides the common case on the
// bytes alone.
#pragma once

#include <cstdint>
#include <string_view>

namespace dbf {

// The rule itself: texts in codePage, compared in the collation of lcid.
bool StarMatchByRule(uint32_t lcid, int codePage, bool ignoreCase, std::string_view value, std::string_view pattern);

// A pattern without a leading star (the whole text, or a prefix ended by a
// star) decided on the bytes: true with the rule's result when equal bytes
// decide it, or when the texts compared are printable ASCII and asciiApart
// (distinct ASCII texts never match: AsciiTextsCompareApart); false when
// only the rule can tell. Case-sensitive comparison only.
bool StarPrefixOnBytes(std::string_view value, std::string_view pattern, bool asciiApart, bool& result);

// Whether distinct printable ASCII texts in codePage never collate equal in
// the user's locale, case-sensitively; remembered per thread.
bool AsciiTextsCompareApart(int codePage);

}  // namespace dbf
