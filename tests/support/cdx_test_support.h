// What the tests of FoxPro compound indexes share: keys as hex text, a tag's
// walk by this engine, Perl's XBase::Index walk of a file (an independent
// reader), the .cdx and .dcx files of the shared test data with the table
// beside each, copies of sample tables and record edits through a table.
#pragma once

#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "platform/ascii.h"
#include "process.h"
#include "storage/dbf_file.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace cdxsupport {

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

// An entry of a tag: its key as hex and its record number.
struct Entry {
    std::string key;
    uint32_t recNo;
    bool operator==(const Entry&) const = default;
    bool operator<(const Entry& other) const
    {
        return key != other.key ? key < other.key : recNo < other.recNo;
    }
};

inline void PrintTo(const Entry& entry, std::ostream* out) { *out << entry.key << " " << entry.recNo; }

// This engine's walk of a tag in stored order (read backwards, then
// reversed, with backwards).
inline std::vector<Entry> Walk(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag, bool backwards = false)
{
    std::vector<Entry> entries;
    dbf::CdxCursor cursor(file, tag);
    for (bool on = backwards ? cursor.Last() : cursor.First(); on; on = backwards ? cursor.Prior() : cursor.Next())
        entries.push_back({Hex(cursor.Key(), static_cast<size_t>(cursor.KeyLength())), cursor.RecNo()});
    if (backwards) std::reverse(entries.begin(), entries.end());
    return entries;
}

inline bool HavePerlXBase() { return dbftest::Shell("/usr/bin/perl -MXBase::Index -e 1 2>/dev/null").status == 0; }

// The key length and fill byte of each tag, by name.
using TagShapes = std::map<std::string, std::pair<int, char>>;

inline TagShapes ShapesOf(const dbf::CdxFile& file)
{
    TagShapes shapes;
    for (const dbf::CdxTagInfo& tag : file.Tags()) shapes[tag.name] = {tag.keyLength, static_cast<char>(tag.Fill())};
    return shapes;
}

// Perl's walk of every tag of a compound file (or of a compact .idx):
// name -> entries. Perl leaves out the fill bytes trailing compression cut
// off: the keys of the tags shapes names are completed with their fill.
inline std::map<std::string, std::vector<Entry>> PerlWalk(const std::string& path, const TagShapes& shapes = {},
                                                          bool compound = true)
{
    const std::string script = dbftest::SharedDir() + "/testdata/cdx/perl-walk.pl";
    const dbftest::ToolRun run = dbftest::Shell("/usr/bin/perl " + dbftest::Quote(script) + " " +
                                                dbftest::Quote(path) + (compound ? "" : " compact"));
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
            const auto found = shapes.find(name);
            keyHexLength = found == shapes.end() ? 0 : static_cast<size_t>(found->second.first) * 2;
            fillHex = found != shapes.end() && found->second.second == ' ' ? "20" : "00";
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

// The table an index file belongs to, or an empty path.
inline fs::path TableBeside(const fs::path& index)
{
    for (const char* extension : {".dbf", ".DBF", ".dbc", ".DBC"}) {
        fs::path table = index;
        table.replace_extension(extension);
        if (fs::exists(table)) return table;
    }
    return {};
}

// Copies of files of a folder of the shared test data into dir; returns
// the path of the first (the table).
inline std::string CopySample(const dbftest::TempDir& dir, const std::string& folder,
                              const std::vector<std::string>& files)
{
    for (const std::string& name : files)
        dbftest::WriteFileBytes(dir.File(name), dbftest::ReadFileBytes(dbftest::SharedDir() + "/" + folder + "/" + name));
    return dir.File(files.front());
}

// Changes a record through the table as a program does; a record the
// change marks deleted is noted as such.
inline void EditRecord(dbf::DbfFile& table, int32_t number, const std::function<void(uint8_t*)>& change)
{
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    table.BeginRecordEdit(number, record.data());
    change(record.data());
    if (record[0] == '*') table.NoteRecordDeleted(number, record.data());
    table.FinishRecordEdit(number, record.data());
}

// Two children that each said ready ('r') are let go together ('g') and
// must both end well.
inline void RunTogether(dbftest::ChildProcess& one, dbftest::ChildProcess& two)
{
    ASSERT_EQ(one.Receive(), 'r');
    ASSERT_EQ(two.Receive(), 'r');
    one.Send('g');
    two.Send('g');
    EXPECT_EQ(one.Wait(), 0);
    EXPECT_EQ(two.Wait(), 0);
}

}  // namespace cdxsupport
