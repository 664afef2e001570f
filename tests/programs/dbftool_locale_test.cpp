// dbftool takes the user's locale, as programs do; under a locale whose
// decimal separator is a comma every number it reads or writes is the same.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using dbftest::Quote;
using dbftest::Shell;
using dbftest::ToolRun;

namespace {

ToolRun DbftoolUnder(const std::string& locale, const std::vector<std::string>& args, const std::string& input = "")
{
    std::string command = "LC_ALL=" + locale + " " + Quote(DBF_DBFTOOL);
    for (const std::string& a : args) command += " " + Quote(a);
    return Shell(command, input);
}

}  // namespace

TEST(DbftoolLocale, NumbersAreTheSameUnderACommaLocale)
{
    std::string why;
    // EnsureLocale writes its reason into why, and the test is skipped with that reason instead of
    // failing on a machine without the locale.
    if (!dbftest::EnsureLocale("de_DE.UTF-8", why)) GTEST_SKIP() << why;
    const std::string de = "de_DE.UTF-8";
    // The locale is real: the C library writes a comma in it.
    EXPECT_EQ(Shell("LC_ALL=" + de + " /usr/bin/printf '%.1f' 2.5").out, "2,5");

    dbftest::TempDir dir;
    const std::string path = dir.File("prices.dbf");
    ASSERT_EQ(DbftoolUnder(de, {"create", path, "--level", "3", "Name:C:10", "PRICE:N:10:2", "RATE:F:8:3"}).status, 0);
    const ToolRun appended =
        DbftoolUnder(de, {"append", path}, "{\"NAME\":\"a\",\"PRICE\":1234.5,\"RATE\":0.125}\n"
                                           "{\"NAME\":\"b\",\"PRICE\":-0.005,\"RATE\":1e3}\n");
    ASSERT_EQ(appended.status, 0) << appended.err;
    const std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    // The record is the deletion flag, then "a" padded to 10, then PRICE right-aligned in 10 with
    // 2 decimals ("   1234.50"), then RATE in 8 with 3 decimals ("   0.125"). A comma anywhere
    // here would mean the write followed the locale.
    EXPECT_NE(text.find(" a            1234.50   0.125"), std::string::npos);
    // -0.005 is stored at 2 decimals as -0.01, rounded away from zero. 1e3 fills all 8 places of
    // RATE as "1000.000", so it touches the PRICE digits with no space between them.
    EXPECT_NE(text.find(" b              -0.011000.000"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        const char* out;
    };
    // Each case reads the stored values back. PRICE of record b is now -0.01, not -0.005, so
    // STR(PRICE * 1.5, 10, 3) gives 1234.5*1.5 = 1851.75 as "  1851.750" and -0.01*1.5 as "
    // -0.015", both padded to width 10.
    const Case cases[] = {
        {{"dump", path}, "{\"NAME\":\"a\",\"PRICE\":1234.5,\"RATE\":0.125}\n"
                         "{\"NAME\":\"b\",\"PRICE\":-0.01,\"RATE\":1000}\n"},
        {{"dump", path, "--format", "csv"}, "NAME,PRICE,RATE\na,1234.5,0.125\nb,-0.01,1000\n"},
        {{"dump", path, "--filter", "PRICE > 1000.5 AND RATE < 0.2"},
         "{\"NAME\":\"a\",\"PRICE\":1234.5,\"RATE\":0.125}\n"},
        {{"eval", path, "STR(PRICE * 1.5, 10, 3)"}, "\"  1851.750\"\n\"    -0.015\"\n"},
        {{"eval", path, "RATE + 0.5"}, "0.625\n1000.5\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = DbftoolUnder(de, c.args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out) << c.args.back();
        // The same command under the C locale must print byte for byte what the comma locale
        // printed, so any locale-dependent parse or format shows up as a difference.
        EXPECT_EQ(DbftoolUnder("C", c.args).out, run.out) << c.args.back();
    }
}
