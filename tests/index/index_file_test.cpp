// Index files as files: tags added and removed, the limits of the tag
// table, the kind told by the name, the collation a header names, the
// definitions filled from a file, and the cursor over a tag.
#include "index/index_check.h"
#include "index/index_cursor.h"
#include "index/index_defs.h"
#include "index_fixture.h"
#include "platform/byte_order.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace dbf;
using namespace indextest;
using dbftest::ReadFileBytes;

namespace {

// Records 1 to 4 hold delta, alpha, charlie and bravo, so a walk in name order yields 2, 4, 3, 1.
std::string NamesTable(const dbftest::TempDir& dir, uint8_t languageId = 0x58)
{
    const std::string path = dir.File("names.dbf");
    CreateTable(path, TableFormat::tfDbase4, {{"NAME", 'C', 10}, {"N", 'N', 4}}, languageId);
    auto table = OpenTable(path);
    for (const char* name : {"delta", "alpha", "charlie", "bravo"}) Append(*table, {name, "1"});
    return path;
}

}  // namespace

TEST(IndexFileTags, NewFileLayoutAndTagLimits)
{
    dbftest::TempDir dir;
    const std::string path = NamesTable(dir);
    auto table = OpenTable(path);
    IndexFile& index = CreateIndex(*table, "averyverylongname", "NAME");
    // The tag name is cut to 10 characters and upper-cased; FindTagNo finds it in lower case.
    EXPECT_EQ(index.CurrentTagName(), "AVERYVERYL");
    EXPECT_GE(index.FindTagNo("averyveryl"), 0);
    table->CloseTable();
    // Header, one tag header, one page (the tag was filled at once).
    const std::vector<uint8_t> bytes = ReadFileBytes(dir.File("names.mdx"));
    // 2048 + 2048 = 4096 bytes, which matches the next free page of 8 in 512-byte units (8 * 512 =
    // 4096).
    EXPECT_EQ(bytes.size(), 2048u + 1024u * 2);
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(ReadLE32(bytes.data() + 32), 8u);  // next free page: 4 + 2 per block
    // Each tag table entry is 32 bytes, and byte 31 repeats the table's language byte 0x58.
    EXPECT_EQ(bytes[26], 32);
    EXPECT_EQ(bytes[31], 0x58);

    table = OpenTable(path);
    // Adds T1 to T46 for 47 tags in all: odd numbers on NAME, even numbers on N.
    for (int i = 1; i < 47; ++i) CreateIndex(*table, "T" + std::to_string(i), i % 2 ? "NAME" : "N");
    table->CloseTable();
    const std::vector<uint8_t> full = ReadFileBytes(dir.File("names.mdx"));
    table = OpenTable(path);
    std::string error;
    // The 48th tag is refused with this message, and the file stays byte for byte as it was.
    OpenOrCreateIndex(*table, "T47", "NAME", {}, true, &error);
    EXPECT_EQ(error, "Can not create index: too many indexes in file.");
    table->CloseTable();
    EXPECT_EQ(ReadFileBytes(dir.File("names.mdx")), full);

    // Removing the first of three leaves the others readable under their names.
    table = OpenTable(path);
    IndexFile& all = *ProductionIndexOf(*table);
    // Tags are removed under exclusive access.
    table->BeginExclusiveAccess();
    // Removes T3 to T46 and then the first tag, AVERYVERYL.
    for (int i = 3; i < 47; ++i) all.RemoveIndex("T" + std::to_string(i));
    all.RemoveIndex("AVERYVERYL");
    EXPECT_EQ(all.TagCount(), 2);
    table->CloseTable();
    table = OpenTable(path);
    IndexFile& two = *ProductionIndexOf(*table);
    EXPECT_EQ(two.TagCount(), 2);
    two.SelectTagByName("t1");
    // T1 is on NAME, looked up here in lower case, and must still walk in name order.
    EXPECT_EQ(Walk(two), (std::vector<int32_t>{2, 4, 3, 1}));
    two.SelectTagByName("T2");
    // T2 is even-numbered, so its expression is N.
    EXPECT_EQ(two.KeyExpressionText(), "N");
    for (const IndexCheckResult& result : CheckIndexFile(*table, two)) EXPECT_TRUE(result.problems.empty());
}

TEST(IndexFileTags, KindComesFromTheFileName)
{
    dbftest::TempDir dir;
    const std::string path = NamesTable(dir);
    auto table = OpenTable(path);
    // The extension ".Mdx" counts as MDX whatever its case; ".idx" does not.
    for (const auto& [name, mdx] : std::vector<std::pair<std::string, bool>>{
             {"other.Mdx", true}, {"other.idx", false}, {"noextension", false}}) {
        // A name without an extension is a tag of the production index.
        if (name == "noextension") {
            EXPECT_TRUE(CreateIndex(*table, name, "NAME").IsMdx());
            continue;
        }
        IndexFile& index = CreateIndex(*table, dir.File(name), "NAME");
        EXPECT_EQ(index.IsMdx(), mdx) << name;
        EXPECT_EQ(Walk(index), (std::vector<int32_t>{2, 4, 3, 1})) << name;
    }
    // A new NDX file holds its header and one page before it is filled.
    CreateTable(dir.File("empty.dbf"), TableFormat::tfDbase3, {{"NAME", 'C', 10}});
    auto empty = OpenTable(dir.File("empty.dbf"));
    CreateIndex(*empty, dir.File("empty.ndx"), "NAME");
    // 1024 bytes: a 512-byte header and one 512-byte page.
    EXPECT_EQ(std::filesystem::file_size(dir.File("empty.ndx")), 1024u);
}

TEST(IndexFileCollation, AnotherLanguageDriverIsAskedAbout)
{
    dbftest::TempDir dir;
    const std::string path = NamesTable(dir);
    {
        auto table = OpenTable(path);
        CreateIndex(*table, "NAME", "NAME");
    }
    // The index names another language driver than the table.
    std::vector<uint8_t> mdx = ReadFileBytes(dir.File("names.mdx"));
    // Byte 31 now names 0x26 while the table keeps 0x58.
    mdx[31] = 0x26;
    dbftest::WriteFileBytes(dir.File("names.mdx"), mdx);
    // Without a handler the table is read without it, and not written.
    EXPECT_EQ(ProductionIndexOf(*OpenTable(path, FileAccessMode::amSharedReadOnly)), nullptr);
    EXPECT_THROW(OpenTable(path), DbfError);

    StartIndexEngine();
    // The table is opened by hand so that a locale handler can be set before OpenTable.
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amExclusiveExisting);
    LocaleError seen{};
    table.SetOnLocaleError([&](LocaleError& error, LocaleSolution& answer) {
        seen = error;
        // OpenUnmaintained keeps the index for reading but stops updating it.
        answer = LocaleSolution::OpenUnmaintained;
    });
    table.OpenTable();
    EXPECT_EQ(seen, LocaleError::LocaleMismatch);
    IndexFile* index = ProductionIndexOf(table);
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->Unmaintained());
    index->SelectTagByName("NAME");
    const std::vector<uint8_t> key = TextToKey(KeyFormatOf(*index), "charlie");
    EXPECT_TRUE(index->Cursor().SeekKey(key.data(), SearchMode::SeekEqual));
    // Records added now get no entries.
    Append(table, {"echo", "2"});
    // The walk still holds four entries after the append: echo got no entry.
    EXPECT_EQ(Walk(*index).size(), 4u);
}

TEST(IndexDefinitions, StoredTextAndOptionsFromAFile)
{
    DbfIndexDef def;
    // Both setters trim the text and upper-case it.
    def.SetSortField("  name  ");
    def.SetIndexFile(" names ");
    EXPECT_EQ(def.SortField(), "NAME");
    EXPECT_EQ(def.IndexFile(), "NAMES");
    DbfIndexDef copy;
    copy.Assign(def);
    EXPECT_EQ(copy.SortField(), "NAME");
    // Assign copies the text, but a definition not filled from a file keeps FilledFromFile false.
    EXPECT_FALSE(copy.FilledFromFile());

    dbftest::TempDir dir;
    auto table = OpenTable(NamesTable(dir));
    IndexFile& index = CreateIndex(*table, "UN", "NAME", {IndexOption::ixUnique, IndexOption::ixDescending});
    CreateIndex(*table, "PR", "UPPER(NAME)", {IndexOption::ixPrimary});
    DbfIndexDefs defs;
    // The tag is found from "un" in lower case.
    index.FillIndexDef("un", defs.Add());
    index.FillIndexDef("PR", defs.Add());
    EXPECT_EQ(defs.At(0).IndexFile(), "UN");
    // The plain field NAME is still reported with ixExpression, along with its unique and
    // descending options.
    EXPECT_EQ(defs.At(0).Options(), (IndexOptions{IndexOption::ixExpression, IndexOption::ixDescending,
                                                  IndexOption::ixUnique}));
    EXPECT_EQ(defs.At(1).SortField(), "UPPER(NAME)");
    EXPECT_EQ(defs.At(1).Options(), (IndexOptions{IndexOption::ixExpression, IndexOption::ixPrimary}));
    EXPECT_TRUE(defs.At(1).FilledFromFile());
    EXPECT_NE(defs.Find("pr"), nullptr);
}

TEST(IndexCursorWalk, CursorAndSearchValues)
{
    dbftest::TempDir dir;
    auto table = OpenTable(NamesTable(dir));
    IndexFile& index = CreateIndex(*table, "NAME", "NAME");
    // Wraps the tag's cursor for record-number movement.
    IndexCursor cursor(index.Cursor(), &index);
    std::vector<int32_t> order;
    cursor.MoveToStart();
    while (cursor.MoveNext()) order.push_back(cursor.CurrentRecord());
    EXPECT_EQ(order, (std::vector<int32_t>{2, 4, 3, 1}));
    // Record 3 is charlie; the record before it in name order is bravo, record 4.
    cursor.GotoRecord(3);
    EXPECT_EQ(cursor.CurrentRecord(), 3);
    EXPECT_TRUE(cursor.MovePrior());
    EXPECT_EQ(cursor.CurrentRecord(), 4);

    const std::vector<uint8_t> text = TextToKey(KeyFormatOf(index), "abc");
    // Text keys are blank-padded to the 10-character key, and longer text is cut at 10 characters.
    EXPECT_EQ(std::string(text.begin(), text.begin() + 10), "abc       ");
    const std::vector<uint8_t> longer = TextToKey(KeyFormatOf(index), "abcdefghijklm");
    EXPECT_EQ(std::string(longer.begin(), longer.begin() + 10), "abcdefghij");
    CreateIndex(*table, "N", "N");
    index.SelectTagByName("N");
    // An MDX numeric key, checked as its first 12 bytes for the value 1.
    const std::vector<uint8_t> one = NumberToKey(KeyFormatOf(index), 1);
    EXPECT_EQ(std::vector<uint8_t>(one.begin(), one.begin() + 12),
              (std::vector<uint8_t>{0x35, 0x09, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    IndexFile& ndx = CreateIndex(*table, dir.File("n.ndx"), "N");
    const std::vector<uint8_t> double1 = NumberToKey(KeyFormatOf(ndx), 1);
    // NDX numeric keys are 8-byte little-endian doubles.
    EXPECT_EQ(BitsToDouble(ReadLE64(double1.data())), 1.0);
    // An integer expression in an NDX file is stored as a double: 1 as 1.0.
    ndx.Cursor().GoStart();
    ASSERT_TRUE(ndx.Cursor().GoNext());
    EXPECT_EQ(BitsToDouble(ReadLE64(ndx.CurrentLeaf()->CurrentKey())), 1.0);
}
