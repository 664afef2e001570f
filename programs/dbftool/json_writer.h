// Writing JSON text: string escaping and numbers in JSON's form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbftool {

// The JSON string literal of UTF-8 text, quotes included.
std::string JsonString(std::string_view text);
// The shortest text that reads back as the same double; "null" for NaN and infinities.
std::string JsonNumber(double value);

}  // namespace dbftool
