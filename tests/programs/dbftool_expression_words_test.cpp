// Expressions as other programs write them, from the command line: dotted
// words, the added functions, and messages that name the expression.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <sstream>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::RealTable;
using dbftest::ToolRun;

namespace {

using Names = std::vector<std::string>;

Names DumpedNames(const std::string& out)
{
    Names names;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const Json& name = Json::Parse(line)["NAME"];
        names.push_back(name.IsNull() ? "-" : name.Text());
    }
    return names;
}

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
        SCOPED_TRACE(c.options.back());
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DumpedNames(run.out), c.names);
    }
}

TEST(DbftoolExpressionWords, MessagesNameTheExpression)
{
    const ToolRun field = Dbftool({"eval", RealTable(kCars), "UPPER(NAME) + SURNAME"});
    EXPECT_EQ(field.status, 1);
    EXPECT_EQ(field.err, "Unknown field \"SURNAME\" in expression \"UPPER(NAME) + SURNAME\".\n");
    const ToolRun function = Dbftool({"dump", RealTable(kCars), "--filter", "SOUNDEX(NAME) = 'P000'"});
    EXPECT_EQ(function.status, 1);
    EXPECT_EQ(function.err, "Unknown function SOUNDEX in expression \"SOUNDEX(NAME) = 'P000'\".\n");
}

TEST(DbftoolExpressionWords, EvalKnowsTheRecordNumber)
{
    const ToolRun run = Dbftool({"eval", RealTable(kCars), "STRZERO(RECNO(), 3) + '-' + ALLTRIM(NAME)"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "\"001-PASSAT\"\n\"002-POLO\"\n\"003-JETTA\"\n\"004-\"\n");
}
