// What the tests of .cdx upkeep share: the compound index files other
// programs wrote, the table beside each, walks of a tag by this engine and
// by Perl's XBase::Index (an independent reader), and a brute-force list
// of the entries a tag should hold.
#pragma once

#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "platform/ascii.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace cdxwrite {

namespace fs = std::filesystem;

inline std::string Hex(const uint8_t* bytes, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

struct Entry {
    std::string key;  // hex, fill included
    uint32_t recNo;
    bool operator==(const Entry&) const = default;
    bool operator<(const Entry& other) const
    {
        return key != other.key ? key < other.key : recNo < other.recNo;
    }
};

inline std::vector<Entry> Walk(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag)
{
    std::vector<Entry> entries;
    dbf::CdxCursor cursor(file, tag);
    for (bool on = cursor.First(); on; on = cursor.Next())
        entries.push_back({Hex(cursor.Key(), static_cast<size_t>(cursor.KeyLength())), cursor.RecNo()});
    return entries;
}

inline bool HavePerlXBase() { return dbftest::Shell("/usr/bin/perl -MXBase::Index -e 1 2>/dev/null").status == 0; }

// Perl's walk of every tag: name -> entries, each key completed with the
// tag's fill (Perl leaves out the bytes trailing compression cut off).
inline std::map<std::string, std::vector<Entry>> PerlWalk(const std::string& path,
                                                          const std::map<std::string, std::pair<int, char>>& tags)
{
    const std::string script = dbftest::SharedDir() + "/testdata/cdx/perl-walk.pl";
    const dbftest::ToolRun run = dbftest::Shell("/usr/bin/perl " + dbftest::Quote(script) + " " + dbftest::Quote(path));
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, std::vector<Entry>> walks;
    std::vector<Entry>* current = nullptr;
    std::string fillHex;
    size_t keyHexLength = 0;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("TAG ", 0) == 0) {
            const std::string name = line.substr(4);
            current = &walks[name];
            const auto found = tags.find(name);
            keyHexLength = found == tags.end() ? 0 : static_cast<size_t>(found->second.first) * 2;
            fillHex = found != tags.end() && found->second.second == ' ' ? "20" : "00";
            continue;
        }
        const size_t space = line.rfind(' ');
        if (!current || space == std::string::npos) continue;
        std::string key = line.substr(0, space);
        while (key.size() < keyHexLength) key += fillHex;
        current->push_back({key, static_cast<uint32_t>(std::stoul(line.substr(space + 1)))});
    }
    return walks;
}

// The tags of a file as PerlWalk wants them: key length and fill.
inline std::map<std::string, std::pair<int, char>> TagShapes(const dbf::CdxFile& file)
{
    std::map<std::string, std::pair<int, char>> shapes;
    for (const dbf::CdxTagInfo& tag : file.Tags())
        shapes[tag.name] = {tag.keyLength, static_cast<char>(tag.Fill())};
    return shapes;
}

// Every .cdx and .dcx under the shared test data.
inline std::vector<fs::path> CompoundIndexFiles()
{
    std::vector<fs::path> files;
    for (const char* folder : {"testdata/real", "testdata/cdx"}) {
        const fs::path root = fs::path(dbftest::SharedDir()) / folder;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            const std::string extension = dbf::AsciiUpperText(entry.path().extension().string());
            if (entry.is_regular_file() && (extension == ".CDX" || extension == ".DCX")) files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline fs::path TableBeside(const fs::path& index)
{
    for (const char* extension : {".dbf", ".DBF", ".dbc", ".DBC"}) {
        fs::path table = index;
        table.replace_extension(extension);
        if (fs::exists(table)) return table;
    }
    return {};
}

}  // namespace cdxwrite
