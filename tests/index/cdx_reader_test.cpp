// Reading FoxPro compact indexes: every .cdx/.dcx other programs wrote walks
// as Perl's XBase::Index (an independent reader) walks it, seeks land on the
// keys the walk holds, key encodings give the values the tables hold, and
// damaged files raise a damaged-file error instead of crashing or looping.
#include "cdx_fixture.h"
#include "cdx_test_support.h"
#include "error_kinds.h"
#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "index/cdx_table.h"
#include "index_fixture.h"
#include "perl_reader.h"
#include "platform/ascii.h"
#include "storage/dbf_errors.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

using namespace dbf;
using namespace cdxtest;

namespace {

namespace fs = std::filesystem;

// Checks the compact-index reader in three ways: against real .cdx/.dcx files from the shared test
// data, against small files built byte by byte with cdx_fixture.h, and against damaged copies of
// both. Real files are walked forwards and backwards with Walk and compared with Perl's
// XBase::Index walk. Cursor seeks are checked against positions found by binary search in the
// walked keys. Tag metadata and decoded key texts are compared with expected tables, and damaged
// bytes must end in a Damaged (or Unsupported) DbfError. FromBytes wraps bytes in a MemoryStream
// so built or patched images open without a file on disk.
std::unique_ptr<CdxFile> FromBytes(const std::vector<uint8_t>& bytes, const std::string& name = "t.cdx")
{
    auto stream = std::make_unique<MemoryStream>();
    stream->Data() = bytes;
    return std::make_unique<CdxFile>(std::move(stream), name);
}

using cdxsupport::CompoundIndexFiles;
using cdxsupport::HavePerlXBase;
using cdxsupport::Hex;
using cdxsupport::TableBeside;
using cdxsupport::Walk;
using WalkEntry = cdxsupport::Entry;

// Perl's walk of every tag: name -> entries (keys without trailing fill).
std::map<std::string, std::vector<WalkEntry>> PerlWalk(const std::string& path, bool compound)
{
    // The compound flag decides how Perl's walk names its tags; the walk test looks up a
    // non-compound file's only tag as "<single>".
    return cdxsupport::PerlWalk(path, {}, compound);
}

std::unique_ptr<CdxFile> OpenWithTable(const fs::path& path)
{
    auto file = CdxFile::Open(path.string());
    // An empty path means no table sits beside the index. The tags then keep the key kinds the
    // index bytes alone suggest, as the bare small.cdx check below shows.
    const fs::path table = TableBeside(path);
    if (!table.empty()) {
        auto dbf = indextest::OpenTable(table.string(), FileAccessMode::amSharedReadOnly);
        ResolveCdxKeyKinds(*file, *dbf);
    }
    return file;
}

// Walk gives keys as hex, so a space fill shows as the pair "20" and any other fill is compared as
// "00".
std::string FillHex(const CdxTagInfo& tag) { return tag.Fill() == ' ' ? "20" : "00"; }

}  // namespace

TEST(CdxReader, EveryFileWalksAsPerlWalksIt)
{
    DBF_NEEDS_REAL_TABLES();
    if (!HavePerlXBase()) GTEST_SKIP() << "Perl's XBase::Index is missing (Debian package libdbd-xbase-perl)";
    int filesEqual = 0, tagsEqual = 0, tagsTotal = 0;
    long long keys = 0;
    const std::vector<fs::path> files = CompoundIndexFiles();
    // More than 60 files are required, so a test-data tree that is missing or only partly present
    // fails here rather than passing vacuously.
    ASSERT_GT(files.size(), 60u);
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        auto file = OpenWithTable(path);
        // Perl's module goes by the extension: a .dcx is read under a .cdx name.
        dbftest::TempDir dir;
        const std::string copy = dir.File("index.cdx");
        dbftest::WriteFileBytes(copy, dbftest::ReadFileBytes(path.string()));
        // The copy, not the original path, goes to Perl, so a .dcx is read under the .cdx name its
        // module expects.
        const auto perl = PerlWalk(copy, file->Compound());
        // Both readers must find the same number of tags before the tags are compared one by one.
        ASSERT_EQ(perl.size(), file->Tags().size());
        bool fileEqual = true;
        for (const CdxTagInfo& tag : file->Tags()) {
            SCOPED_TRACE(tag.name);
            ++tagsTotal;
            // A compound file's tags are matched by name; a single-index file has one tag, which
            // Perl's walk keys as "<single>".
            const auto found = perl.find(file->Compound() ? tag.name : "<single>");
            ASSERT_NE(found, perl.end());
            const std::vector<WalkEntry> mine = Walk(*file, tag);
            const std::vector<WalkEntry>& theirs = found->second;
            bool equal = mine.size() == theirs.size();
            for (size_t i = 0; equal && i < mine.size(); ++i) {
                // Perl leaves out the bytes trailing compression cut off.
                const std::string& key = mine[i].key;
                const std::string& prefix = theirs[i].key;
                // Whatever the key holds past Perl's shorter key must be whole fill bytes. For
                // example, mine "41422020" against Perl's "4142" leaves "2020", two "20" pairs,
                // which counts as equal under a space fill.
                std::string rest = key.substr(std::min(prefix.size(), key.size()));
                // An odd count of hex digits cannot be whole bytes, so it is refused at once.
                bool restIsFill = rest.size() % 2 == 0;
                for (size_t b = 0; restIsFill && b < rest.size(); b += 2) restIsFill = rest.substr(b, 2) == FillHex(tag);
                // The prefix comparison also fails when Perl's key is longer than the key walked
                // here, because the remainder is then empty but the compare covers Perl's full
                // length.
                equal = key.compare(0, prefix.size(), prefix) == 0 && restIsFill && mine[i].recNo == theirs[i].recNo;
                EXPECT_TRUE(equal) << "entry " << i << ": " << key << " " << mine[i].recNo << " against Perl's "
                                   << prefix << " " << theirs[i].recNo;
            }
            // Checked on its own so that a length mismatch is reported even when the entry loop
            // never ran.
            EXPECT_EQ(mine.size(), theirs.size());
            // The walk backwards meets the same entries.
            EXPECT_EQ(Walk(*file, tag, true), mine);
            keys += static_cast<long long>(mine.size());
            tagsEqual += equal ? 1 : 0;
            fileEqual = fileEqual && equal;
        }
        filesEqual += fileEqual ? 1 : 0;
    }
    // The summary line shows how close the walks came even when some expectations failed.
    std::cout << "[ walk     ] " << filesEqual << " of " << files.size() << " files, " << tagsEqual << " of "
              << tagsTotal << " tags, " << keys << " keys as Perl walks them\n";
}

TEST(CdxReader, SeeksLandOnTheKeysOfTheWalk)
{
    DBF_NEEDS_REAL_TABLES();
    for (const fs::path& path : CompoundIndexFiles()) {
        SCOPED_TRACE(path.string());
        auto file = OpenWithTable(path);
        for (const CdxTagInfo& tag : file->Tags()) {
            SCOPED_TRACE(tag.name);
            // Raw key bytes and record numbers in walk order are the reference every seek below is
            // checked against.
            std::vector<std::vector<uint8_t>> keys;
            std::vector<uint32_t> recNos;
            CdxCursor walk(*file, tag);
            for (bool on = walk.First(); on; on = walk.Next()) {
                keys.emplace_back(walk.Key(), walk.Key() + walk.KeyLength());
                recNos.push_back(walk.RecNo());
            }
            const size_t length = static_cast<size_t>(tag.keyLength);
            CdxCursor cursor(*file, tag);
            // Keys of all 0x00 and all 0xFF bytes bound every possible key of this length.
            const std::vector<uint8_t> lowest(length, 0x00), highest(length, 0xFF);
            // Nearest to the lowest key is the first entry, found exactly when the tag has
            // entries.
            EXPECT_EQ(cursor.SeekNearest(lowest.data()), !keys.empty());
            if (!keys.empty()) {
                EXPECT_EQ(cursor.RecNo(), recNos.front());
            }
            EXPECT_EQ(cursor.SeekLastNotAbove(highest.data()), !keys.empty());
            if (!keys.empty()) {
                EXPECT_EQ(cursor.RecNo(), recNos.back());
            }
            // Nothing lies at or above the all-0xFF key unless the last key is exactly that key.
            if (keys.empty() || keys.back() != highest) {
                EXPECT_FALSE(cursor.SeekNearest(highest.data()));
            }
            // Every distinct key (every 50th of large tags): the first and
            // last of its entries; just above it, the next key.
            const size_t step = keys.size() > 2000 ? 50 : 1;
            for (size_t i = 0; i < keys.size(); i += step) {
                // lower_bound and upper_bound rely on the walk holding the keys in ascending byte
                // order; first and after bracket every entry of the duplicate run of keys[i].
                const size_t first = static_cast<size_t>(std::lower_bound(keys.begin(), keys.end(), keys[i]) - keys.begin());
                const size_t after = static_cast<size_t>(std::upper_bound(keys.begin(), keys.end(), keys[i]) - keys.begin());
                // An exact seek must land on the first duplicate, and SeekLastNotAbove must land
                // on the last.
                ASSERT_TRUE(cursor.Seek(keys[i].data())) << i;
                EXPECT_EQ(cursor.RecNo(), recNos[first]) << i;
                ASSERT_TRUE(cursor.SeekLastNotAbove(keys[i].data())) << i;
                EXPECT_EQ(cursor.RecNo(), recNos[after - 1]) << i;
                // Builds the smallest key of the same length above keys[i]: the last byte below
                // 0xFF is raised by one and every later byte is zeroed. For example, 41 FF becomes
                // 42 00.
                std::vector<uint8_t> above = keys[i];
                size_t b = length;
                while (b > 0 && above[b - 1] == 0xFF) --b;
                // A key of all 0xFF bytes has nothing above it, so that case is skipped.
                if (b == 0) continue;
                ++above[b - 1];
                std::fill(above.begin() + static_cast<long>(b), above.end(), 0);
                // Nearest to that key is the next distinct key, if any, whose first entry is at
                // after.
                EXPECT_EQ(cursor.SeekNearest(above.data()), after < keys.size()) << i;
                if (after < keys.size()) {
                    EXPECT_EQ(cursor.RecNo(), recNos[after]) << i;
                }
                // An exact seek on that key succeeds only when the next key happens to equal it.
                EXPECT_EQ(cursor.Seek(above.data()), after < keys.size() && keys[after] == above) << i;
            }
        }
    }
}

TEST(CdxReader, TagsListTheirExpressionsAndOptions)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        const char* file;
        const char* tag;
        const char* expression;
        const char* forExpression;
        bool unique, candidate, nullable, descending;
        CdxKeyKind kind;
    };
    // Each expected row lists the tag's options and the key kind resolved with the table beside
    // the index.
    const Case cases[] = {
        {"real/ruby-dbf/foxprodb/setup.CDX", "KEY_NAME", "key_name", "", false, true, false, false,
         CdxKeyKind::Character},
        {"real/perl-dbd-xbase/rooms.cdx", "AUDIO", "roomname", "TRIM(UPPER(facility))==\"AUDIO\"", false, false,
         false, false, CdxKeyKind::Character},
        {"real/javadbf/fixtures/foxpro-xsource/payments.cdx", "PROJECTID", "projectid", "", false, false, true, false,
         CdxKeyKind::Integer},
        {"real/javadbf/fixtures/foxpro-xsource/foxref_ref.cdx", "INACTIVE", "inactive", "", false, false, false,
         false, CdxKeyKind::Logical},
        {"cdx/codebase/examples_DATA_EXAMPLE.CDX", "CLASS_LIST", "grade", "", false, false, false, true,
         CdxKeyKind::Double},
        {"cdx/codebase/examples_DATA_INFO.CDX", "INF_NAME", "name", "", true, false, false, false,
         CdxKeyKind::Character},
        {"cdx/harbour/nums.cdx", "BDATE", "BDATE", "", false, false, false, false, CdxKeyKind::Double},
        {"cdx/codebase/examples_DATA_MAILING.CDX", "LASTNAME", "LASTNAME", "", false, false, false, false,
         CdxKeyKind::Character},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto file = OpenWithTable(dbftest::SharedDir() + "/testdata/" + c.file);
        const CdxTagInfo* tag = file->FindTag(c.tag);
        ASSERT_NE(tag, nullptr);
        std::string lower = c.tag;
        // Lower-casing the name must find the same tag, so tag lookup ignores ASCII case.
        for (char& ch : lower) ch = AsciiLower(ch);
        EXPECT_EQ(file->FindTag(lower), tag);
        EXPECT_EQ(tag->expression, c.expression);
        EXPECT_EQ(tag->forExpression, c.forExpression);
        EXPECT_EQ(tag->Unique(), c.unique);
        EXPECT_EQ(tag->Candidate(), c.candidate);
        EXPECT_EQ(tag->Nullable(), c.nullable);
        EXPECT_EQ(tag->descending, c.descending);
        EXPECT_EQ(tag->kind, c.kind);
        // None of these tags carries a foreign collation, so all of them are searchable by text.
        EXPECT_TRUE(tag->SearchableByText());
    }
}

TEST(CdxReader, KeysDecodeToTheValuesTheTablesHold)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        const char* file;
        const char* tag;
        std::vector<std::string> texts;  // in stored order
    };
    // Expected texts are listed in the order the cursor walks them, so both decoding and order are
    // checked.
    const Case cases[] = {
        // Numbers, negative ones below zero; a one-byte key with trail 7.
        {"cdx/harbour/small.cdx", "AMOUNT", {"-2.25", "-0.5", "0", "1.5", "100"}},
        {"real/ruby-dbf/foxprodb/setup.CDX", "KEY_NAME", {"CALLS", "CONTACTS", "CONTACT_TYPES"}},
        {"real/ruby-dbf/foxprodb/types.CDX", "TYPE_ID", {"1", "2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto file = OpenWithTable(dbftest::SharedDir() + "/testdata/" + c.file);
        const CdxTagInfo& tag = *file->FindTag(c.tag);
        std::vector<std::string> texts;
        CdxCursor cursor(*file, tag);
        for (bool on = cursor.First(); on; on = cursor.Next())
            texts.push_back(CdxKeyText(cursor.Key(), tag.keyLength, tag.kind, tag.Nullable(), tag.dateKeys));
        EXPECT_EQ(texts, c.texts);
    }
    // Without its table the tag's binary bytes still tell its keys' kind.
    auto bare = CdxFile::Open(dbftest::SharedDir() + "/testdata/cdx/harbour/small.cdx");
    EXPECT_EQ(bare->FindTag("AMOUNT")->kind, CdxKeyKind::Double);
    EXPECT_EQ(bare->FindTag("NAME")->kind, CdxKeyKind::Character);
}

TEST(CdxKeys, EncodingsSortAsTheirValues)
{
    uint8_t key[8];
    // Doubles are stored big-endian. A positive value has its sign bit set, so 1.5
    // (3ff8000000000000) becomes bff8000000000000. A negative value has every bit inverted, so
    // -0.5 (bfe0000000000000) becomes 401fffffffffffff. -0.0 encodes as 0 does.
    const std::pair<double, const char*> doubles[] = {{-2.25, "3ffdffffffffffff"}, {-0.5, "401fffffffffffff"},
                                                      {-0.0, "8000000000000000"},  {0, "8000000000000000"},
                                                      {1.5, "bff8000000000000"},   {98.99, "c058bf5c28f5c28f"},
                                                      {2449749.0, "c142b0aa80000000"}};
    for (const auto& [value, hex] : doubles) {
        EncodeCdxDouble(value, key);
        EXPECT_EQ(Hex(key, 8), hex) << value;
        // The comparison with -0.0 also holds for a decoded 0, since the two compare equal as
        // doubles.
        EXPECT_EQ(DecodeCdxDouble(key), value);
    }
    // Integers are stored big-endian with the sign bit flipped, so -1 (ffffffff) gives 7fffffff
    // and the encodings sort in numeric order.
    const std::pair<int32_t, const char*> integers[] = {
        {1, "80000001"}, {0, "80000000"}, {-1, "7fffffff"}, {INT32_MIN, "00000000"}, {INT32_MAX, "ffffffff"}};
    for (const auto& [value, hex] : integers) {
        EncodeCdxInteger(value, key);
        EXPECT_EQ(Hex(key, 4), hex) << value;
        EXPECT_EQ(DecodeCdxInteger(key), value);
    }
    // Day numbers read as days; the empty date as nothing; a null key.
    EncodeCdxDouble(2451545, key);
    EXPECT_EQ(CdxKeyText(key, 8, CdxKeyKind::Double, false, true), "2000-01-01");
    EncodeCdxDouble(2449749, key);
    EXPECT_EQ(CdxKeyText(key, 8, CdxKeyKind::Double, false, true), "1995-01-31");
    EncodeCdxDouble(0, key);
    EXPECT_EQ(CdxKeyText(key, 8, CdxKeyKind::Double, false, true), "");
    // A nullable key has a leading byte: 0x80 followed by the integer encoding 80000007 reads 7,
    // and all zeros read NULL.
    const uint8_t nullKey[5] = {0, 0, 0, 0, 0};
    EXPECT_EQ(CdxKeyText(nullKey, 5, CdxKeyKind::Integer, true, false), "NULL");
    const uint8_t present[5] = {0x80, 0x80, 0, 0, 7};
    EXPECT_EQ(CdxKeyText(present, 5, CdxKeyKind::Integer, true, false), "7");
}

TEST(CdxReader, BuiltFileWalksAcrossLeavesAndLevels)
{
    // Two leaves under one root; the second leaf is left of the first on disk.
    const std::vector<uint8_t> file = CompoundFile(
        "T", 2, 0x60,
        {InteriorPage(1, kNone, kNone, {{"BB", 2, static_cast<uint32_t>(PageAt(2))}, {"DD", 4, static_cast<uint32_t>(PageAt(1))}}),
         LeafPage(0, static_cast<uint32_t>(PageAt(2)), kNone, {{"CC", 3}, {"DD", 4}}),
         LeafPage(0, kNone, static_cast<uint32_t>(PageAt(1)), {{"AA", 1}, {"BB", 2}})});
    auto cdx = FromBytes(file);
    ASSERT_EQ(cdx->Tags().size(), 1u);
    const CdxTagInfo& tag = cdx->Tags().front();
    EXPECT_EQ(tag.name, "T");
    // Walk gives keys as hex, so "4141" is AA.
    const std::vector<WalkEntry> expected = {{"4141", 1}, {"4242", 2}, {"4343", 3}, {"4444", 4}};
    EXPECT_EQ(Walk(*cdx, tag), expected);
    EXPECT_EQ(Walk(*cdx, tag, true), expected);
    CdxCursor cursor(*cdx, tag);
    EXPECT_TRUE(cursor.Seek(reinterpret_cast<const uint8_t*>("CC")));
    EXPECT_EQ(cursor.RecNo(), 3u);
    // BC is absent, so an exact seek fails. Nearest lands on CC (record 3), Prior steps back to
    // BB, and the last key not above BC is BB.
    EXPECT_FALSE(cursor.Seek(reinterpret_cast<const uint8_t*>("BC")));
    EXPECT_TRUE(cursor.SeekNearest(reinterpret_cast<const uint8_t*>("BC")));
    EXPECT_EQ(cursor.RecNo(), 3u);
    EXPECT_TRUE(cursor.Prior());
    EXPECT_EQ(cursor.RecNo(), 2u);
    EXPECT_TRUE(cursor.SeekLastNotAbove(reinterpret_cast<const uint8_t*>("BC")));
    EXPECT_EQ(cursor.RecNo(), 2u);
    // A0 is below AA and DE is above DD, so both seeks fail.
    EXPECT_FALSE(cursor.SeekLastNotAbove(reinterpret_cast<const uint8_t*>("A0")));
    EXPECT_FALSE(cursor.SeekNearest(reinterpret_cast<const uint8_t*>("DE")));
}

TEST(CdxReader, TagsUnderAnotherCollationWalkButAreNotSearchedByText)
{
    std::vector<uint8_t> file =
        CompoundFile("T", 2, 0x60, {LeafPage(1, kNone, kNone, {{"\x31\x10", 2}, {"\x42\x05", 1}})});
    // The tag header's collation name starts at byte 490. A name other than MACHINE keeps the tag
    // readable but turns off searches by text.
    std::memcpy(file.data() + kTagHeader + 490, "GENERAL", 7);
    auto cdx = FromBytes(file);
    const CdxTagInfo& tag = cdx->Tags().front();
    EXPECT_EQ(tag.collation, "GENERAL");
    EXPECT_FALSE(tag.SearchableByText());
    const std::vector<WalkEntry> expected = {{"3110", 2}, {"4205", 1}};
    EXPECT_EQ(Walk(*cdx, tag), expected);
    // A name of zeros, or MACHINE, is byte order.
    std::memcpy(file.data() + kTagHeader + 490, "MACHINE", 7);
    // The same bytes with MACHINE restore text searches.
    EXPECT_TRUE(FromBytes(file)->Tags().front().SearchableByText());
}

TEST(CdxReader, DamagedFilesRaiseAndNeverLoop)
{
    const auto page = [](int i) { return static_cast<uint32_t>(PageAt(i)); };
    const std::vector<uint8_t> sound = CompoundFile("T", 2, 0x60, {LeafPage(1, kNone, kNone, {{"AA", 1}})});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* detail;  // part of the message
    };
    std::vector<Case> cases;
    // Each patch overwrites bytes at an offset in a copy of the sound one-leaf file, so each case
    // breaks only one thing.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> copy = sound;
        std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<long>(at));
        return copy;
    };
    // 1000 bytes is less than the 1024-byte file header.
    cases.push_back({"shorter than a header", std::vector<uint8_t>(sound.begin(), sound.begin() + 1000),
                     "shorter than its header"});
    // Bytes 24 and 25 of the directory leaf are its entry's record number, which is the tag header
    // offset. 0x4000 (16384) lies past the 3072-byte file.
    cases.push_back({"tag header past the end", patched(1024 + 24, {0x00, 0x40}), "outside the file"});
    // The root offset becomes 0x00010000, 65536, which is past the end.
    cases.push_back({"root past the end", patched(kTagHeader, {0x00, 0x00, 0x01, 0x00}), "outside the file"});
    cases.push_back({"key length 0", patched(kTagHeader + 12, {0, 0}), "key length of 0"});
    // 0x012C is 300.
    cases.push_back({"key length 300", patched(kTagHeader + 12, {0x2C, 0x01}), "key length of 300"});
    // 16 record bits with 4 duplicate bits and 5 trail bits make 25 bits, more than the 3-byte
    // entry the page declares.
    cases.push_back({"leaf bit fields", patched(PageAt(0) + 20, {16, 4, 5}), "layout that cannot be"});
    // 200 entries of 3 bytes each need 600 bytes, more than a 512-byte page.
    cases.push_back({"too many leaf entries", patched(PageAt(0) + 2, {200, 0}), "more than a page"});
    // The entry's third byte holds its duplicate and trail counts. 0xFF sets both to 15, more than
    // the 2-byte key has.
    cases.push_back({"key longer than its own bytes", patched(PageAt(0) + 26, {0xFF}), "shares"});
    // The 16-bit fields at 508 and 510 become 496 (0x01F0) and 32, so the expression text no
    // longer fits its page.
    cases.push_back({"expression outside its page", patched(kTagHeader + 508, {0xF0, 0x01, 0x20, 0x00}), "outside its page"});
    // Two leaves linked to each other both ways: a ring.
    cases.push_back({"ring of leaves",
                     CompoundFile("T", 2, 0x60,
                                  {LeafPage(1, page(1), page(1), {{"AA", 1}}), LeafPage(0, page(0), page(0), {{"BB", 2}})}),
                     "link in a loop"});
    // The first leaf's right sibling names no left sibling, so the backward link fails its check.
    cases.push_back({"sibling that does not link back",
                     CompoundFile("T", 2, 0x60,
                                  {LeafPage(1, kNone, page(1), {{"AA", 1}}), LeafPage(0, kNone, kNone, {{"BB", 2}})}),
                     "does not link back"});
    // An interior node that is its own child.
    cases.push_back({"interior node below itself",
                     CompoundFile("T", 2, 0x60, {InteriorPage(1, kNone, kNone, {{"AA", 1, page(0)}})}),
                     "deeper than"});
    // Two directory entries for one tag header.
    {
        // The directory page starts at 1024; replacing it points two tag names at one header.
        std::vector<uint8_t> twice = sound;
        const std::vector<uint8_t> directory = LeafPage(
            1, kNone, kNone, {{"A         ", static_cast<uint32_t>(kTagHeader)}, {"B         ", static_cast<uint32_t>(kTagHeader)}});
        std::copy(directory.begin(), directory.end(), twice.begin() + 1024);
        cases.push_back({"one header for two tags", twice, "two tags the header"});
    }
    cases.push_back({"empty interior node", CompoundFile("T", 2, 0x60, {InteriorPage(1, kNone, kNone, {})}),
                     "holds no entries"});
    // Each case must raise during the open, either walk or the seek. Success reaches ADD_FAILURE,
    // and an exception other than DbfError escapes the catch and fails the test.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            auto cdx = FromBytes(c.bytes, "bad.cdx");
            for (const CdxTagInfo& tag : cdx->Tags()) {
                Walk(*cdx, tag);
                Walk(*cdx, tag, true);
                CdxCursor(*cdx, tag).SeekNearest(reinterpret_cast<const uint8_t*>("BB"));
            }
            ADD_FAILURE() << "no error";
        } catch (const DbfError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Damaged);
            // rfind from position 0 returns 0 only when the message starts with the prefix.
            EXPECT_EQ(e.Message().rfind("Index file \"bad.cdx\" is damaged: ", 0), 0u) << e.Message();
            EXPECT_NE(e.Message().find(c.detail), std::string::npos) << e.Message();
        }
    }
    // The old uncompressed .idx is recognised, not taken for damaged.
    std::vector<uint8_t> uncompressed = sound;
    // Byte 14 of the file header holds the options, 0xE0 in the sound file; clearing it makes the
    // file read as an uncompressed .idx.
    uncompressed[14] = 0;
    EXPECT_EQ(dbftest::KindOf([&] { FromBytes(uncompressed); }), ErrorKind::Unsupported);
}

TEST(CdxReader, EveryByteChangedInRealFilesReadsOrRaises)
{
    DBF_NEEDS_REAL_TABLES();
    // Each byte of the file's first pages set to values that mislead most:
    // the file reads or raises the damaged-file error, nothing else.
    const std::vector<uint8_t> original =
        dbftest::ReadFileBytes(dbftest::SharedDir() + "/testdata/cdx/harbour/small.cdx");
    // Every byte is tried with three values, and a value the byte already holds is skipped.
    // Reading cleanly is accepted, as is either of the two error kinds; any other outcome fails.
    for (size_t at = 0; at < original.size(); ++at) {
        for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0x07}}) {
            std::vector<uint8_t> bytes = original;
            if (bytes[at] == value) continue;
            bytes[at] = value;
            try {
                auto cdx = FromBytes(bytes);
                for (const CdxTagInfo& tag : cdx->Tags()) {
                    Walk(*cdx, tag);
                    Walk(*cdx, tag, true);
                }
            } catch (const DbfError& e) {
                ASSERT_TRUE(e.Kind() == ErrorKind::Damaged || e.Kind() == ErrorKind::Unsupported)
                    << at << ": " << e.Message();
            }
        }
    }
}
