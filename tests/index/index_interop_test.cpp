// Index files we write, walked by Perl's XBase::Index (an independent
// reader): the same entries in the same order.
#include "index_fixture.h"
#include "perl_reader.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace dbf;
using namespace indextest;

// Three hundred random rows go in before the two NDX files exist, and a hundred more after, so
// each tree holds keys from its first fill and from single appends; Perl's reader must list each
// file in the record order our walk gives.
TEST(IndexInterop, PerlWalksOurNdxFiles)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("people.dbf");
    CreateTable(path, TableFormat::tfDbase3, {{"NAME", 'C', 12}, {"AGE", 'N', 6, 2}});
    auto table = OpenTable(path);
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        // Ages run over -10000..9999 hundredths and are written as text, e.g. -1234 becomes
        // "-12.34": -1234 / 100 is -12, and abs(-1234 % 100) is 34.
        const int age = static_cast<int>(random() % 20000) - 10000;
        Append(*table, {"N" + std::to_string(random() % 97), std::to_string(age / 100) + "." +
                                                                 std::to_string(std::abs(age % 100))});
    }
    IndexFile& names = CreateIndex(*table, dir.File("names.ndx"), "NAME");
    IndexFile& ages = CreateIndex(*table, dir.File("ages.ndx"), "AGE");
    for (int i = 0; i < 100; ++i) Append(*table, {"N" + std::to_string(random() % 97), std::to_string(i - 50) + ".5"});
    // Both orders are read through our own walk while the table is open; Perl opens the files only
    // after CloseTable.
    const std::vector<int32_t> nameOrder = Walk(names);
    const std::vector<int32_t> ageOrder = Walk(ages);
    table->CloseTable();
    // An NDX file holds a single key, so Perl is asked for it with an empty tag name.
    EXPECT_EQ(PerlOrder(dir.File("names.ndx"), ""), nameOrder);
    EXPECT_EQ(PerlOrder(dir.File("ages.ndx"), ""), ageOrder);
}

TEST(IndexInterop, PerlWalksOurMdxTags)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("songs.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"TITLE", 'C', 20}, {"NUM", 'N', 8, 1}, {"SUNG", 'D', 8}}, 0x58);
    auto table = OpenTable(path);
    std::mt19937 random(9);
    for (int i = 0; i < 400; ++i) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", 1990 + static_cast<int>(random() % 30),
                      1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
        Append(*table, {"T" + std::to_string(random() % 150), std::to_string(static_cast<int>(random() % 4000) - 2000) + ".5",
                        date});
    }
    // The first tag creates songs.mdx, named after the table, and the handle returned reaches all
    // four tags through SelectTagByName.
    IndexFile& index = CreateIndex(*table, "TITLE", "TITLE");
    CreateIndex(*table, "NUM", "NUM");
    CreateIndex(*table, "SUNG", "DTOS(SUNG)");
    CreateIndex(*table, "TITLEDESC", "UPPER(TITLE)", {IndexOption::ixDescending});
    for (int i = 0; i < 50; ++i) Append(*table, {"T" + std::to_string(i), std::to_string(i) + ".5", "20240101"});
    // Each tag's order is kept by name so that all four can be compared after the table is closed.
    std::map<std::string, std::vector<int32_t>> ours;
    for (const char* tag : {"TITLE", "NUM", "SUNG", "TITLEDESC"}) {
        index.SelectTagByName(tag);
        ours[tag] = Walk(index);
    }
    table->CloseTable();
    for (const auto& [tag, order] : ours) EXPECT_EQ(PerlOrder(dir.File("songs.mdx"), tag), order) << tag;
}
