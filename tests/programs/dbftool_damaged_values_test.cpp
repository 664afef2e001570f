// Values that other programs stored oddly or that damage changed, as dump
// shows them: no value where the bytes spell none, never a made-up one, and
// one damaged value never ends the dump.
#include "../storage/table_bytes.h"
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::RealTable;
using dbftest::ToolRun;

namespace {

std::vector<Json> DumpLines(const std::string& path)
{
    const ToolRun run = Dbftool({"dump", path, "--deleted"});
    EXPECT_EQ(run.status, 0) << path << ": " << run.err;
    std::vector<Json> lines;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) lines.push_back(Json::Parse(line));
    return lines;
}

std::string Le32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

}  // namespace

TEST(DbftoolDamagedValues, RealTablesReadAsTheirBytesSpell)
{
    {
        // F(20,0) holding 10^19: beyond 64 bits, read as the double it spells.
        const std::vector<Json> lines = DumpLines(RealTable("dans-dbf-lib/dbase4/types/FLOAT.DBF"));
        ASSERT_EQ(lines.size(), 4u);
        ASSERT_EQ(lines[3]["FLOAT2"].kind(), Json::Kind::Number);
        EXPECT_DOUBLE_EQ(lines[3]["FLOAT2"].Number(), 1e19);
        EXPECT_EQ(lines[0]["FLOAT2"].Text(), "1234567890123450000");  // whole numbers stay exact
    }
    {
        // "1,200.00" is no number.
        const std::vector<Json> lines = DumpLines(RealTable("php-xbase/socios.dbf"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_TRUE(lines[1]["SALARIO"].IsNull());
        EXPECT_DOUBLE_EQ(lines[2]["SALARIO"].Number(), 600);
    }
    {
        // A 0x8B table without a language driver is dBase IV: its memos read.
        const std::vector<Json> lines = DumpLines(RealTable("dans-dbf-lib/dbase4/types/MEMOTEST.DBF"));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0]["MEMO"].Text(), "m");
        EXPECT_TRUE(lines[1]["MEMO"].IsNull());
        EXPECT_EQ(lines[2]["MEMO"].Text().substr(0, 20), "This is a very long ");
    }
    {
        // Code page 437: the picture keeps its bytes 0x1A, 0x1C and 0x7F (counted in the .dbt).
        const std::vector<Json> lines = DumpLines(RealTable("javadbf/inventory.dbf"));
        ASSERT_FALSE(lines.empty());
        const std::string picture = lines[0]["PICTURE"].Text();
        EXPECT_NE(picture.find("GIF87a"), std::string::npos);
        EXPECT_EQ(std::count(picture.begin(), picture.end(), '\x1A'), 53);
        EXPECT_EQ(std::count(picture.begin(), picture.end(), '\x1C'), 57);
        EXPECT_EQ(std::count(picture.begin(), picture.end(), '\x7F'), 43);
    }
    {
        // A table without fields: its one record, with nothing in it.
        const ToolRun run = Dbftool({"dump", RealTable("ruby-dbf/polygon.dbf")});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "{}\n");
    }
    for (const char* table : {"lais-dbf_reader/dbase3_invalid_fields.dbf", "lais-dbf_reader/dbase3_invalid_fields_type.dbf"}) {
        // A record length that disagrees with the fields, in a file of whole records of neither.
        const ToolRun run = Dbftool({"dump", RealTable(table)});
        EXPECT_EQ(run.status, 1) << table;
        EXPECT_EQ(run.out, "") << table;
        EXPECT_NE(run.err.find("the header's record length 77 disagrees with the 58 bytes its fields need"),
                  std::string::npos)
            << run.err;
    }
}

// Dates that name no day, date-times out of range, numbers beyond 64 bits and
// damaged length marks: each reads as null (or its double, or the bytes within
// its field), and the dump goes on with the next record.
TEST(DbftoolDamagedValues, DamagedValuesReadNullAndTheDumpGoesOn)
{
    dbftest::TempDir dir;
    {
        dbftest::TableLayout layout;
        layout.version = 0x30;
        layout.fields = {{"DAY", 'D', 8}, {"WHEN", 'T', 8}, {"BIG", 'N', 20}};
        const std::string noon = Le32(2451545) + Le32(43200000);
        layout.records = {
            " 20230229" + Le32(5) + Le32(1) + "-9223372036854775809",
            " 19991399" + Le32(2451545) + Le32(86400000) + " 9223372036854775807",
            " 2023-1-1" + Le32(0x7FFFFFFF) + Le32(0) + "               1,200",
            std::string(" 202402\0\0", 9) + noon + "                  12",
            " 20240229" + noon + "                  12",
        };
        for (std::string& r : layout.records) r.resize(1 + 8 + 8 + 20, ' ');
        dbftest::WriteFileBytes(dir.File("dates.dbf"), dbftest::TableBytes(layout));
        const std::vector<Json> lines = DumpLines(dir.File("dates.dbf"));
        ASSERT_EQ(lines.size(), 5u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_TRUE(lines[i]["DAY"].IsNull()) << i;
            if (i < 3) {
                EXPECT_TRUE(lines[i]["WHEN"].IsNull()) << i;
            }
        }
        EXPECT_DOUBLE_EQ(lines[0]["BIG"].Number(), -9223372036854775809.0);
        EXPECT_EQ(lines[1]["BIG"].Text(), "9223372036854775807");
        EXPECT_TRUE(lines[2]["BIG"].IsNull());
        EXPECT_EQ(lines[4]["DAY"].Text(), "2024-02-29");
        EXPECT_EQ(lines[4]["WHEN"].Text().substr(0, 19), "2000-01-01T12:00:00");
    }
    {
        dbftest::TableLayout layout;
        layout.version = 0x32;
        layout.fields = {{"NONE", 'V', 0}, {"TEXT", 'V', 5}, {"_NULLFLAGS", '0', 1, 0, 0x05}};
        layout.records = {std::string(" abcd\xFF\x03", 7), std::string(" ab\0\0\x02\x02", 7)};
        dbftest::WriteFileBytes(dir.File("var.dbf"), dbftest::TableBytes(layout));
        const std::vector<Json> lines = DumpLines(dir.File("var.dbf"));
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0]["NONE"].IsNull());
        EXPECT_EQ(lines[0]["TEXT"].Text(), "abcd");
        EXPECT_EQ(lines[1]["TEXT"].Text(), "ab");
    }
}

// Text and whole-number fields read from their stored bytes where they hold
// the usual form, and the general way otherwise: either way a value comes
// out as the bytes spell it, in CSV, in JSON and in a filter.
TEST(DbftoolDamagedValues, TextAndNumbersAsTheirStoredBytesSpell)
{
    dbftest::TempDir dir;
    dbftest::TableLayout layout;
    layout.languageId = 0x57;  // ANSI 1252
    layout.fields = {{"NAME", 'C', 6}, {"AGE", 'N', 5}};
    const std::pair<std::string, std::string> stored[] = {
        {"ab    ", "   42"},
        {"      ", "  -42"},
        {std::string("a\0b   ", 6), "-0042"},
        {std::string("\0abc  ", 6), "   -0"},
        {"  ab  ", "  4 2"},
        {"a,b   ", "42   "},
        {"caf\xE9  ", std::string("\0\0\0 7", 5)},
        {"a\"b   ", "  +42"},
        {"x     ", "     "},
        {"y     ", "   - "},
        {"z     ", "  1.5"},
        {"w     ", "99999"},
        {"v     ", "-9999"},
        {"u     ", std::string(5, '\0')},
    };
    for (const auto& [name, age] : stored) layout.records.push_back(" " + name + age);
    const std::string path = dir.File("stored.dbf");
    dbftest::WriteFileBytes(path, dbftest::TableBytes(layout));

    const ToolRun csv = Dbftool({"dump", path, "--format", "csv"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out, "NAME,AGE\nab,42\n,-42\na,-42\n,0\n  ab,\n\"a,b\",42\ncaf\xC3\xA9,7\n\"a\"\"b\",42\nx,\ny,\n"
                       "z,2\nw,99999\nv,-9999\nu,\n");
    const std::vector<Json> lines = DumpLines(path);
    ASSERT_EQ(lines.size(), std::size(stored));
    EXPECT_TRUE(lines[1]["NAME"].IsNull());
    EXPECT_EQ(lines[3]["NAME"].Text(), "");
    EXPECT_TRUE(lines[4]["AGE"].IsNull());
    EXPECT_TRUE(lines[13]["AGE"].IsNull());

    const ToolRun filtered = Dbftool({"dump", path, "--format", "csv", "--no-header", "--filter", "AGE > 0 AND AGE < 50"});
    ASSERT_EQ(filtered.status, 0) << filtered.err;
    EXPECT_EQ(filtered.out, "ab,42\n\"a,b\",42\ncaf\xC3\xA9,7\n\"a\"\"b\",42\nz,2\n");
}
