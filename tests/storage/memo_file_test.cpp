/*
 * Tests memo files of the dBase III, dBase IV, dBase 7 and FoxPro layouts through DiskMemoFile, on
 * disk or on a memory stream. The helpers open or create a memo file and move values in and out
 * through memory streams, and the tests then check the exact bytes written. Reading must follow
 * each layout's end rules and stay within a memo's own blocks and the file's end. Writing must
 * move a grown memo to the end and rewrite a shrunk one in place. A damaged header, a missing file
 * (NullMemoFile), a full stream and two processes writing at once are each covered too.
 */
#include "storage/memo_file.h"

#include "platform/byte_order.h"
#include "platform/stream.h"
#include "process.h"
#include "storage/disk_memo_file.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/null_memo_file.h"
#include "table_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

using namespace dbf;
using dbftest::ChildProcess;
using dbftest::ReadFileBytes;
using dbftest::TempDir;

namespace {

// Builds the settings, opens a DiskMemoFile over them and returns it open; a requested block
// length of 0 leaves the block length to the file's header.
std::unique_ptr<MemoFile> MakeMemo(TableFormat format, const std::string& path, FileAccessMode mode,
                                   int32_t requestedBlockLength = 0, bool create = false)
{
    MemoFileSettings s;
    s.pathName = path;
    s.tableFormat = format;
    s.accessMode = mode;
    s.createIfMissing = create;
    s.requestedBlockLength = requestedBlockLength;
    std::unique_ptr<MemoFile> memo;
    memo = std::make_unique<DiskMemoFile>(s);
    memo->OpenMemo();
    return memo;
}

// Creates a new memo file exclusively with the given block length, 512 unless stated.
std::unique_ptr<MemoFile> NewMemo(TableFormat format, const std::string& path, int32_t blockLength = 512)
{
    return MakeMemo(format, path, FileAccessMode::amExclusiveNew, blockLength, true);
}

// Reads the memo at a block into a fresh memory stream and returns its bytes; an empty result is
// how every failed or out-of-range read shows up in these tests.
std::string Load(MemoFile& memo, int32_t block)
{
    MemoryStream s;
    memo.LoadMemo(block, s);
    return std::string(s.Data().begin(), s.Data().end());
}

// SaveMemo updates block in place: 0 asks for new space and the returned number is where the value
// ended up, while an empty value leaves it 0. previousLength is the length the memo had, which
// decides whether it can stay where it is.
int32_t Save(MemoFile& memo, const std::string& value, int32_t block = 0, int32_t previousLength = 0)
{
    MemoryStream s;
    s.WriteAt(0, value.data(), static_cast<int64_t>(value.size()));
    memo.SaveMemo(block, previousLength, s);
    return block;
}

// Cuts block number `block` out of a whole file image; the image must hold that block entirely.
std::string Block(const std::vector<uint8_t>& bytes, int32_t block, int32_t length = 512)
{
    return std::string(bytes.begin() + block * length, bytes.begin() + (block + 1) * length);
}

// Builds n lowercase letters that vary with position (i = 0 gives 'a', i = 1 gives 'h', i = 26
// gives 'b'). The pattern holds no 0x1A byte and no blank, so no terminator or padding rule can
// end a value early.
std::string Pattern(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

}  // namespace

TEST(MemoFile, Dbase4MemoLayout)
{
    TempDir dir;
    const std::string path = dir.File("t.dbt");
    {
        auto memo = NewMemo(TableFormat::tfDbase4, path);
        // Block 0 is the file header, so the first memo takes block 1.
        EXPECT_EQ(Save(*memo, "Hello"), 1);
        EXPECT_EQ(memo->NextFreeBlock(), 2);
    }
    const auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 1024u);
    // A dBase IV header keeps the next free block as a little-endian 32-bit value at offset 0 and
    // the block length as a 16-bit value at offset 20.
    EXPECT_EQ(ReadLE32(bytes.data()), 2u);
    EXPECT_EQ(ReadLE16(bytes.data() + 20), 512u);
    // The memo begins with an 8-byte header whose second word is the length including that header:
    // 8 + 5 = 13. The rest of the block is padded with blanks.
    EXPECT_EQ(Block(bytes, 1), std::string("\xFF\xFF\x08\x00\x0D\x00\x00\x00Hello", 13) + std::string(499, ' '));
}

TEST(MemoFile, Dbase3MemoOfOneBlockSpillsTerminator)
{
    TempDir dir;
    const std::string path = dir.File("t.dbt");
    const std::string value = Pattern(512);
    {
        auto memo = NewMemo(TableFormat::tfDbase3, path);
        // A 512-byte value fills block 1 exactly, so its two 0x1A terminator bytes spill into
        // block 2 and the next free block becomes 3.
        EXPECT_EQ(Save(*memo, value), 1);
        EXPECT_EQ(memo->NextFreeBlock(), 3);
        EXPECT_EQ(Load(*memo, 1), value);
    }
    const auto bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 3u * 512);
    EXPECT_EQ(bytes[16], 3);  // version byte of a dBase III memo file
    EXPECT_EQ(Block(bytes, 1), value);
    EXPECT_EQ(Block(bytes, 2), std::string("\x1A\x1A") + std::string(510, ' '));
}

TEST(MemoFile, FoxProMemoLayout)
{
    TempDir dir;
    const std::string path = dir.File("t.fpt");
    {
        auto memo = NewMemo(TableFormat::tfFoxPro, path);
        EXPECT_EQ(Save(*memo, "abc"), 1);
    }
    const auto bytes = ReadFileBytes(path);
    // FoxPro headers are big-endian: the next free block at offset 0 and the block length at
    // offset 6.
    EXPECT_EQ(ReadBE32(bytes.data()), 2u);
    EXPECT_EQ(ReadBE16(bytes.data() + 6), 512u);
    // Each FoxPro memo starts with a big-endian type word (1 here) and the data length (3), then
    // the data, then padding.
    EXPECT_EQ(Block(bytes, 1).substr(0, 12), std::string("\0\0\0\x01\0\0\0\x03" "abc ", 12));
}

TEST(MemoFile, RoundTripsEverySizeAndFormat)
{
    struct Layout { TableFormat format; int32_t blockLength; };
    const Layout layouts[] = {
        {TableFormat::tfDbase3, 512}, {TableFormat::tfDbase4, 512}, {TableFormat::tfDbase7, 1024},
        {TableFormat::tfDbase4, 128}, {TableFormat::tfFoxPro, 512}, {TableFormat::tfFoxPro, 64},
    };
    // Sizes sit on both sides of one block boundary (511, 512, 513), plus empty, one byte and many
    // blocks.
    const size_t sizes[] = {0, 1, 511, 512, 513, 100000};
    for (const auto& l : layouts) {
        TempDir dir;
        const std::string path = dir.File("t.memo");
        std::vector<int32_t> blocks;
        {
            auto memo = NewMemo(l.format, path, l.blockLength);
            for (size_t n : sizes) blocks.push_back(Save(*memo, Pattern(n)));
        }
        // Reopened without a requested length, the block length must come back from the header
        // written above.
        auto memo = MakeMemo(l.format, path, FileAccessMode::amSharedExisting);
        EXPECT_EQ(memo->BlockLength(), l.blockLength);
        for (size_t i = 0; i < std::size(sizes); ++i) {
            SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(l.format) << " block "
                                            << l.blockLength << " size " << sizes[i]);
            // Only the empty value is stored without a block.
            EXPECT_EQ(blocks[i] == 0, sizes[i] == 0);
            EXPECT_EQ(Load(*memo, blocks[i]), Pattern(sizes[i]));
        }
    }
}

TEST(MemoFile, GrowingMovesToTheEndShrinkingRewritesInPlace)
{
    TempDir dir;
    auto memo = NewMemo(TableFormat::tfDbase4, dir.File("t.dbt"));
    // The first memo takes block 1, so other is 1 and the next memo lands at block 2.
    const int32_t other = Save(*memo, "x");
    int32_t block = Save(*memo, Pattern(100));
    EXPECT_EQ(block, other + 1);
    // 600 bytes plus the 8-byte memo header make 608, more than one 512-byte block, so the memo
    // moves to the end: block 3, and blocks 3 and 4 are used, so the next free block is 5.
    block = Save(*memo, Pattern(600), block, 100);
    EXPECT_EQ(block, other + 2);
    EXPECT_EQ(memo->NextFreeBlock(), other + 4);
    // 100 bytes fit in the two blocks the memo now holds, so it is rewritten in place and the next
    // free block stays 5.
    EXPECT_EQ(Save(*memo, Pattern(100), block, 600), block);
    EXPECT_EQ(memo->NextFreeBlock(), other + 4);
    EXPECT_EQ(Load(*memo, block), Pattern(100));
    EXPECT_EQ(Load(*memo, other), "x");
}

TEST(MemoFile, Dbase3ScanTakesBlockWholeWhenFirstTerminatorIsFollowedByData)
{
    TempDir dir;
    const std::string path = dir.File("t.dbt");
    // The temporary created here is destroyed at the end of the statement, so the empty file
    // exists and is closed before its bytes are overwritten below.
    NewMemo(TableFormat::tfDbase3, path);
    std::vector<uint8_t> bytes(512, 0);
    WriteLE32(bytes.data(), 3);
    std::string block1 = "ab\x1Axy" + std::string(507, 'q');
    std::string block2 = "cd\x1A\x1A" + std::string(508, ' ');
    bytes.insert(bytes.end(), block1.begin(), block1.end());
    bytes.insert(bytes.end(), block2.begin(), block2.end());
    dbftest::WriteFileBytes(path, bytes);
    auto memo = MakeMemo(TableFormat::tfDbase3, path, FileAccessMode::amSharedReadOnly);
    // The 0x1A in block 1 is followed by data, so it does not end the memo; the scan runs on to
    // block 2, where "cd" is followed by a pair and padding.
    EXPECT_EQ(Load(*memo, 1), block1 + "cd");
}

// dBase III memos: a 0x1A (or two) ends a memo only where nothing but
// padding follows it in its block; binary memos hold both. Without such an
// end, the first pair of 0x1A bytes ends the memo.
TEST(MemoFile, Dbase3MemosEndWherePaddingFollowsTheirTerminator)
{
    struct Case {
        const char* what;
        std::vector<std::string> blocks;  // from block 1
        std::string expected;             // the memo at block 1
    };
    const std::string tail(500, ' ');
    const Case cases[] = {
        {"0x1A 0 followed by data", {std::string("ab\x1A\0cd\x1A\x1A", 8) + std::string(504, '\0')},
         std::string("ab\x1A\0cd", 6)},
        {"single 0x1A then blanks", {"abc\x1A" + std::string(508, ' ')}, "abc"},
        {"single 0x1A then NULs", {"abc\x1A" + std::string(508, '\0')}, "abc"},
        {"single 0x1A ending a full block, data after it", {std::string(511, 'a') + "\x1A", "next\x1A\x1A" + std::string(506, ' ')},
         std::string(511, 'a') + "\x1Anext"},
        {"single 0x1A ending the file", {std::string(511, 'a') + "\x1A"}, std::string(511, 'a')},
        {"a pair inside binary data, the clean end later",
         {"ab\x1A\x1A\x01\x02" + std::string(506, 'q'), "cd\x1A\x1A" + std::string(508, '\0')},
         "ab\x1A\x1A\x01\x02" + std::string(506, 'q') + "cd"},
        {"old bytes after the pair, no clean end", {"ab\x1A\x1Aold" + std::string(505, 'z')}, "ab"},
        {"pair straddling two blocks, old bytes after it",
         {std::string(511, 'a') + "\x1A", "\x1Aold" + std::string(508, 'z')}, std::string(511, 'a')},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("t.dbt");
        std::vector<uint8_t> bytes(512, 0);
        // The header states the next free block as one past the case's last block.
        WriteLE32(bytes.data(), static_cast<uint32_t>(1 + c.blocks.size()));
        for (const std::string& block : c.blocks) bytes.insert(bytes.end(), block.begin(), block.end());
        dbftest::WriteFileBytes(path, bytes);
        auto memo = MakeMemo(TableFormat::tfDbase3, path, FileAccessMode::amSharedReadOnly);
        EXPECT_EQ(Load(*memo, 1), c.expected) << c.what;
    }
    // php-xbase's dBase III table: a JPEG and two PNGs (which hold 0x1A 0x1A) whole.
    auto memo = MakeMemo(TableFormat::tfDbase3, dbftest::RealTable("php-xbase/dBase/dBaseIII.dbt"),
                         FileAccessMode::amSharedReadOnly);
    // Block number and exact byte size of each image in that memo file.
    const std::pair<int32_t, size_t> images[] = {{4, 27297}, {60, 95714}, {250, 187811}};
    for (const auto& [block, size] : images) {
        const std::string image = Load(*memo, block);
        EXPECT_EQ(image.size(), size) << block;
        ASSERT_GT(image.size(), 8u);
        // A JPEG ends with FF D9, a PNG with its IEND chunk.
        EXPECT_EQ(block == 4 ? image.substr(image.size() - 2) : image.substr(image.size() - 8, 4),
                  block == 4 ? "\xFF\xD9" : "IEND");
    }
    // Block 1 holds text, not an image, and must still end at its own terminator.
    EXPECT_EQ(Load(*memo, 1).substr(0, 5), "Groot");
}

// With the table that points at them: a memo never reads into the blocks of
// another, and a damaged memo whose stated length runs into the next one is
// rewritten in place only within its own blocks.
TEST(MemoFile, MemosKeepToTheirOwnBlocks)
{
    // 0x83 and 0x8B are the version bytes of dBase III and dBase IV tables with a memo file.
    for (const uint8_t version : {0x83, 0x8B}) {
        SCOPED_TRACE(version);
        const bool dbase4 = version == 0x8B;
        TempDir dir;
        dbftest::TableLayout layout;
        layout.version = version;
        layout.fields = {{"NOTE", 'M', 10}};
        // Each record is the deletion flag and a 10-digit block number, so the two records point
        // at memo blocks 1 and 2.
        layout.records = {" 0000000001", " 0000000002"};
        dbftest::WriteFileBytes(dir.File("t.dbf"), dbftest::TableBytes(layout));
        std::vector<uint8_t> bytes(512, 0);
        WriteLE32(bytes.data(), 3);
        WriteLE16(bytes.data() + 20, 512);
        std::string first(512, 'a');   // dBase III: no terminator
        std::string second = "next\x1A\x1A" + std::string(506, ' ');
        if (dbase4) {
            // States 2000 bytes: past its block, into the next memo.
            first = std::string("\xFF\xFF\x08\x00\xD8\x07\x00\x00", 8) + std::string(504, 'a');
            second = std::string("\xFF\xFF\x08\x00\x0C\x00\x00\x00", 8) + "next" + std::string(500, ' ');
        }
        bytes.insert(bytes.end(), first.begin(), first.end());
        bytes.insert(bytes.end(), second.begin(), second.end());
        dbftest::WriteFileBytes(dir.File("t.dbt"), bytes);

        DbfFile table;
        table.SetPathName(dir.File("t.dbf"));
        table.SetAccessMode(FileAccessMode::amExclusiveExisting);
        table.OpenTable();
        MemoFile& memo = *table.MemoStore();
        const std::string value = Load(memo, 1);
        // dBase IV: what the file holds of the stated length.
        EXPECT_EQ(value, dbase4 ? std::string(504, 'a') + second : std::string(512, 'a'));
        EXPECT_EQ(Load(memo, 2), "next");
        // Two blocks do not fit before the next memo: the memo moves.
        EXPECT_EQ(Save(memo, Pattern(600), 1, static_cast<int32_t>(value.size())), 3);
        EXPECT_EQ(Load(memo, 2), "next");
        EXPECT_EQ(Load(memo, 3), Pattern(600));
        // One block does: rewritten in place.
        EXPECT_EQ(Save(memo, "short", 3, 600), 3);
        EXPECT_EQ(Load(memo, 3), "short");
    }
}

TEST(MemoFile, BadBlockLengthIsCorrectedForDbaseFiles)
{
    TempDir dir;
    const std::string path = dir.File("t.dbt");
    std::vector<uint8_t> bytes(1024, ' ');
    // A header of zeros, except the next free block 2 and a block length of 100, which is not
    // accepted for a dBase file.
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    WriteLE32(bytes.data(), 2);
    WriteLE16(bytes.data() + 20, 100);
    dbftest::WriteFileBytes(path, bytes);
    {
        auto memo = MakeMemo(TableFormat::tfDbase4, path, FileAccessMode::amExclusiveExisting);
        EXPECT_EQ(memo->BlockLength(), 512);
    }
    // Checked after the memo is destroyed: the corrected length of 512 is written back to the
    // header on close.
    EXPECT_EQ(ReadLE16(ReadFileBytes(path).data() + 20), 512u);
}

// Memo files written by BDE for dBase IV and dBase 7 tables use 64-byte
// blocks, the first memo right after a one-block header.
TEST(MemoFile, SixtyFourByteBlocksOfDbaseFilesAreKept)
{
    DBF_NEEDS_REAL_TABLES();
    for (const TableFormat format : {TableFormat::tfDbase4, TableFormat::tfDbase7}) {
        TempDir dir;
        const std::string path = dir.File("t.dbt");
        // A memo file with 64-byte blocks; each format opens its own copy so a write by the first
        // format cannot change what the second sees.
        const std::vector<uint8_t> original =
            ReadFileBytes(dbftest::RealTable("ndbfreaderex/BDE_TEST_7_64.DBT"));
        dbftest::WriteFileBytes(path, original);
        {
            auto memo = MakeMemo(format, path, FileAccessMode::amExclusiveExisting);
            EXPECT_EQ(memo->BlockLength(), 64);
            EXPECT_EQ(Load(*memo, 1), ">aAaA aAaA aAaA aAaA aAaA aAaA aAaA aAaA>");
            EXPECT_EQ(Load(*memo, 2).substr(0, 15), ">\r\nbBbBbBbbbbBB");
        }
        // Opening and reading alone must leave the file byte for byte as it was.
        EXPECT_EQ(ReadFileBytes(path), original);
        {
            // Rewriting the first memo in place, then closing: the header
            // write must not put the old block 1 back.
            auto memo = MakeMemo(format, path, FileAccessMode::amExclusiveExisting);
            // 41 is the length of the first memo read above.
            EXPECT_EQ(Save(*memo, "short", 1, 41), 1);
            // The file's next free block is 21, so the new memo goes there; 100 bytes plus the
            // 8-byte memo header fill two 64-byte blocks, so the next free block becomes 23.
            EXPECT_EQ(Save(*memo, Pattern(100)), 21);
        }
        auto memo = MakeMemo(format, path, FileAccessMode::amSharedReadOnly);
        EXPECT_EQ(Load(*memo, 1), "short");
        EXPECT_EQ(Load(*memo, 21), Pattern(100));
        EXPECT_EQ(memo->NextFreeBlock(), 23);
    }
}

// Damaged or hostile memo files: reading stops at the end of the file and
// never allocates more than the file holds.
TEST(MemoFile, StatedLengthsPastTheEndStopAtTheEndOfTheFile)
{
    struct Case { TableFormat format; std::string head; };
    // Each case is the 8-byte head of the memo at block 1, followed by "tail" and the end of the
    // file.
    const Case cases[] = {
        {TableFormat::tfDbase4, std::string("\xFF\xFF\x08\x00\xFF\xFF\xFF\x7F", 8)},
        {TableFormat::tfDbase4, std::string("\xFF\xFF\x08\x00\xFF\xFF\xFF\xFF", 8)},
        {TableFormat::tfDbase4, std::string("\xFF\xFF\x08\x00\x03\x00\x00\x00", 8)},  // less than its own header
        {TableFormat::tfFoxPro, std::string("\0\0\0\x01\xFF\xFF\xFF\xFF", 8)},
        {TableFormat::tfFoxPro, std::string("\0\0\0\x01\0\0\x10\0", 8)},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("t.memo");
        std::vector<uint8_t> bytes(512, 0);
        if (c.format == TableFormat::tfFoxPro) {
            WriteBE32(bytes.data(), 2);
            WriteBE16(bytes.data() + 6, 512);
        } else {
            WriteLE32(bytes.data(), 2);
            WriteLE16(bytes.data() + 20, 512);
        }
        const std::string data = c.head + "tail";
        bytes.insert(bytes.end(), data.begin(), data.end());
        dbftest::WriteFileBytes(path, bytes);
        auto memo = MakeMemo(c.format, path, FileAccessMode::amSharedReadOnly);
        const std::string value = Load(*memo, 1);
        const uint32_t stated = c.format == TableFormat::tfFoxPro
                                    ? ReadBE32(reinterpret_cast<const uint8_t*>(c.head.data()) + 4)
                                    : ReadLE32(reinterpret_cast<const uint8_t*>(c.head.data()) + 4);
        // A stated length past the file's end stops at the end and gives "tail". A dBase length
        // below 8 cannot even cover the memo's own header, so it gives an empty value.
        EXPECT_EQ(value, stated < 8 && c.format != TableFormat::tfFoxPro ? "" : "tail");
        EXPECT_EQ(Load(*memo, 2), "");          // past the end
        EXPECT_EQ(Load(*memo, 0x7FFFFFFF), ""); // far past the end
        EXPECT_EQ(Load(*memo, -5), "");
    }
}

TEST(MemoFile, Dbase3MemoWithoutTerminatorStopsAtTheEndOfTheFile)
{
    TempDir dir;
    const std::string path = dir.File("t.dbt");
    std::vector<uint8_t> bytes(512, 0);
    // The header is zeros and nothing after it holds a terminator, so block 1 runs to the file's
    // end: 512 + 100 = 612 bytes.
    bytes.resize(512 + 512 + 100, 'z');
    dbftest::WriteFileBytes(path, bytes);
    auto memo = MakeMemo(TableFormat::tfDbase3, path, FileAccessMode::amSharedReadOnly);
    EXPECT_EQ(Load(*memo, 1), std::string(612, 'z'));
}

TEST(MemoFile, FoxProWithoutBlockLengthReadsEmptyAndRefusesWrites)
{
    TempDir dir;
    const std::string path = dir.File("t.fpt");
    std::vector<uint8_t> bytes(1024, 'x');
    // A FoxPro header of zeros states no block length, so there is nothing to compute block
    // positions from.
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    dbftest::WriteFileBytes(path, bytes);
    auto memo = MakeMemo(TableFormat::tfFoxPro, path, FileAccessMode::amExclusiveExisting);
    EXPECT_EQ(Load(*memo, 1), "");
    EXPECT_THROW(Save(*memo, "abc"), DbfError);
    memo.reset();
    // The refused write must leave the file's bytes untouched, also after closing.
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST(MemoFile, NullMemoReadsEmptyAndRefusesWrites)
{
    TempDir dir;
    MemoFileSettings s;
    s.pathName = dir.File("missing.dbt");
    s.tableFormat = TableFormat::tfDbase4;
    s.accessMode = FileAccessMode::amSharedExisting;
    NullMemoFile memo(s);
    memo.OpenMemo();
    EXPECT_EQ(memo.BlockLength(), 0);
    EXPECT_EQ(Load(memo, 1), "");
    // An empty value needs no storage, so even a null memo stores it, at block 0.
    EXPECT_EQ(Save(memo, ""), 0);
    try {
        Save(memo, "text");
        FAIL() << "no error";
    } catch (const DbfError& e) {
        // The error names the missing file.
        EXPECT_NE(std::string(e.what()).find("missing.dbt"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(memo.Locks().Acquire(0, false));
    memo.CloseMemo();
    // Neither opening nor closing a null memo creates its file.
    EXPECT_FALSE(std::filesystem::exists(s.pathName));
}

TEST(MemoFile, WriteFailureIsNotedNotRaised)
{
    // A stream held to 1024 bytes: the header block and one 512-byte memo block fill it.
    MemoryStream stream(1024);
    MemoFileSettings s;
    s.tableFormat = TableFormat::tfDbase4;
    s.accessMode = FileAccessMode::amMemoryNew;
    s.requestedBlockLength = 512;
    s.memoryStream = &stream;
    DiskMemoFile memo(s);
    memo.OpenMemo();
    EXPECT_EQ(Save(memo, "fits"), 1);
    EXPECT_FALSE(memo.WriteFailed());
    // The second memo would need block 2, past the stream's limit; the failure is only recorded,
    // and the memo already stored stays readable.
    Save(memo, "does not fit");
    EXPECT_TRUE(memo.WriteFailed());
    EXPECT_EQ(Load(memo, 1), "fits");
}

TEST(MemoFile, MemoryStreamWithContentIsNotReinitialised)
{
    MemoryStream stream;
    MemoFileSettings s;
    s.tableFormat = TableFormat::tfFoxPro;
    s.accessMode = FileAccessMode::amMemoryNew;
    s.requestedBlockLength = 64;
    s.memoryStream = &stream;
    int32_t block = 0;
    {
        DiskMemoFile memo(s);
        memo.OpenMemo();
        block = Save(memo, "kept");
        // With 64-byte blocks the first 512 bytes are the header, so the first memo takes block 8.
        EXPECT_EQ(block, 8);
    }
    DiskMemoFile again(s);
    again.OpenMemo();
    // The second open sees the stream already holds content and keeps it instead of writing a new
    // header.
    EXPECT_EQ(again.NextFreeBlock(), 9);
    EXPECT_EQ(Load(again, block), "kept");
}

TEST(MemoFile, ReadsMemosWrittenByOtherPrograms)
{
    DBF_NEEDS_REAL_TABLES();
    {
        auto memo = MakeMemo(TableFormat::tfDbase4, dbftest::RealTable("ruby-dbf/dbase_8b.dbt"),
                             FileAccessMode::amSharedReadOnly);
        EXPECT_EQ(Load(*memo, 1), "First memo\r\n");
        EXPECT_EQ(Load(*memo, 9), "Nineth memo");
    }
    {
        auto memo = MakeMemo(TableFormat::tfDbase3, dbftest::RealTable("ruby-dbf/dbase_83.dbt"),
                             FileAccessMode::amSharedReadOnly);
        const std::string value = Load(*memo, 1);
        EXPECT_EQ(value.substr(0, 23), "Our Original assortment");
        EXPECT_EQ(value.size(), 524u);
        EXPECT_EQ(value.substr(value.size() - 9), "ry Blanc.");
    }
    {
        auto memo = MakeMemo(TableFormat::tfFoxPro, dbftest::RealTable("ruby-dbf/dbase_f5.fpt"),
                             FileAccessMode::amSharedReadOnly);
        EXPECT_EQ(memo->BlockLength(), 64);
        // FoxPro memo files keep their block length in the header; this one uses 64, and block 565
        // is read from it.
        EXPECT_EQ(Load(*memo, 565), "torrossolla");
    }
}

namespace {

// Two processes storing new memos in one dBase IV memo file at once: each
// stores `batches` batches of `perBatch` values, process a through
// SaveNewMemos when aBatches (one memo at a time otherwise), process b one
// memo at a time. Every value must read back from the block its process was
// given: the next free block is re-read under the header lock.
struct TwoWriters {
    // Batches each process stores.
    int batches;
    // Values per batch.
    int perBatch;
    // Process a stores each batch in one SaveNewMemos call instead of one Save per value.
    bool aBatches;
    int sizeStep;   // value i holds (i * sizeStep) % sizeLimit bytes of pattern
    int sizeLimit;
};

void CheckTwoWriters(const TwoWriters& c)
{
    TempDir dir;
    const std::string path = dir.File("t.dbt");
    NewMemo(TableFormat::tfDbase4, path);
    auto value = [&](char tag, int i) {
        // Each value starts with its process tag and index, so a value read from another process's
        // block or another index never matches.
        return std::string(1, tag) + std::to_string(i) + Pattern(static_cast<size_t>(i * c.sizeStep % c.sizeLimit));
    };
    // The children report their blocks through a file of their own.
    auto child = [&](char tag) {
        return [&, tag](const ChildProcess::Channel& ch) {
            // Each child opens its own shared handle and waits for the parent's message before
            // writing, so both write at the same time.
            auto memo = MakeMemo(TableFormat::tfDbase4, path, FileAccessMode::amSharedExisting);
            ch.Receive();
            std::string report;
            for (int b = 0; b < c.batches; ++b) {
                std::vector<std::string> batch;
                for (int i = 0; i < c.perBatch; ++i) batch.push_back(value(tag, b * c.perBatch + i));
                std::vector<int32_t> blocks;
                if (tag == 'a' && c.aBatches) {
                    memo->SaveNewMemos(std::vector<std::string_view>(batch.begin(), batch.end()), blocks);
                } else {
                    for (const std::string& v : batch) blocks.push_back(Save(*memo, v));
                }
                // Block numbers are reported in storage order, so line i of a report belongs to
                // value i.
                for (const int32_t block : blocks) report += std::to_string(block) + "\n";
            }
            dbftest::WriteFileBytes(dir.File(std::string(1, tag) + ".txt"),
                                    std::vector<uint8_t>(report.begin(), report.end()));
            return 0;
        };
    };
    ChildProcess a(child('a'));
    ChildProcess b(child('b'));
    a.Send('g');
    b.Send('g');
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);
    auto memo = MakeMemo(TableFormat::tfDbase4, path, FileAccessMode::amSharedReadOnly);
    for (char tag : {'a', 'b'}) {
        const auto bytes = ReadFileBytes(dir.File(std::string(1, tag) + ".txt"));
        std::istringstream lines(std::string(bytes.begin(), bytes.end()));
        int i = 0;
        for (std::string line; std::getline(lines, line); ++i)
            ASSERT_EQ(Load(*memo, std::stoi(line)), value(tag, i)) << tag << i;
        EXPECT_EQ(i, c.batches * c.perBatch);
    }
}

}  // namespace

// Two processes taking new space in one memo file at once never hand out the
// same blocks.
TEST(MemoFile, ConcurrentWritersNeverShareBlocks)
{
    // 150 single memos per process, sized 0 to 699 bytes, so each needs no block, one block or
    // two.
    CheckTwoWriters({.batches = 150, .perBatch = 1, .aBatches = false, .sizeStep = 13, .sizeLimit = 700});
}

TEST(MemoFile, NextFreeBlockPastTheEndTakesTheEndOfTheFile)
{
    TempDir dir;
    const std::string path = dir.File("t.fpt");
    {
        auto memo = NewMemo(TableFormat::tfFoxPro, path, 64);
        EXPECT_EQ(Save(*memo, "first"), 8);
        // A next free block far past the file's end is saved into the header on purpose.
        memo->SetNextFreeBlock(50000000);
        memo->SaveHeader();
    }
    auto memo = MakeMemo(TableFormat::tfFoxPro, path, FileAccessMode::amSharedExisting);
    // The reopened file takes new space at its real end, block 9 after the one-block memo at 8,
    // not at the number in the header; the file then holds ten 64-byte blocks.
    EXPECT_EQ(Save(*memo, "second"), 9);
    EXPECT_EQ(memo->NextFreeBlock(), 10);
    EXPECT_EQ(ReadFileBytes(path).size(), 10u * 64);
    EXPECT_EQ(Load(*memo, 8), "first");
    EXPECT_EQ(Load(*memo, 9), "second");
}

// New memos stored together take the blocks, and leave the file, exactly as
// storing them one at a time would; an empty value takes no block.
TEST(MemoFile, NewMemosTogetherAsOneAtATime)
{
    const std::vector<std::string> values = {"first", "", Pattern(1000), Pattern(510), "x", Pattern(2100)};
    for (TableFormat format : {TableFormat::tfDbase3, TableFormat::tfDbase4, TableFormat::tfFoxPro}) {
        SCOPED_TRACE(static_cast<int>(format));
        TempDir dir;
        const std::string single = dir.File("single.dbt"), together = dir.File("together.dbt");
        std::vector<int32_t> singleBlocks;
        {
            auto memo = NewMemo(format, single, 64);
            // A memo already stored first, so the new values do not start right after the header.
            Save(*memo, "before");
            for (const std::string& v : values) singleBlocks.push_back(Save(*memo, v));
        }
        std::vector<int32_t> blocks;
        {
            auto memo = NewMemo(format, together, 64);
            Save(*memo, "before");
            memo->SaveNewMemos(std::vector<std::string_view>(values.begin(), values.end()), blocks);
            EXPECT_FALSE(memo->WriteFailed());
            for (size_t i = 0; i < values.size(); ++i) {
                if (!values[i].empty()) {
                    EXPECT_EQ(Load(*memo, blocks[i]), values[i]) << i;
                }
            }
        }
        // Value 1 is empty, so it takes no block and gets 0, as with Save.
        EXPECT_EQ(blocks, singleBlocks);
        EXPECT_EQ(blocks[1], 0);
        EXPECT_EQ(ReadFileBytes(together), ReadFileBytes(single));
    }
}

// Batches of two processes at once, beside single memos, never share blocks.
TEST(MemoFile, NewMemosTogetherBesideAnotherWriter)
{
    // 40 batches of 7 values per process, with sizes up to 899 bytes, so a batch spans many blocks
    // while the other process takes single blocks.
    CheckTwoWriters({.batches = 40, .perBatch = 7, .aBatches = true, .sizeStep = 37, .sizeLimit = 900});
}
