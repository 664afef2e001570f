// The programs of examples/ run as their comments say: a table made with
// dbftool, songs appended by one example (UTF-8 text, memos, under the
// sharing protocol), printed by another and walked in a tag's range with a
// filter by the third, all by paths relative to the current folder.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <string>

using dbftest::Dbftool;
using dbftest::Quote;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// Runs an example program in the folder.
ToolRun Example(const TempDir& dir, const std::string& name, const std::string& arguments)
{
    return Shell("cd " + Quote(dir.Path().string()) + " && " + Quote(std::string(DBF_EXAMPLES_DIR) + "/example_" + name) +
                 " " + arguments);
}

}  // namespace

TEST(Examples, AppendPrintAndWalkARange)
{
    TempDir dir;
    const std::string table = dir.File("songs.dbf");
    ToolRun run = Dbftool({"create", table, "--level", "4", "TITLE:C:40", "NUMBER:N:5:0", "WORDS:M"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The production index is kept up to date by the appends.
    run = Dbftool({"index", "create", table, "TITLE", "UPPER(TITLE)"});
    ASSERT_EQ(run.status, 0) << run.err;

    struct Song {
        const char* title;
        const char* number;
        const char* words;
    };
    const Song songs[] = {{"Holy, Holy, Holy", "10", "Holy, holy, holy! Lord God Almighty!"},
                          {"Großer Gott, wir loben dich", "120", "Großer Gott, wir loben dich;\nHerr, wir preisen deine Stärke."},
                          {"Amazing Grace", "1", "Amazing grace! how sweet the sound"},
                          {"Be Thou My Vision", "200", "Be Thou my vision, O Lord of my heart"}};
    int recNo = 0;
    for (const Song& s : songs) {
        run = Example(dir, "append_songs", "songs.dbf " + Quote(s.title) + " " + s.number + " " + Quote(s.words));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "appended record " + std::to_string(++recNo) + "\n");
    }
    // Text the table's code page has no place for is refused, and nothing is appended.
    run = Example(dir, "append_songs", "songs.dbf " + Quote("Ω") + " 5 x");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Text for field \"TITLE\" holds characters that code page"), std::string::npos) << run.err;

    run = Example(dir, "print_field", "songs.dbf TITLE");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Holy, Holy, Holy\nGroßer Gott, wir loben dich\nAmazing Grace\nBe Thou My Vision\n");
    run = Example(dir, "print_field", "songs.dbf WORDS");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Herr, wir preisen deine Stärke.\n"), std::string::npos) << run.out;

    // What another program reads back is what was appended.
    run = Dbftool({"dump", table, "--fields", "TITLE,NUMBER", "--format", "csv", "--no-header", "--limit", "2"});
    EXPECT_EQ(run.out, "\"Holy, Holy, Holy\",10\n\"Großer Gott, wir loben dich\",120\n");

    // Titles from B to H in key order, with more than one number digit.
    run = Example(dir, "index_range", "songs.dbf TITLE B H " + Quote("NUMBER > 9"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Be Thou My Vision\t200\nGroßer Gott, wir loben dich\t120\n");
    run = Example(dir, "index_range", "songs.dbf TITLE A Z");
    EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "Amazing Grace\t1");

    run = Example(dir, "print_field", "missing.dbf TITLE");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(dir.File("missing.dbf")), std::string::npos) << run.err;
    EXPECT_EQ(Example(dir, "print_field", "").status, 2);
}
