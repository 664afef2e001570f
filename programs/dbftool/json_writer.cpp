/*
 * Builds pieces of JSON text without keeping any state. JsonString escapes UTF-8 bytes into a
 * quoted literal, and JsonNumber renders a double.
 */
#include "json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace dbftool {

std::string JsonString(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    out += '"';
    return out;
}

std::string JsonNumber(double value)
{
    if (!std::isfinite(value)) return "null";
    // Negative zero compares equal to 0, so it also prints as "0".
    if (value == 0) return "0";
    char buffer[64];
    // to_chars without a format gives the shortest text that reads back as the same double.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace dbftool
