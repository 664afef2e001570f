// DbfDataset's published properties, file names, field definitions, the
// language of tables, table creation, calculated fields and tables in memory.
#include "dataset_test_support.h"

#include "dataset/blob_fields.h"
#include "dataset/db_errors.h"
#include "dataset/numeric_fields.h"
#include "dataset/string_field.h"
#include "platform/paths.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_field_defs.h"
#include "storage/dbf_globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

using namespace dbf;
using namespace dbftest;

namespace {

// Field names, letters and lengths as the file's descriptors state them.
std::vector<std::string> Layout(const std::string& path)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    std::vector<std::string> layout;
    for (int i = 0; i < table.FieldDefinitions().Count(); ++i) {
        const DbfFieldDef& def = table.FieldDefinitions().FieldAt(i);
        layout.push_back(def.FieldName() + ":" + static_cast<char>(def.NativeFieldType()) + ":" +
                         std::to_string(def.Size()) + ":" + std::to_string(def.Precision()));
    }
    return layout;
}

TEST(Properties, DefaultsOfANewComponent)
{
    DbfDataset d;
    EXPECT_EQ(d.FilePath(), "");
    // A new dataset with an empty FilePath still reports the program's own folder as its full
    // path.
    EXPECT_EQ(d.FilePathFull(), ProgramDirectory());
    EXPECT_EQ(d.TableLevel(), 4);
    EXPECT_EQ(d.Storage(), DbfStorage::stoFile);
    EXPECT_EQ(d.DateTimeHandling(), DateTimeHandling::dtBDETimeStamp);
    EXPECT_EQ(d.OpenMode(), DbfOpenMode::omNormal);
    EXPECT_EQ(d.Version(), "6.42");
    // SetVersion is accepted without error but ignored: the reported version stays the same.
    d.SetVersion("1.0");
    EXPECT_EQ(d.Version(), "6.42");
    EXPECT_FALSE(d.ReadOnly() || d.Exclusive() || d.ShowDeleted() || d.UseFloatFields() || d.StoreDefs());
    EXPECT_EQ(d.EditRecNo(), -1);
    EXPECT_EQ(d.LanguageId(), 0);
    // No table field definitions exist until a table has been opened, so the pointer is null on a
    // fresh component.
    EXPECT_EQ(d.GetTableFieldDefs(), nullptr);
}

TEST(Properties, FileNamesResolveAgainstTheProgramFolder)
{
    TempDir dir;
    ::setenv("SONGMERGE_DRIVE_D", dir.Path().c_str(), 1);
    struct Case {
        std::string filePath;
        std::string expectedPath;
        std::string expectedFull;
    };
    // Each case gives the text set, then FilePath and FilePathFull. A relative folder resolves
    // under the program folder with forward slashes ("hymnDeck\\" becomes ProgramDirectory() +
    // "hymnDeck/"). Drive, UNC and POSIX folders gain a trailing backslash and are kept whole. An
    // empty path stays empty and resolves to the program folder.
    const std::vector<Case> cases = {
        {"hymnDeck\\", "hymnDeck\\", ProgramDirectory() + "hymnDeck/"},
        {"C:\\songmerge\\databases", "C:\\songmerge\\databases\\", "C:\\songmerge\\databases\\"},
        {"\\\\server\\share", "\\\\server\\share\\", "\\\\server\\share\\"},
        {"/var/data", "/var/data\\", "/var/data\\"},
        {"", "", ProgramDirectory()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filePath);
        DbfDataset d;
        d.SetFilePath(c.filePath);
        EXPECT_EQ(d.FilePath(), c.expectedPath);
        EXPECT_EQ(d.FilePathFull(), c.expectedFull);
    }

    // A table name with a folder moves the folder to FilePath, refused while open.
    CreateTable(dir.File("x.dbf"), 4, {{"C", 'C', 4, 0}});
    DbfDataset d;
    d.SetTableName("D:\\x.dbf");
    EXPECT_EQ(d.TableName(), "x.dbf");
    EXPECT_EQ(d.FilePath(), "D:\\");
    d.Open();
    // The refusal still stores the file part, as the next two checks show: TableName becomes
    // "y.dbf" while FilePath keeps "D:\\".
    EXPECT_EQ(ErrorOf([&] { d.SetTableName("E:\\data\\y.dbf"); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(d.TableName(), "y.dbf");
    EXPECT_EQ(d.FilePath(), "D:\\");
    // Putting the name back to x.dbf lets the reopen below find the table that exists.
    d.SetTableName("x.dbf");
    d.Close();
    d.Open();
    EXPECT_TRUE(d.Active());
    ::unsetenv("SONGMERGE_DRIVE_D");
}

TEST(Properties, TableLevelAcceptsOnlyItsValues)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 3, {{"C", 'C', 4, 0}});
    DbfDataset d;
    // Level 5 is dropped silently and the old 4 stays, while 25 is taken: only values the
    // component knows are stored.
    d.SetTableLevel(5);
    EXPECT_EQ(d.TableLevel(), 4);
    d.SetTableLevel(25);
    EXPECT_EQ(d.TableLevel(), 25);
    d.SetTableLevel(4);
    d.SetTableName(path);
    d.Open();
    // After the open, the level reported is the file's own 3, not the 4 requested before the open.
    EXPECT_EQ(d.TableLevel(), 3);  // the table's own level
    d.SetTableLevel(3);
    // Setting 3 on the open dataset passed because it equals the current level; a different value
    // is refused, and the level is left as it was.
    EXPECT_EQ(ErrorOf([&] { d.SetTableLevel(7); }), "Cannot perform this operation on an open dataset");
    EXPECT_EQ(d.TableLevel(), 3);
}

TEST(Properties, RepeatedFieldNamesGetNumbers)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 3, {{"NAME", 'C', 4, 0}, {"NAMX", 'C', 4, 0}, {"NAMY", 'N', 3, 0}, {"name2", 'C', 4, 0}});
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Offset 32 + 32 * i is descriptor i after the 32-byte header. This writes "NAME", zero-padded
    // to the 11-byte name slot, over the second and third fields so that three descriptors carry
    // the same name.
    for (int i : {1, 2}) std::memcpy(&bytes[32 + 32 * static_cast<size_t>(i)], "NAME\0\0\0\0\0\0", 11);
    WriteFileBytes(path, bytes);
    auto d = OpenDbf(path, true);
    std::vector<std::string> names;
    for (int i = 0; i < d->FieldCount(); ++i) names.push_back(d->Fields()[i].FieldName());
    // NAME2 exists as the fourth field's name only after NAME and its copies.
    EXPECT_EQ(names, (std::vector<std::string>{"NAME", "NAME2", "NAME3", "NAME22"}));
    // The renamed third field is N 3,0, and the dataset maps it to a small integer.
    EXPECT_EQ(d->FieldByName("NAME3").DataType(), FieldType::ftSmallint);
    // Numbering happens only in the dataset's field list; the descriptor on disk still reads NAME.
    EXPECT_EQ(Layout(path)[1], "NAME:C:4:0");  // nothing written back
}

TEST(Properties, AutoCreationAndItsRefusal)
{
    TempDir dir;
    const std::string path = dir.File("auto.dbf");
    DbfDataset d;
    d.SetTableName(path);
    d.SetOpenMode(DbfOpenMode::omAutoCreate);
    d.FieldDefs().Add("TITLE", FieldType::ftString, 25);
    d.FieldDefs().Add("WORDS", FieldType::ftMemo);
    bool asked = false;
    // Declining creation does not fail the open. The dataset comes up active and empty, with no
    // file written.
    d.BeforeAutoCreate = [&](DbfDataset&, bool& doCreate) {
        asked = true;
        doCreate = false;
    };
    d.Open();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(d.Active());
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(d.RecordCount(), 0);
    EXPECT_FALSE(FileExists(path));
    d.Close();

    // With no handler, creation goes ahead from FieldDefs: a 25-character string becomes C 25,0
    // and a memo M 10,0.
    d.BeforeAutoCreate = nullptr;
    d.Open();
    EXPECT_EQ(Layout(path), (std::vector<std::string>{"TITLE:C:25:0", "WORDS:M:10:0"}));
    d.Append();
    d.Fields()[0].SetAsString("kept");
    d.Post();
    d.Close();
    // An existing file is never created again.
    d.Open();
    EXPECT_EQ(d.RecordCount(), 1);
}

TEST(Properties, TablesInAnUnknownCodePageAreReadOnlyUnlessTheWarningPicksOne)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 7, {{"C", 'C', 4, 0}});
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    std::memset(&bytes[32], 0, 32);
    // This sets a level 7 language driver name in the 32 bytes after the header, after zeroing
    // them.
    std::memcpy(&bytes[32], "DB999US0", 8);  // code page 999, which no system has
    WriteFileBytes(path, bytes);

    struct Case {
        bool handler;
        DbfLanguageAction action;
        bool canModify;
        TranslationMode mode;
    };
    // Each case gives: is a handler present, its answer, then the expected CanModify and
    // translation mode. Without an answer the table is read-only with an unknown mode. ANSI and
    // the default both give tmAnsi, OEM gives tmOem, and each of these three makes the table
    // writable.
    const std::vector<Case> cases = {
        {false, DbfLanguageAction::laNone, false, TranslationMode::tmUnknown},
        {true, DbfLanguageAction::laNone, false, TranslationMode::tmUnknown},
        {true, DbfLanguageAction::laUseAnsi, true, TranslationMode::tmAnsi},
        {true, DbfLanguageAction::laUseOem, true, TranslationMode::tmOem},
        {true, DbfLanguageAction::laUseDefault, true, TranslationMode::tmAnsi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        DbfDataset d;
        d.SetTableName(path);
        int calls = 0;
        if (c.handler)
            d.OnLanguageWarning = [&](DbfDataset&, DbfLanguageAction& action) {
                ++calls;
                // The handler is offered laNone as the starting action.
                EXPECT_EQ(action, DbfLanguageAction::laNone);
                action = c.action;
            };
        d.Open();
        EXPECT_EQ(calls, c.handler ? 1 : 0);
        EXPECT_EQ(d.CanModify(), c.canModify);
        EXPECT_EQ(d.TranslationMode(), c.mode);
        if (!c.canModify) {
            EXPECT_EQ(ErrorOf([&] { d.Append(); }), "Cannot modify a read-only dataset");
        }
    }
}

TEST(Properties, TranslateHandlerMinusOneMeansTheLengthWritten)
{
    DbfDataset d;
    d.OnTranslate = [](DbfDataset&, const char*, char* dest, bool) {
        std::strcpy(dest, "four");
        // Returning -1 makes Translate measure what was written into dest itself: "four" gives 4.
        return -1;
    };
    char buffer[16] = "source text";
    EXPECT_EQ(d.Translate(buffer, buffer, true), 4);
    // A null source gives 0.
    EXPECT_EQ(d.Translate(nullptr, buffer, true), 0);
}

TEST(Creation, FromAnotherTablesDefinitionsInThisLevel)
{
    TempDir dir;
    const std::string source = dir.File("source.dbf");
    CreateTable(source, 3, {{"TITLE", 'C', 60, 0}, {"NUMBER", 'N', 5, 0}, {"PRICE", 'N', 8, 2}, {"ADDED", 'D', 8, 0},
                            {"OK", 'L', 1, 0}, {"WORDS", 'M', 10, 0}});
    AppendTexts(source, {"one"});
    auto from = OpenDbf(source, true);
    for (int level : {3, 4, 25}) {
        SCOPED_TRACE(level);
        const std::string target = dir.File("target" + std::to_string(level) + ".dbf");
        DbfDataset d;
        d.SetTableName(target);
        d.SetTableLevel(level);
        // Creation writes the file but leaves the dataset closed. The layout matches the source at
        // each of levels 3, 4 and 25, even though the files differ in level.
        d.CreateEmptyTableFrom(from->GetTableFieldDefs());
        EXPECT_FALSE(d.Active());
        EXPECT_EQ(Layout(target), Layout(source));
        d.Open();
        EXPECT_EQ(d.TableLevel(), level);
        EXPECT_EQ(d.RecordCount(), 0);
    }
}

TEST(Creation, FromPersistentFieldsAndOverAnExistingTable)
{
    TempDir dir;
    const std::string path = dir.File("collection.dbf");
    CreateTable(path, 4, {{"OLD", 'C', 4, 0}, {"M", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        d->Append();
        // A 3000-character memo gives the old table content that creation must discard.
        d->Fields()[1].SetAsString(std::string(3000, 'm'));
        d->Post();
    }
    DbfDataset d;
    d.SetTableName(path);
    // CreateEmptyTable builds from these persistent fields when FieldDefs is empty. Names are
    // stored in capitals, an integer field becomes N 9,0 and a string field of default size
    // becomes C 20,0.
    IntegerField& number = d.CreateField<IntegerField>("Field1");
    StringField& text = d.CreateField<StringField>("Field2");
    d.CreateEmptyTable();
    EXPECT_EQ(Layout(path), (std::vector<std::string>{"FIELD1:N:9:0", "FIELD2:C:20:0"}));
    EXPECT_FALSE(d.DefaultFields());
    d.Open();
    EXPECT_EQ(d.RecordCount(), 0);
    d.Append();
    // The references returned by CreateField stay valid across the open and write the appended
    // record.
    number.SetAsInteger(9999);
    text.SetAsString("A1234");
    d.Post();
    EXPECT_EQ(d.FieldByName("FIELD1").AsInteger(), 9999);
    // Creating while open is refused and changes nothing.
    const std::vector<uint8_t> before = ReadFileBytes(path);
    EXPECT_EQ(ErrorOf([&] { d.CreateEmptyTable(); }), "Cannot perform this operation on an open dataset");
    // The file is byte-for-byte unchanged after the refused call.
    EXPECT_EQ(ReadFileBytes(path), before);
    d.Close();
    // The persistent fields survive closing; a second creation takes the
    // definitions the open read, and replaces the table.
    EXPECT_EQ(d.FieldCount(), 2);
    // The table is recreated empty from the definitions read at the last open.
    d.CreateEmptyTable();
    d.Open();
    EXPECT_EQ(d.RecordCount(), 0);
}

TEST(Creation, MemoFileIsReplacedAndLanguageFollowsTheLastTableOpened)
{
    TempDir dir;
    const std::string other = dir.File("other.dbf");
    // The last argument sets the table's language identifier, which the final checks expect to
    // carry over.
    CreateTable(other, 4, {{"C", 'C', 4, 0}}, 0x01);
    const std::string path = dir.File("t.dbf");
    DbfDataset d;
    d.SetTableName(path);
    d.FieldDefs().Add("WORDS", FieldType::ftMemo);
    d.CreateEmptyTable();
    d.Open();
    // A table made from FieldDefs takes the engine-wide language identifier for new tables.
    EXPECT_EQ(d.LanguageId(), EngineGlobals().NewTableLanguageId);
    d.Append();
    d.Fields()[0].SetAsString(std::string(5000, 'w'));
    d.Post();
    d.Close();
    // The memo file's size is taken after a 5000-character memo, so the recreated memo file must
    // be smaller.
    const size_t full = ReadFileBytes(dir.File("t.dbt")).size();
    // Made again with the definitions of the table as last opened.
    d.CreateEmptyTable();
    EXPECT_LT(ReadFileBytes(dir.File("t.dbt")).size(), full);
    d.Open();
    EXPECT_EQ(d.RecordCount(), 0);
    EXPECT_TRUE(d.Fields()[0].IsNull());
    d.Close();

    d.SetTableName(other);
    d.Open();
    d.Close();
    d.SetTableName(path);
    // Opening other.dbf last makes its definitions and language the ones used, so t.dbf is rebuilt
    // with other's layout and identifier 0x01.
    d.CreateEmptyTable();
    d.Open();
    EXPECT_EQ(d.LanguageId(), 0x01);
    EXPECT_EQ(Layout(path), Layout(other));
}

TEST(Creation, AFieldTypeTheLevelCannotStoreIsRefusedBeforeAnyFileIsTouched)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    DbfDataset d;
    d.SetTableName(path);
    d.FieldDefs().Add("PRICE", FieldType::ftCurrency);
    // The check runs before any file is written, so the table file does not appear.
    EXPECT_EQ(ErrorOf([&] { d.CreateEmptyTable(); }), "Cannot create field \"PRICE\", field type 7 not supported by DBF.");
    EXPECT_FALSE(FileExists(path));
}

TEST(Calculated, FieldsComputedForEveryRecord)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}});
    AppendTexts(path, {"ab", "cde", "f"});
    DbfDataset d;
    d.SetTableName(path);
    d.CreateField<StringField>("NAME", 10);
    IntegerField& length = d.CreateField<IntegerField>("LEN");
    // A calculated field occupies no column in the file; its value comes only from OnCalcFields.
    length.SetFieldKind(FieldKind::fkCalculated);
    d.OnCalcFields = [&](DataSet& ds) {
        length.SetAsInteger(static_cast<int32_t>(ds.FieldByName("NAME").AsString().size()));
    };
    d.Open();
    DataSource source;
    source.SetDataSet(&d);
    RecordingLink grid;
    // Three buffers make the link fetch all three records, and each fetch runs OnCalcFields for
    // its row.
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    std::vector<int> lengths;
    for (int row = 0; row < grid.RecordCount(); ++row) {
        grid.SetActiveRecord(row);
        lengths.push_back(length.AsInteger());
    }
    EXPECT_EQ(lengths, (std::vector<int>{2, 3, 1}));
    // Outside OnCalcFields, writing to the calculated field is refused.
    EXPECT_EQ(ErrorOf([&] { length.SetAsInteger(1); }), "Field 'LEN' cannot be modified");
    grid.SetActiveRecord(0);
    d.Edit();
    d.FieldByName("NAME").SetAsString("longer");
    // Changing NAME in edit mode recalculates at once: "longer" gives 6.
    EXPECT_EQ(length.AsInteger(), 6);
    d.Cancel();
}

TEST(Memory, TablesHeldInAMemoryStream)
{
    DbfDataset d;
    // Memory storage keeps the table in a stream owned by the dataset instead of a file.
    d.SetStorage(DbfStorage::stoMemory);
    d.SetTableName("mem.dbf");
    d.FieldDefs().Add("NAME", FieldType::ftString, 10);
    d.Open();
    ASSERT_NE(d.StorageStream(), nullptr);
    for (const char* name : {"a", "b", "c"}) {
        d.Append();
        d.Fields()[0].SetAsString(name);
        d.Post();
    }
    d.Close();
    // The rows survive close and reopen because the stream outlives the open state.
    d.Open();
    EXPECT_EQ(WalkForward(d), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(FileExists(d.FilePathFull() + "mem.dbf"));
}

}  // namespace
