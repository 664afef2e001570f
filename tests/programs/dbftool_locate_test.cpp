// dbftool locate: the first record whose fields hold the values, printed as
// dump prints it.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <sstream>

using dbftest::Dbftool;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// ASSERT_EQ inside a void helper returns only from the helper. The test still records the failure
// and keeps running after it.
void Tool(const std::vector<std::string>& args, const std::string& input = "")
{
    const ToolRun run = Dbftool(args, input);
    ASSERT_EQ(run.status, 0) << run.err;
}

// Each line keeps its newline, and a last line without one gets one added. That lets a line be
// compared whole against locate's output for one record.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line + '\n');
    return lines;
}

}  // namespace

TEST(DbftoolLocate, PrintsTheFirstMatchingRecordAsDumpDoes)
{
    TempDir dir;
    const std::string path = dir.File("songs.dbf");
    Tool({"create", path, "--level", "4", "TITLE:C:20", "NUM:N:6:1", "SUNG:D", "OLD:L"});
    // Äpfel tests non-ASCII ignore-case matching. The third and later records leave OLD blank, and
    // the last two leave SUNG blank. Only the first mango is deleted, so a match on "mango" must
    // skip it.
    Tool({"append", path},
         "{\"TITLE\":\"Zebra\",\"NUM\":3.5,\"SUNG\":\"2020-01-02\",\"OLD\":false}\n"
         "{\"TITLE\":\"Äpfel\",\"NUM\":-2,\"SUNG\":\"1999-05-06\",\"OLD\":true}\n"
         "{\"TITLE\":\"apple\",\"NUM\":10,\"SUNG\":\"2001-01-01\"}\n"
         "{\"TITLE\":\"mango\",\"NUM\":-0.5,\"SUNG\":\"2010-07-08\",\"_deleted\":true}\n"
         "{\"TITLE\":\"mango\",\"NUM\":7}\n"
         "{\"TITLE\":\"\",\"NUM\":3.5}\n");
    const ToolRun dump = Dbftool({"dump", path});
    ASSERT_EQ(dump.status, 0) << dump.err;
    const std::vector<std::string> records = Lines(dump.out);  // the live ones: 0 Zebra .. 4 the empty title
    // Six records were appended and one is deleted, which leaves five lines for dump.
    ASSERT_EQ(records.size(), 5u);

    struct Case {
        std::vector<std::string> args;
        int record;  // in the dump; -1: none
    };
    // Every pair must match. "NUM=3.5 TITLE=" passes over Zebra, which has 3.5, and lands on 4.
    // "TITLE=" alone matches only the empty title, but with --partial the empty value matches
    // Zebra at 0. "SUNG=" picks the first live record without a date, 3. Field names match
    // case-insensitively, as num and title show.
    const std::vector<Case> cases = {
        {{"TITLE=mango"}, 3},  // the deleted one is passed over
        {{"TITLE=man"}, -1},
        {{"TITLE=man", "--partial"}, 3},
        {{"TITLE=APPLE"}, -1},
        {{"TITLE=APPLE", "--ignore-case"}, 2},
        {{"TITLE=Äpfel"}, 1},
        {{"TITLE=äp", "--partial", "--ignore-case"}, 1},
        {{"TITLE="}, 4},
        {{"TITLE=", "--partial"}, 0},
        {{"NUM=-2"}, 1},
        {{"NUM=3.5", "TITLE="}, 4},
        {{"TITLE=Zebra", "NUM=3"}, -1},
        {{"num=7", "title=ma", "--partial"}, 3},
        {{"SUNG=1999-05-06"}, 1},
        {{"SUNG="}, 3},
        {{"OLD=true"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"locate", path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Dbftool(args);
        // The label is the first one or two arguments, enough to tell the cases apart in a failure
        // message.
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        if (c.record < 0) {
            EXPECT_EQ(run.status, 1) << what;
            EXPECT_EQ(run.out, "") << what;
            // The message names only the first FIELD=VALUE pair. For "TITLE=Zebra NUM=3" it reads
            // "no record with TITLE=Zebra" even though NUM is the pair that fails.
            EXPECT_NE(run.err.find("no record with " + c.args[0]), std::string::npos) << what << ": " << run.err;
        } else {
            EXPECT_EQ(run.status, 0) << what << ": " << run.err;
            EXPECT_EQ(run.out, records[static_cast<size_t>(c.record)]) << what;
        }
    }
}

TEST(DbftoolLocate, BadArgumentsAreUsageErrors)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    Tool({"create", path, "--level", "3", "NAME:C:10", "NUM:N:4:0", "DAY:D"});
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Status 2 marks arguments that are wrong in themselves: a missing pair, no '=', an empty
    // field name, an unknown option, or a value its field's type cannot parse (month 13). Status 1
    // marks what only the table reveals: an unknown field or a missing file.
    const std::vector<Case> cases = {
        {{}, 2, "locate needs FILE.dbf FIELD=VALUE..."},
        {{path}, 2, "locate needs FILE.dbf FIELD=VALUE..."},
        {{path, "NAME"}, 2, "'NAME' is not FIELD=VALUE"},
        {{path, "=x"}, 2, "'=x' is not FIELD=VALUE"},
        {{path, "NAME=x", "--exact"}, 2, "unknown option --exact"},
        {{path, "NUM=ten"}, 2, "'ten' is not a number"},
        {{path, "DAY=2020-13-01"}, 2, "'2020-13-01' is not a date"},
        {{path, "NOPE=1"}, 1, "NOPE"},
        {{dir.File("none.dbf"), "NAME=x"}, 1, "none.dbf"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"locate"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = Dbftool(args);
        EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Every refusal leaves standard output empty, so no partial record is printed.
        EXPECT_EQ(run.out, "");
    }
}
