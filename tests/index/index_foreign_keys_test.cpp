// Index files whose keys this program cannot keep as their writer did: a tag
// keyed on a function the engine lacks, a collation of another language
// driver. Both stay readable; writing the table is refused before anything
// is written. And keys of UPPER() in an OEM table follow its code page.
#include "index_fixture.h"
#include "platform/code_pages.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

using namespace dbf;
using namespace indextest;
using dbftest::ReadFileBytes;

namespace {

// A table of names and cities with a production index of two tags.
std::string CitiesTable(const dbftest::TempDir& dir)
{
    const std::string path = dir.File("cities.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 10}, {"CITY", 'C', 10}}, 0x58);
    auto table = OpenTable(path);
    Append(*table, {"delta", "Leeds"});
    Append(*table, {"alpha", "York"});
    Append(*table, {"charlie", "Bath"});
    CreateIndex(*table, "NAME", "NAME");
    CreateIndex(*table, "TOWN", "UPPER(CITY)");
    return path;
}

void ReplaceBytes(const std::string& path, std::string_view from, std::string_view to)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
    ASSERT_NE(at, bytes.end());
    std::copy(to.begin(), to.end(), at);
    dbftest::WriteFileBytes(path, bytes);
}

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(IndexForeignKeys, TagOnAnUnknownFunctionLeavesTheOthersUsable)
{
    dbftest::TempDir dir;
    const std::string path = CitiesTable(dir);
    const std::string mdx = dir.File("cities.mdx");
    // Another program's tag: SOUNDEX is no function of this engine.
    ReplaceBytes(mdx, "UPPER(CITY)", "SOUNDEX(CITY)");

    {
        auto table = OpenTable(path, FileAccessMode::amSharedReadOnly);
        IndexFile* index = ProductionIndexOf(*table);
        ASSERT_NE(index, nullptr);
        ASSERT_EQ(index->TagCount(), 2);
        index->SelectTagByName("NAME");
        EXPECT_EQ(Walk(*index), (std::vector<int32_t>{2, 3, 1}));
        const std::vector<uint8_t> key = TextKey(*index, "charlie");
        EXPECT_TRUE(index->Cursor().SeekKey(key.data(), SearchMode::SeekEqual));
        EXPECT_EQ(index->Cursor().CurrentRecNo(), 3);
        // The tag itself still walks in its stored order, and shows its key.
        index->SelectTagByName("TOWN");
        EXPECT_EQ(index->KeyExpressionText(), "SOUNDEX(CITY)");
        EXPECT_EQ(Walk(*index), (std::vector<int32_t>{3, 1, 2}));
    }

    // Writing would leave the tag stale: refused, naming file, tag and
    // function, before anything is written.
    const std::vector<uint8_t> tableBefore = ReadFileBytes(path);
    const std::vector<uint8_t> indexBefore = ReadFileBytes(mdx);
    for (const FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        auto table = OpenTable(path, mode);
        const std::string message = ErrorOf([&] { Append(*table, {"echo", "Hull"}); });
        EXPECT_NE(message.find("cities.mdx"), std::string::npos) << message;
        EXPECT_NE(message.find("tag TOWN uses the function SOUNDEX"), std::string::npos) << message;
        std::vector<uint8_t> record = Record(*table, {"alpha", "York"});
        table->BeginRecordEdit(2, record.data());
        std::vector<uint8_t> edited = Record(*table, {"bravo", "York"});
        EXPECT_THROW(table->FinishRecordEdit(2, edited.data()), DbfError);
        table->CloseTable();
        EXPECT_EQ(ReadFileBytes(path), tableBefore);
        EXPECT_EQ(ReadFileBytes(mdx), indexBefore);
    }

    // Dropping the tag lets the table be written again.
    auto table = OpenTable(path);
    ProductionIndexOf(*table)->RemoveIndex("TOWN");
    EXPECT_EQ(Append(*table, {"echo", "Hull"}), 4);
    IndexFile& index = *ProductionIndexOf(*table);
    index.SelectTagByName("NAME");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{2, 3, 1, 4}));
}

TEST(IndexForeignKeys, CollationOfAnotherDriverRefusesWriting)
{
    dbftest::TempDir dir;
    const std::string path = CitiesTable(dir);
    const std::string mdx = dir.File("cities.mdx");
    std::vector<uint8_t> bytes = ReadFileBytes(mdx);
    bytes[31] = 0x26;  // sorted for 866 Russian, the table is 1252
    dbftest::WriteFileBytes(mdx, bytes);
    const std::vector<uint8_t> tableBefore = ReadFileBytes(path);

    // Read as before: the table without the index.
    EXPECT_EQ(ProductionIndexOf(*OpenTable(path, FileAccessMode::amSharedReadOnly)), nullptr);
    for (const FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        EXPECT_EQ(ErrorOf([&] { OpenTable(path, mode); }),
                  "Index file \"cities.mdx\" is sorted for language driver 0x26 (code page 866), the table "
                  "\"cities.dbf\" uses 0x58 (code page 1252): the index cannot be kept up to date.");
    }
    EXPECT_EQ(ReadFileBytes(path), tableBefore);
    EXPECT_EQ(ReadFileBytes(mdx), bytes);
}

TEST(IndexForeignKeys, UpperKeysOfAnOemTableFollowItsCodePage)
{
    dbftest::TempDir dir;
    const std::string path = dir.File("oem.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 8}}, 0x26);
    auto table = OpenTable(path);
    for (const char* word : {"ящик", "арбуз", "Жук"}) Append(*table, {Utf8ToCodePage(866, word)});
    IndexFile& index = CreateIndex(*table, "UP", "UPPER(NAME)");
    Append(*table, {Utf8ToCodePage(866, "ёлка")});
    index.SelectTagByName("UP");
    EXPECT_EQ(Walk(index), (std::vector<int32_t>{2, 4, 3, 1}));
    // Keys are sought in the collation's code page.
    for (const char* word : {"ЯЩИК", "ЁЛКА"}) {
        const std::vector<uint8_t> key = TextKey(index, Utf8ToCodePage(index.CollationCodePage(), word));
        EXPECT_TRUE(index.Cursor().SeekKey(key.data(), SearchMode::SeekEqual)) << word;
    }
}
