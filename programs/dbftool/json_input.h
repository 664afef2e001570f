// Reading the JSON lines that `dump` writes: one object of scalar values a line.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbftool {

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;  // a number as written, or a string's UTF-8 text
};

// The members of one object, in the order written.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

class JsonInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses a line that holds exactly one JSON object whose values are null,
// true, false, numbers or strings. Raises JsonInputError naming the column of
// the first fault (nested values, duplicate keys, bad escapes, trailing text).
JsonObject ParseJsonObjectLine(std::string_view line);

}  // namespace dbftool
