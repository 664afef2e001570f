// Values of tables other programs wrote, as dump shows them: each item a
// table of cases, each case the real table that shows it.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::RealTable;
using dbftest::ToolRun;

namespace {

// Names one stored value in a real table, looked up by record position and field name in the dump
// output.
struct Case {
    const char* table;
    size_t record;     // 0-based, deleted records included
    const char* field;
    const char* value;  // the JSON value; a string starting with "..." is the value's end
};

// Turns a parsed value back into the form a Case writes it in. null and booleans become their
// literals, numbers take the text Text() gives, and strings take Text() in quotes without
// re-escaping. That is why an expected string holds raw characters such as the CR LF of the VFP
// memo case.
std::string Token(const Json& v)
{
    if (v.IsNull()) return "null";
    if (v.kind() == Json::Kind::Boolean) return v.Bool() ? "true" : "false";
    if (v.kind() == Json::Kind::Number) return v.Text();
    return "\"" + v.Text() + "\"";
}

// Each case runs its own dump with --deleted, so the record index counts deleted records too.
// Cases on the same table dump it again.
void CheckValues(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const ToolRun run = Dbftool({"dump", RealTable(c.table), "--deleted"});
        ASSERT_EQ(run.status, 0) << c.table << ": " << run.err;
        std::istringstream in(run.out);
        std::string line;
        // Reading c.record + 1 lines leaves line at the 0-based record. The ASSERT ends the check
        // if dump printed fewer lines.
        for (size_t i = 0; i <= c.record; ++i) ASSERT_TRUE(std::getline(in, line)) << c.table;
        const Json object = Json::Parse(line);
        const Json& value = object[c.field];
        const std::string expected = c.value;
        // rfind at position 0 is a starts-with test. A "..." value checks only the end of the
        // decoded text: "...=\"MISSING\"\r" passes for any text ending in =\"MISSING\" and a CR.
        if (expected.rfind("...", 0) == 0) {
            const std::string tail = expected.substr(3);
            // A null has no text to compare with, so a "..." case requires a non-null value first.
            ASSERT_FALSE(value.IsNull()) << c.table << " " << c.field;
            const std::string& text = value.Text();
            // Comparing the sizes first keeps text.size() - tail.size() from wrapping around when
            // the text is shorter than the tail.
            EXPECT_TRUE(text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
                << c.table << " " << c.field << ": " << text;
        } else {
            EXPECT_EQ(Token(value), expected) << c.table << " record " << c.record << " " << c.field;
        }
    }
}

}  // namespace

TEST(DbftoolRealValues, LogicalsYesAndNo)
{
    DBF_NEEDS_REAL_TABLES();
    // Logicals written as Y and N in other tables read as true and false, and a blank logical
    // reads as null.
    CheckValues({
        {"altemiq-geometry/test.dbf", 1, "BOOLEAN", "true"},
        {"perl-dbd-xbase/test.dbf", 1, "BOOLEAN", "true"},
        {"dans-dbf-lib/dbase3plus/types/BOOLEAN.DBF", 2, "BOOLEAN", "true"},   // Y
        {"dans-dbf-lib/dbase3plus/types/BOOLEAN.DBF", 3, "BOOLEAN", "false"},  // N
        {"dans-dbf-lib/dbase4/types/BOOLEAN.DBF", 2, "BOOLEAN", "true"},
        {"dans-dbf-lib/dbase5/types/BOOLEAN.DBF", 2, "BOOLEAN", "true"},
        {"ruby-dbf/dbase_8b.dbf", 0, "LOGICAL", "true"},
        {"perl-dbd-xbase/test.dbf", 0, "BOOLEAN", "null"},  // blank
    });
}

TEST(DbftoolRealValues, NumbersWithoutDigitsPaddingAndRange)
{
    DBF_NEEDS_REAL_TABLES();
    // Numeric fields with no digits, such as " . ", overflow stars or all NUL bytes, read as null.
    // Trailing NUL padding after digits still gives the number.
    CheckValues({
        {"dans-dbf-lib/dbase4/cars/cars.DBF", 3, "CC", "null"},            // "   .   "
        {"dans-dbf-lib/foxpro26/cars/cars.DBF", 3, "CC", "null"},
        {"dans-dbf-lib/dbase4/types/NUMBER.DBF", 9, "MAXDEC", "null"},
        {"dans-dbf-lib/dbase4/types/FLOAT.DBF", 2, "FLOAT3", "null"},
        {"dans-dbf-lib/dbase4/types/FLOAT.DBF", 0, "FLOAT2", "1234567890123450000"},
        {"dans-dbf-lib/dbase4/types/FLOAT.DBF", 3, "FLOAT2", "1e+19"},     // 10^19: beyond 64 bits, a double
        {"dans-dbf-lib/dbase4/types/NUMBER.DBF", 0, "MAXINT", "1111111111111111040"},
        {"dbase-rs/contain_null_padded_numeric.dbf", 0, "NUMBER", "1234"},  // "1234." and NULs
        {"dbase-rs/contain_none_float.dbf", 0, "VALUE_N_NON", "null"},      // overflow stars
        {"dbase-rs/contain_none_float.dbf", 0, "VALUE_F_NON", "null"},
        {"dbase-rs/contain_none_float.dbf", 0, "VALUE_F", "12.345"},
        {"php-xbase/socios.dbf", 0, "AHCTEPIG", "null"},                    // all NUL
        {"php-xbase/socios.dbf", 0, "SALARIO", "1.55"},
    });
}

TEST(DbftoolRealValues, DatesOfNulBytesAreNull)
{
    DBF_NEEDS_REAL_TABLES();
    // A date field filled with NUL bytes is null, not a parse error.
    CheckValues({
        {"php-xbase/socios.dbf", 0, "CHARLA", "null"},
        {"php-xbase/socios.dbf", 2, "FECHRETI", "null"},
        {"javadbf/bug-33-corrupted-file-sync-mode/myfileafter-corrupted.dbf", 0, "INV_DATE", "null"},
    });
}

TEST(DbftoolRealValues, VisualFoxProMemosAndDoubles)
{
    DBF_NEEDS_REAL_TABLES();
    // The memo cases check text that spans several memo blocks, block size 1, and memo fields of
    // other FoxPro layouts. The double cases check VFP binary doubles such as -143.74.
    CheckValues({
        {"dbffile-js/vfp9_30_memo.dbf", 0, "MEMO", "...bigger than 64 bytes and take 2 memo blocks"},
        {"dbffile-js/vfp9_memo_bs1.dbf", 0, "NOTES", "\"Some notes here\r\n\""},  // 1-byte blocks
        {"perl-dbd-xbase/afox5.dbf", 1, "MESSAGE", "\"second mess.\""},
        {"go-dbase/database/employees.dbf", 0, "ADDRESS", "\"908 W. Capital Way\""},
        {"javadbf/bug93_null_field/testfile.dbf", 0, "INFO", "...=\"MISSING\"\r"},
        {"dbffile-js/vfp9_30.dbf", 0, "FIELD5", "2500.55"},
        {"javadbf/numbers2.dbf", 0, "DOUBLE1", "1"},
        {"javadbf/numbers2.dbf", 7, "DOUBLE1", "-143.74"},
    });
}

TEST(DbftoolRealValues, VisualFoxPro9Tables)
{
    DBF_NEEDS_REAL_TABLES();
    // Varchar and varbinary fields read to their stored length, and a zero-length one reads as
    // null.
    CheckValues({
        {"php-xbase/foxpro/vfp.dbf", 0, "VARCHAR", "\"qwe\""},
        {"php-xbase/foxpro/vfp.dbf", 0, "VARBINARY", "\"abcdef\""},
        {"php-xbase/foxpro/vfp.dbf", 1, "VARBINARY", "\"1234\""},
        {"php-xbase/foxpro/vfp.dbf", 2, "VARCHAR_BI", "null"},  // length 0
        {"php-xbase/foxpro/vfp.dbf", 2, "DOUBLE", "987.654"},
        {"ruby-dbf/dbase_32.dbf", 0, "NAME", "\"Bad Meets Evil\""},
        {"go-dbase/table/TEST.DBF", 0, "VARBIN_NIL", "\"112233445566778899aa\""},  // the whole length
        {"go-dbase/table/TEST.DBF", 0, "VAR_NIL", "\"Test value with variable length\""},
        {"go-dbase/table/TEST.DBF", 2, "VAR", "\"Test\""},
        {"javadbf/bug-56-index-out-of-bounds/56-testdata.dbf", 0, "CSMC", "\"London\""},
    });
    struct Refused {
        const char* table;
        const char* message;
    };
    // The whole standard error is compared: "dbftool: ", the table path, ": ", then the message
    // and its newline. Exit status 1 marks a table that cannot be read.
    for (const Refused& r : {Refused{"ruby-dbf/dbase_02.dbf", "dBase II tables are not supported\n"}}) {
        const ToolRun run = Dbftool({"dump", RealTable(r.table)});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "dbftool: " + RealTable(r.table) + ": " + r.message);
    }
}

TEST(DbftoolRealValues, ClipperMemosEndAtTheirSingleTerminator)
{
    DBF_NEEDS_REAL_TABLES();
    // The memo text is read up to one terminator, and the expected end shows nothing after it is
    // included.
    CheckValues({
        {"dans-dbf-lib/clipper5/cars/cars.DBF", 2, "DESCR", "...VOLKSWAGEN JETTA, YEAR MODEL 1990"},
        {"dans-dbf-lib/clipper5/types/MEMOTEST.DBF", 3, "MEMO", "...00000000000000000000"},
        {"dans-dbf-lib/clipper5/rndtrip/TABLE2.DBF", 0, "MEMOFIELD", "...Liberty and the persuit of Happiness."},
    });
}

TEST(DbftoolRealValues, MazoviaTranslates)
{
    DBF_NEEDS_REAL_TABLES();
    // Mazovia text is translated into UTF-8, so record 1 prints Polish and box-drawing characters.
    CheckValues({
        {"ruby-dbf/mazovia.dbf", 0, "A2", "\"English\""},
        {"ruby-dbf/mazovia.dbf", 1, "A2", "\"Ś╫êëτ⌡ś\""},
    });
}

// Junk after the last record is no record; a short header record length reads
// the records at the fields' own length.
TEST(DbftoolRealValues, RecordsAreTheSlotsOtherProgramsWrote)
{
    DBF_NEEDS_REAL_TABLES();
    struct Count {
        const char* table;
        size_t lines;
    };
    for (const Count& c : {Count{"dans-dbf-lib/dbase3plus/rndtrip/TABLE2.DBF", 1},
                           Count{"dans-dbf-lib/dbase3plus/usage/MYTABLE.DBF", 3},
                           Count{"javadbf/bug-33-corrupted-file-sync-mode/myfileafter-corrupted.dbf", 1},
                           Count{"lais-dbf_reader/dbase3_invalid_last_update.dbf", 2}}) {
        const ToolRun run = Dbftool({"dump", RealTable(c.table), "--deleted"});
        ASSERT_EQ(run.status, 0) << run.err;
        // dump prints one record per line, so counting newlines counts the records it found,
        // deleted ones included.
        EXPECT_EQ(static_cast<size_t>(std::count(run.out.begin(), run.out.end(), '\n')), c.lines) << c.table;
    }
    // Record 5, counted with deleted records, must hold the values the writing program gave that
    // slot.
    CheckValues({{"dbase-rs/stations_with_deleted.dbf", 5, "NAME", "\"Metro Center\""},
                 {"dbase-rs/stations_with_deleted.dbf", 5, "LINE", "\"red\""}});

    // dbase_f5 with the record length of its header set to 1 reads as the original.
    dbftest::TempDir dir;
    std::vector<uint8_t> bytes = dbftest::ReadFileBytes(RealTable("ruby-dbf/dbase_f5.dbf"));
    const ToolRun original = Dbftool({"dump", RealTable("ruby-dbf/dbase_f5.dbf")});
    // Bytes 10 and 11 of a dBase header hold the record length as a little-endian 16-bit number,
    // so these two writes set it to 1.
    bytes[10] = 1;
    bytes[11] = 0;
    dbftest::WriteFileBytes(dir.File("dbase_f5.dbf"), bytes);
    // The memo file is copied beside the patched table under the matching name, so memo fields
    // read as in the original dump.
    dbftest::WriteFileBytes(dir.File("dbase_f5.fpt"), dbftest::ReadFileBytes(RealTable("ruby-dbf/dbase_f5.fpt")));
    const ToolRun patched = Dbftool({"dump", dir.File("dbase_f5.dbf")});
    ASSERT_EQ(patched.status, 0) << patched.err;
    // All 975 records come out, identical to the unpatched dump, so the fields' own length took
    // the place of the header's.
    EXPECT_EQ(std::count(patched.out.begin(), patched.out.end(), '\n'), 975);
    EXPECT_EQ(patched.out, original.out);
    bytes.push_back(0x20);  // no longer whole records of any length
    dbftest::WriteFileBytes(dir.File("dbase_f5.dbf"), bytes);
    const ToolRun refused = Dbftool({"info", dir.File("dbase_f5.dbf")});
    EXPECT_EQ(refused.status, 1);
    // info refuses the table too, and its message names the header's record length of 1.
    EXPECT_NE(refused.err.find("the header's record length 1 is shorter than"), std::string::npos) << refused.err;
}
