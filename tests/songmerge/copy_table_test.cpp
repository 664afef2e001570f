// The hidden copy-table window, shown here on a drive of its own: "Clear"
// fills collection.dbf with 100 random rows, ">" copies it record by record
// into songs.dbf made anew, with and without "Fast Copy".
#include "dataset_test_support.h"
#include "dialog_answers.h"

#include "copy_table_form.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

struct Row {
    int field1;
    std::string field2;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Rows(const std::string& path)
{
    auto table = OpenDbf(path, true);
    std::vector<Row> rows;
    for (table->First(); !table->Eof(); table->Next())
        rows.push_back({table->FieldByName("Field1").AsInteger(), table->FieldByName("Field2").AsString()});
    return rows;
}

// The records of a table file after its header: what a copy must reproduce.
std::vector<uint8_t> RecordBytes(const std::string& path)
{
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const size_t header = bytes[8] | bytes[9] << 8;
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(header), bytes.end());
}

class CopyTableTest : public ::testing::Test {
public:
    void SetUp() override
    {
        for (const char* folder : {"databases", "hymnDeck"}) fs::create_directories(folder_.Path() / folder);
    }
    void TearDown() override
    {
        EXPECT_EQ(answers_.UnexpectedDialogs(), 0);
        EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    }
    std::string Path(const std::string& relative) const { return folder_.File(relative); }
    QPushButton* Button(songmerge::CopyTableForm& form, const char* name)
    {
        return form.findChild<QPushButton*>(QString::fromLatin1(name));
    }

    TempDir folder_;
    DialogAnswers answers_;
};

}  // namespace

TEST_F(CopyTableTest, ShowingFillsTheTestTableAndTheButtonsCopyIt)
{
    songmerge::CopyTableForm form(folder_.Path().string() + "/");
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Copy Table"));
    EXPECT_EQ(form.pos(), QPoint(368, 257));
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(fs::exists(Path("databases/collection.dbf")));

    form.show();
    const std::vector<Row> first = Rows(Path("databases/collection.dbf"));
    ASSERT_EQ(first.size(), 100u);
    std::set<std::string> distinct;
    for (const Row& row : first) {
        EXPECT_TRUE(std::regex_match(row.field2, std::regex("[A-Z][0-9]{4}"))) << row.field2;
        EXPECT_GE(row.field1, 0);
        EXPECT_LE(row.field1, 9999);
        distinct.insert(row.field2);
    }
    EXPECT_GT(distinct.size(), 90u);
    EXPECT_TRUE(form.Dbf1.Active());
    EXPECT_FALSE(form.Dbf2.Active());

    // ">" with the display following every record, then with "Fast Copy".
    QTest::mouseClick(Button(form, "Copy1In2"), Qt::LeftButton);
    EXPECT_EQ(Rows(Path("hymnDeck/songs.dbf")), first);
    const std::vector<uint8_t> slow = RecordBytes(Path("hymnDeck/songs.dbf"));
    auto* fast = form.findChild<QCheckBox*>(QStringLiteral("FastCopy"));
    EXPECT_EQ(fast->text(), QStringLiteral("Fast Copy"));
    EXPECT_FALSE(fast->isChecked());
    QTest::mouseClick(fast, Qt::LeftButton);
    ASSERT_TRUE(fast->isChecked());
    QTest::mouseClick(Button(form, "Copy1In2"), Qt::LeftButton);
    EXPECT_EQ(RecordBytes(Path("hymnDeck/songs.dbf")), slow);
    EXPECT_FALSE(form.Dbf1.ControlsDisabled());
    EXPECT_FALSE(form.Dbf2.ControlsDisabled());

    // "Add 100" adds to the table; "Clear" makes it anew with 100 other rows.
    QTest::mouseClick(Button(form, "Add100_1"), Qt::LeftButton);
    EXPECT_EQ(Rows(Path("databases/collection.dbf")).size(), 200u);
    QTest::mouseClick(Button(form, "Clear1"), Qt::LeftButton);
    const std::vector<Row> second = Rows(Path("databases/collection.dbf"));
    EXPECT_EQ(second.size(), 100u);
    EXPECT_NE(second, first);
}

// Every run draws the same rows.
TEST_F(CopyTableTest, EveryRunDrawsTheSameRows)
{
    std::vector<Row> runs[2];
    for (std::vector<Row>& rows : runs) {
        TempDir folder;
        for (const char* name : {"databases", "hymnDeck"}) fs::create_directories(folder.Path() / name);
        songmerge::CopyTableForm form(folder.Path().string() + "/");
        form.show();
        rows = Rows(folder.File("databases/collection.dbf"));
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// "Clear" that cannot make the table anew still opens and fills the old one.
TEST_F(CopyTableTest, ClearThatFailsStillFillsTheTable)
{
    songmerge::CopyTableForm form(folder_.Path().string() + "/");
    form.show();
    form.Dbf1.Close();
    // Another handle on the file takes the exclusive create away.
    dbf::DbfDataset holder;
    holder.SetTableName(Path("databases/collection.dbf"));
    holder.Open();
    QTest::mouseClick(Button(form, "Clear1"), Qt::LeftButton);
    EXPECT_EQ(answers_.TakeMessages().size(), 1);
    EXPECT_TRUE(form.Dbf1.Active());
    EXPECT_EQ(Rows(Path("databases/collection.dbf")).size(), 200u);
}
