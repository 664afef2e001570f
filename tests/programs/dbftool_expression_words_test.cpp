// Expressions as other programs write them, from the command line: dotted
// words, the added functions, and messages that name the expression.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::RealTable;
using dbftest::ToolRun;

namespace {

using Names = std::vector<std::string>;

// Parses each line of dump's output as one JSON record and keeps its NAME, with "-" for a null
// NAME, so one vector shows both which records came out and in what order.
Names DumpedNames(const std::string& out)
{
    Names names;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const Json record = Json::Parse(line);
        const Json& name = record["NAME"];
        names.push_back(name.IsNull() ? "-" : name.Text());
    }
    return names;
}

// The second path is the cars table with records marked deleted, which the cases reach only with
// --deleted.
const std::string kCars = "dans-dbf-lib/dbase3plus/cars/cars.dbf";
const std::string kCarsDeleted = "dans-dbf-lib/dbase3plus/cars_del/cars.dbf";

}  // namespace

TEST(DbftoolExpressionWords, FiltersInDottedForms)
{
    struct Case {
        std::string table;
        std::vector<std::string> options;
        Names names;
    };
    // Results keep the table's record order. In the second case POLO (YEAR 2000) and JETTA (YEAR
    // 1990) both pass YEAR>1980, so POLO comes first although the pattern also names it. The
    // dotted words work with or without spaces around them.
    const Case cases[] = {
        {kCars, {"--filter", "YEAR > 1980 .AND. CC > 500.0"}, {"JETTA"}},
        {kCars, {"--filter", "YEAR>1980.OR.NAME = 'PO*'"}, {"POLO", "JETTA"}},
        {kCars, {"--filter", "LEFT(NAME, 2) = 'PA' .OR. IIF(SEDAN = 'T', .T., .F.)"}, {"PASSAT", "JETTA"}},
        {kCarsDeleted, {"--deleted", "--filter", "YEAR > 1980 .AND. .NOT.DELETED()"}, {"JETTA"}},
        {kCarsDeleted, {"--deleted", "--filter", "DELETED()"}, {"POLO"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dump", RealTable(c.table)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The expression is the last option of every case, so the trace names it.
        SCOPED_TRACE(c.options.back());
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DumpedNames(run.out), c.names);
    }
}

TEST(DbftoolExpressionWords, MessagesNameTheExpression)
{
    // Both eval and dump report the table path, the unknown name and the whole expression as
    // typed, and exit with status 1.
    const ToolRun field = Dbftool({"eval", RealTable(kCars), "UPPER(NAME) + SURNAME"});
    EXPECT_EQ(field.status, 1);
    EXPECT_EQ(field.err, "dbftool: " + RealTable(kCars) + ": Unknown field \"SURNAME\" in expression \"UPPER(NAME) + SURNAME\".\n");
    const ToolRun function = Dbftool({"dump", RealTable(kCars), "--filter", "SOUNDEX(NAME) = 'P000'"});
    EXPECT_EQ(function.status, 1);
    EXPECT_EQ(function.err, "dbftool: " + RealTable(kCars) + ": Unknown function SOUNDEX in expression \"SOUNDEX(NAME) = 'P000'\".\n");
}

TEST(DbftoolExpressionWords, EvalKnowsTheRecordNumber)
{
    // RECNO() counts from 1 and STRZERO pads it to three digits; the fourth record's NAME is
    // blank, so ALLTRIM leaves nothing after the dash.
    const ToolRun run = Dbftool({"eval", RealTable(kCars), "STRZERO(RECNO(), 3) + '-' + ALLTRIM(NAME)"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\"001-PASSAT\"\n\"002-POLO\"\n\"003-JETTA\"\n\"004-\"\n");
}

TEST(DbftoolExpressionWords, TagOnAnUnknownFunction)
{
    // Builds a table whose production index holds two tags, then overwrites the TOWN tag's
    // expression text inside the index file so that it names a function this program lacks.
    dbftest::TempDir dir;
    const std::string path = dir.File("towns.dbf");
    ASSERT_EQ(Dbftool({"create", path, "--level", "4", "NAME:C:10", "CITY:C:10"}).status, 0);
    ASSERT_EQ(Dbftool({"append", path}, "{\"NAME\":\"b\",\"CITY\":\"York\"}\n{\"NAME\":\"a\",\"CITY\":\"Bath\"}\n").status, 0);
    ASSERT_EQ(Dbftool({"index", "create", path, "NAME", "NAME"}).status, 0);
    ASSERT_EQ(Dbftool({"index", "create", path, "TOWN", "UPPER(CITY)"}).status, 0);
    // Another program's key: SOUNDEX is no function of this program.
    const std::string mdx = dir.File("towns.mdx");
    std::vector<uint8_t> bytes = dbftest::ReadFileBytes(mdx);
    const std::string from = "UPPER(CITY)", to = "SOUNDEX(CITY)";
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    // std::search finds the first place the text occurs; the test stops here if the index holds it
    // nowhere.
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    dbftest::WriteFileBytes(mdx, bytes);

    // Listing the tags and seeking on NAME need no key built with SOUNDEX, so both still succeed.
    const ToolRun list = Dbftool({"index", "list", path, "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const Json tags = Json::Parse(list.out);
    ASSERT_EQ(tags.Size(), 2u);
    EXPECT_EQ(tags[1]["expression"].Text(), "SOUNDEX(CITY)");
    EXPECT_EQ(tags[1]["keys"].Number(), 2);
    const ToolRun seek = Dbftool({"seek", path, "NAME", "a"});
    ASSERT_EQ(seek.status, 0) << seek.err;
    EXPECT_NE(seek.out.find("Bath"), std::string::npos) << seek.out;

    // Appending must build a TOWN key for the new record, so it fails and names the tag and its
    // function. The index keeps the bytes it had after the patch.
    const ToolRun append = Dbftool({"append", path}, "{\"NAME\":\"c\"}\n");
    EXPECT_EQ(append.status, 1);
    EXPECT_NE(append.err.find("towns.mdx\": tag TOWN uses the function SOUNDEX"), std::string::npos) << append.err;
    EXPECT_EQ(dbftest::ReadFileBytes(mdx), bytes);
}
