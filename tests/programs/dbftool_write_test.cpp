// dbftool create, append, delete and dump together: round trips at every
// level, memos of every awkward size, other programs reading what we wrote,
// and several dbftool processes writing one table at once.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::ToolRun;
using dbftest::Quote;
using dbftest::Shell;
using dbftest::TempDir;

namespace {

// Joins the lines with a newline after each one, and an empty vector gives an empty string. The
// result serves both as standard input for append and as the expected dump output, because dump
// ends every record with a newline.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// Resolves the reader script against the folder of this source file as recorded in __FILE__, so
// the result does not depend on the current folder.
std::string ReaderScript(const std::string& name)
{
    return (std::filesystem::path(__FILE__).parent_path() / "readers" / name).string();
}

// Builds a deterministic text of exactly n lowercase letters. For example, i=0 gives 'a', i=1
// gives (7 % 26) 'h', and i=26 gives (182+1) % 26 = 1, 'b'. Memo(0) is empty.
std::string Memo(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    // The two-character escape replaces two characters, so the length stays n. The text can go
    // straight inside a JSON string, and dump writes it back the same way.
    if (n > 40) s.replace(20, 2, "\\n");  // a line break inside, as JSON writes it
    return s;
}

// Fields use the form NAME:TYPE[:LENGTH[:DECIMALS]]. An empty lines vector gives append empty
// input. A failed ASSERT here returns only from this helper, so the calling test goes on to its
// own checks.
void CreateAndFill(const std::string& path, const std::string& level, const std::vector<std::string>& fields,
                   const std::vector<std::string>& lines)
{
    std::vector<std::string> args = {"create", path, "--level", level};
    args.insert(args.end(), fields.begin(), fields.end());
    const ToolRun created = Dbftool(args);
    ASSERT_EQ(created.status, 0) << created.err;
    const ToolRun appended = Dbftool({"append", path}, Lines(lines));
    ASSERT_EQ(appended.status, 0) << appended.err;
}

}  // namespace

// What dump shows of the appended lines is what was appended.
TEST(DbftoolWrite, RoundTripsEveryFieldTypeOfEveryLevel)
{
    struct Case {
        const char* level;
        std::vector<std::string> fields;
        std::vector<std::string> lines;
    };
    // D, L, M, B and G are given without a length. The remaining types carry a length and, for
    // PRICE and RATIO, decimals.
    const std::vector<std::string> common = {"TITLE:C:20", "SMALL:N:4", "COUNT:N:9", "BIG:N:18", "PRICE:N:10:2",
                                             "RATIO:F:12:4", "BORN:D", "OK:L", "WORDS:M", "PIC:B", "OLE:G"};
    // The keys follow the field order because dump is compared text for text, so key order, number
    // spelling and escapes must all match.
    const std::string commonValues =
        R"("TITLE":"Amazing grace","SMALL":-12,"COUNT":123456789,"BIG":123456789012345678,"PRICE":1234.5,)"
        R"("RATIO":-0.125,"BORN":"2024-02-29","OK":true,"WORDS":"How sweet\r\nthe sound","PIC":"png?","OLE":"ole")";
    const std::string commonNulls =
        R"("TITLE":null,"SMALL":null,"COUNT":null,"BIG":null,"PRICE":null,"RATIO":null,"BORN":null,"OK":null,)"
        R"("WORDS":null,"PIC":null,"OLE":null)";
    // This row holds zero, negative and false values, leading blanks in C and a date before 1900.
    // These must come back as written rather than blank or null.
    const std::string falseValues =
        R"("TITLE":"  leading blanks","SMALL":0,"COUNT":-1,"BIG":-5,"PRICE":-0.5,"RATIO":3,"BORN":"1899-12-30",)"
        R"("OK":false,"WORDS":"x","PIC":null,"OLE":null)";
    // Level 7 adds the I, +, O and @ types to the common fields, and level 25 adds I, +, O, T and
    // Y.
    std::vector<std::string> dbase7 = common;
    dbase7.insert(dbase7.end(), {"NUM:I", "ID:+", "DBL:O", "STAMP:@"});
    std::vector<std::string> foxPro = common;
    foxPro.insert(foxPro.end(), {"NUM:I", "SEQ:+", "DBL:O", "STAMP:T", "MONEY:Y"});
    // Every expected dump equals the appended lines, so each value listed is one the tool both
    // writes and reads back unchanged at that level.
    const Case cases[] = {
        {"3", common, {"{" + commonValues + "}", "{" + commonNulls + "}", "{" + falseValues + "}"}},
        {"4", common, {"{" + commonValues + "}", "{" + commonNulls + "}", "{" + falseValues + "}"}},
        {"7",
         dbase7,
         {"{" + commonValues + R"(,"NUM":-2147483647,"ID":0,"DBL":1e+100,"STAMP":"2024-02-29T13:45:30.250"})",
          "{" + commonNulls + R"(,"NUM":null,"ID":1,"DBL":null,"STAMP":null})",
          "{" + falseValues + R"(,"NUM":0,"ID":2,"DBL":-1.5,"STAMP":"1899-12-30T00:00:00"})"}},
        {"25",
         foxPro,
         {"{" + commonValues + R"(,"NUM":2147483647,"SEQ":7,"DBL":0.1,"STAMP":"2000-01-01T12:00:00","MONEY":12.3456})",
          // FoxPro stores no null in I, + and Y fields (without null flags): they read 0.
          "{" + commonNulls + R"(,"NUM":0,"SEQ":0,"DBL":null,"STAMP":null,"MONEY":0})",
          "{" + falseValues + R"(,"NUM":-7,"SEQ":8,"DBL":-0.25,"STAMP":"1999-12-31T23:59:59.999","MONEY":-92233720368.5477})"}},
    };
    // Each level gets a fresh folder, so tables from different cases never meet.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("level ") + c.level);
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateAndFill(path, c.level, c.fields, c.lines);
        const ToolRun dump = Dbftool({"dump", path});
        ASSERT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.out, Lines(c.lines));
    }
}

TEST(DbftoolWrite, MemosOfEveryAwkwardSizeRoundTrip)
{
    // The sizes cover empty, one character, and one below, at and above 512 (the size the reader
    // test calls a block edge), plus a memo far larger than one block.
    const size_t sizes[] = {0, 1, 511, 512, 513, 100000};
    for (const char* level : {"3", "4", "7", "25"}) {
        SCOPED_TRACE(std::string("level ") + level);
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        std::vector<std::string> lines;
        std::vector<std::string> expected;
        for (size_t n : sizes) {
            // The expected line differs from the appended one only for n=0: an empty memo string
            // is read back as null.
            lines.push_back(R"({"N":)" + std::to_string(n) + R"(,"M":")" + Memo(n) + R"("})");
            expected.push_back(R"({"N":)" + std::to_string(n) + R"(,"M":)" + (n ? "\"" + Memo(n) + "\"" : "null") + "}");
        }
        // N:N:6 has room for the largest size, 100000, which is six digits.
        CreateAndFill(path, level, {"N:N:6", "M:M"}, lines);
        const ToolRun dump = Dbftool({"dump", path});
        ASSERT_EQ(dump.status, 0) << dump.err;
        EXPECT_EQ(dump.out, Lines(expected));
    }
}

// Tables and memos we write, as python3-dbf and Perl's XBase module read them.
TEST(DbftoolWrite, OtherProgramsReadWhatWeWrite)
{
    // Each reader pairs a shell command with the levels that reader is run against.
    struct Reader {
        std::string command;
        std::vector<const char*> levels;
    };
    // The interpreters are named by absolute path, and the script paths are quoted because the
    // source folder may contain spaces.
    const Reader readers[] = {
        {"/usr/bin/python3 " + Quote(ReaderScript("python_dbf_to_json.py")), {"3", "25"}},
        {"/usr/bin/perl " + Quote(ReaderScript("xbase_to_json.pl")), {"3", "4", "25"}},
    };
    const std::vector<std::string> input = {
        R"({"TITLE":"Amazing grace","COUNT":250,"PRICE":12.5,"BORN":"1779-01-01","OK":true,"WORDS":"How sweet\r\nthe sound"})",
        R"({"TITLE":"Long memo","COUNT":-3,"PRICE":-0.25,"BORN":"2024-02-29","OK":false,"WORDS":")" + Memo(100000) + R"("})",
        R"({"TITLE":"Block edge","COUNT":0,"PRICE":0.5,"BORN":"2000-12-31","OK":true,"WORDS":")" + Memo(512) + R"("})",
    };
    // Keys sorted, as both reader scripts print them.
    const std::vector<std::string> expected = {
        R"({"BORN":"1779-01-01","COUNT":250,"OK":true,"PRICE":12.5,"TITLE":"Amazing grace","WORDS":"How sweet\r\nthe sound"})",
        R"({"BORN":"2024-02-29","COUNT":-3,"OK":false,"PRICE":-0.25,"TITLE":"Long memo","WORDS":")" + Memo(100000) + R"("})",
        R"({"BORN":"2000-12-31","COUNT":0,"OK":true,"PRICE":0.5,"TITLE":"Block edge","WORDS":")" + Memo(512) + R"("})",
    };
    for (const auto& reader : readers) {
        for (const char* level : reader.levels) {
            SCOPED_TRACE(reader.command + " level " + level);
            TempDir dir;
            const std::string path = dir.File("t.dbf");
            CreateAndFill(path, level, {"TITLE:C:30", "COUNT:N:6", "PRICE:N:8:2", "BORN:D", "OK:L", "WORDS:M"}, input);
            // The table path is passed as the last argument, and the reader prints one JSON line
            // per record to standard output.
            const ToolRun read = Shell(reader.command + " " + Quote(path));
            // A missing reader fails here: the test dependencies install both.
            ASSERT_EQ(read.status, 0) << read.err;
            EXPECT_EQ(read.out, Lines(expected));
        }
    }
}

TEST(DbftoolWrite, DeleteMarksRecordsAndKeepsTheRest)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateAndFill(path, "4", {"A:C:5"}, {R"({"A":"one"})", R"({"A":"two"})", R"({"A":"three"})"});
    // Record numbers count from 1. Record 2 is named twice, and the repeat is accepted without
    // error.
    const ToolRun del = Dbftool({"delete", path, "2", "3", "2"});
    ASSERT_EQ(del.status, 0) << del.err;
    // Plain dump leaves out deleted records, while --deleted shows that they are still in the
    // file, flagged in place and in their original order.
    EXPECT_EQ(Dbftool({"dump", path}).out, Lines({R"({"A":"one"})"}));
    EXPECT_EQ(Dbftool({"dump", path, "--deleted"}).out,
              Lines({R"({"A":"one","_deleted":false})", R"({"A":"two","_deleted":true})",
                     R"({"A":"three","_deleted":true})"}));
    // With three records, number 4 is out of range, which gives exit status 1.
    const ToolRun missing = Dbftool({"delete", path, "4"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("record 4 does not exist"), std::string::npos) << missing.err;
}

TEST(DbftoolWrite, RefusesBadInputAndChangesNothing)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateAndFill(path, "3", {"A:C:5", "N:N:4"}, {R"({"A":"ok"})"});
    // This byte snapshot proves afterwards that none of the refused appends below touched the
    // table.
    const auto before = dbftest::ReadFileBytes(path);
    struct Bad {
        std::vector<std::string> args;
        std::string input;
        int status;
        const char* message;
    };
    // The create cases that fail on spec or usage exit with 2, while the existing file and the bad
    // data lines exit with 1. Every create case other than the first names n.dbf, which must never
    // appear.
    const Bad cases[] = {
        {{"create", path, "--level", "3", "A:C:5"}, "", 1, "exists (use --force"},
        {{"create", dir.File("n.dbf"), "--level", "5", "A:C:5"}, "", 2, "--level must be"},
        {{"create", dir.File("n.dbf"), "--level", "3", "A:I"}, "", 2, "type I is not available at level 3"},
        {{"create", dir.File("n.dbf"), "--level", "3", "A:C"}, "", 2, "needs a length"},
        {{"create", dir.File("n.dbf"), "--level", "3", "A:D:9"}, "", 2, "fixed length 8"},
        {{"create", dir.File("n.dbf"), "--level", "3", "A:C:5", "a:N:3"}, "", 2, "given twice"},
        {{"append", path}, "{\"A\":\"toolong\"}\n", 1, "Value is too long: 7 characters (it can't be more than 5)."},
        {{"append", path}, "{\"A\":\"x\",}\n", 1, "line 1: column"},
        {{"append", path}, "{\"B\":1}\n", 1, "no field B"},
        {{"append", path}, "{\"N\":1.5}\n", 1, "whole number"},
        {{"append", path}, "{\"N\":\"1\"}\n", 1, "expects a number"},
        {{"append", path}, "{\"A\":[1]}\n", 1, "nested"},
    };
    for (const auto& b : cases) {
        const ToolRun run = Dbftool(b.args, b.input);
        EXPECT_EQ(run.status, b.status) << b.args[0] << " " << b.input;
        EXPECT_NE(run.err.find(b.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(dbftest::ReadFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("n.dbf")));
    // A bad line stops the input; the lines before it stay appended.
    const ToolRun partial = Dbftool({"append", path}, "{\"A\":\"b\"}\n\n{\"A\":1}\n{\"A\":\"c\"}\n");
    EXPECT_EQ(partial.status, 1);
    EXPECT_NE(partial.err.find("line 3"), std::string::npos) << partial.err;
    // N is missing from both appended lines, so it reads back as null.
    EXPECT_EQ(Dbftool({"dump", path}).out, Lines({R"({"A":"ok","N":null})", R"({"A":"b","N":null})"}));
}

TEST(DbftoolWrite, MemoValueForAMissingMemoFileIsRefused)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateAndFill(path, "4", {"A:C:5", "M:M"}, {R"({"A":"one","M":"text"})"});
    // Only the memo file is removed. The table still names memo blocks for the first record.
    std::filesystem::remove(dir.File("t.dbt"));
    const auto before = dbftest::ReadFileBytes(path);
    const ToolRun run = Dbftool({"append", path}, R"({"A":"two","M":"more text"})" "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Cannot write memo: memo file"), std::string::npos) << run.err;
    // The refused line leaves the table's bytes unchanged, and no new memo file is created in its
    // place.
    EXPECT_EQ(dbftest::ReadFileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.dbt")));
    // Without a memo value the record is appended; the memo it had reads as null.
    EXPECT_EQ(Dbftool({"append", path}, R"({"A":"two"})" "\n").status, 0);
    EXPECT_EQ(Dbftool({"dump", path}).out, Lines({R"({"A":"one","M":null})", R"({"A":"two","M":null})"}));
}

// A bad line after a batch and a half of lines with memos: the lines before
// it go in with their memos, the count says so, and nothing of the refused
// line (not even its first memo) reaches the memo file.
TEST(DbftoolWrite, ABadLineAfterMemosKeepsTheLinesBeforeIt)
{
    TempDir dir;
    std::vector<std::string> good, expected;
    // Every third line (i % 3 == 0) carries a memo of i % 700 + 1 characters: i=0 gives 1, i=699
    // gives 700 and i=702 gives 3. The other lines leave M out, so it reads as null.
    for (int i = 0; i < 1500; ++i) {
        const std::string memo = i % 3 == 0 ? Memo(static_cast<size_t>(i % 700 + 1)) : "";
        good.push_back(R"({"N":)" + std::to_string(i) + (memo.empty() ? "" : R"(,"M":")" + memo + "\"") + "}");
        expected.push_back(R"({"N":)" + std::to_string(i) + R"(,"M":)" + (memo.empty() ? "null" : "\"" + memo + "\"") +
                           R"(,"K":null})");
    }
    const std::string path = dir.File("t.dbf"), reference = dir.File("r.dbf");
    // The reference table gets only the 1500 good lines, and the size of its memo file is the
    // yardstick for the other table.
    CreateAndFill(reference, "4", {"N:N:6", "M:M", "K:M"}, good);
    CreateAndFill(path, "4", {"N:N:6", "M:M", "K:M"}, {});
    std::vector<std::string> input = good;
    // M comes before K on this line, so its memo would be written first. K then gets a number
    // where text is expected, which refuses the whole line, and the line after it is never
    // reached.
    input.push_back(R"({"N":1,"M":"a memo","K":7})");
    input.push_back(R"({"N":2,"M":"after"})");
    const ToolRun run = Dbftool({"append", path}, Lines(input));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 1501: field K: expects text (1500 records appended)"), std::string::npos) << run.err;
    EXPECT_EQ(Dbftool({"dump", path}).out, Lines(expected));
    // Equal memo file sizes show that the refused line's "a memo" added no block to t.dbt.
    EXPECT_EQ(std::filesystem::file_size(dir.File("t.dbt")), std::filesystem::file_size(dir.File("r.dbt")));
}

// Several dbftool processes appending to one table at once, and deleting.
TEST(DbftoolWrite, ProcessesAppendAndDeleteAtOnce)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateAndFill(path, "3", {"WHO:C:10", "NOTE:M"}, {});
    // 4 processes times 300 lines gives 1200 records, each with a unique WHO of the form "p:i".
    constexpr int kProcesses = 4;
    constexpr int kEach = 300;
    std::string script;
    for (int p = 0; p < kProcesses; ++p) {
        std::string input;
        // NOTE is Memo(i * 3), so i=0 gives an empty memo that dumps as null, while the other
        // lines have memos of up to 897 characters. WHO is at most 5 characters, such as "3:299",
        // which fits C:10.
        for (int i = 0; i < kEach; ++i)
            input += R"({"WHO":")" + std::to_string(p) + ":" + std::to_string(i) + R"(","NOTE":")" + Memo(i * 3) +
                     "\"}\n";
        const std::string file = dir.File("in" + std::to_string(p));
        dbftest::WriteFileBytes(file, std::vector<uint8_t>(input.begin(), input.end()));
        // Each append reads its own input file and runs in the background. The trailing wait holds
        // the subshell until all four have finished.
        script += Quote(DBF_DBFTOOL) + " append " + Quote(path) + " <" + Quote(file) + " & ";
    }
    const ToolRun run = Shell("(" + script + "wait)");
    ASSERT_EQ(run.status, 0) << run.err;
    const ToolRun dump = Dbftool({"dump", path});
    std::istringstream lines(dump.out);
    std::set<std::string> seen;
    for (std::string line; std::getline(lines, line);) {
        // Adding 7 skips the seven characters of "WHO":" to reach the value itself.
        const size_t at = line.find(R"("WHO":")") + 7;
        const std::string who = line.substr(at, line.find('"', at) - at);
        const int i = std::stoi(who.substr(who.find(':') + 1));
        const std::string note = i == 0 ? "null" : "\"" + Memo(static_cast<size_t>(i) * 3) + "\"";
        // The whole line must match, so a memo attached to another process's record fails here.
        EXPECT_EQ(line, R"({"WHO":")" + who + R"(","NOTE":)" + note + "}");
        // A record written twice shows up as a duplicate WHO. Together with the count below, this
        // also proves that no record was lost.
        EXPECT_TRUE(seen.insert(who).second) << who;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kEach));

    std::string deletes;
    for (int p = 0; p < kProcesses; ++p) {
        deletes += Quote(DBF_DBFTOOL) + " delete " + Quote(path);
        // Process p deletes p+1, p+1+4 and so on. For example, p=0 deletes 1, 5, …, 1197 and p=3
        // deletes 4, 8, …, 1200. The four lists split 1..1200 with no overlap.
        for (int n = p + 1; n <= kProcesses * kEach; n += kProcesses) deletes += " " + std::to_string(n);
        deletes += " & ";
    }
    const ToolRun deleted = Shell("(" + deletes + "wait)");
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    // An empty dump means that every delete from every process took effect.
    EXPECT_EQ(Dbftool({"dump", path}).out, "");
}

// Date-times before 30 December 1899 keep their day; amounts take the whole
// range of the currency field; blank expressions are empty ones; an
// expression after "--" may begin with "-"; dump writes whole lines only.
TEST(DbftoolWrite, EdgesOfTheCommandLine)
{
    TempDir dir;
    const std::string path = dir.File("edges.dbf");
    // The amounts are the largest and smallest signed 64-bit values scaled by 10000. The first two
    // dates fall before 1899-12-30.
    const std::vector<std::string> lines = {
        R"({"WHEN":"1899-12-29T06:00:00","AMOUNT":922337203685477.5807})",
        R"({"WHEN":"1800-01-01T01:01:01","AMOUNT":-922337203685477.5808})",
        R"({"WHEN":"1899-12-30T23:59:59","AMOUNT":-0.0001})",
    };
    CreateAndFill(path, "25", {"WHEN:T", "AMOUNT:Y"}, lines);
    const ToolRun dump = Dbftool({"dump", path});
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(dump.out, Lines(lines));
    // One ten-thousandth above the maximum does not fit the currency field and is refused.
    EXPECT_EQ(Dbftool({"append", path}, R"({"AMOUNT":922337203685477.5808})" "\n").status, 1);

    // A null out means the run must print exactly the full dump taken above.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;  // part of standard error
    };
    // A blank filter behaves as no filter, while a blank eval expression is a usage error with
    // status 2. After "--", an argument starting with "-" is taken as an expression or path rather
    // than an option.
    const Case cases[] = {
        {{"dump", path, "--filter", "   "}, 0, nullptr, ""},
        {{"eval", path, "  "}, 2, "", "empty expression"},
        {{"eval", path, "--", "-"}, 1, "", "Function or operand has too few arguments"},
        {{"eval", path, "--", "--"}, 1, "", "Function or operand has too few arguments"},
        {{"dump", "--", path}, 0, nullptr, ""},
        {{"dump", path, "--filter", "-1 < 0"}, 1, "", "Argument type mismatch"},
    };
    for (const Case& c : cases) {
        const ToolRun run = Dbftool(c.args);
        EXPECT_EQ(run.status, c.status) << c.args.back() << run.err;
        const std::string expected = c.out ? c.out : dump.out;
        EXPECT_EQ(run.out, expected) << c.args.back();
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args.back() << ": " << run.err;
    }

    // A T value no calendar holds (day 5 of the Julian count, a time) reads
    // null; the dump goes on with the other records.
    std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path);
    // Bytes 8–9 hold the header length and bytes 10–11 the record length, both little-endian as
    // the DBF header stores them.
    const size_t headerLength = bytes[8] | (bytes[9] << 8);
    const size_t recordLength = bytes[10] | (bytes[11] << 8);
    const uint8_t bad[8] = {5, 0, 0, 0, 1, 0, 0, 0};
    // The offset skips the header, the whole first record and the second record's one-byte
    // deletion flag. That lands on WHEN, the first field of the second record.
    std::copy(bad, bad + 8, bytes.begin() + static_cast<long>(headerLength + recordLength + 1));
    dbftest::WriteFileBytes(path, bytes);
    for (const char* format : {"jsonl", "csv"}) {
        const ToolRun broken = Dbftool({"dump", path, "--format", format});
        EXPECT_EQ(broken.status, 0) << format;
        EXPECT_TRUE(broken.err.empty()) << broken.err;
        const size_t lineCount = static_cast<size_t>(std::count(broken.out.begin(), broken.out.end(), '\n'));
        // CSV adds a header line, so three records give 4 lines, against 3 for JSON lines.
        EXPECT_EQ(lineCount, std::string(format) == "csv" ? 4u : 3u) << broken.out;
        EXPECT_EQ(broken.out.back(), '\n');
    }
}

// A table whose folder is deleted while dbftool appends to it ends in an
// error, not in exit status 0 with the records gone.
TEST(DbftoolWrite, AppendToATableRemovedMeanwhileFails)
{
    TempDir outer;
    const std::string folder = outer.File("gone");
    // The table gets its own folder so that the script can remove the whole folder while append is
    // running.
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/t.dbf";
    CreateAndFill(path, "3", {"NAME:C:10"}, {});
    const std::string fifo = outer.File("in");
    // File descriptor 3 holds the FIFO open so append sees no end of input. The loop waits until
    // the file grows past its size before the first line, then removes the folder and sends a
    // second line. Closing descriptor 3 ends append's input, and "wait $pid" makes append's status
    // the shell's status.
    const std::string script =
        "mkfifo " + Quote(fifo) + " && (" + Quote(DBF_DBFTOOL) + " append " + Quote(path) + " <" + Quote(fifo) +
        " & pid=$!; exec 3>" + Quote(fifo) + "; size=$(stat -c %s " + Quote(path) + "); echo '{\"NAME\":\"one\"}' >&3; "
        "while [ $(stat -c %s " + Quote(path) + ") -le $size ]; do sleep 0.05; done; rm -rf " + Quote(folder) +
        "; echo '{\"NAME\":\"two\"}' >&3; exec 3>&-; wait $pid)";
    const ToolRun run = Shell(script);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.err.find("was removed or replaced while it was open"), std::string::npos) << run.err;
}

// create asks the engine's table of field letters: it takes what the engine
// writes (C up to 255, FoxPro C up to 65534, up to 4095 fields) and no more.
TEST(DbftoolWrite, CreateFollowsTheEnginesLetterRules)
{
    std::vector<std::string> many;
    // These are 300 one-character fields, so the case that uses them has more than 255 fields.
    for (int i = 0; i < 300; ++i) many.push_back("F" + std::to_string(i) + ":C:1");
    struct Case {
        std::string level;
        std::vector<std::string> fields;
        int status;
        const char* err;
    };
    const Case cases[] = {
        {"3", {"A:C:255"}, 0, ""},
        {"3", {"A:C:256"}, 2, "type C takes a length of 1 to 255"},
        {"25", {"A:C:300"}, 0, ""},
        {"4", many, 0, ""},
        {"3", {"A:N:20:18"}, 0, ""},
        {"3", {"A:N:20:19"}, 2, "decimals must leave room"},
        {"7", {"A:T"}, 2, "type T is not available at level 7 (CNFLDMBGI+O@)"},
        {"25", {"A:T", "B:Y", "C:Y:8:4"}, 0, ""},
        {"25", {"A:V:10"}, 2, "type V is not available at level 25 (CNFLDMBGI+OTY)"},
    };
    // Each case creates its table in a fresh folder, so every create starts with no t.dbf present.
    for (const Case& c : cases) {
        TempDir dir;
        std::vector<std::string> args = {"create", dir.File("t.dbf"), "--level", c.level};
        args.insert(args.end(), c.fields.begin(), c.fields.end());
        const ToolRun run = Dbftool(args);
        EXPECT_EQ(run.status, c.status) << c.fields[0] << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // For a create that succeeded, info must also open the new table and exit with 0.
        if (c.status == 0) {
            EXPECT_EQ(Dbftool({"info", dir.File("t.dbf")}).status, 0) << c.fields[0];
        }
    }
}
