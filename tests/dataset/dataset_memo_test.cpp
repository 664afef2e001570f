// Memo values through the dataset's blob streams: writing and reading back
// in every memo format, the per-field cache, code-page translation of memo
// text, and the refusals.
#include "dataset_test_support.h"

#include "dataset/blob_fields.h"
#include "platform/code_pages.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_errors.h"
#include "storage/language_drivers.h"
#include "storage/memo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

using namespace dbf;
using namespace dbftest;

namespace {

// Builds n lowercase letters from the index alone, so the same n always gives the same text;
// letter i is (i*7 + i/26) % 26, e.g. i=1 gives 'h' and i=26 gives (182+1)%26 = 1, 'b'.
std::string Pattern(size_t n)
{
    std::string s(n, ' ');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return s;
}

// The memo bytes of a record as the memo file holds them.
std::string StoredMemo(const std::string& path, int32_t number, int position)
{
    // Reads through a separate read-only DbfFile rather than the dataset, so the result shows what
    // Post wrote to disk and not what the dataset's memo cache holds.
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    table.FetchRecord(number, record.data());
    int32_t block = 0;
    // The memo field is read as an integer block number; a failed read or block 0 means no memo is
    // stored and returns an empty string, so a cleared value compares equal to "".
    if (!table.ReadFieldByIndex(position, FieldType::ftInteger, &block, record.data()) || block == 0) return {};
    MemoryStream stream;
    table.MemoStore()->LoadMemo(block, stream);
    return std::string(stream.Data().begin(), stream.Data().end());
}

// Each table level runs the same sequence: a short value, growth to 2000 bytes, a shrink to 10, a
// clear, then 511 and 513 bytes on either side of 512, and finally one character. Every step is
// checked before Post, after Post and on disk, and the second record's memo must stay null
// throughout.
TEST(Memos, ReadReplaceGrowShrinkClearInEveryFormat)
{
    const std::vector<std::string> values = {"first", Pattern(2000), Pattern(10), "", Pattern(511), Pattern(513), "x"};
    for (int level : {3, 4, 7, 25}) {
        SCOPED_TRACE(level);
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTable(path, level, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
        AppendTexts(path, {"a", "b"});
        auto d = OpenDbf(path);
        // AppendTexts gives each record only its key, so the memo starts null and reads as "".
        EXPECT_TRUE(d->Fields()[1].IsNull());
        EXPECT_EQ(d->Fields()[1].AsString(), "");
        for (const std::string& value : values) {
            SCOPED_TRACE(value.size());
            d->First();
            d->Edit();
            d->Fields()[1].SetAsString(value);
            EXPECT_EQ(d->Fields()[1].AsString(), value);
            // An empty value makes the field null, both while editing and after posting.
            EXPECT_EQ(d->Fields()[1].IsNull(), value.empty());
            d->Post();
            EXPECT_EQ(d->Fields()[1].AsString(), value);
            EXPECT_EQ(d->Fields()[1].IsNull(), value.empty());
            // Record number 1 is the first record; position 1 is the memo, the table's second
            // field.
            EXPECT_EQ(StoredMemo(path, 1, 1), value);
            // The other record's memo is not touched.
            d->Next();
            EXPECT_TRUE(d->Fields()[1].IsNull());
            EXPECT_EQ(d->Fields()[1].AsVariant().IsNull(), true);
        }
        d->Close();
        // Reopening drops the cached value, so the "x" read here comes from the memo file.
        d->Open();
        EXPECT_EQ(d->Fields()[1].AsString(), "x");
        // A non-empty memo displays "(MEMO)"; the grid test below shows "(Memo)" for an empty
        // pending value.
        EXPECT_EQ(d->Fields()[1].DisplayText(), "(MEMO)");
    }
}

// The first read fills a per-field cache; later reads skip the memo file until Edit, which loads
// the value again.
TEST(Memos, AValueIsLoadedOnceAndAgainWhenEditingStarts)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        d->Append();
        d->Fields()[1].SetAsString("old text");
        d->Post();
    }
    auto d = OpenDbf(path);
    EXPECT_EQ(d->Fields()[1].AsString(), "old text");
    // Another program rewrites the memo in place, in the same blocks.
    std::vector<uint8_t> memo = ReadFileBytes(dir.File("t.dbt"));
    // The pattern ends at the third character so the literal's terminating zero is not searched
    // for.
    const auto at = std::search(memo.begin(), memo.end(), std::begin("old"), std::begin("old") + 3);
    ASSERT_NE(at, memo.end());
    // Same length, same place: the block number in the record and the stored length both stay
    // valid.
    std::copy_n("new", 3, at);
    WriteFileBytes(dir.File("t.dbt"), memo);
    // Served from the cache: the memo file is not read again.
    EXPECT_EQ(d->Fields()[1].AsString(), "old text");
    EXPECT_EQ(d->Fields()[1].AsString(), "old text");
    // An edit starts from the memo file's current value.
    d->Edit();
    EXPECT_EQ(d->Fields()[1].AsString(), "new text");
    d->Cancel();
}

// While record 0 is being edited, a two-row grid switching its active row must read record 1's
// stored memo and then come back to record 0's unposted value.
TEST(Memos, OtherRowsReadWhileAValueWaitsToBePosted)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        for (const char* memo : {"first", "second"}) {
            d->Append();
            d->Fields()[1].SetAsString(memo);
            d->Post();
        }
    }
    auto d = OpenDbf(path);
    DataSource source;
    source.SetDataSet(d.get());
    RecordingLink grid;
    grid.SetBufferCount(2);
    grid.SetDataSource(&source);
    Field& memo = d->Fields()[1];
    d->Edit();
    // The cleared value lives only in the edit buffer; the row switches below must not leak it
    // into the other record.
    memo.SetAsString("");
    // A grid shows both rows: the other one keeps its own value.
    grid.SetActiveRecord(1);
    EXPECT_EQ(memo.AsString(), "second");
    EXPECT_EQ(memo.DisplayText(), "(MEMO)");
    grid.SetActiveRecord(0);
    // Back on the edited row, the empty pending value shows "(Memo)" rather than "(MEMO)".
    EXPECT_EQ(memo.DisplayText(), "(Memo)");
    memo.SetAsString("first, changed");
    grid.SetActiveRecord(1);
    EXPECT_EQ(memo.AsString(), "second");
    grid.SetActiveRecord(0);
    // Post runs with the edited row active again; afterwards both records are checked on disk.
    d->Post();
    EXPECT_EQ(StoredMemo(path, 1, 1), "first, changed");
    EXPECT_EQ(StoredMemo(path, 2, 1), "second");
}

TEST(Memos, CancellingAnInsertLeavesTheMemoFileAlone)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 3, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        d->Append();
        d->Fields()[1].SetAsString("kept");
        d->Post();
    }
    // Snapshot of the memo file after the first post; any write caused by the cancelled insert
    // would change these bytes.
    const std::vector<uint8_t> before = ReadFileBytes(dir.File("t.dbt"));
    auto d = OpenDbf(path);
    d->Append();
    d->Fields()[1].SetAsString("dropped");
    d->Cancel();
    EXPECT_EQ(ReadFileBytes(dir.File("t.dbt")), before);
    // After Cancel the cursor is back on the posted record, and it is still the only one.
    EXPECT_EQ(d->Fields()[1].AsString(), "kept");
    EXPECT_EQ(d->RecordCount(), 1);
}

TEST(Memos, StreamsServeWholeValuesAndRefuseWritingWhileBrowsing)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
    AppendTexts(path, {"a"});
    auto d = OpenDbf(path);
    Field& memo = d->Fields()[1];
    try {
        // A write stream is refused outside edit or insert mode, with this exact DatabaseError
        // message.
        d->CreateBlobStream(memo, BlobStreamMode::bmWrite);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "Dataset not in edit or insert mode");
    }
    d->Edit();
    {
        auto stream = d->CreateBlobStream(memo, BlobStreamMode::bmWrite);
        // The stream's scope ends here, so its ten bytes become the field's value when it is
        // destroyed.
        stream->Write("0123456789", 10);
    }
    {
        // Overwriting the start in read-write mode keeps what follows the last
        // write position out of the value.
        auto stream = d->CreateBlobStream(memo, BlobStreamMode::bmReadWrite);
        // Read-write mode opens on the current ten-byte value.
        EXPECT_EQ(stream->Size(), 10);
        stream->Write("abc", 3);
    }
    {
        // A reader in between does not cut the value.
        auto stream = d->CreateBlobStream(memo, BlobStreamMode::bmRead);
        char c = 0;
        stream->Read(&c, 1);
    }
    d->Post();
    // The result is only the three written bytes: the read-write stream's last write position cut
    // off "3456789", and the reader in between did not bring them back.
    EXPECT_EQ(memo.AsString(), "abc");
    EXPECT_EQ(StoredMemo(path, 1, 1), "abc");
}

// The language driver ID decides which code page the table's bytes use, while values set and read
// through the fields are ANSI text.
TEST(Memos, TextIsTranslatedWithTheTableCodePage)
{
    // Tests run with the ANSI code page 1252 and the OEM code page 437.
    const std::string ansi = "Gr\xfc\xdf" "e \xbd \xe9t\xe9";
    struct Case {
        uint8_t languageId;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {0x01, ConvertCodePage(1252, 437, ansi)},  // DOS USA, code page 437
        {0x57, ansi},                              // Windows ANSI, code page 1252
    };
    // Guards that converting to 437 really changes the bytes, so the first case can tell
    // translation from none.
    ASSERT_NE(cases[0].stored, ansi);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.languageId));
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTable(path, 4, {{"K", 'C', 20, 0}, {"M", 'M', 10, 0}}, c.languageId);
        {
            auto d = OpenDbf(path);
            EXPECT_TRUE(d->CanModify());
            d->Append();
            d->Fields()[0].SetAsString(ansi);
            // The memo is longer than 512 bytes, so its translation spans several pieces, with
            // translated text at both ends.
            d->Fields()[1].SetAsString(ansi + std::string(1200, '.') + ansi);
            d->Post();
        }
        // The character field's raw bytes as the file holds them.
        EXPECT_EQ(FileRecords(path)[0].text, c.stored);
        EXPECT_EQ(StoredMemo(path, 1, 1), c.stored + std::string(1200, '.') + c.stored);
        auto d = OpenDbf(path, true);
        EXPECT_EQ(d->Fields()[0].AsString(), ansi);
        EXPECT_EQ(d->Fields()[1].AsString(), ansi + std::string(1200, '.') + ansi);
        // Untranslated, the fields give the table's bytes.
        d->Fields()[0].SetTransliterate(false);
        EXPECT_EQ(d->Fields()[0].AsString(), c.stored);
    }
}

TEST(Memos, TranslationRunsInPiecesOf512Bytes)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
    AppendTexts(path, {"a"});
    auto d = OpenDbf(path);
    std::vector<size_t> pieces;
    // Records the length the hook sees of each piece, which strlen stops at the first zero byte,
    // and upper-cases only those bytes.
    d->OnTranslate = [&](DbfDataset&, const char* src, char* dest, bool) {
        pieces.push_back(std::strlen(src));
        for (size_t i = 0; src[i]; ++i) dest[i] = static_cast<char>(src[i] == 'a' ? 'A' : src[i]);
        return -1;
    };
    d->Edit();
    std::string value(1300, 'a');
    // A zero byte at 600 cuts the second piece short: 1300 bytes give pieces 0-511, 512-1023 and
    // 1024-1299, whose strlen lengths are 512, 600-512 = 88 and 276.
    value[600] = '\0';
    d->Fields()[1].SetAsString(value);
    // Cleared just before Post, so only the translation done while posting is counted.
    pieces.clear();
    d->Post();
    EXPECT_EQ(pieces, (std::vector<size_t>{512, 88, 276}));
    std::string stored = StoredMemo(path, 1, 1);
    ASSERT_EQ(stored.size(), 1300u);
    EXPECT_EQ(stored.substr(0, 600), std::string(600, 'A'));
    EXPECT_EQ(stored[600], '\0');
    EXPECT_EQ(stored.substr(601, 423), std::string(423, 'a'));  // after the zero, up to the piece's end
    // The last piece, 1300-1024 = 276 bytes, has no zero and is translated in full.
    EXPECT_EQ(stored.substr(1024), std::string(276, 'A'));
}

TEST(Memos, AMissingMemoFileReadsEmpty)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 3, {{"K", 'C', 4, 0}, {"M", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        d->Append();
        d->Fields()[1].SetAsString("gone soon");
        d->Post();
    }
    std::filesystem::remove(dir.File("t.dbt"));
    auto d = OpenDbf(path);
    // With the memo file gone, the record's memo reads empty rather than failing.
    EXPECT_EQ(d->Fields()[1].AsString(), "");
    d->Edit();
    d->Fields()[1].SetAsString("nowhere to go");
    // Posting a memo then throws DbfError and the dataset stays in edit state, so Cancel is still
    // needed to leave it.
    EXPECT_THROW(d->Post(), DbfError);
    EXPECT_EQ(d->State(), DataSetState::dsEdit);
    d->Cancel();
}

}  // namespace
