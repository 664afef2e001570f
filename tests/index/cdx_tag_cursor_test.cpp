// A FoxPro compound index tag as a tag cursor: on every .cdx/.dcx of the
// shared test data the walk both ways is the stored walk (read backwards for
// descending tags), seeks in the three modes land where the walk says,
// records are found by the keys their fields give, key ranges hold the walk,
// and scroll positions run from 1 to the count and come back to the entry
// they were taken on.
#include "index/cdx_cursor.h"
#include "index/cdx_file.h"
#include "index/cdx_key_maker.h"
#include "index/cdx_table.h"
#include "index/cdx_tag_cursor.h"
#include "platform/ascii.h"
#include "storage/dbf_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <map>

using namespace dbf;

namespace {

namespace fs = std::filesystem;

struct Entry {
    std::vector<uint8_t> key;
    uint32_t recNo;
};

// The tag's entries in its order (a descending tag's stored walk reversed).
std::vector<Entry> EntriesInOrder(const CdxFile& file, const CdxTagInfo& tag)
{
    std::vector<Entry> entries;
    CdxCursor cursor(file, tag);
    for (bool on = cursor.First(); on; on = cursor.Next())
        entries.push_back({std::vector<uint8_t>(cursor.Key(), cursor.Key() + cursor.KeyLength()), cursor.RecNo()});
    if (tag.descending) std::reverse(entries.begin(), entries.end());
    return entries;
}

std::vector<uint32_t> RecNos(const std::vector<Entry>& entries)
{
    std::vector<uint32_t> numbers;
    for (const Entry& e : entries) numbers.push_back(e.recNo);
    return numbers;
}

std::vector<uint32_t> WalkForward(TagCursor& cursor)
{
    std::vector<uint32_t> numbers;
    cursor.GoStart();
    while (cursor.GoNext()) numbers.push_back(static_cast<uint32_t>(cursor.CurrentRecNo()));
    return numbers;
}

std::vector<uint32_t> WalkBackward(TagCursor& cursor)
{
    std::vector<uint32_t> numbers;
    cursor.GoEnd();
    while (cursor.GoPrior()) numbers.push_back(static_cast<uint32_t>(cursor.CurrentRecNo()));
    std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

// Every .cdx and .dcx of the shared test data that has its table beside it.
std::vector<std::pair<fs::path, fs::path>> IndexesWithTables()
{
    std::vector<std::pair<fs::path, fs::path>> found;
    for (const char* folder : {"testdata/real", "testdata/cdx"}) {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(dbftest::SharedDir()) / folder, error)) {
            const std::string extension = AsciiUpperText(entry.path().extension().string());
            if (!entry.is_regular_file() || (extension != ".CDX" && extension != ".DCX")) continue;
            for (const char* tableExtension : {".dbf", ".DBF", ".dbc", ".DBC"}) {
                fs::path table = entry.path();
                table.replace_extension(tableExtension);
                if (fs::exists(table)) {
                    found.emplace_back(entry.path(), table);
                    break;
                }
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Where the walk's entry i with that key run starts and ends.
size_t RunStart(const std::vector<Entry>& entries, size_t i)
{
    while (i > 0 && entries[i - 1].key == entries[i].key) --i;
    return i;
}

size_t RunEnd(const std::vector<Entry>& entries, size_t i)
{
    while (i + 1 < entries.size() && entries[i + 1].key == entries[i].key) ++i;
    return i + 1;
}

// The index in the walk of the entry the cursor is on.
long IndexOf(const std::vector<Entry>& entries, TagCursor& cursor)
{
    const int32_t recNo = cursor.CurrentRecNo();
    for (size_t i = 0; i < entries.size(); ++i)
        if (static_cast<int32_t>(entries[i].recNo) == recNo) return static_cast<long>(i);
    return -1;
}

struct Opened {
    std::unique_ptr<dbftest::TempDir> dir;
    std::unique_ptr<DbfFile> table;
    std::unique_ptr<CdxFile> file;
};

// The table read-only (its index read afresh at every search), or a copy of
// both opened exclusively (the index's pages kept between searches).
Opened OpenPair(const fs::path& index, const fs::path& table, bool exclusive = false)
{
    Opened opened;
    fs::path tablePath = table, indexPath = index;
    if (exclusive) {
        opened.dir = std::make_unique<dbftest::TempDir>();
        tablePath = opened.dir->File("t.dbf");
        indexPath = opened.dir->File("t.cdx");
        dbftest::WriteFileBytes(tablePath.string(), dbftest::ReadFileBytes(table.string()));
        dbftest::WriteFileBytes(indexPath.string(), dbftest::ReadFileBytes(index.string()));
    }
    opened.table = std::make_unique<DbfFile>();
    opened.table->SetPathName(tablePath.string());
    opened.table->SetAccessMode(exclusive ? FileAccessMode::amExclusiveExisting : FileAccessMode::amSharedReadOnly);
    // Written by nobody here; a program that keeps the .cdx opens it so.
    opened.table->SetIgnoreCdx(exclusive);
    opened.table->OpenTable();
    opened.file = CdxFile::Open(indexPath.string());
    ResolveCdxKeyKinds(*opened.file, *opened.table);
    return opened;
}

}  // namespace

TEST(CdxTagCursor, EveryTagWalksSeeksAndFindsItsRecords)
{
    DBF_NEEDS_REAL_TABLES();
    const auto pairs = IndexesWithTables();
    ASSERT_GT(pairs.size(), 40u);
    long long tags = 0, records = 0;
    for (const auto& [indexPath, tablePath] : pairs) {
        SCOPED_TRACE(indexPath.string());
        Opened opened = OpenPair(indexPath, tablePath);
        for (const CdxTagInfo& tag : opened.file->Tags()) {
            SCOPED_TRACE(tag.name);
            ++tags;
            const std::vector<Entry> entries = EntriesInOrder(*opened.file, tag);
            CdxTagCursor cursor(*opened.file, tag, *opened.table);
            ASSERT_EQ(WalkForward(cursor), RecNos(entries));
            ASSERT_EQ(WalkBackward(cursor), RecNos(entries));
            if (entries.empty()) {
                EXPECT_EQ(cursor.ApproxRecordCount(), 0);
                continue;
            }

            // Seeks at every distinct key (every 40th of large tags).
            const size_t step = entries.size() > 2000 ? 40 : 1;
            for (size_t i = 0; i < entries.size(); i += step) {
                const size_t first = RunStart(entries, i), end = RunEnd(entries, i);
                const uint8_t* key = entries[i].key.data();
                ASSERT_TRUE(cursor.SeekKey(key, SearchMode::SeekEqual)) << i;
                EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries[first].recNo)) << i;
                EXPECT_EQ(cursor.CompareCurrentKey(key), 0);
                ASSERT_TRUE(cursor.SeekKey(key, SearchMode::SeekNearest)) << i;
                EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries[first].recNo)) << i;
                EXPECT_EQ(cursor.SeekKey(key, SearchMode::SeekAfter), end < entries.size()) << i;
                if (end < entries.size()) {
                    EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries[end].recNo)) << i;
                    EXPECT_LT(cursor.CompareCurrentKey(key), 0);
                }
            }
            // A key no entry holds: not found, the cursor stays on its record.
            std::vector<uint8_t> absent(static_cast<size_t>(tag.keyLength), tag.descending ? 0xFF : 0x00);
            if (entries.front().key != absent && entries.size() > 1) {
                cursor.GoStart();
                ASSERT_TRUE(cursor.GoNext());
                ASSERT_TRUE(cursor.GoNext());
                EXPECT_FALSE(cursor.SeekKey(absent.data(), SearchMode::SeekEqual));
                EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries[1].recNo));
                // Below every key: the nearest is the first entry.
                ASSERT_TRUE(cursor.SeekKey(absent.data(), SearchMode::SeekNearest));
                EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries.front().recNo));
            }

            // Records found by the key their fields give, where this program
            // computes it and the file holds it.
            std::unique_ptr<CdxKeyMaker> keys;
            try {
                keys = std::make_unique<CdxKeyMaker>(*opened.table, tag);
            } catch (const std::exception&) {
                continue;
            }
            std::vector<uint8_t> record(static_cast<size_t>(opened.table->RecordLength()) + 1);
            for (size_t i = 0; i < entries.size(); i += step) {
                const auto recNo = static_cast<int32_t>(entries[i].recNo);
                if (recNo > opened.table->CountRecords()) continue;
                opened.table->FetchRecord(recNo, record.data());
                std::vector<uint8_t> key;
                try {
                    key = keys->Make(recNo, record.data());
                } catch (const std::exception&) {
                    break;
                }
                if (key != entries[i].key) continue;
                cursor.GoStart();
                cursor.GotoRecNo(recNo);
                ASSERT_EQ(cursor.CurrentRecNo(), recNo) << i;
                ++records;
                // Stepping from there goes on in the walk's order.
                if (i + 1 < entries.size()) {
                    ASSERT_TRUE(cursor.GoNext());
                    EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries[i + 1].recNo));
                }
            }
        }
    }
    std::cout << "[ tags     ] " << tags << " tags walked and searched, " << records << " records found by key\n";
}

TEST(CdxTagCursor, ScrollPositionsSpanTheTagAndComeBack)
{
    DBF_NEEDS_REAL_TABLES();
    for (const auto& [indexPath, tablePath] : IndexesWithTables()) {
        SCOPED_TRACE(indexPath.string());
        Opened opened = OpenPair(indexPath, tablePath);
        for (const CdxTagInfo& tag : opened.file->Tags()) {
            SCOPED_TRACE(tag.name);
            const std::vector<Entry> entries = EntriesInOrder(*opened.file, tag);
            if (entries.empty()) continue;
            CdxTagCursor cursor(*opened.file, tag, *opened.table);
            const int32_t count = cursor.ApproxRecordCount();
            const auto size = static_cast<double>(entries.size());
            // An estimate: within a third of the true count (exact in one leaf).
            EXPECT_GE(count, size * 2 / 3);
            EXPECT_LE(count, size * 3 / 2 + 1);
            cursor.GoStart();
            EXPECT_EQ(cursor.ApproxPosition(), 0);
            std::vector<int32_t> positions;
            while (cursor.GoNext()) positions.push_back(cursor.ApproxPosition());
            EXPECT_EQ(cursor.ApproxPosition(), INT32_MAX);
            ASSERT_EQ(positions.size(), entries.size());
            EXPECT_EQ(positions.front(), 1);
            EXPECT_EQ(positions.back(), count);
            // A scroll bar's position takes the cursor back near its entry:
            // within the entries one position stands for.
            const long slack = static_cast<long>(std::ceil(size / count)) + 1;
            const size_t step = entries.size() > 2000 ? 97 : 1;
            for (size_t i = 0; i < entries.size(); i += step) {
                cursor.SetApproxPosition(positions[i]);
                const long landed = IndexOf(entries, cursor);
                ASSERT_GE(landed, 0) << i;
                EXPECT_LE(std::labs(landed - static_cast<long>(i)), slack) << i << " position " << positions[i];
            }
            cursor.SetApproxPosition(0);
            EXPECT_FALSE(cursor.GoPrior());
            EXPECT_TRUE(cursor.GoNext());
            EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries.front().recNo));
            cursor.SetApproxPosition(count + 100);
            EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(entries.back().recNo));
        }
    }
}

TEST(CdxTagCursor, KeyRangesHoldTheWalk)
{
    DBF_NEEDS_REAL_TABLES();
    // An ascending and a descending tag of many leaves, and a small one.
    struct Case {
        const char* index;
        const char* tag;
    };
    const Case cases[] = {
        {"testdata/cdx/harbour/nums.cdx", "NAME"},
        {"testdata/cdx/harbour/nums.cdx", "NAMEDESC"},
        {"testdata/cdx/harbour/nums.cdx", "VAL"},
        {"testdata/cdx/harbour/small.cdx", "NAME"},
    };
    for (const bool exclusive : {false, true})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.tag + (exclusive ? " exclusive" : " shared"));
        const fs::path indexPath = fs::path(dbftest::SharedDir()) / c.index;
        fs::path tablePath = indexPath;
        tablePath.replace_extension(".dbf");
        Opened opened = OpenPair(indexPath, tablePath, exclusive);
        const CdxTagInfo* tag = opened.file->FindTag(c.tag);
        ASSERT_NE(tag, nullptr);
        const std::vector<Entry> entries = EntriesInOrder(*opened.file, *tag);
        ASSERT_GT(entries.size(), 4u);
        CdxTagCursor cursor(*opened.file, *tag, *opened.table);
        const size_t lowAt = RunStart(entries, entries.size() / 4);
        const size_t highEnd = RunEnd(entries, entries.size() * 3 / 5);
        const std::vector<uint8_t>& low = entries[lowAt].key;
        const std::vector<uint8_t>& high = entries[highEnd - 1].key;
        const std::vector<Entry> inside(entries.begin() + static_cast<long>(lowAt),
                                        entries.begin() + static_cast<long>(highEnd));
        cursor.SetKeyRange(low.data(), high.data());
        EXPECT_EQ(WalkForward(cursor), RecNos(inside));
        EXPECT_EQ(WalkBackward(cursor), RecNos(inside));
        const int32_t count = cursor.ApproxRecordCount();
        EXPECT_GE(count, static_cast<double>(inside.size()) * 2 / 3);
        EXPECT_LE(count, static_cast<double>(inside.size()) * 3 / 2 + 1);
        cursor.GoStart();
        ASSERT_TRUE(cursor.GoNext());
        EXPECT_EQ(cursor.ApproxPosition(), 1);
        cursor.GoEnd();
        ASSERT_TRUE(cursor.GoPrior());
        EXPECT_EQ(cursor.ApproxPosition(), count);

        // Seeks stay inside: a key below the range finds its first entry
        // (nearest) or nothing (equal); a key above finds nothing.
        const std::vector<uint8_t>& below = entries.front().key;
        const std::vector<uint8_t>& above = entries.back().key;
        if (below != low) {
            EXPECT_FALSE(cursor.SeekKey(below.data(), SearchMode::SeekEqual));
            ASSERT_TRUE(cursor.SeekKey(below.data(), SearchMode::SeekNearest));
            EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(inside.front().recNo));
        }
        if (above != high) {
            EXPECT_FALSE(cursor.SeekKey(above.data(), SearchMode::SeekNearest));
            EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(inside.front().recNo));
        }
        // A record outside the range: in front of the range's first entry (below) or past its end.
        if (below != low) {
            cursor.GotoRecNo(static_cast<int32_t>(entries.front().recNo));
            EXPECT_EQ(cursor.CurrentRecNo(), -1);
            ASSERT_TRUE(cursor.GoNext());
            EXPECT_EQ(cursor.CurrentRecNo(), static_cast<int32_t>(inside.front().recNo));
        }

        cursor.SetEmptyRange();
        EXPECT_TRUE(WalkForward(cursor).empty());
        EXPECT_EQ(cursor.ApproxRecordCount(), 0);
        EXPECT_FALSE(cursor.SeekKey(low.data(), SearchMode::SeekNearest));
        cursor.ClearKeyRange();
        EXPECT_EQ(WalkForward(cursor), RecNos(entries));
    }
}

TEST(CdxTagCursor, EveryTagExpressionOfTheTestDataCompiles)
{
    DBF_NEEDS_REAL_TABLES();
    // Tags whose keys this engine cannot compute, or computes otherwise than
    // the file holds them, and why: two stale CodeBase samples (dbftool's
    // index check says so too) and two tags naming fields their table lacks.
    const std::map<std::string, std::string> refused = {
        {"examples_DATA_EXAMPLE.CDX ID", "1 of 4 keys differ"},
        {"examples_DATA_INVENT.CDX ITEM", "4 of 4 keys differ"},
        {"examples_DATA_TEST.CDX CLASS_LI", "Index based on unknown field \"Grade\"."},
        {"examples_DATA_TEST.CDX NAME", "Index based on unknown field \"L_NAME\"."},
    };
    std::map<std::string, std::string> found;
    int tags = 0;
    for (const auto& [indexPath, tablePath] : IndexesWithTables()) {
        Opened opened = OpenPair(indexPath, tablePath);
        for (const CdxTagInfo& tag : opened.file->Tags()) {
            ++tags;
            const std::string name = indexPath.filename().string() + " " + tag.name;
            std::unique_ptr<CdxKeyMaker> keys;
            try {
                keys = std::make_unique<CdxKeyMaker>(*opened.table, tag);
            } catch (const std::exception& e) {
                found[name] = e.what();
                continue;
            }
            // The keys computed here are the ones the file holds (the first
            // 200 entries of the tag looked at).
            CdxCursor cursor(*opened.file, tag);
            std::vector<uint8_t> record(static_cast<size_t>(opened.table->RecordLength()) + 1);
            int looked = 0, equal = 0;
            for (bool on = cursor.First(); on && looked < 200; on = cursor.Next()) {
                const auto recNo = static_cast<int32_t>(cursor.RecNo());
                if (recNo > opened.table->CountRecords()) continue;
                opened.table->FetchRecord(recNo, record.data());
                ++looked;
                if (keys->Make(recNo, record.data()) == std::vector<uint8_t>(cursor.Key(), cursor.Key() + tag.keyLength))
                    ++equal;
            }
            if (equal < looked) found[name] = std::to_string(looked - equal) + " of " + std::to_string(looked) + " keys differ";
        }
    }
    EXPECT_GT(tags, 150);
    EXPECT_EQ(found, refused);
}
