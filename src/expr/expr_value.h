// The kinds of values expression words produce, and the per-step limits.
#pragma once

#include <cstdint>

namespace dbf {

enum class ExprValueKind : uint8_t {
    vkInteger = 0,       // I: 32-bit signed, little-endian
    vkString = 1,        // S: zero-terminated text in the ANSI code page
    vkBoolean = 2,       // B: one byte, 0 or 1
    vkLargeInt = 3,      // L: 64-bit signed, little-endian
    vkFloat = 4,         // F: IEEE double
    vkDateTime = 5,      // D: double, days since 1899-12-30
    vkOpenBracket = 6,
    vkCloseBracket = 7,
    vkSeparator = 8,
    vkUnknown = 9,
};

// Maps the argument letters I, S, B, L, F, D; any other character is vkUnknown.
ExprValueKind KindFromLetter(char letter);

// An evaluation step has exactly this many argument slots.
inline constexpr int kMaxExprArgs = 6;

}  // namespace dbf
