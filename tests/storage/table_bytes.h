// Table files composed byte by byte for tests: a header in any of the four
// layouts, field descriptors, records and the end-of-file byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dbftest {

// One field descriptor: the name is cut to 11 bytes, or 31 in the dBase 7 form, and letter becomes
// the type byte.
struct FieldLayout {
    std::string name;
    char letter;
    int length;
    int decimals = 0;
    uint8_t flags = 0;     // 32-byte form, byte 18 (FoxPro 0x02: can be null)
    uint32_t autoInc = 0;  // 48-byte form, byte 42
};

// Describes a whole table file for TableBytes. Fields left at -1 are worked out by it, and setting
// them lets a test write a header that disagrees with the records.
struct TableLayout {
    uint8_t version = 0x03;
    uint8_t languageId = 0;                  // byte 29
    std::string languageName;                // dBase 7: bytes 32-63
    std::vector<FieldLayout> fields;
    std::vector<std::string> records;        // each RecordLength bytes, deletion flag first
    int headerCount = -1;                    // bytes 4-7; -1: the number of records
    int headerLength = -1;                   // bytes 8-9; -1: computed
    int recordLength = -1;                   // bytes 10-11; -1: 1 + sum of lengths
    bool terminator = true;
    bool eofByte = true;
    uint8_t productionIndex = 0;             // byte 28
    std::vector<uint8_t> afterTerminator;    // dBase 7 field properties and the like
    // Versions 0x04 and 0x8C both give 4 in the low three bits.
    bool dbase7() const { return (version & 7) == 4; }
    bool foxPro() const { return (version & 7) == 2 || (version & 7) == 5 || version == 0x30 || version == 0x31; }
};

// Builds the header first (prefix, descriptors, terminator, extra bytes, FoxPro padding) and fixes
// its length, then writes the count and lengths into bytes 4 to 11 and appends the records and the
// end byte.
inline std::vector<uint8_t> TableBytes(const TableLayout& layout)
{
    const bool d7 = layout.dbase7();
    const size_t prefix = d7 ? 68 : 32;
    const size_t descriptorSize = d7 ? 48 : 32;
    std::vector<uint8_t> bytes(prefix, 0);
    bytes[0] = layout.version;
    bytes[1] = 124;
    bytes[2] = 3;
    bytes[3] = 15;
    bytes[28] = layout.productionIndex;
    bytes[29] = layout.languageId;
    if (d7) std::memcpy(bytes.data() + 32, layout.languageName.data(), std::min<size_t>(31, layout.languageName.size()));
    int recordLength = 1;
    for (const FieldLayout& f : layout.fields) {
        std::vector<uint8_t> d(descriptorSize, 0);
        std::memcpy(d.data(), f.name.data(), std::min(f.name.size(), d7 ? size_t{31} : size_t{11}));
        if (d7) {
            d[32] = static_cast<uint8_t>(f.letter);
            d[33] = static_cast<uint8_t>(f.length);
            d[34] = static_cast<uint8_t>(f.decimals);
            for (int i = 0; i < 4; ++i) d[42 + i] = static_cast<uint8_t>(f.autoInc >> (8 * i));
        } else {
            d[11] = static_cast<uint8_t>(f.letter);
            d[16] = static_cast<uint8_t>(f.length & 0xFF);
            // FoxPro character fields keep the high byte of the length where the decimals go: a
            // length of 300 puts 44 in byte 16 and 1 in byte 17.
            d[17] = static_cast<uint8_t>(f.letter == 'C' && layout.foxPro() ? f.length >> 8 : f.decimals);
            d[18] = f.flags;
        }
        bytes.insert(bytes.end(), d.begin(), d.end());
        // Starting at 1 counts the deletion flag, so fields of 10 and 5 bytes give a record length
        // of 16.
        recordLength += f.length;
    }
    if (layout.terminator) bytes.push_back(0x0D);
    bytes.insert(bytes.end(), layout.afterTerminator.begin(), layout.afterTerminator.end());
    // The padding goes in before the header length is taken, so a computed length includes it.
    if (layout.foxPro()) bytes.resize(bytes.size() + 263, 0);
    const int headerLength = layout.headerLength >= 0 ? layout.headerLength : static_cast<int>(bytes.size());
    // A given header length pads with zeros or cuts off part of what was built.
    bytes.resize(static_cast<size_t>(headerLength), 0);
    if (layout.recordLength >= 0) recordLength = layout.recordLength;
    const uint32_t count = layout.headerCount >= 0 ? static_cast<uint32_t>(layout.headerCount)
                                                 : static_cast<uint32_t>(layout.records.size());
    // All multi-byte values are little-endian: a count of 300 is stored as 44, 1, 0, 0.
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    bytes[8] = static_cast<uint8_t>(headerLength & 0xFF);
    bytes[9] = static_cast<uint8_t>(headerLength >> 8);
    bytes[10] = static_cast<uint8_t>(recordLength & 0xFF);
    bytes[11] = static_cast<uint8_t>(recordLength >> 8);
    // Records go in as given, with no check against the record length.
    for (const std::string& r : layout.records) bytes.insert(bytes.end(), r.begin(), r.end());
    if (layout.eofByte) bytes.push_back(0x1A);
    return bytes;
}

}  // namespace dbftest
