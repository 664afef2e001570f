// The sorter behind tags built at once: the order of a stable sort whether
// the entries fit its memory or go through run files, run files gone on
// every path and a user's file of the same name left alone, and order bytes
// of numeric keys that sort as the key comparisons do.
#include "index/index_keys.h"
#include "index/key_sorter.h"
#include "fault_file_system.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace dbf;

namespace {

// One entry to sort: the order bytes it is sorted by, a record number, and the key bytes that must
// come back with that record number.
struct Item {
    std::string order;
    uint32_t recNo;
    std::string key;
};

// Short order bytes over a few values, zero among them: many ties, many
// prefixes of one another, heads of eight bytes often equal.
std::vector<Item> Items(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    const char alphabet[] = {'\0', '\x01', 'a', 'b', '\xFF'};
    std::vector<Item> items;
    for (size_t i = 0; i < count; ++i) {
        std::string order;
        // The length runs from 0 to 13, so empty order strings occur, and one string is often a
        // prefix of another.
        const size_t length = random() % 14;
        for (size_t j = 0; j < length; ++j) order += alphabet[random() % sizeof alphabet];
        // Record numbers are i + 1, so each is unique and starts at 1, which lets ties be told
        // apart. The key is cut to six bytes to match the key length given to the sorter. For
        // example, i = 4 gives "k4" and four spaces, and i = 12345 gives "k12345".
        items.push_back({order, static_cast<uint32_t>(i + 1), "k" + std::to_string(i % 100000) + "       "});
        items.back().key.resize(6);
    }
    return items;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> files;
    // Only the names are kept, so the results can be compared with bare names such as
    // "songs.mdx.sort0.tmp".
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().filename());
    return files;
}

// std::string::compare promises only the sign of its result, so it is reduced to -1, 0 or 1 before
// being compared with the key comparison functions.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

struct SorterCase {
    bool descending;
    size_t memory;
    bool spills;
    std::string prefix;  // put before every entry's order bytes
};

class KeySorterOrder : public ::testing::TestWithParam<SorterCase> {};

TEST_P(KeySorterOrder, GivesTheOrderOfAStableSortOnEveryPass)
{
    const SorterCase c = GetParam();
    dbftest::TempDir dir;
    std::vector<Item> items = Items(30000, 7);
    for (Item& item : items) item.order = c.prefix + item.order;
    std::vector<Item> expected = items;
    // A stable sort keeps entries with equal order bytes in input order, which is ascending record
    // number. This holds in the descending cases too, so the sorter must keep ties in arrival
    // order in both directions.
    std::stable_sort(expected.begin(), expected.end(), [&](const Item& a, const Item& b) {
        const int r = a.order.compare(b.order);
        return c.descending ? r > 0 : r < 0;
    });
    {
        KeySorter sorter(6, c.descending, dir.File("songs.mdx"), c.memory);
        for (const Item& item : items)
            sorter.Add(item.order, item.recNo, reinterpret_cast<const uint8_t*>(item.key.data()));
        sorter.Finish();
        EXPECT_EQ(sorter.Count(), items.size());
        EXPECT_EQ(sorter.RunFiles() > 1, c.spills);
        // The second pass checks that Rewind gives the same sequence again, whether it comes from
        // memory or from run files.
        for (int pass = 0; pass < 2; ++pass) {
            size_t n = 0;
            uint32_t recNo = 0;
            const uint8_t* key = nullptr;
            while (sorter.Next(recNo, key)) {
                ASSERT_LT(n, expected.size());
                ASSERT_EQ(recNo, expected[n].recNo) << "entry " << n << " pass " << pass;
                ASSERT_EQ(std::string(reinterpret_cast<const char*>(key), 6), expected[n].key);
                ++n;
            }
            EXPECT_EQ(n, expected.size());
            sorter.Rewind();
        }
    }
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

// A budget of 64 << 10 (65536 bytes) is expected to force more than one run file for 30000
// entries. The 14-byte prefix makes the first eight bytes equal in every entry, so order is
// decided only by the bytes after it.
INSTANTIATE_TEST_SUITE_P(Budgets, KeySorterOrder,
                         ::testing::Values(SorterCase{false, KeySorter::kDefaultMemory, false, ""},
                                           SorterCase{true, KeySorter::kDefaultMemory, false, ""},
                                           SorterCase{false, 64 << 10, true, ""},
                                           SorterCase{true, 64 << 10, true, ""},
                                           SorterCase{false, KeySorter::kDefaultMemory, false, "Person number "},
                                           SorterCase{true, 64 << 10, true, "Person number "}));

TEST(KeySorter, RunFilesGoWhenTheBuildFailsAndAUsersFileIsLeftAlone)
{
    dbftest::TempDir dir;
    const std::string base = dir.File("songs.mdx");
    // A file that happens to bear a run file's name.
    dbftest::WriteFileBytes(base + ".sort0.tmp", {'m', 'i', 'n', 'e'});
    const std::vector<Item> items = Items(20000, 11);
    try {
        KeySorter sorter(6, false, base, 32 << 10);
        for (const Item& item : items)
            sorter.Add(item.order, item.recNo, reinterpret_cast<const uint8_t*>(item.key.data()));
        // At least two run files plus the user's file means more than two files in the folder.
        ASSERT_GT(sorter.RunFiles(), 1u);
        EXPECT_GT(FilesIn(dir.Path()).size(), 2u);
        // The throw comes before Finish, so the only cleanup is the sorter's destructor running
        // during unwinding.
        throw std::runtime_error("a key the expression cannot make");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FilesIn(dir.Path()), std::vector<std::filesystem::path>{"songs.mdx.sort0.tmp"});
    EXPECT_EQ(dbftest::ReadFileBytes(base + ".sort0.tmp"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

TEST(KeySorter, RunFilesThatCannotBeMadeRaiseAnError)
{
    dbftest::TempDir dir;
    // The "missing" folder does not exist. The constructor runs outside the check, so the error is
    // expected from Add, once the 32768-byte budget forces a run file.
    KeySorter sorter(6, false, dir.File("missing/songs.mdx"), 32 << 10);
    const std::vector<Item> items = Items(20000, 3);
    EXPECT_ANY_THROW({
        for (const Item& item : items)
            sorter.Add(item.order, item.recNo, reinterpret_cast<const uint8_t*>(item.key.data()));
    });
}

// Every way a run file can fail under the sorter (made, written, read back):
// an error, and not one run file left behind.
TEST(KeySorter, AFailingRunFileRaisesAnErrorAndLeavesNoRunFile)
{
    struct Case {
        const char* what;
        dbftest::Fault fault;
    };
    const Case cases[] = {
        {"first write", {dbftest::FaultOp::Write, 1}},
        {"later write", {dbftest::FaultOp::Write, 3}},
        {"short write", {dbftest::FaultOp::Write, 2, false, true}},
        {"first read", {dbftest::FaultOp::Read, 1}},
        {"later read", {dbftest::FaultOp::Read, 4}},
    };
    const std::vector<Item> items = Items(20000, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbftest::TempDir dir;
        dbftest::FaultFileSystem files;
        // The pattern limits the fault to files ending in .tmp, which is the ending run files
        // carry.
        files.SetPattern("*.tmp");
        files.Arm(c.fault);
        // Every step from construction to the last Next is inside the check, so whichever step
        // meets the fault, the sorter is destroyed before the folder is looked at.
        EXPECT_ANY_THROW({
            KeySorter sorter(6, false, dir.File("songs.mdx"), 32 << 10, &files);
            for (const Item& item : items)
                sorter.Add(item.order, item.recNo, reinterpret_cast<const uint8_t*>(item.key.data()));
            sorter.Finish();
            sorter.Rewind();
            uint32_t recNo = 0;
            const uint8_t* key = nullptr;
            while (sorter.Next(recNo, key)) {
            }
        });
        // Checking that the fault fired exactly once shows the error came from the armed fault and
        // not from somewhere else.
        EXPECT_EQ(files.Fired(), 1);
        EXPECT_TRUE(FilesIn(dir.Path()).empty());
    }
}

TEST(KeySorter, NumericOrderBytesSortAsTheKeysCompare)
{
    // The values include both zeros, and pairs on either side of a digit boundary (10 and 9.99,
    // 100 and 99, 0.1 and 0.09). They also include tiny and very large magnitudes of both signs.
    const double values[] = {0.0, -0.0, 1, -1, 0.5, -0.5, 10, 9.99, -10, -9.99, 1e-7, -1e-7, 123456789.125,
                             -123456789.125, 1e15, -1e15, 0.1, 0.09, 100, 99};
    std::vector<std::vector<uint8_t>> bcd;
    std::vector<std::vector<uint8_t>> dbl;
    for (const double v : values) {
        bcd.emplace_back(16, 0);
        EncodeBcdKey(v, bcd.back().data());
        dbl.emplace_back(16, 0);
        EncodeDoubleKey(v, dbl.back().data());
    }
    std::string a;
    std::string b;
    // Every ordered pair is checked, including a value against itself, so equality and both
    // directions are covered.
    for (size_t i = 0; i < bcd.size(); ++i) {
        for (size_t j = 0; j < bcd.size(); ++j) {
            BcdOrderBytes(bcd[i].data(), a);
            BcdOrderBytes(bcd[j].data(), b);
            EXPECT_EQ(Sign(a.compare(b)), CompareBcdKeys(bcd[i].data(), bcd[j].data())) << values[i] << " " << values[j];
            DoubleOrderBytes(dbl[i].data(), a);
            DoubleOrderBytes(dbl[j].data(), b);
            EXPECT_EQ(Sign(a.compare(b)), CompareDoubleKeys(dbl[i].data(), dbl[j].data())) << values[i] << " " << values[j];
        }
    }
}
