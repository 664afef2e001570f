// UTF-8 field values: text goes straight between UTF-8 and the table's code
// page (a Cyrillic table on a western system keeps its letters), text the
// code page cannot hold or that is too long is refused with the field left
// as it was, memos round-trip, and SetTablePath takes the current folder.
#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "dataset/table_path.h"
#include "dataset/utf8_values.h"
#include "dataset_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using dbf::DbfDataset;
using dbftest::CreateTable;
using dbftest::ErrorOf;
using dbftest::TempDir;

namespace {

// Runs f with the current folder set to folder.
template <typename F>
void InFolder(const std::filesystem::path& folder, F&& f)
{
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    try {
        f();
    } catch (...) {
        std::filesystem::current_path(before);
        throw;
    }
    std::filesystem::current_path(before);
}

}  // namespace

TEST(Utf8Values, TextIsStoredInTheTablesCodePage)
{
    TempDir dir;
    const std::string path = dir.File("ru.dbf");
    CreateTable(path, 4, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}}, 0x26);  // code page 866
    {
        auto table = dbftest::OpenDbf(path);
        EXPECT_EQ(dbf::TextCodePage(*table), 866);
        table->Append();
        dbf::SetFieldUtf8(table->FieldByName("NAME"), "Привет");
        dbf::SetFieldUtf8(table->FieldByName("NOTE"), "Строка один\r\nи два");
        // Refused, and the field keeps what it had.
        EXPECT_EQ(ErrorOf([&] { dbf::SetFieldUtf8(table->FieldByName("NAME"), "Ωμέγα"); }),
                  "Text for field \"NAME\" holds characters that code page 866 has no place for.");
        EXPECT_EQ(ErrorOf([&] { dbf::SetFieldUtf8(table->FieldByName("NAME"), "Здравствуйте"); }),
                  "Value is too long: 12 characters (it can't be more than 10).");
        EXPECT_EQ(dbf::FieldUtf8(table->FieldByName("NAME")), "Привет");
        table->Post();
    }
    // The bytes in the file are those of code page 866.
    EXPECT_EQ(dbftest::FileRecords(path).at(0).text, "\x8F\xE0\xA8\xA2\xA5\xE2");
    auto table = dbftest::OpenDbf(path, true);
    EXPECT_EQ(dbf::FieldUtf8(table->FieldByName("NAME")), "Привет");
    EXPECT_EQ(dbf::FieldUtf8(table->FieldByName("NOTE")), "Строка один\r\nи два");
}

TEST(Utf8Values, OtherFieldsGoThroughTheirText)
{
    TempDir dir;
    const std::string path = dir.File("n.dbf");
    CreateTable(path, 4, {{"N", 'N', 6, 2}, {"D", 'D', 8, 0}});
    auto table = dbftest::OpenDbf(path);
    table->Append();
    dbf::SetFieldUtf8(table->FieldByName("N"), "12.5");
    table->Post();
    EXPECT_EQ(dbf::FieldUtf8(table->FieldByName("N")), "12.5");
    EXPECT_EQ(dbf::FieldUtf8(table->FieldByName("D")), "");
}

TEST(Utf8Values, SetTablePathTakesTheCurrentFolder)
{
    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "sub");
    CreateTable(dir.File("sub/t.dbf"), 3, {{"A", 'C', 5, 0}});
    InFolder(dir.Path(), [&] {
        DbfDataset table;
        dbf::SetTablePath(table, "sub/t.dbf");
        EXPECT_EQ(table.TableName(), "t.dbf");
        EXPECT_EQ(std::filesystem::path(table.FilePathFull()), dir.Path() / "sub/");
        table.SetReadOnly(true);
        table.Open();
        EXPECT_TRUE(table.Active());
    });
    // An absolute path stays as it is.
    DbfDataset other;
    dbf::SetTablePath(other, dir.File("sub/t.dbf"));
    EXPECT_EQ(std::filesystem::path(other.FilePathFull()), dir.Path() / "sub/");
}
