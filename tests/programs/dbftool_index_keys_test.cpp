// dbftool on index files other programs wrote, and what its messages say of
// keys: numbers as numbers, the record a violation refuses, the records a
// stopped batch put in before it.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using dbftest::Dbftool;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// Returns tests/index/fixtures/xbase64, built from this source file's grandparent folder. When
// __FILE__ is relative, the current folder and each of its parents are tried in turn until one
// holds that relative path. If none does, the relative path itself is returned.
std::filesystem::path XbaseFixtures()
{
    // __FILE__ may be relative to the build folder: looked for upwards.
    const std::filesystem::path here = std::filesystem::path(__FILE__).parent_path().parent_path() / "index" /
                                       "fixtures" / "xbase64";
    if (here.is_absolute()) return here;
    for (std::filesystem::path dir = std::filesystem::current_path(); !dir.empty(); dir = dir.parent_path()) {
        if (std::filesystem::exists(dir / here)) return dir / here;
        // The root's parent is the root itself, so without this stop the loop would never end when
        // no folder matches.
        if (dir == dir.root_path()) break;
    }
    return here;
}

// Counts newline characters, so a final line without one is not counted.
size_t Lines(const std::string& text)
{
    size_t n = 0;
    for (const char c : text) n += c == '\n';
    return n;
}

}  // namespace

TEST(DbftoolIndexKeys, XbaseNdxFilesDumpSeekCheckAndTakeDuplicates)
{
    TempDir dir;
    // Copies the fixtures, so the append below changes only the copies.
    for (const char* name : {"x500.dbf", "c500.ndx", "n500.ndx"})
        std::filesystem::copy_file(XbaseFixtures() / name, dir.File(name));
    const std::string table = dir.File("x500.dbf");
    const std::vector<std::string> ndx = {"--ndx", dir.File("c500.ndx"), "--ndx", dir.File("n500.ndx")};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), ndx.begin(), ndx.end());
        return args;
    };
    const ToolRun dump = Dbftool(with({"dump", table, "--index", "C500"}));
    ASSERT_EQ(dump.status, 0) << dump.err;
    EXPECT_EQ(Lines(dump.out), 500u);
    const ToolRun seek = Dbftool(with({"seek", table, "C500", "K00002"}));
    ASSERT_EQ(seek.status, 0) << seek.err;
    EXPECT_NE(seek.out.find("\"NAME\":\"K00002\""), std::string::npos) << seek.out;
    // Neither NDX refuses a duplicate NAME, so the append succeeds, and check then counts 501 keys
    // in each file.
    const ToolRun append = Dbftool(with({"append", table}), "{\"NAME\":\"K00002\",\"NUM\":-12}\n");
    EXPECT_EQ(append.status, 0) << append.err;
    const ToolRun check = Dbftool(with({"index", "check", table}));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "c500.ndx: 501 keys, sound\nn500.ndx: 501 keys, sound\n");
}

TEST(DbftoolIndexKeys, ViolationsNameTheRecordAndTheRecordsAppended)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // Records 1 and 3 share NUM 1.5, so a distinct tag over NUM fails on record 3.
    ASSERT_EQ(Dbftool({"create", path, "--level", "4", "CODE:C:6", "NUM:N:6:1"}).status, 0);
    ASSERT_EQ(Dbftool({"append", path}, "{\"CODE\":\"A\",\"NUM\":1.5}\n{\"CODE\":\"B\",\"NUM\":2}\n"
                                        "{\"CODE\":\"C\",\"NUM\":1.5}\n")
                  .status,
              0);
    // Building a distinct tag over a duplicate names the record refused.
    const ToolRun create = Dbftool({"index", "create", path, "NUM", "NUM", "--distinct"});
    EXPECT_EQ(create.status, 1);
    EXPECT_NE(create.err.find("Record=3 Key='1.5'."), std::string::npos) << create.err;

    ASSERT_EQ(Dbftool({"index", "create", path, "CODE", "CODE", "--distinct"}).status, 0);
    const ToolRun append = Dbftool({"append", path}, "{\"CODE\":\"D\"}\n{\"CODE\":\"E\"}\n\n{\"CODE\":\"A\"}\n"
                                                     "{\"CODE\":\"F\"}\n");
    EXPECT_EQ(append.status, 1);
    EXPECT_NE(append.err.find("line 4: Key violation."), std::string::npos) << append.err;
    EXPECT_NE(append.err.find("Record=1 Key='A'. (2 records appended)"), std::string::npos) << append.err;
    const ToolRun dump = Dbftool({"dump", path});
    EXPECT_EQ(Lines(dump.out), 5u);
}
