// FoxPro's expressions in this engine's language: where the two read the
// same text differently, the FoxPro text is rewritten so that it computes
// what FoxPro computes (STR of a number without a width is 10 characters
// wide in FoxPro).
#pragma once

#include <string>
#include <string_view>

namespace dbf {

std::string FoxProExpression(std::string_view text);

}  // namespace dbf
