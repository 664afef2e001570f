// dbftool copy --create over every table of the shared corpus: the copy reads
// back as its source does, by our dump and by every other program installed
// that reads the source.
#include "mini_json.h"
#include "real_tables.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::Quote;
using dbftest::RealTable;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

std::string ReaderScript(const std::string& name)
{
    return (std::filesystem::path(__FILE__).parent_path() / "readers" / name).string();
}

// A JSON value as text again (members in their order).
std::string Render(const Json& v)
{
    switch (v.kind()) {
    case Json::Kind::Null: return "null";
    case Json::Kind::Boolean: return v.Bool() ? "true" : "false";
    case Json::Kind::Number: return v.Text();
    case Json::Kind::String: return "\"" + v.Text() + "\"";
    case Json::Kind::Array: {
        std::string out = "[";
        for (const Json& item : v.Items()) out += (out.size() > 1 ? "," : "") + Render(item);
        return out + "]";
    }
    default: {
        std::string out = "{";
        for (const auto& [key, member] : v.Members()) out += (out.size() > 1 ? "," : "") + key + ":" + Render(member);
        return out + "}";
    }
    }
}

// What info says of a table's layout and code page (not of its records,
// dates or neighbouring files).
std::string Layout(const std::string& infoJson)
{
    const Json info = Json::Parse(infoJson);
    std::string out;
    for (const char* key : {"format", "level", "version", "header_length", "record_length", "language_driver",
                            "language_driver_name", "table_code_page", "code_page", "memo", "fields"})
        if (info.Has(key)) out += std::string(key) + "=" + Render(info[key]) + "\n";
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Whether each physical record is deleted, as our dump says.
std::vector<bool> DeletedFlags(const std::string& path)
{
    std::vector<bool> flags;
    const ToolRun run = Dbftool({"dump", path, "--deleted"});
    for (const std::string& line : Lines(run.out)) flags.push_back(line.find("\"_deleted\":true}") != std::string::npos);
    return flags;
}

// Damaged sources that another reader reads otherwise than our engine does;
// the copy holds what the engine reads (and mends).
struct Mended {
    const char* table;
    const char* reader;
};
constexpr Mended kMended[] = {
    // Clipper memos end at one 0x1A, which python3-dbf keeps as part of the
    // text; the copy's memos end as dBase III's do (1A 1A).
    {"dans-dbf-lib/clipper5/cars/cars.DBF", "python3-dbf"},
    {"dans-dbf-lib/clipper5/types/MEMOTEST.DBF", "python3-dbf"},
    // The memo file is empty: every pointer points past its end.
    {"dans-dbf-lib/dbase3plus/fileExceptions/MEMEMPTY.DBF", "dbfread"},
    // Memo pointers that point into the middle of other memos.
    {"dans-dbf-lib/dbase3plus/fileExceptions/PNTRERR.DBF", "dbfread"},
    // The header states a record length shorter than the fields need.
    {"dbase-rs/stations_with_deleted.dbf", "dbfread"},
    // The header counts no records; the file holds two.
    {"lais-dbf_reader/dbase3_invalid_last_update.dbf", "Perl XBase"},
    // dbfread takes a dBase IV memo's stated total length (data + 8) for its
    // data length, so it reads 8 bytes past the memo's end of the source.
    {"dans-dbf-lib/dbase4/rndtrip/TABLE2.DBF", "dbfread"},
    {"dans-dbf-lib/dbase4/types/MEMOTEST.DBF", "dbfread"},
    {"ndbfreaderex/BDE_TEST_4_512.dbf", "dbfread"},
    {"ruby-dbf/dbase_8b.dbf", "dbfread"},
    // Memo blocks of 64 bytes, the first at block 1: dbfread reads them at
    // 512-byte offsets (garbage in the source, past the end in the copy).
    {"ndbfreaderex/BDE_TEST_4_64.dbf", "dbfread"},
    // Binary memos holding 1A 1A: these readers cut them where the engine
    // reads them whole.
    {"php-xbase/dBase/dBaseIII.dbf", "python3-dbf"},
    {"php-xbase/dBase/dBaseIII.dbf", "Perl XBase"},
    {"php-xbase/dBase/dBaseIII.dbf", "dbfread"},
    // GENERAL points at a memo of no bytes, which Perl reads as "" and the
    // engine as an empty memo; the copy stores an empty memo as no pointer.
    // dbfread reads this table's FoxPro memos otherwise than the other readers.
    {"php-xbase/foxpro/vfp.dbf", "Perl XBase"},
    {"php-xbase/foxpro/vfp.dbf", "dbfread"},
};

bool ReadsTheDamageOtherwise(const std::string& table, const std::string& reader)
{
    for (const Mended& m : kMended)
        if (table == m.table && reader == m.reader) return true;
    return false;
}

struct Reader {
    std::string name;
    std::string command;
    bool showsDeleted;  // prints deleted records too
};

std::vector<Reader> InstalledReaders()
{
    std::vector<Reader> readers = {
        {"python3-dbf", "/usr/bin/python3 " + Quote(ReaderScript("python_dbf_to_json.py")), true},
        {"Perl XBase", "/usr/bin/perl " + Quote(ReaderScript("xbase_to_json.pl")), false},
    };
    if (Shell("/usr/bin/python3 -c 'import dbfread'").status == 0)
        readers.push_back({"dbfread", "/usr/bin/python3 " + Quote(ReaderScript("dbfread_to_json.py")), false});
    return readers;
}

}  // namespace

TEST(DbftoolCopyCorpus, EveryTableCopiedWithCreateReadsBackAsItsSource)
{
    const std::vector<Reader> readers = InstalledReaders();
    int copied = 0;
    for (const auto& [path, facts] : dbftest::ExpectedTables().Members()) {
        if (!dbftest::EngineReads(facts)) continue;
        const std::string source = RealTable(path);
        const ToolRun sourceDump = Dbftool({"dump", source});
        // A table our dump refuses (damaged beyond reading) has nothing to copy.
        if (sourceDump.status != 0) continue;
        SCOPED_TRACE(path);
        TempDir dir;
        const std::string target = dir.File("copy.dbf");
        const ToolRun copy = Dbftool({"copy", source, target, "--create"});
        if (copy.status != 0) {
            ADD_FAILURE() << copy.err;
            continue;
        }
        ++copied;
        const ToolRun targetDump = Dbftool({"dump", target});
        EXPECT_EQ(targetDump.status, 0) << targetDump.err;
        EXPECT_EQ(targetDump.out, sourceDump.out);
        EXPECT_EQ(Layout(Dbftool({"info", "--json", target}).out), Layout(Dbftool({"info", "--json", source}).out));

        for (const Reader& reader : readers) {
            if (ReadsTheDamageOtherwise(path, reader.name)) continue;
            const ToolRun read = Shell(reader.command + " " + Quote(source));
            if (read.status != 0) continue;  // a table that reader cannot read
            std::vector<std::string> expected = Lines(read.out);
            if (reader.showsDeleted) {
                // The copy holds the live records only.
                const std::vector<bool> deleted = DeletedFlags(source);
                if (deleted.size() != expected.size()) continue;
                std::vector<std::string> live;
                for (size_t i = 0; i < expected.size(); ++i)
                    if (!deleted[i]) live.push_back(expected[i]);
                expected = live;
            }
            const ToolRun readCopy = Shell(reader.command + " " + Quote(target));
            EXPECT_EQ(readCopy.status, 0) << reader.name << ": " << readCopy.err;
            EXPECT_EQ(Lines(readCopy.out), expected) << reader.name;
        }
    }
    // The corpus is there and most of it is copied.
    EXPECT_GT(copied, 150);
}
