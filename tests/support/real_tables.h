// The facts that testdata/real/expected.json states about the shared tables,
// and which of them the engine reads.
#pragma once

#include "mini_json.h"
#include "test_support.h"

#include <cstdint>
#include <fstream>
#include <map>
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
// only type letters it knows (Visual FoxPro's V, Q and W in FoxPro tables),
// at least one field, and a header that holds one descriptor. The rest (the
// dBase II layout, a one-byte file, a table without fields) must end in an
// error.
inline bool EngineReads(const Json& facts)
{
    if (!facts.Has("version_byte") || facts["version_byte"].IsNull()) return false;
    const int version = std::stoi(facts["version_byte"].Text(), nullptr, 16);
    const int low = version & 7;
    const bool known = low == 3 || low == 4 || low == 5 || (low == 2 && version != 0x02) || version == 0x30 ||
                       version == 0x31;
    if (!known) return false;
    const bool foxPro = low == 2 || low == 5 || low == 0 || low == 1;
    const std::string letters = foxPro ? "CNFLDMBGI+O@TY0VQW" : "CNFLDMBGI+O@TY0";
    long needed = 1;
    for (const Json& f : facts["fields"].Items()) {
        const std::string letter = f["type"].Text();
        if (letter.size() != 1 || letters.find(letter[0]) == std::string::npos) return false;
        needed += static_cast<long>(f["length"].Number()) +
                  (foxPro && letter == "C" ? 256 * static_cast<long>(f["decimals"].Number()) : 0);
    }
    // A record length that disagrees with the fields, in a file of whole
    // records (and perhaps the end-of-file byte) of neither length.
    const long stated = static_cast<long>(facts["record_length"].Number());
    if (stated != needed) {
        const long data = static_cast<long>(facts["file_size"].Number() - facts["header_length"].Number());
        const bool eof = facts.Has("last_byte_hex") && facts["last_byte_hex"].Text() == "1a";
        auto fits = [&](long length) {
            return length > 0 && data >= 0 && (data % length == 0 || (data % length == 1 && eof));
        };
        if (!(stated > needed && fits(stated)) && !fits(needed)) return false;
    }
    return true;
}

// The records the engine reads: the file's whole slots, except in tables
// whose slots are not all records (old bytes after the end-of-file byte, a
// NUL slot past the header's count).
inline int ExpectedRecordCount(const std::string& path, const Json& facts)
{
    static const std::map<std::string, int> counts = {
        {"dans-dbf-lib/dbase3plus/rndtrip/TABLE2.DBF", 1},
        {"dans-dbf-lib/dbase3plus/usage/MYTABLE.DBF", 3},
        {"javadbf/bug-33-corrupted-file-sync-mode/myfileafter-corrupted.dbf", 1}};
    const auto found = counts.find(path);
    return found != counts.end() ? found->second : static_cast<int>(facts["records_physically_present"].Number());
}

// The record length the engine reads with: the header's, or the fields' own
// where the header states less than they need.
inline int ExpectedRecordLength(const std::string& path, const Json& facts)
{
    return path == "dbase-rs/stations_with_deleted.dbf" ? 1017 : static_cast<int>(facts["record_length"].Number());
}

// Whether a field of the facts keeps its value in the memo file (Visual
// FoxPro's 8-byte B field is a double).
inline bool IsMemoField(const Json& field, int level)
{
    const std::string letter = field["type"].Text();
    if (letter == "B") return !(level == 25 && field["length"].Number() == 8);
    return letter == "M" || letter == "G" || letter == "W";
}

}  // namespace dbftest
