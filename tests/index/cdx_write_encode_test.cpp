// Encoding the pages of FoxPro compact indexes: every leaf and interior node
// of every .cdx/.dcx other programs wrote, decoded and encoded again, gives
// the bytes it had, or, where those programs chose other widths or kept
// fill bytes, the same entries with the free bytes accounted alike.
#include "cdx_write_support.h"
#include "index/cdx_file.h"
#include "index/cdx_node.h"
#include "index/cdx_table.h"
#include "index_fixture.h"
#include "platform/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <set>

using namespace dbf;
using namespace cdxwrite;

namespace {

struct Tally {
    long long leavesSame = 0, leavesWider = 0, leavesOther = 0, leavesTighter = 0;
    std::set<std::string> otherTags;
    long long interiorSame = 0, interiorOther = 0;
};

// The stored bytes of a leaf (prefix, entries, key bytes), without the gap
// between entries and keys that writers leave as they like.
std::vector<uint8_t> LeafBytes(const uint8_t* page)
{
    const int count = ReadLE16(page + 2);
    const int entryBytes = page[23];
    const int free = ReadLE16(page + 12);
    const int entriesEnd = 24 + count * entryBytes;
    const int keysStart = entriesEnd + free;
    std::vector<uint8_t> bytes(page, page + entriesEnd);
    if (keysStart >= entriesEnd && keysStart <= kCdxPageSize) bytes.insert(bytes.end(), page + keysStart, page + kCdxPageSize);
    return bytes;
}

void CheckPage(const uint8_t* page, int64_t offset, const CdxTagInfo& tag, Tally& tally, std::deque<int64_t>& queue)
{
    CdxNode node;
    ASSERT_EQ(DecodeCdxNode(page, offset, tag.keyLength, tag.Fill(), node), "");
    uint8_t encoded[kCdxPageSize];
    CdxNode again;
    if (!node.IsLeaf()) {
        for (int64_t child : node.children) queue.push_back(child);
        ASSERT_TRUE(EncodeCdxInterior(node, encoded));
        const size_t used = 12 + static_cast<size_t>(node.Count()) * static_cast<size_t>(tag.keyLength + 8);
        if (std::memcmp(encoded, page, used) == 0) ++tally.interiorSame;
        else ++tally.interiorOther;
        ASSERT_EQ(DecodeCdxNode(encoded, offset, tag.keyLength, tag.Fill(), again), "");
        EXPECT_EQ(again.keys, node.keys);
        EXPECT_EQ(again.recNos, node.recNos);
        EXPECT_EQ(again.children, node.children);
        return;
    }
    // Whatever the layout, a leaf's free bytes are the page less its entries
    // and key bytes: the writer and the reader account alike.
    const int free = EncodeCdxLeaf(node, tag.Fill(), encoded);
    EXPECT_EQ(free, CdxLeafFree(node, tag.Fill()));
    if (free < 0) {
        // Harbour lets shared bytes reach into the key before's cut-off fill,
        // which packs a little tighter: such a leaf is split when written here.
        ++tally.leavesTighter;
        EXPECT_GE(free, -tag.keyLength);
        return;
    }
    EXPECT_EQ(ReadLE16(encoded + 12), free);
    ASSERT_EQ(DecodeCdxNode(encoded, offset, tag.keyLength, tag.Fill(), again), "");
    EXPECT_EQ(again.keys, node.keys);
    EXPECT_EQ(again.recNos, node.recNos);
    EXPECT_EQ(again.left, node.left);
    EXPECT_EQ(again.right, node.right);
    EXPECT_EQ(again.attributes, node.attributes);
    if (LeafBytes(encoded) == LeafBytes(page)) {
        ++tally.leavesSame;
        return;
    }
    // Some writers use wider entries than the record numbers need.
    const int wider = EncodeCdxLeaf(node, tag.Fill(), encoded, page[23]);
    if (wider >= 0 && LeafBytes(encoded) == LeafBytes(page)) {
        ++tally.leavesWider;
        return;
    }
    ++tally.leavesOther;
    tally.otherTags.insert(tag.name);
    // The other writer's own free count follows the same accounting.
    const int count = ReadLE16(page + 2), recordBits = page[20], countBits = page[21], entryBytes = page[23];
    int stored = 0;
    for (int j = 0; j < count; ++j) {
        uint64_t value = 0;
        for (int b = entryBytes - 1; b >= 0; --b) value = (value << 8) | page[24 + j * entryBytes + b];
        const auto duplicates = static_cast<int>((value >> recordBits) & ((1u << countBits) - 1));
        const auto trail = static_cast<int>((value >> (recordBits + countBits)) & ((1u << page[22]) - 1));
        stored += tag.keyLength - duplicates - trail;
    }
    EXPECT_EQ(ReadLE16(page + 12), kCdxLeafSpace - count * entryBytes - stored);
}

void CheckTree(const std::vector<uint8_t>& bytes, const CdxTagInfo& tag, Tally& tally)
{
    std::deque<int64_t> queue{tag.root};
    std::set<int64_t> seen;
    while (!queue.empty()) {
        const int64_t offset = queue.front();
        queue.pop_front();
        if (!seen.insert(offset).second) continue;
        ASSERT_LE(offset + kCdxPageSize, static_cast<int64_t>(bytes.size()));
        SCOPED_TRACE(offset);
        CheckPage(bytes.data() + offset, offset, tag, tally, queue);
    }
}

}  // namespace

TEST(CdxEncode, EveryNodeOfEveryFileEncodesBack)
{
    DBF_NEEDS_REAL_TABLES();
    const std::vector<fs::path> files = CompoundIndexFiles();
    ASSERT_GT(files.size(), 60u);
    Tally tally;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        auto file = CdxFile::Open(path.string());
        const fs::path table = TableBeside(path);
        if (!table.empty()) {
            auto dbf = indextest::OpenTable(table.string(), FileAccessMode::amSharedReadOnly);
            ResolveCdxKeyKinds(*file, *dbf);
        }
        const std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path.string());
        if (file->Compound()) {
            CdxTagInfo directory;
            directory.root = ReadLE32(bytes.data());
            directory.keyLength = 10;
            CheckTree(bytes, directory, tally);
        }
        for (const CdxTagInfo& tag : file->Tags()) {
            SCOPED_TRACE(tag.name);
            CheckTree(bytes, tag, tally);
        }
    }
    std::cout << "[ encode   ] leaves: " << tally.leavesSame << " same bytes, " << tally.leavesWider
              << " same with the other writer's entry width, " << tally.leavesOther
              << " same entries laid out otherwise (tags:";
    for (const std::string& name : tally.otherTags) std::cout << " " << name;
    std::cout << "), " << tally.leavesTighter << " packed tighter than this writer packs; interior: " << tally.interiorSame << " same bytes, "
              << tally.interiorOther << " otherwise\n";
    EXPECT_EQ(tally.interiorOther, 0);
}

TEST(CdxEncode, LayoutFitsTheRecordNumbers)
{
    struct Case {
        int32_t keyLength;
        uint32_t maxRecNo;
        int countBits, recordBits, entryBytes;
    };
    const Case cases[] = {
        {1, 1, 1, 6, 1},         {4, 0, 3, 2, 1},          {10, 3, 4, 8, 2},        {10, 255, 4, 8, 2},
        {10, 256, 4, 16, 3},     {50, 3, 6, 4, 2},         {148, 70000, 8, 24, 5},  {240, 0xFFFFFFFFu, 8, 32, 6},
        // Past 32 record bits the counts take the rest of the entry.
        {10, 0xFFFFFFFFu, 4, 32, 5}, {1, 0x7FFFFFFFu, 4, 32, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyLength);
        SCOPED_TRACE(c.maxRecNo);
        const CdxLeafLayout layout = CdxLayoutFor(c.keyLength, c.maxRecNo);
        EXPECT_EQ(layout.countBits, c.countBits);
        EXPECT_EQ(layout.recordBits, c.recordBits);
        EXPECT_EQ(layout.entryBytes, c.entryBytes);
        EXPECT_EQ(layout.recordBits + 2 * layout.countBits, 8 * layout.entryBytes);
    }
}

TEST(CdxEncode, LeafThatOverflowsIsRefusedAndLargeRecordNumbersComeBack)
{
    // Keys that share no leading byte and have no trailing blank: each takes
    // its 10 bytes and an entry of 5 (32-bit record numbers).
    CdxNode node;
    node.attributes = CdxNode::kLeaf | CdxNode::kRoot;
    node.keyLength = 10;
    for (uint32_t i = 0; i < 33; ++i) {
        for (int b = 0; b < 10; ++b) node.keys.push_back(static_cast<uint8_t>('A' + (i + static_cast<uint32_t>(b)) % 26));
        node.recNos.push_back(0xFFFFFFF0u + i % 16);
    }
    uint8_t page[kCdxPageSize];
    EXPECT_EQ(EncodeCdxLeaf(node, ' ', page), 488 - 33 * 15);  // 488 / 15 = 32.5: 33 do not fit
    node.keys.resize(32 * 10);
    node.recNos.resize(32);
    ASSERT_EQ(EncodeCdxLeaf(node, ' ', page), 488 - 32 * 15);
    CdxNode back;
    ASSERT_EQ(DecodeCdxNode(page, 0, 10, ' ', back), "");
    EXPECT_EQ(back.recNos, node.recNos);
    EXPECT_EQ(back.keys, node.keys);
}
