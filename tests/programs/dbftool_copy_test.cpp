// dbftool copy: whole tables appended record by record through the dataset
// layer, as the song merger imports a collection.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Quote;
using dbftest::ReadFileBytes;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// A collection of 50 songs, some values empty, memos of many sizes,
// records 7 and 31 deleted.
void MakeCollection(const std::string& path)
{
    // Level 3 with a memo field WORDS, which keeps its text in collection.dbt beside the table;
    // the tests below read that file to check that copying leaves it untouched.
    ToolRun run = Dbftool({"create", path, "--level", "3", "TITLE:C:30", "NUMBER:N:5", "ADDED:D", "OK:L", "WORDS:M"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string lines;
    for (int i = 1; i <= 50; ++i) {
        // Every fourth song has a null memo. The others get 41·i letters, then the JSON escapes
        // \r\n and "Amen": i=2 gives 82 letters plus 6 characters, and i=50 gives 2050 plus 6. The
        // memos therefore range from tiny to several kilobytes.
        const std::string words = i % 4 == 0 ? "null" : "\"" + std::string(static_cast<size_t>(i * 41), 'w') + "\\r\\nAmen\"";
        lines += "{\"TITLE\":\"Song " + std::to_string(i) + " \\u00e9t\\u00e9\",\"NUMBER\":" +
                 (i % 5 == 0 ? "null" : std::to_string(i * 3)) + ",\"ADDED\":\"19" + std::to_string(50 + i % 40) +
                 "-02-0" + std::to_string(1 + i % 9) + "\",\"OK\":" + (i % 2 ? "true" : "false") +
                 ",\"WORDS\":" + words + "}\n";
    }
    run = Dbftool({"append", path}, lines);
    ASSERT_EQ(run.status, 0) << run.err;
    // With 2 of the 50 records deleted, 48 are left live, which is the count the copy test
    // expects.
    run = Dbftool({"delete", path, "7", "31"});
    ASSERT_EQ(run.status, 0) << run.err;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
// returning void. A failed dump still returns its output, so the caller's comparison fails too.
std::string Dump(const std::string& path)
{
    const ToolRun run = Dbftool({"dump", path});
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

TEST(DbftoolCopy, AppendsEveryLiveRecordWithIdenticalValues)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("songs.dbf");
    MakeCollection(source);
    // Byte snapshots of table and memo, taken before the copy, to prove the copy writes nothing to
    // its source.
    const std::vector<uint8_t> sourceTable = ReadFileBytes(source);
    const std::vector<uint8_t> sourceMemo = ReadFileBytes(dir.File("collection.dbt"));
    const std::string original = Dump(source);

    ToolRun run = Dbftool({"copy", source, target, "--create"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The count matches the 48 live records; the deleted ones are not copied.
    EXPECT_EQ(run.out, "48 records copied\n");
    EXPECT_EQ(Dump(target), original);
    // One dump line per record: 48 lines shows the deleted records are absent both here and in the
    // copy.
    EXPECT_EQ(std::count(original.begin(), original.end(), '\n'), 48);
    EXPECT_EQ(ReadFileBytes(source), sourceTable);
    EXPECT_EQ(ReadFileBytes(dir.File("collection.dbt")), sourceMemo);

    // Into a table that has records already: they stay, the copies follow.
    run = Dbftool({"copy", source, target});
    ASSERT_EQ(run.status, 0) << run.err;
    // The first 48 records are followed by the same 48 again, in source order.
    EXPECT_EQ(Dump(target), original + original);
}

TEST(DbftoolCopy, ATargetWithFewerFieldsStopsWithoutWriting)
{
    TempDir dir;
    const std::string source = dir.File("collection.dbf");
    const std::string target = dir.File("small.dbf");
    MakeCollection(source);
    // A one-field target against a five-field source; the field count is checked before any record
    // is written.
    ToolRun run = Dbftool({"create", target, "--level", "3", "TITLE:C:30"});
    ASSERT_EQ(run.status, 0) << run.err;
    run = Dbftool({"append", target}, "{\"TITLE\":\"kept\"}\n");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string before = Dump(target);

    run = Dbftool({"copy", source, target});
    // Status 1 marks a failed operation. The missing-argument call below gives 2, a separate
    // status for a malformed command line.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dbftool: Cannot copy records: the target table has 1 fields, the source table 5. "
                       "(0 records copied before the error)\n");
    // The pre-existing "kept" record and everything else are unchanged.
    EXPECT_EQ(Dump(target), before);

    run = Dbftool({"copy", dir.File("missing.dbf"), target});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "dbftool: Open: file not found: \"" + dir.File("missing.dbf") + "\".\n");
    run = Dbftool({"copy", source});
    EXPECT_EQ(run.status, 2);
}

// The target is the source under another name: refused before a byte is
// written, with and without --create.
TEST(DbftoolCopy, OntoItselfIsRefusedWhateverTheName)
{
    TempDir dir;
    const std::string source = dir.File("s.dbf");
    MakeCollection(source);
    // A hard link and a symlink reach the same file under other names, so comparing path strings
    // cannot detect that target and source are the same table.
    std::filesystem::create_hard_link(source, dir.File("hard.dbf"));
    std::filesystem::create_symlink(source, dir.File("soft.dbf"));
    const std::vector<uint8_t> table = ReadFileBytes(source);
    const std::vector<uint8_t> memo = ReadFileBytes(dir.File("s.dbt"));
    // The five spellings of the target: the same path, one with ./, one in upper case, the hard
    // link and the symlink. The test expects each to be refused.
    for (const std::string& target : {source, dir.File("./s.dbf"), dir.File("S.DBF"), dir.File("hard.dbf"),
                                      dir.File("soft.dbf")}) {
        // With --create the target would be made anew, and here that target is the source itself.
        // Both modes must therefore be refused before any write.
        for (const bool create : {false, true}) {
            SCOPED_TRACE(target + (create ? " --create" : ""));
            std::vector<std::string> args = {"copy", source, target};
            if (create) args.push_back("--create");
            const ToolRun run = Dbftool(args);
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("Cannot copy a table onto itself"), std::string::npos) << run.err;
            // Checked inside the loop so a write by any one attempt is caught for that case.
            EXPECT_EQ(ReadFileBytes(source), table);
            EXPECT_EQ(ReadFileBytes(dir.File("s.dbt")), memo);
        }
    }
}

// Text goes from the source's code page to the target's directly, not
// through the program's (the tests run in the C locale: code page 1252).
TEST(DbftoolCopy, TextCrossesCodePagesDirectly)
{
    TempDir dir;
    const std::string source = dir.File("ru1251.dbf");
    // The source is a level-4 table in code page 1251 with a memo. Its Cyrillic text must reach
    // the target intact even though the tests run in code page 1252.
    ASSERT_EQ(Dbftool({"create", source, "--level", "4", "--codepage", "1251", "A:C:10", "W:M"}).status, 0);
    const std::string lines = "{\"A\":\"Привет\",\"W\":\"мир\"}\n{\"A\":\"два\",\"W\":\"цена\"}\n";
    ASSERT_EQ(Dbftool({"append", source}, lines).status, 0);
    const std::string original = Dump(source);

    struct Case {
        std::vector<std::string> create;  // how the target is made; empty: by copy --create
        const char* codePage;
    };
    const Case cases[] = {
        {{"--level", "4", "--codepage", "866", "A:C:10", "W:M"}, "866"},   // into an existing table
        {{"--level", "25", "--codepage", "866", "A:C:10", "W:M"}, "866"},  // of another level
        {{}, "1251"},                                                       // --create keeps the driver
        {{}, "866"},                                                        // --create --codepage
    };
    for (const Case& c : cases) {
        const std::string target = dir.File("target.dbf");
        // Each case needs a fresh target: the --create cases make it by copying, and the others by
        // create --force.
        std::filesystem::remove(target);
        SCOPED_TRACE(std::string(c.create.empty() ? "--create " : "") + c.codePage);
        std::vector<std::string> copy = {"copy", source, target};
        if (c.create.empty()) {
            copy.push_back("--create");
            // Leaving out --codepage for 1251 tests that --create takes the source's language
            // driver.
            if (std::string(c.codePage) != "1251") copy.insert(copy.end(), {"--codepage", c.codePage});
        } else {
            std::vector<std::string> create = {"create", target, "--force"};
            create.insert(create.end(), c.create.begin(), c.create.end());
            ASSERT_EQ(Dbftool(create).status, 0);
        }
        const ToolRun run = Dbftool(copy);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Dump(target), original);
        // The info label is padded with spaces to a fixed column, hence the spaces inside the
        // searched string.
        EXPECT_NE(Dbftool({"info", target}).out.find(std::string("Code page:        ") + c.codePage), std::string::npos);
    }
}

// A character the target's code page lacks stops the copy: the message
// names field and character and says what went in before it.
TEST(DbftoolCopy, ACharacterTheTargetLacksStopsTheCopy)
{
    TempDir dir;
    const std::string source = dir.File("w.dbf");
    ASSERT_EQ(Dbftool({"create", source, "--level", "4", "--codepage", "1251", "A:C:10", "W:M"}).status, 0);
    // Only the third record has W. Its text contains €, and the expected error says code page 866
    // has no such character, so copying fails at record 3 after two records went in.
    ASSERT_EQ(Dbftool({"append", source}, "{\"A\":\"один\"}\n{\"A\":\"два\"}\n{\"A\":\"x\",\"W\":\"цена €\"}\n").status, 0);
    const std::string target = dir.File("dos.dbf");
    ASSERT_EQ(Dbftool({"create", target, "--level", "4", "--codepage", "866", "A:C:10", "W:M"}).status, 0);
    // Both runs, plain and --create with 866, must fail on the same character and report the same
    // count.
    for (const bool create : {false, true}) {
        std::vector<std::string> args = {"copy", source, target};
        if (create) args.insert(args.end(), {"--create", "--codepage", "866"});
        const ToolRun run = Dbftool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "dbftool: Field 'W' cannot hold \"€\": code page 866 has no such character. "
                           "(2 records copied before the error)\n");
    }
    // After both runs the target holds the two records that precede the failing one, once each,
    // with W null.
    EXPECT_EQ(Dump(target), "{\"A\":\"один\",\"W\":null}\n{\"A\":\"два\",\"W\":null}\n");
}

// Autoincrement values: --create keeps them; a copy into a table that has
// records hands out the target's next ones.
TEST(DbftoolCopy, TablesWithAutoincrementFields)
{
    TempDir dir;
    const std::string source = dir.File("a.dbf");
    // Level 7 allows the autoincrement type written ID:+; appends leave ID out and get values from
    // the table.
    ASSERT_EQ(Dbftool({"create", source, "--level", "7", "ID:+", "NAME:C:10"}).status, 0);
    ASSERT_EQ(Dbftool({"append", source}, "{\"NAME\":\"x\"}\n{\"NAME\":\"y\"}\n{\"NAME\":\"z\"}\n").status, 0);
    // Deletes the first record, x, so only y and z are copied.
    ASSERT_EQ(Dbftool({"delete", source, "1"}).status, 0);
    const std::string target = dir.File("b.dbf");
    ToolRun run = Dbftool({"copy", source, target, "--create"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The copy's IDs are 1 and 2 for y and z.
    EXPECT_EQ(Dump(target), "{\"ID\":1,\"NAME\":\"y\"}\n{\"ID\":2,\"NAME\":\"z\"}\n");
    // A second copy into the now non-empty target.
    run = Dbftool({"copy", source, target});
    ASSERT_EQ(run.status, 0) << run.err;
    // The next value after the copied ones.
    ASSERT_EQ(Dbftool({"append", target}, "{\"NAME\":\"w\"}\n").status, 0);
    // The appended y and z get 3 and 4 from the target's counter, not from the source, and the
    // later append continues at 5.
    EXPECT_EQ(Dump(target), "{\"ID\":1,\"NAME\":\"y\"}\n{\"ID\":2,\"NAME\":\"z\"}\n{\"ID\":3,\"NAME\":\"y\"}\n"
                            "{\"ID\":4,\"NAME\":\"z\"}\n{\"ID\":5,\"NAME\":\"w\"}\n");
}

}  // namespace
