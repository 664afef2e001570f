// Damaged and hostile index files: each gives a clear error or opens and is
// walked and checked without a crash, a hang or an unbounded allocation,
// and nothing is written to a file that could not be opened.
#include "index/index_check.h"
#include "index_fixture.h"
#include "platform/byte_order.h"
#include "platform/exception.h"
#include "error_kinds.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>

using namespace dbf;
using namespace indextest;
using dbftest::ReadFileBytes;
using dbftest::WriteFileBytes;

namespace {

using Bytes = std::vector<uint8_t>;
using Damage = std::function<void(Bytes&)>;

// One damage to apply to a pristine copy of the file, with its name for the trace.
struct DamageCase {
    const char* name;
    Damage damage;
    // True where the read-only open is expected to succeed; Exercise checks this only in that
    // mode.
    bool opens;  // the damage lies where opening does not look
};

// Little-endian accessors over the raw file bytes at a byte offset.
uint32_t Get32(const Bytes& b, size_t at) { return ReadLE32(b.data() + at); }
void Set32(Bytes& b, size_t at, uint32_t v) { WriteLE32(b.data() + at, v); }
void Set16(Bytes& b, size_t at, uint16_t v) { WriteLE16(b.data() + at, v); }

// MDX: the first tag's header block and its root page.
size_t MdxTagHeader(const Bytes& b) { return 512 * static_cast<size_t>(Get32(b, 544)); }
// Reads the first tag's header block number at offset 544 through MdxTagHeader, then the root page
// number stored at the start of that tag header, and turns it into a byte offset in 512-byte
// units.
size_t MdxRoot(const Bytes& b) { return 512 * static_cast<size_t>(Get32(b, MdxTagHeader(b))); }
// In an NDX file the root page number lies at offset 0 of the header.
size_t NdxRoot(const Bytes& b) { return 512 * static_cast<size_t>(Get32(b, 0)); }

// Keeps pristine bytes of the table, its MDX and an NDX file, so each case damages a fresh copy.
class Damaged : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_.File("d.dbf");
        CreateTable(path_, TableFormat::tfDbase4, {{"NAME", 'C', 40}, {"N", 'N', 6}});
        auto table = OpenTable(path_);
        // 37 and 400 share no factor, so i * 37 % 400 gives 400 distinct names, inserted out of
        // key order. The trees therefore hold 400 unique keys.
        for (int i = 0; i < 400; ++i) Append(*table, {"K" + std::to_string(i * 37 % 400), std::to_string(i)});
        CreateIndex(*table, "NAME", "NAME");
        CreateIndex(*table, "N", "N");
        CreateIndex(*table, dir_.File("d.ndx"), "NAME");
        // Closed before the bytes are read, so the snapshots hold the files as fully written.
        table->CloseTable();
        mdx_ = ReadFileBytes(dir_.File("d.mdx"));
        ndx_ = ReadFileBytes(dir_.File("d.ndx"));
        table_ = ReadFileBytes(path_);
    }

    // Opens the table with the damaged file and uses it as far as it lets.
    void Exercise(const std::string& file, bool ndx, bool expectOpen)
    {
        // Snapshot used to prove that a file which could not be opened was left untouched.
        const Bytes before = ReadFileBytes(file);
        // Read-only comes first. The shared writable open is the mode in which a damaged file
        // could be written to.
        for (const FileAccessMode mode : {FileAccessMode::amSharedReadOnly, FileAccessMode::amSharedExisting}) {
            bool opened = false;
            try {
                auto table = OpenTable(path_, mode);
                IndexFile* index = ProductionIndexOf(*table);
                if (ndx) {
                    // The NDX file does not come with the table and is opened by name, then looked
                    // up.
                    OpenOrCreateIndex(*table, file, "", {}, false);
                    index = FindIndexFile(*table, file);
                }
                // A missing index counts as a refusal to open: opened stays false and the catch
                // below handles it.
                if (!index) throw DbfError("left out");
                opened = true;
                for (int i = 0; i < index->TagCount(); ++i) {
                    index->SelectTagNo(i);
                    // A walk that fails on one tag is ignored so that the other tags and the check
                    // still run.
                    try {
                        Walk(*index);
                        Walk(*index, true);
                    } catch (const Exception&) {
                    }
                }
                // The check's findings are not judged here; it only has to return.
                CheckIndexFile(*table, *index);
            } catch (const Exception& e) {
                // A clear error of the engine's.
                EXPECT_FALSE(std::string(e.what()).empty());
            }
            // Only the read-only open must succeed for the damages marked as opening; the writable
            // mode may still refuse them.
            if (mode == FileAccessMode::amSharedReadOnly && expectOpen) {
                EXPECT_TRUE(opened);
            }
            // If the file was never opened, its bytes must be the same as before the attempt.
            if (!opened) {
                EXPECT_EQ(ReadFileBytes(file), before) << "a file that could not be used was written";
            }
        }
    }

    dbftest::TempDir dir_;
    std::string path_;
    Bytes mdx_, ndx_, table_;
};

}  // namespace

TEST_F(Damaged, MdxFiles)
{
    // The offsets written match the case names: 28 the tag count, 26 the tag entry size, 544 the
    // first tag header's page, 32 the next free page. Within the tag header, +12, +14 and +18 hold
    // key length, entries per page and entry size.
    const std::vector<DamageCase> cases = {
        {"shorter than its header", [](Bytes& b) { b.resize(1000); }, false},
        {"cut in a page", [](Bytes& b) { b.resize(b.size() - 300); }, true},
        {"48 tags", [](Bytes& b) { Set16(b, 28, 48); }, false},
        {"60000 tags", [](Bytes& b) { Set16(b, 28, 60000); }, false},
        {"tag entries of 0 bytes", [](Bytes& b) { b[26] = 0; }, false},
        {"tag entries of 255 bytes", [](Bytes& b) { b[26] = 255; }, false},
        {"tag header past the end", [](Bytes& b) { Set32(b, 544, 0x7FFFFFF0); }, false},
        {"root past the end", [](Bytes& b) { Set32(b, MdxTagHeader(b), 100000); }, false},
        {"root in the header", [](Bytes& b) { Set32(b, MdxTagHeader(b), 0); }, false},
        {"key length 0", [](Bytes& b) { Set16(b, MdxTagHeader(b) + 12, 0); }, false},
        {"key length 2000", [](Bytes& b) { Set16(b, MdxTagHeader(b) + 12, 2000); }, false},
        {"no entries a page", [](Bytes& b) { Set16(b, MdxTagHeader(b) + 14, 0); }, false},
        {"entries of one byte", [](Bytes& b) { Set16(b, MdxTagHeader(b) + 18, 1); }, false},
        {"a page of 5000 keys", [](Bytes& b) { Set32(b, MdxRoot(b), 5000); }, false},
        {"a page of -1 keys", [](Bytes& b) { Set32(b, MdxRoot(b), 0xFFFFFFFF); }, false},
        {"a child pointing back at the root",
         [](Bytes& b) { Set32(b, MdxRoot(b) + 8 + 44 * 1, Get32(b, MdxTagHeader(b))); }, true},
        {"every child the same page",
         [](Bytes& b) {
             // Every child slot of the root, including the one after its last entry (i runs from 1
             // to the count), is set to the first child's page. Entries lie 44 bytes apart,
             // starting at root + 8.
             const size_t root = MdxRoot(b);
             for (uint32_t i = 1; i <= Get32(b, root); ++i) Set32(b, root + 8 + 44 * i, Get32(b, root + 8));
         },
         true},
        {"next free page far away", [](Bytes& b) { Set32(b, 32, 0x7FFFFFF0); }, true},
        {"zeros", [](Bytes& b) { std::fill(b.begin(), b.end(), 0); }, false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the pristine MDX. The table is rewritten too, because an earlier
        // case's writable open may have changed it.
        Bytes bytes = mdx_;
        c.damage(bytes);
        WriteFileBytes(dir_.File("d.mdx"), bytes);
        WriteFileBytes(path_, table_);
        Exercise(dir_.File("d.mdx"), false, c.opens);
    }
}

TEST_F(Damaged, NdxFiles)
{
    const std::vector<DamageCase> cases = {
        {"empty", [](Bytes& b) { b.clear(); }, false},
        {"shorter than its header", [](Bytes& b) { b.resize(300); }, false},
        {"key length 0", [](Bytes& b) { Set16(b, 12, 0); }, false},
        {"key length 600", [](Bytes& b) { Set16(b, 12, 600); }, false},
        {"root past the end", [](Bytes& b) { Set32(b, 0, 0x40000000); }, false},
        {"root is the header", [](Bytes& b) { Set32(b, 0, 0); }, false},
        {"a page of 200 keys", [](Bytes& b) { Set32(b, NdxRoot(b), 200); }, false},
        {"the first child is the root", [](Bytes& b) { Set32(b, NdxRoot(b) + 4, Get32(b, 0)); }, false},
        {"a child pointing back at the root", [](Bytes& b) { Set32(b, NdxRoot(b) + 4 + 48 * 1, Get32(b, 0)); }, true},
        {"random bytes after the header",
         [](Bytes& b) {
             // A fixed seed keeps the random bytes repeatable.
             std::mt19937 random(1);
             for (size_t i = 512; i < b.size(); ++i) b[i] = static_cast<uint8_t>(random());
         },
         false},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = ndx_;
        c.damage(bytes);
        WriteFileBytes(dir_.File("d.ndx"), bytes);
        Exercise(dir_.File("d.ndx"), true, c.opens);
    }
}

TEST_F(Damaged, RandomFiles)
{
    std::mt19937 random(99);
    for (int round = 0; round < 40; ++round) {
        // Odd rounds damage the MDX file and even rounds the NDX file. Between 1 and 8 bytes
        // change (1 + round % 8), so most files stay plausible; none is required to open.
        Bytes bytes = round % 2 ? mdx_ : ndx_;
        // A few bytes changed at random: mostly plausible files.
        for (int i = 0; i < 1 + round % 8; ++i) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        const std::string file = dir_.File(round % 2 ? "d.mdx" : "d.ndx");
        WriteFileBytes(file, bytes);
        // Restores the table, which an earlier round's writable open may have changed.
        WriteFileBytes(path_, table_);
        Exercise(file, round % 2 == 0, false);
    }
}

TEST_F(Damaged, FarNextFreePageAllocatesAtTheEndOfTheFile)
{
    Bytes bytes = mdx_;
    // The header's next free page is set to 0x7FFFFFF0. Taken at its word, that page lies about 1
    // TB into the file.
    Set32(bytes, 32, 0x7FFFFFF0);
    WriteFileBytes(dir_.File("d.mdx"), bytes);
    auto table = OpenTable(path_, FileAccessMode::amSharedExisting);
    for (int i = 0; i < 300; ++i) Append(*table, {"Z" + std::to_string(i), std::to_string(1000 + i)});
    table->CloseTable();
    // 300 appends may grow the file by less than 200 KiB. Pages must therefore have come from the
    // real end of the file, not from the far counter.
    EXPECT_LT(std::filesystem::file_size(dir_.File("d.mdx")), bytes.size() + 200 * 1024);
    table = OpenTable(path_, FileAccessMode::amSharedReadOnly);
    // All tags must still pass the check after the appends.
    for (const IndexCheckResult& result : CheckIndexFile(*table, *ProductionIndexOf(*table)))
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
}

TEST_F(Damaged, HalfWrittenSplitStopsWalksSeeksAndAppends)
{
    // The first leaf lost its last two entries, as when a split was cut
    // short: its parent names a greatest key the leaf no longer holds.
    Bytes bytes = mdx_;
    const size_t root = MdxRoot(bytes);
    // A leaf holds page number 0 in the slot after its last entry. A non-zero value there means
    // the root has children.
    ASSERT_NE(Get32(bytes, root + 8 + 44 * Get32(bytes, root)), 0u) << "the root is a leaf";
    size_t leaf = root;
    // Follows first children down until it reaches a page with at least 23 entries or a leaf.
    // Cutting two entries then still leaves a page with entries.
    while (Get32(bytes, leaf) < 23 && Get32(bytes, leaf + 8 + 44 * Get32(bytes, leaf)) != 0)
        leaf = 512 * static_cast<size_t>(Get32(bytes, leaf + 8));
    const uint32_t count = Get32(bytes, leaf);
    // Two entries are dropped, and the slot after the new last entry is zeroed so the page still
    // reads as a leaf.
    Set32(bytes, leaf, count - 2);
    Set32(bytes, leaf + 8 + 44 * (count - 2), 0);  // a leaf's slot behind its last entry
    // The 40-byte key of the leaf's first entry, after its 4-byte page field. It is used below for
    // a seek and an append.
    const std::string kept(reinterpret_cast<const char*>(bytes.data() + leaf + 8 + 4), 40);
    WriteFileBytes(dir_.File("d.mdx"), bytes);
    for (const FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        auto table = OpenTable(path_, mode);
        IndexFile& index = *ProductionIndexOf(*table);
        index.SelectTagByName("NAME");
        // Each operation must throw a DbfError of kind Damaged whose message names the tag to
        // re-create. Returning normally counts as a failure.
        auto expectDamage = [](const std::function<void()>& operation, const char* what) {
            try {
                operation();
                ADD_FAILURE() << what << " went on";
            } catch (const DbfError& e) {
                EXPECT_EQ(e.Kind(), ErrorKind::Damaged) << e.what();
                EXPECT_NE(std::string(e.what()).find("; re-create the tag NAME."), std::string::npos) << e.what();
            }
        };
        expectDamage([&] { Walk(index); }, "a walk");
        expectDamage([&] { Walk(index, true); }, "a walk backwards");
        expectDamage([&] { index.Cursor().SeekKey(reinterpret_cast<const uint8_t*>(kept.data()), SearchMode::SeekEqual); },
                     "a seek");
        // The append must fail before the record is written, so the count stays at 400.
        expectDamage([&] { Append(*table, {kept, "1"}); }, "an append");
        EXPECT_EQ(table->CountRecords(), 400);
    }
    // No failed operation in either mode may leave the table file changed.
    EXPECT_EQ(ReadFileBytes(path_), table_);
}

TEST_F(Damaged, KeysOutOfOrderAreWalkedOnceEachInSharedModes)
{
    // Two keys in the middle of a leaf swapped, as another program's order
    // (or damage) may hold them: a walk goes through the entries once each.
    Bytes bytes = ndx_;
    const size_t root = NdxRoot(bytes);
    size_t leaf = root;
    while (Get32(bytes, leaf + 4) != 0) leaf = 512 * static_cast<size_t>(Get32(bytes, leaf + 4));
    ASSERT_GE(Get32(bytes, leaf), 4u);
    const size_t entry = 48;  // 8 + 40 bytes
    // Swaps the second and third 48-byte entries. The check for at least 4 entries keeps both away
    // from the leaf's ends.
    std::swap_ranges(bytes.begin() + static_cast<ptrdiff_t>(leaf + 4 + entry),
                     bytes.begin() + static_cast<ptrdiff_t>(leaf + 4 + 2 * entry),
                     bytes.begin() + static_cast<ptrdiff_t>(leaf + 4 + 2 * entry));
    WriteFileBytes(dir_.File("d.ndx"), bytes);
    for (const FileAccessMode mode :
         {FileAccessMode::amSharedReadOnly, FileAccessMode::amSharedExisting, FileAccessMode::amExclusiveExisting}) {
        auto table = OpenTable(path_, mode);
        OpenOrCreateIndex(*table, dir_.File("d.ndx"), "", {}, false);
        IndexFile& index = *FindIndexFile(*table, dir_.File("d.ndx"));
        for (const bool backwards : {false, true}) {
            // Both directions, in all three modes, must give 400 entries and 400 distinct record
            // numbers.
            const std::vector<int32_t> walked = Walk(index, backwards);
            EXPECT_EQ(walked.size(), 400u);
            EXPECT_EQ(std::set<int32_t>(walked.begin(), walked.end()).size(), 400u);
        }
    }
}
