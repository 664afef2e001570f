/*
 * Runs dbftool on real tables written by other programs and checks what it prints. info --json is
 * compared field by field against the header facts recorded in ExpectedTables, and tables the
 * engine cannot read must fail cleanly. dump is compared against whole JSON lines, converted text
 * and exact CSV. Other tests check that reading leaves the file's bytes unchanged and that bad
 * arguments exit with 2 while unreadable files exit with 1. JsonLines parses dump output, one JSON
 * object per non-empty line.
 */
#include "mini_json.h"
#include "real_tables.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using dbftest::Dbftool;
using dbftest::ExpectedTables;
using dbftest::Json;
using dbftest::RealTable;
using dbftest::ToolRun;

namespace {

// Empty lines are skipped, so a trailing newline adds no object. A line that is not JSON is handed
// to Json::Parse as it is.
std::vector<Json> JsonLines(const std::string& text)
{
    std::vector<Json> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(Json::Parse(line));
    return lines;
}

}  // namespace

TEST(DbftoolInfo, EveryTableShowsItsHeaderFacts)
{
    DBF_NEEDS_REAL_TABLES();
    for (const auto& [path, facts] : ExpectedTables().Members()) {
        SCOPED_TRACE(path);
        const ToolRun run = Dbftool({"info", "--json", RealTable(path)});
        // A table the engine does not read must exit with 1, print nothing on standard output and
        // say why on standard error.
        if (!dbftest::EngineReads(facts)) {
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.out.empty());
            EXPECT_FALSE(run.err.empty());
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.err;
        const Json info = Json::Parse(run.out);
        // version_byte is hex text. stoi with base 16 reads it, with or without a 0x prefix, and
        // "0x%02X" reprints it in the tool's form, so a version of 3 must show as "0x03".
        const int version = std::stoi(facts["version_byte"].Text(), nullptr, 16);
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", version);
        EXPECT_EQ(info["version"].Text(), hex);
        const int level = static_cast<int>(info["level"].Number());
        EXPECT_TRUE(level == 3 || level == 4 || level == 7 || level == 25);
        // Level 7 goes with exactly those version bytes whose low three bits are 4, such as 0x04
        // or 0x8C, and with no others.
        EXPECT_EQ(level == 7, (version & 7) == 4);
        // The expected record count and record length come from helpers given the path and facts,
        // not from single raw facts.
        EXPECT_EQ(info["records"].Number(), dbftest::ExpectedRecordCount(path, facts));
        EXPECT_EQ(info["header_length"].Number(), facts["header_length"].Number());
        EXPECT_EQ(info["record_length"].Number(), dbftest::ExpectedRecordLength(path, facts));
        const Json& raw = facts["last_update_raw"];
        char date[48];
        // Years stored in two digits (2009 as 9) are read in the hundred years up to now.
        const int stored = static_cast<int>(raw[0].Number());
        // A stored year below 50 counts from 2000, any other from 1900. So 9 gives 2009, 98 gives
        // 1998 and 120 gives 2020.
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", stored < 50 ? 2000 + stored : 1900 + stored,
                      static_cast<int>(raw[1].Number()), static_cast<int>(raw[2].Number()));
        EXPECT_EQ(info["last_update"].Text(), date);
        // A table has a memo file when any field is a memo at its level. Level 25 tables use fpt,
        // the others dbt. With no memo field the info value must be null.
        const bool hasMemo = std::any_of(facts["fields"].Items().begin(), facts["fields"].Items().end(),
                                         [level](const Json& f) { return dbftest::IsMemoField(f, level); });
        if (hasMemo) {
            EXPECT_EQ(info["memo"].Text(), level == 25 ? "fpt" : "dbt");
        } else {
            EXPECT_TRUE(info["memo"].IsNull());
        }
        // The production index is reported only below level 25, and only when byte 28 is nonzero.
        EXPECT_EQ(info["production_index"].Bool(), level != 25 && facts["table_flags_byte28"].Number() != 0);
        // The language driver is compared for every level except 7.
        if (level != 7) {
            EXPECT_EQ(info["language_driver"].Number(), facts["language_driver_byte29"].Number());
        }
        const Json& fields = info["fields"];
        ASSERT_EQ(fields.Size(), facts["fields"].Size());
        for (size_t i = 0; i < fields.Size(); ++i) {
            const Json& f = fields[i];
            const Json& e = facts["fields"][i];
            EXPECT_EQ(f["type"].Text(), e["type"].Text());
            EXPECT_FALSE(f["datatype"].Text().empty());
            const std::string letter = e["type"].Text();
            // The length is the descriptor's (FoxPro C fields keep its high byte in
            // the decimal count); the engine's Size may be clamped below it.
            if (letter == "C" && level == 25) {
                // FoxPro C fields take their length's high byte from the decimal count. A length
                // byte of 4 with 1 decimal means 4 + 256 = 260 characters.
                EXPECT_EQ(f["length"].Number(), e["length"].Number() + 256 * e["decimals"].Number());
            } else {
                EXPECT_EQ(f["length"].Number(), e["length"].Number());
            }
            // Decimals are compared only for N and F fields of length 1 to 20 whose decimals leave
            // at least two places. N 10,2 is checked, while N 5,4 and N 30,2 are not.
            if ((letter == "N" || letter == "F") && e["length"].Number() >= 1 && e["length"].Number() <= 20 &&
                e["decimals"].Number() <= e["length"].Number() - 2) {
                EXPECT_EQ(f["decimals"].Number(), e["decimals"].Number());
            }
        }
    }
}

TEST(DbftoolInfo, TextFormNamesTheFacts)
{
    DBF_NEEDS_REAL_TABLES();
    const ToolRun run = Dbftool({"info", RealTable("perl-dbd-xbase/test.dbf")});
    ASSERT_EQ(run.status, 0) << run.err;
    // The text form must carry the level name, the hex version, the update date, the record count,
    // the header and record lengths, the memo kind, the index flag, and a field with its type
    // name.
    for (const char* part : {"dBase III (level 3)", "0x83", "1996-08-17", "Records:          3", "193", "279",
                             "Memo file:        dbt", "Production index: no", "MSG", "ftString", "DATES"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
}

TEST(DbftoolDump, ValuesOfEachFormat)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        const char* table;
        std::vector<std::string> extra;
        size_t lines;
        size_t line;
        const char* expected;  // the whole JSON line
    };
    // In each case, line is the 0-based index of the expected line among the lines count that dump
    // prints with the extra options.
    const Case cases[] = {
        {"php-xbase/dBase/dBaseVII_int.dbf", {}, 6, 5, R"({"INT":-2147483647})"},
        {"php-xbase/dBase/dBaseVII_double.dbf", {}, 5, 0, R"({"DOUBLE":-199.99})"},
        {"php-xbase/dBase/dBaseVII_ts.dbf", {}, 9, 8, R"({"TS":"2000-01-10T00:00:00"})"},
        {"php-xbase/foxpro/currency.dbf", {}, 1, 0, R"({"AMOUNT":10412.1241})"},
        {"perl-dbd-xbase/test.dbf", {"--deleted"}, 3, 1,
         R"({"ID":2,"MSG":"No 2","NOTE":"This is a memo for record 2","BOOLEAN":true,"DATES":"1996-08-14","_deleted":true})"},
        {"perl-dbd-xbase/test.dbf", {}, 2, 0,
         R"({"ID":1,"MSG":"Record no 1","NOTE":"This is a memo for record no one","BOOLEAN":null,"DATES":"1996-08-13"})"},
        {"dans-dbf-lib/dbase3plus/types/DATE.DBF", {}, 3, 1, R"({"DATE":"1901-01-01"})"},
        {"ruby-dbf/dbase_31.dbf", {}, 77, 0,
         R"({"PRODUCTID":1,"PRODUCTNAM":"Chai","SUPPLIERID":1,"CATEGORYID":1,"QUANTITYPE":"10 boxes x 20 bags",)"
         R"("UNITPRICE":18,"UNITSINSTO":39,"UNITSONORD":0,"REORDERLEV":10,"DISCONTINU":false,"_NULLFLAGS":"00"})"},
        // Its logical holds "Y", which dBase IV writes for true.
        {"ruby-dbf/dbase_8b.dbf", {}, 10, 0,
         R"({"CHARACTER":"One","NUMERICAL":1,"DATE":"1970-01-01","LOGICAL":true,"FLOAT":1.23456789012346,"MEMO":"First memo\r\n"})"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dump", RealTable(c.table)};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << c.table << run.err;
        const std::vector<Json> lines = JsonLines(run.out);
        ASSERT_EQ(lines.size(), c.lines) << c.table;
        std::istringstream in(run.out);
        std::string line;
        // The line count was asserted first, so reading c.line + 1 lines always reaches the
        // expected line.
        for (size_t i = 0; i <= c.line; ++i) std::getline(in, line);
        EXPECT_EQ(line, c.expected) << c.table;
    }
}

TEST(DbftoolDump, TextIsConvertedFromTheTableCodePage)
{
    DBF_NEEDS_REAL_TABLES();
    // Language driver 0xC9: code page 1251.
    const ToolRun run = Dbftool({"dump", RealTable("ruby-dbf/cp1251.dbf")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<Json> lines = JsonLines(run.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["NAME"].Text(), "амбулаторно-поликлиническое");
    // The decoded name must also match the first record as recorded upstream in ExpectedTables.
    const Json expected = ExpectedTables()["ruby-dbf/cp1251.dbf"]["upstream"]["record0"];
    EXPECT_EQ(lines[0]["NAME"].Text(), expected["NAME"].Text());
}

TEST(DbftoolDump, CsvWithHeaderRowAndQuoting)
{
    DBF_NEEDS_REAL_TABLES();
    const ToolRun run = Dbftool({"dump", RealTable("perl-dbd-xbase/test.dbf"), "--format", "csv", "--deleted", "--crlf"});
    ASSERT_EQ(run.status, 0) << run.err;
    // --deleted adds a _deleted column and --crlf ends each row, header included, with CR LF. A
    // null logical is an empty cell, while true and false are spelled out.
    EXPECT_EQ(run.out,
              "ID,MSG,NOTE,BOOLEAN,DATES,_deleted\r\n"
              "1,Record no 1,This is a memo for record no one,,1996-08-13,false\r\n"
              "2,No 2,This is a memo for record 2,true,1996-08-14,true\r\n"
              "3,Message no 3,This is a memo for record 3,false,1996-01-02,false\r\n");
    // Text with commas is quoted.
    const ToolRun quoted = Dbftool({"dump", "--format=csv", RealTable("dans-dbf-lib/russian_foxpro/rus.dbf")});
    ASSERT_EQ(quoted.status, 0) << quoted.err;
    // The first 38 characters are the header row and the start of the first record.
    EXPECT_EQ(quoted.out.substr(0, 38), "ID,BOOK,AUTHOR,PUBLISHER,PAGES,DATE\n1,");
    // A quoted field must open right after a comma, since this table's text holds commas.
    EXPECT_NE(quoted.out.find(",\"\xC5\x92"), std::string::npos);
}

TEST(Dbftool, NeverChangesTheTable)
{
    DBF_NEEDS_REAL_TABLES();
    dbftest::TempDir dir;
    const std::string copy = dir.File("count.dbf");
    // The table's header record count is wrong, yet info reports 10 and dump with --deleted prints
    // 10 records. Comparing the bytes afterwards shows neither command wrote any correction into
    // the file.
    const auto original = dbftest::ReadFileBytes(RealTable("ruby-dbf/dbase_8b_incorrect_record_count.dbf"));
    dbftest::WriteFileBytes(copy, original);
    const ToolRun info = Dbftool({"info", "--json", copy});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(Json::Parse(info.out)["records"].Number(), 10);
    EXPECT_EQ(Json::Parse(info.out)["last_update"].Text(), "2000-06-12");
    const ToolRun dump = Dbftool({"dump", copy, "--deleted"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(JsonLines(dump.out).size(), 10u);
    EXPECT_EQ(dbftest::ReadFileBytes(copy), original);
}

TEST(Dbftool, ErrorsAndUsage)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;  // part of standard error
    };
    dbftest::TempDir dir;
    // Four bytes are too short for any header, so dump must call the file invalid.
    dbftest::WriteFileBytes(dir.File("junk.dbf"), {0x07, 1, 2, 3});
    // Status 2 is for a missing or unknown command, option or format. Status 1 is for files that
    // are missing, too short, empty, dBase II, or whose header's record length disagrees with its
    // fields.
    const Case cases[] = {
        {{}, 2, "usage: dbftool"},
        {{"frobnicate"}, 2, "usage: dbftool"},
        {{"info"}, 2, "usage: dbftool"},
        {{"info", "--yaml", "x.dbf"}, 2, "usage: dbftool"},
        {{"dump", "x.dbf", "--format", "xml"}, 2, "usage: dbftool"},
        {{"dump", "x.dbf", "--format"}, 2, "usage: dbftool"},
        {{"info", dir.File("missing.dbf")}, 1, "Open: file not found: \""},
        {{"dump", dir.File("junk.dbf")}, 1, "Invalid DBF file."},
        {{"info", RealTable("dans-dbf-lib/dbase3plus/fileExceptions/EMPTY.DBF")}, 1, "Invalid DBF file."},
        {{"info", RealTable("ruby-dbf/dbase_02.dbf")}, 1, "dBase II tables are not supported"},
        {{"dump", RealTable("lais-dbf_reader/dbase3_invalid_fields.dbf")}, 1, "the header's record length 77 disagrees"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Dbftool(c.args);
        EXPECT_EQ(run.status, c.status) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    // --help exits 0 and writes its text to standard output, naming the commands and the main
    // options.
    const ToolRun help = Dbftool({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"info", "dump", "--json", "--format", "--deleted"})
        EXPECT_NE(help.out.find(command), std::string::npos) << command;
}
