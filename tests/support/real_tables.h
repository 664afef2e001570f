// The facts that testdata/real/expected.json states about the shared tables,
// and which of them the engine reads.
#pragma once

#include "mini_json.h"
#include "test_support.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace dbftest {

inline const Json& ExpectedTables()
{
    static const Json tables = [] {
        std::ifstream in(RealTable("expected.json"));
        std::stringstream text;
        text << in.rdbuf();
        return Json::Parse(text.str())["tables"];
    }();
    return tables;
}

// Text that the expected facts hold as Latin-1 characters, back to its bytes.
inline std::string Latin1Bytes(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            out += '?';
        }
    }
    return out;
}

inline std::string AsciiUpper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Whether the engine reads the table: a version byte of the four formats and
// only type letters it knows, at least one field, and a header that holds one
// descriptor. The rest (the dBase II layout, Visual FoxPro's own field types,
// a one-byte file, a table without fields) must end in an error.
inline bool EngineReads(const Json& facts)
{
    if (!facts.Has("version_byte") || facts["version_byte"].IsNull()) return false;
    const int version = std::stoi(facts["version_byte"].Text(), nullptr, 16);
    const int low = version & 7;
    const bool known = low == 3 || low == 4 || low == 5 || (low == 2 && version != 0x02) || version == 0x30 ||
                       version == 0x31;
    if (!known || facts["fields"].Size() == 0) return false;
    for (const Json& f : facts["fields"].Items()) {
        const std::string letter = f["type"].Text();
        if (letter.size() != 1 || std::string("CNFLDMBGI+O@TY0").find(letter[0]) == std::string::npos) return false;
    }
    return true;
}

}  // namespace dbftest
