// Index files we write, walked by Perl's XBase::Index (an independent
// reader): the same entries in the same order.
#include "index_fixture.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <sstream>

using namespace dbf;
using namespace indextest;

namespace {

struct PerlEntry {
    int32_t recNo;
    std::string key;
};

std::vector<PerlEntry> PerlWalk(const std::string& file, const std::string& tag)
{
    const std::string script =
        (std::filesystem::path(__FILE__).parent_path() / "readers" / "xbase_index_walk.pl").string();
    const dbftest::ToolRun run = dbftest::Shell("/usr/bin/perl " + dbftest::Quote(script) + " " +
                                                dbftest::Quote(file) + (tag.empty() ? "" : " " + dbftest::Quote(tag)));
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<PerlEntry> entries;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto tab = line.find('\t');
        entries.push_back({std::stoi(line.substr(0, tab)), tab == std::string::npos ? "" : line.substr(tab + 1)});
    }
    return entries;
}

std::vector<int32_t> Numbers(const std::vector<PerlEntry>& entries)
{
    std::vector<int32_t> numbers;
    for (const PerlEntry& e : entries) numbers.push_back(e.recNo);
    return numbers;
}

}  // namespace

TEST(IndexInterop, PerlWalksOurNdxFiles)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("people.dbf");
    CreateTable(path, TableFormat::tfDbase3, {{"NAME", 'C', 12}, {"AGE", 'N', 6, 2}});
    auto table = OpenTable(path);
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        const int age = static_cast<int>(random() % 20000) - 10000;
        Append(*table, {"N" + std::to_string(random() % 97), std::to_string(age / 100) + "." +
                                                                 std::to_string(std::abs(age % 100))});
    }
    IndexFile& names = CreateIndex(*table, dir.File("names.ndx"), "NAME");
    IndexFile& ages = CreateIndex(*table, dir.File("ages.ndx"), "AGE");
    for (int i = 0; i < 100; ++i) Append(*table, {"N" + std::to_string(random() % 97), std::to_string(i - 50) + ".5"});
    const std::vector<int32_t> nameOrder = Walk(names);
    const std::vector<int32_t> ageOrder = Walk(ages);
    table->CloseTable();
    EXPECT_EQ(Numbers(PerlWalk(dir.File("names.ndx"), "")), nameOrder);
    EXPECT_EQ(Numbers(PerlWalk(dir.File("ages.ndx"), "")), ageOrder);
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
    IndexFile& index = CreateIndex(*table, "TITLE", "TITLE");
    CreateIndex(*table, "NUM", "NUM");
    CreateIndex(*table, "SUNG", "DTOS(SUNG)");
    CreateIndex(*table, "TITLEDESC", "UPPER(TITLE)", {IndexOption::ixDescending});
    for (int i = 0; i < 50; ++i) Append(*table, {"T" + std::to_string(i), std::to_string(i) + ".5", "20240101"});
    std::map<std::string, std::vector<int32_t>> ours;
    for (const char* tag : {"TITLE", "NUM", "SUNG", "TITLEDESC"}) {
        index.SelectTagByName(tag);
        ours[tag] = Walk(index);
    }
    table->CloseTable();
    for (const auto& [tag, order] : ours) EXPECT_EQ(Numbers(PerlWalk(dir.File("songs.mdx"), tag)), order) << tag;
}
