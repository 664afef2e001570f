/*
 * Quotes a CSV field only when it holds a comma, quote, CR or LF, doubling each quote inside (a"b
 * becomes "a""b"); other text is returned unchanged.
 */
#include "csv_writer.h"

namespace dbftool {

std::string CsvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace dbftool
