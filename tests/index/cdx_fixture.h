// Small FoxPro compound index files built byte by byte for the tests: a
// file header, a one-tag directory, the tag's header, then the pages a test
// lays out (leaves with uncompressed entries, interior nodes), so that a
// test can link pages in ways no sound file does.
#pragma once

#include "platform/byte_order.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace cdxtest {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr int64_t kTagHeader = 1536;
constexpr int64_t kFirstPage = 2560;  // where the tag's pages start

inline int64_t PageAt(int i) { return kFirstPage + 512 * i; }

struct Entry {
    std::string key;  // keyLength bytes, fill included
    uint32_t recNo;
    uint32_t child = 0;  // interior entries
};

// A leaf of 3-byte entries (16-bit record numbers, 4 bits each for the
// duplicate and trailing counts), every key byte stored.
inline std::vector<uint8_t> LeafPage(uint16_t attributes, uint32_t left, uint32_t right,
                                     const std::vector<Entry>& entries)
{
    std::vector<uint8_t> page(512, 0);
    dbf::WriteLE16(page.data(), attributes | 2);
    dbf::WriteLE16(page.data() + 2, static_cast<uint16_t>(entries.size()));
    dbf::WriteLE32(page.data() + 4, left);
    dbf::WriteLE32(page.data() + 8, right);
    dbf::WriteLE32(page.data() + 14, 0xFFFF);
    page[18] = 0x0F;
    page[19] = 0x0F;
    page[20] = 16;
    page[21] = 4;
    page[22] = 4;
    page[23] = 3;
    size_t position = 512;
    size_t used = 0;
    for (size_t j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        page[24 + 3 * j] = static_cast<uint8_t>(e.recNo);
        page[25 + 3 * j] = static_cast<uint8_t>(e.recNo >> 8);
        page[26 + 3 * j] = 0;
        position -= e.key.size();
        std::memcpy(page.data() + position, e.key.data(), e.key.size());
        used += 3 + e.key.size();
    }
    dbf::WriteLE16(page.data() + 12, static_cast<uint16_t>(488 - used));
    return page;
}

inline std::vector<uint8_t> InteriorPage(uint16_t attributes, uint32_t left, uint32_t right,
                                         const std::vector<Entry>& entries)
{
    std::vector<uint8_t> page(512, 0);
    dbf::WriteLE16(page.data(), attributes & ~2);
    dbf::WriteLE16(page.data() + 2, static_cast<uint16_t>(entries.size()));
    dbf::WriteLE32(page.data() + 4, left);
    dbf::WriteLE32(page.data() + 8, right);
    size_t at = 12;
    for (const Entry& e : entries) {
        std::memcpy(page.data() + at, e.key.data(), e.key.size());
        dbf::WriteBE32(page.data() + at + e.key.size(), e.recNo);
        dbf::WriteBE32(page.data() + at + e.key.size() + 4, e.child);
        at += e.key.size() + 8;
    }
    return page;
}

// An index header: root, key length, options, order and expressions.
inline std::vector<uint8_t> HeaderPages(uint32_t root, uint16_t keyLength, uint8_t options, const std::string& key,
                                        const std::string& forText = "", bool descending = false)
{
    std::vector<uint8_t> header(1024, 0);
    dbf::WriteLE32(header.data(), root);
    dbf::WriteLE16(header.data() + 12, keyLength);
    header[14] = options;
    header[15] = 1;
    dbf::WriteLE16(header.data() + 502, descending ? 1 : 0);
    dbf::WriteLE16(header.data() + 504, static_cast<uint16_t>(key.size() + 1));
    dbf::WriteLE16(header.data() + 506, static_cast<uint16_t>(forText.size() + 1));
    dbf::WriteLE16(header.data() + 508, 0);
    dbf::WriteLE16(header.data() + 510, static_cast<uint16_t>(key.size() + 1));
    std::memcpy(header.data() + 512, key.data(), key.size());
    std::memcpy(header.data() + 512 + key.size() + 1, forText.data(), forText.size());
    return header;
}

// A compound file with one tag, named tagName, whose root is the first of
// pages (each 512 bytes, laid out from kFirstPage on).
inline std::vector<uint8_t> CompoundFile(const std::string& tagName, uint16_t keyLength, uint8_t tagOptions,
                                         const std::vector<std::vector<uint8_t>>& pages,
                                         const std::string& expression = "F")
{
    std::vector<uint8_t> file = HeaderPages(1024, 10, 0xE0, "");
    std::string directoryKey = tagName;
    directoryKey.resize(10, ' ');
    const std::vector<uint8_t> directory =
        LeafPage(1, kNone, kNone, {{directoryKey, static_cast<uint32_t>(kTagHeader)}});
    file.insert(file.end(), directory.begin(), directory.end());
    const std::vector<uint8_t> tag = HeaderPages(static_cast<uint32_t>(kFirstPage), keyLength, tagOptions, expression);
    file.insert(file.end(), tag.begin(), tag.end());
    for (const auto& page : pages) file.insert(file.end(), page.begin(), page.end());
    return file;
}

}  // namespace cdxtest
