// Whether a code page holds every character of a text: conversion puts a
// substitute or a look-alike in place of a character a page lacks, which
// would change stored text without a word.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dbf {

// The first character of the UTF-16 text that the code page cannot hold as
// itself (its bytes would read back as another character); none when it
// holds them all, or when the code page is not available.
std::optional<char32_t> FirstCharacterNotHeld(int codePage, std::u16string_view text);

// The character as UTF-16 units.
std::u16string CharacterUnits(char32_t character);

}  // namespace dbf
