/*
 * Runs dbftool's dump with --filter, and its eval command, on real tables and on one table built
 * byte by byte. Each case compares the records kept, the JSON values printed, or the message and
 * exit status of a failure. Lines splits captured output into lines. DumpedNames reduces dump's
 * JSON-lines output to each record's NAME in output order. Every case is one separate run of the
 * program through Dbftool.
 */
#include "../storage/table_bytes.h"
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

// std::getline drops each newline, and a final newline yields no empty last line.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The NAME of each dumped record, "-" for a null one.
std::vector<std::string> DumpedNames(const std::string& out)
{
    std::vector<std::string> names;
    for (const std::string& line : Lines(out)) {
        // Every line must be one JSON record, so only dump's default output goes through here; the
        // CSV test picks its lines apart itself.
        const Json record = Json::Parse(line);
        const Json& name = record["NAME"];
        names.push_back(name.IsNull() ? "-" : name.Text());
    }
    return names;
}

using Names = std::vector<std::string>;

const std::string kCars = "dans-dbf-lib/dbase3plus/cars/cars.dbf";

}  // namespace

TEST(DbftoolFilter, KeepsTheRecordsTheExpressionHoldsFor)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        std::vector<std::string> options;
        Names names;
    };
    // The fourth car has an empty NAME and shows as "-". Patterns match case by case unless
    // --ignore-case is given. With --no-partial, 'P*' matches nothing while 'POLO' still matches.
    // POLO has YEAR 2000 but CC 333.444, so the AND case keeps only JETTA. DTOS gives 19011203 for
    // POLO and 18991230 for the empty record, both under '1950'. An empty filter keeps all four
    // records.
    const Case cases[] = {
        {{"--filter", "NAME = 'P*'"}, {"PASSAT", "POLO"}},
        {{"--filter", "NAME = 'p*'"}, {}},
        {{"--filter", "NAME = 'p*'", "--ignore-case"}, {"PASSAT", "POLO"}},
        {{"--ignore-case", "--filter", "name = 'jetta'"}, {"JETTA"}},
        {{"--filter", "NAME = 'P*'", "--no-partial"}, {}},
        {{"--filter", "NAME = 'POLO'"}, {"POLO"}},
        {{"--filter", "NAME = 'POLO'", "--no-partial"}, {"POLO"}},
        {{"--filter", "SEDAN = 'T'"}, {"JETTA"}},
        {{"--filter", "YEAR > 1980 AND CC > 500.0"}, {"JETTA"}},
        {{"--filter", "DTOS(PROD_DATE) < '1950'"}, {"POLO", "-"}},
        {{"--filter", "NAME = ''"}, {"-"}},
        {{"--filter", ""}, {"PASSAT", "POLO", "JETTA", "-"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"dump", RealTable(kCars)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The second option is the expression in most cases; in the case that leads with
        // --ignore-case it is "--filter".
        SCOPED_TRACE(c.options.size() > 1 ? c.options[1] : c.options[0]);
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DumpedNames(run.out), c.names);
    }
}

TEST(DbftoolFilter, WorksWithDeletedRecordsAndCsv)
{
    DBF_NEEDS_REAL_TABLES();
    // Without --deleted the deleted POLO is not dumped, so only JETTA passes YEAR > 1980.
    const ToolRun deleted =
        Dbftool({"dump", RealTable("dans-dbf-lib/dbase3plus/cars_del/cars.dbf"), "--filter", "YEAR > 1980"});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(DumpedNames(deleted.out), Names{"JETTA"});
    const ToolRun withDeleted = Dbftool(
        {"dump", RealTable("dans-dbf-lib/dbase3plus/cars_del/cars.dbf"), "--deleted", "--filter", "YEAR > 1980"});
    EXPECT_EQ(DumpedNames(withDeleted.out), (Names{"POLO", "JETTA"}));

    const ToolRun csv = Dbftool({"dump", RealTable(kCars), "--format", "csv", "--filter", "SEDAN = 'F'"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    // Memo text may span lines inside its quotes; the records are the lines
    // that begin with a car's name.
    std::vector<std::string> records;
    for (const auto& line : Lines(csv.out)) {
        const auto comma = line.find(',');
        // A record line is one whose run of capital ASCII letters ends exactly at its first comma.
        // For "POLO,..." the first non-capital is at 4, where the comma is. The header "NAME,..."
        // passes the same test, which is why "NAME" leads the expected list.
        if (comma != std::string::npos && comma > 0 && line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == comma)
            records.push_back(line.substr(0, comma));
    }
    EXPECT_EQ(records, (std::vector<std::string>{"NAME", "PASSAT", "POLO"}));
}

TEST(DbftoolFilter, TextInTheTablesCodePage)
{
    // Code page 850 holds u umlaut as 0x81; the filter compares in the ANSI
    // code page and the output is UTF-8.
    dbftest::TableLayout layout;
    layout.languageId = 0x02;
    layout.fields = {{"NAME", 'C', 10}, {"N", 'N', 3}};
    // Each record is the one-byte deletion flag (a blank here), then NAME padded to 10 bytes, then
    // N right-aligned in 3.
    layout.records = {std::string(" M\x81ller      1"), " Muller      2", " m\x81nch       3"};
    dbftest::TempDir dir;
    const std::string path = dir.File("people.dbf");
    dbftest::WriteFileBytes(path, dbftest::TableBytes(layout));

    struct Case {
        std::vector<std::string> options;
        Names names;
    };
    // 'Mü*' keeps Müller but neither Muller nor the lower-case münch. With --ignore-case, 'MÜ*'
    // takes münch too, so case folding covers the umlaut.
    const Case cases[] = {
        {{"--filter", "NAME = 'Mü*'"}, {"Müller"}},
        {{"--filter", "NAME = 'MÜ*'", "--ignore-case"}, {"Müller", "münch"}},
        {{"--filter", "NAME = 'Müller'", "--no-partial"}, {"Müller"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[1]);
        std::vector<std::string> args = {"dump", path};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Dbftool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(DumpedNames(run.out), c.names);
    }

    // Key text stays in the table's code page, and so does upper-casing.
    const ToolRun eval = Dbftool({"eval", path, "NAME + '|' + UPPER(NAME)"});
    ASSERT_EQ(eval.status, 0) << eval.err;
    EXPECT_EQ(Lines(eval.out),
              (Names{"\"Müller    |MÜLLER    \"", "\"Muller    |MULLER    \"", "\"münch     |MÜNCH     \""}));

    // Names are ASCII letters and digits: the A umlaut is a name of its own.
    const ToolRun error = Dbftool({"dump", path, "--filter", "NAME = 'é' + ÄGE"});
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.err, "dbftool: " + path + ": Unknown field \"Ä\" in expression \"NAME = 'é' + ÄGE\".\n");
}

// eval prints one JSON value per line: text as quoted strings with its padding, numbers bare,
// logicals as true or false, and dates and datetimes as ISO text with a time. The empty fourth car
// gives YEAR 0 and the date 18991230. LARGE_INT * 1000000000 reaches 4000000000 and more, past the
// 32-bit range. Deleted records give no line.
TEST(DbftoolEval, OneJsonValuePerLiveRecord)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        std::string table;
        std::string expression;
        Names lines;
    };
    const std::string seventh = "php-xbase/dBase/dBaseVII.dbf";
    const Case cases[] = {
        {kCars, "UPPER(NAME)+DTOS(PROD_DATE)",
         {"\"PASSAT         19770101\"", "\"POLO           19011203\"", "\"JETTA          19900212\"",
          "\"               18991230\""}},
        {kCars, "NAME", {"\"PASSAT         \"", "\"POLO           \"", "\"JETTA          \"", "\"               \""}},
        {kCars, "LOWER(SUBSTR(NAME, 2, 3))", {"\"ass\"", "\"olo\"", "\"ett\"", "\"   \""}},
        {kCars, "YEAR", {"0", "2000", "1990", "0"}},
        {kCars, "YEAR * 2", {"0", "4000", "3980", "0"}},
        {kCars, "CC * 2", {"0", "666.888", "1999.998", "0"}},
        {kCars, "SEDAN = 'T'", {"false", "false", "true", "false"}},
        {kCars, "SEDAN", {"\"F\"", "\"F\"", "\"T\"", "\" \""}},
        {kCars, "PROD_DATE",
         {"\"1977-01-01T00:00:00\"", "\"1901-12-03T00:00:00\"", "\"1990-02-12T00:00:00\"", "\"1899-12-30T00:00:00\""}},
        // Deleted records are left out.
        {"altemiq-geometry/test.dbf", "ID", {"1", "3"}},
        {"dans-dbf-lib/dbase3plus/cars_del/cars.dbf", "YEAR", {"0", "1990", "0"}},
        {seventh, "LARGE_INT", {"4", "5", "6"}},
        {seventh, "LARGE_INT * 1000000000", {"4000000000", "5000000000", "6000000000"}},
        {seventh, "AUTO_INC + INTEGER", {"1", "3", "5"}},
        {seventh, "MONEY", {"12.1235", "325.32", "0"}},
        {seventh, "DATETIME", {"\"1800-01-01T01:01:01\"", "\"1970-01-01T00:00:00\"", "\"2020-02-20T20:20:20\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table + ": " + c.expression);
        const ToolRun run = Dbftool({"eval", RealTable(c.table), c.expression});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Lines(run.out), c.lines);
        // A successful run must also write nothing to standard error.
        EXPECT_EQ(run.err, "");
    }
}

TEST(DbftoolFilterAndEval, ErrorsGoToStandardErrorWithTheirMessage)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const std::string cars = RealTable(kCars);
    // Status 1 marks expression, evaluation and table errors. Status 2 marks a missing or empty
    // expression, --filter without its value, and --ignore-case alone. Seven NAMEs of 15
    // characters make 105, over the 100 a result may hold.
    const Case cases[] = {
        {{"eval", cars, "DESCR"}, 1,
         "Field \"DESCR\" cannot be used in expression \"DESCR\": its type has no value there.\n"},
        {{"dump", cars, "--filter", "DESCR = 'x'"}, 1,
         "Field \"DESCR\" cannot be used in expression \"DESCR = 'x'\": its type has no value there.\n"},
        {{"eval", cars, "UPPER(MAKER)"}, 1, "Unknown field \"MAKER\" in expression \"UPPER(MAKER)\".\n"},
        {{"dump", cars, "--filter", "MAKER = 'x'"}, 1, "Unknown field \"MAKER\" in expression \"MAKER = 'x'\".\n"},
        {{"eval", cars, "NAME + NAME + NAME + NAME + NAME + NAME + NAME"}, 1,
         "Result of \"NAME + NAME + NAME + NAME + NAME + NAME + NAME\" too long, >100 characters (105).\n"},
        {{"eval", cars, "UPPER(NAME"}, 1, "Unequal brackets\n"},
        {{"dump", cars, "--filter", "YEAR > 'x'"}, 1, "Argument type mismatch\n"},
        {{"eval", cars, "YEAR / 0"}, 1, ""},
        {{"eval", cars}, 2, ""},
        {{"eval", cars, ""}, 2, ""},
        {{"dump", cars, "--filter"}, 2, ""},
        {{"dump", cars, "--ignore-case"}, 2, ""},
        {{"eval", RealTable("no/such.dbf"), "NAME"}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ToolRun run = Dbftool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // args[1] is the table path in every case, and each message begins with the program and
        // that path; cases with no expected text only require standard error to be non-empty.
        if (!c.err.empty()) EXPECT_EQ(run.err, "dbftool: " + c.args[1] + ": " + c.err);
        else EXPECT_FALSE(run.err.empty());
    }
}
