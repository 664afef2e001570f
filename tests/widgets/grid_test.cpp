// The data-aware grid and navigator on real tables: the grid reads only the
// rows it shows, follows the dataset and moves it, edits cells and posts
// when it leaves the row, converts text between the table's code page and
// Unicode, and opens memos; the navigator's buttons follow the dataset's
// state. Keys, clicks and the scroll bar are real input events.
#include "dataset_test_support.h"
#include "dialog_answers.h"
#include "process.h"

#include "dataset/data_source.h"
#include "dataset/dbf_dataset.h"
#include "dataset/record_copy.h"
#include "storage/dbf_errors.h"
#include "storage/language_drivers.h"
#include "widgets/copy_progress.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"
#include "widgets/grid_model.h"
#include "widgets/memo_dialog.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace dbftest;
using dbfui::DBGrid;
using dbfui::DBNavigator;
using Nav = dbfui::DBNavigator::NavigateButton;

namespace {

// A DbfDataset that counts the records it reads from its table.
class CountingDataset : public dbf::DbfDataset {
public:
    int reads = 0;

protected:
    dbf::GetResult GetRecord(uint8_t* buffer, dbf::GetMode mode, bool doCheck) override
    {
        ++reads;
        return DbfDataset::GetRecord(buffer, mode, doCheck);
    }
};

std::vector<std::string> Numbered(int count, const std::string& prefix = "Song ")
{
    std::vector<std::string> texts;
    for (int i = 1; i <= count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
}

// A window with a grid and a navigator on one dataset.
class GridWindow : public ::testing::Test {
public:
    void Open(const std::string& path, QSize gridSize = QSize(420, 200))
    {
        dataSet_.SetTableName(path);
        source_.SetDataSet(&dataSet_);
        auto* layout = new QVBoxLayout(&window_);
        grid_ = new DBGrid(&window_);
        navigator_ = new DBNavigator(&window_);
        navigator_->setFixedSize(240, 33);
        grid_->setFixedSize(gridSize);
        layout->addWidget(navigator_);
        layout->addWidget(grid_);
        grid_->SetDataSource(&source_);
        navigator_->SetDataSource(&source_);
        window_.show();
        QApplication::setActiveWindow(&window_);
        QApplication::processEvents();
        dataSet_.Open();
        Paint();
    }
    void TearDown() override { EXPECT_EQ(answers_.UnexpectedDialogs(), 0); }

    // Lets the window lay itself out and paint, as the message loop would.
    void Paint()
    {
        QApplication::processEvents();
        (void)window_.grab();
    }
    QTableView& View() { return *grid_->View(); }
    dbfui::GridModel& Model() { return *grid_->Model(); }
    QString Cell(int row, int column) { return Model().index(row, column).data().toString(); }
    QString ActiveText(int column = 0) { return Cell(Model().ActiveRow(), column); }
    QPoint CellCenter(int row, int column) { return View().visualRect(Model().index(row, column)).center(); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&View(), key, modifiers);
    }
    // A double click as a mouse makes it: press, release, double click, release.
    void DoubleClick(int row, int column)
    {
        const QPoint at = CellCenter(row, column);
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(View().viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(View().viewport(), Qt::LeftButton, {}, at);
    }
    // A key for the open cell editor; the editor hands its value over when
    // the message loop runs.
    void EditorKey(Qt::Key key)
    {
        QTest::keyClick(CellEditor(), key);
        QApplication::processEvents();
    }
    void Press(Nav button) { QTest::mouseClick(navigator_->Button(button), Qt::LeftButton); }
    // The open cell editor (a closed one waits hidden for its deletion).
    QLineEdit* CellEditor()
    {
        for (QLineEdit* editor : View().viewport()->findChildren<QLineEdit*>())
            if (editor->isVisible()) return editor;
        return nullptr;
    }
    // Typing into the grid: the first key opens the cell editor, which takes the rest.
    void Type(const QString& text)
    {
        QTest::keyClick(&View(), text.at(0).toLatin1());
        if (text.size() > 1 && CellEditor()) QTest::keyClicks(CellEditor(), text.mid(1));
    }

    DialogAnswers answers_;
    TempDir dir_;
    CountingDataset dataSet_;
    dbf::DataSource source_;
    QWidget window_;
    DBGrid* grid_ = nullptr;
    DBNavigator* navigator_ = nullptr;
};

}  // namespace

TEST_F(GridWindow, ReadsOnlyTheRowsItShowsWhereverItScrolls)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}, {"NUMBER", 'N', 6, 0}});
    AppendTexts(path, Numbered(20000));
    Open(path);

    const int rows = Model().rowCount();
    ASSERT_GE(rows, 3);
    EXPECT_EQ(rows, Model().VisibleRows());
    EXPECT_LE(dataSet_.reads, rows + 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Song 1"));
    EXPECT_EQ(Cell(rows - 1, 0), QString::fromStdString("Song " + std::to_string(rows)));
    EXPECT_EQ(View().currentIndex().row(), 0);
    EXPECT_EQ(grid_->VerticalBar()->maximum(), 19999);
    EXPECT_EQ(grid_->VerticalBar()->value(), 0);

    // Down past the last row shown: one more record is read, the rows move up.
    for (int i = 1; i < rows; ++i) Key(Qt::Key_Down);
    EXPECT_EQ(View().currentIndex().row(), rows - 1);
    int before = dataSet_.reads;
    Key(Qt::Key_Down);
    Paint();
    EXPECT_LE(dataSet_.reads - before, 2);
    EXPECT_EQ(dataSet_.RecNo(), rows + 1);
    EXPECT_EQ(View().currentIndex().row(), rows - 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Song 2"));
    EXPECT_EQ(grid_->VerticalBar()->value(), rows);

    // The thumb dragged to the middle, then the end of the bar.
    before = dataSet_.reads;
    grid_->VerticalBar()->setSliderPosition(9999);
    Paint();
    EXPECT_EQ(dataSet_.RecNo(), 10000);
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 10000"));
    EXPECT_LE(dataSet_.reads - before, 2 * rows + 4);
    before = dataSet_.reads;
    grid_->VerticalBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    Paint();
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 20000"));
    EXPECT_EQ(View().currentIndex().row(), rows - 1);
    EXPECT_EQ(grid_->VerticalBar()->value(), 19999);
    EXPECT_LE(dataSet_.reads - before, rows + 2);

    // Ctrl+Home, the wheel, a click on another row.
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(dataSet_.RecNo(), 1);
    QWheelEvent wheel(QPointF(10, 10), View().viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View().viewport(), &wheel);
    EXPECT_EQ(dataSet_.RecNo(), 1 + QApplication::wheelScrollLines());
    QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, CellCenter(0, 1));
    EXPECT_EQ(ActiveText(), Cell(0, 0));
    EXPECT_EQ(grid_->SelectedIndex(), 1);
}

// With an index selected the grid shows the records in key order, and its
// scroll bar stands on the index's approximate positions: nothing walks the
// index to size it. The physical order is the reverse of the key order.
TEST_F(GridWindow, ScrollsInIndexOrderWithTheBarFromTheIndexsPositions)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 4, {{"TITLE", 'C', 30, 0}, {"NUMBER", 'N', 6, 0}});
    constexpr int kCount = 20000;
    std::vector<std::vector<std::string>> records;
    for (int i = 1; i <= kCount; ++i) records.push_back({"Song " + std::to_string(i), std::to_string(kCount + 1 - i)});
    AppendRows(path, records);
    {
        dbf::DbfDataset maker;
        maker.SetTableName(path);
        maker.AddIndex("NUMBER", "NUMBER");
    }
    dataSet_.SetIndexName("NUMBER");
    Open(path);
    const auto number = [&] { return dataSet_.FieldByName("NUMBER").AsInteger(); };

    const int rows = Model().rowCount();
    ASSERT_GE(rows, 3);
    EXPECT_LE(dataSet_.reads, rows + 2);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Song 20000"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Song 19999"));
    QScrollBar& bar = *grid_->VerticalBar();
    // The approximate count: the keys the tree's pages can hold at the
    // fill they have, never fewer than there are.
    EXPECT_GE(bar.maximum(), kCount - 1);
    EXPECT_LE(bar.maximum(), 2 * kCount);
    EXPECT_EQ(bar.value(), 0);

    // Down past the last row shown: the rows move up in key order.
    for (int i = 1; i <= rows; ++i) Key(Qt::Key_Down);
    Paint();
    EXPECT_EQ(number(), rows + 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Song 19999"));
    EXPECT_GT(bar.value(), 0);

    // The thumb in the middle lands near the middle key, reading only the rows shown.
    int before = dataSet_.reads;
    bar.setSliderPosition(bar.maximum() / 2);
    Paint();
    EXPECT_NEAR(number(), (bar.maximum() + 1) / 2, kCount / 10);
    EXPECT_LE(dataSet_.reads - before, 2 * rows + 4);
    const int middle = number();
    Key(Qt::Key_Down);
    EXPECT_EQ(number(), middle + 1);
    before = dataSet_.reads;
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    Paint();
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 1"));
    EXPECT_EQ(View().currentIndex().row(), rows - 1);
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_LE(dataSet_.reads - before, rows + 2);

    // Within a key range the bar spans the range.
    dataSet_.SetRange(dbf::Variant(int32_t{101}), dbf::Variant(int32_t{200}));
    Paint();
    EXPECT_EQ(Cell(0, 0), QStringLiteral("Song 19900"));
    EXPECT_EQ(number(), 101);
    EXPECT_NEAR(bar.maximum(), 99, 50);
    EXPECT_EQ(bar.value(), 0);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    Paint();
    EXPECT_EQ(number(), 200);
    EXPECT_EQ(bar.value(), bar.maximum());
}

TEST_F(GridWindow, TheCurrentRowFollowsTheDataset)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}});
    AppendTexts(path, Numbered(100));
    Open(path);
    dataSet_.MoveBy(3);
    EXPECT_EQ(View().currentIndex().row(), 3);
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 4"));
    dataSet_.Last();
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 100"));
    EXPECT_EQ(Model().headerData(Model().ActiveRow(), Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    Press(Nav::nbFirst);
    EXPECT_EQ(View().currentIndex().row(), 0);
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 1"));
    // Closing empties the grid; opening fills it again.
    dataSet_.Close();
    EXPECT_EQ(grid_->FieldCount(), 0);
    EXPECT_EQ(grid_->SelectedIndex(), -1);
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_FALSE(grid_->VerticalBar()->isEnabled());
    dataSet_.Open();
    EXPECT_EQ(grid_->FieldCount(), 1);
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 1"));
}

TEST_F(GridWindow, EditingACellPostsWhenTheGridLeavesTheRow)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}, {"NUMBER", 'N', 6, 0}});
    AppendTexts(path, Numbered(5));
    Open(path);

    // Typing opens the editor with the dataset in edit state.
    Key(Qt::Key_Down);
    Type(QStringLiteral("Be Thou My Vision"));
    ASSERT_NE(CellEditor(), nullptr);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsEdit);
    EXPECT_EQ(Model().headerData(1, Qt::Vertical).toString(), QStringLiteral("\u270E"));
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(CellEditor(), nullptr);
    EXPECT_EQ(Cell(1, 0), QStringLiteral("Be Thou My Vision"));
    EXPECT_EQ(FileRecords(path)[1].text, "Song 2");  // not posted yet
    Key(Qt::Key_Up);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsBrowse);
    EXPECT_EQ(FileRecords(path)[1].text, "Be Thou My Vision");

    // An open editor's value is posted by the navigator too.
    DoubleClick(2, 1);
    ASSERT_NE(CellEditor(), nullptr);
    CellEditor()->selectAll();
    QTest::keyClicks(CellEditor(), "77");
    Press(Nav::nbPost);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsBrowse);
    EXPECT_EQ(dataSet_.Fields()[1].AsInteger(), 77);
    EXPECT_EQ(CellEditor(), nullptr);

    // A value the field refuses stays in the open editor; the row stays.
    Type(QStringLiteral("x"));
    ASSERT_NE(CellEditor(), nullptr);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    const QStringList refused = answers_.TakeMessages();
    ASSERT_FALSE(refused.isEmpty());
    // Each attempt to leave the row says why it cannot.
    EXPECT_EQ(refused, QStringList(2, QStringLiteral("'x' is not a valid integer value.")));
    EXPECT_EQ(dataSet_.RecNo(), 3);
    // Escape gives the edit up.
    ASSERT_NE(CellEditor(), nullptr);
    EditorKey(Qt::Key_Escape);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsBrowse);
    EXPECT_EQ(dataSet_.Fields()[1].AsInteger(), 77);

    // Down on the last record appends one; leaving it untouched cancels it.
    Key(Qt::Key_End, Qt::ControlModifier);
    Key(Qt::Key_Home);
    Key(Qt::Key_Down);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsInsert);
    EXPECT_EQ(Model().headerData(Model().ActiveRow(), Qt::Vertical).toString(), QStringLiteral("*"));
    Key(Qt::Key_Up);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsBrowse);
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 5"));
    EXPECT_EQ(FileRecords(path).size(), 5u);
    Key(Qt::Key_Down);
    Type(QStringLiteral("Abide with Me"));
    EditorKey(Qt::Key_Tab);
    Key(Qt::Key_Up);
    ASSERT_EQ(FileRecords(path).size(), 6u);
    EXPECT_EQ(FileRecords(path)[5].text, "Abide with Me");
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
}

// A post that fails (here the dataset's BeforePost refuses it) leaves the
// typed text in the open editor, the row where it is, until the post works
// or Escape gives the edit up.
TEST_F(GridWindow, APostThatFailsKeepsTheTypedTextInTheEditor)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}});
    AppendTexts(path, Numbered(3));
    Open(path);
    dataSet_.BeforePost = [](dbf::DataSet&) { throw dbf::DbfError("Refused for the test."); };
    Type(QStringLiteral("Changed"));
    for (const auto& leave : std::vector<std::function<void()>>{[this] { Key(Qt::Key_Down); },
                                                                [this] { Key(Qt::Key_Up); },
                                                                [this] { Press(Nav::nbPost); },
                                                                [this] { Press(Nav::nbNext); }}) {
        leave();
        EXPECT_EQ(answers_.TakeMessages(), QStringList{QStringLiteral("Refused for the test.")});
        ASSERT_NE(CellEditor(), nullptr);
        EXPECT_EQ(CellEditor()->text(), QStringLiteral("Changed"));
        EXPECT_EQ(dataSet_.RecNo(), 1);
        EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsEdit);
    }
    EXPECT_EQ(FileRecords(path)[0].text, "Song 1");
    dataSet_.BeforePost = nullptr;
    Key(Qt::Key_Down);
    EXPECT_EQ(CellEditor(), nullptr);
    EXPECT_EQ(dataSet_.RecNo(), 2);
    EXPECT_EQ(FileRecords(path)[0].text, "Changed");
}

TEST_F(GridWindow, AnEmptyTableTakesItsFirstRecordFromTheGrid)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}});
    Open(path);
    EXPECT_EQ(Model().rowCount(), 0);
    EXPECT_EQ(grid_->FieldCount(), 1);
    EXPECT_EQ(grid_->SelectedIndex(), 0);
    Key(Qt::Key_Insert);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsInsert);
    EXPECT_EQ(Model().rowCount(), 1);
    Type(QStringLiteral("First"));
    EditorKey(Qt::Key_Return);
    Press(Nav::nbPost);
    ASSERT_EQ(FileRecords(path).size(), 1u);
    EXPECT_EQ(FileRecords(path)[0].text, "First");
}

// The table's text in its own code page, the grid's in Unicode: code page
// 437 is neither the ANSI code page (1252 here) nor stored like it.
TEST_F(GridWindow, TextCrossesBetweenTheTablesCodePageAndUnicode)
{
    struct Case {
        int codePage;
        std::string stored;       // "Café" as the table holds it
        std::string storedEdit;   // "Grüße" as the table holds it
    };
    for (const Case& c : {Case{437, "Caf\x82", "Gr\x81\xe1" "e"}, Case{1252, "Caf\xe9", "Gr\xfc\xdf" "e"}}) {
        SCOPED_TRACE(c.codePage);
        const std::string path = dir_.File("cp" + std::to_string(c.codePage) + ".dbf");
        // dBase IV: dBase III tables keep no language driver.
        uint8_t language = 1;
        while (dbf::LanguageCodePage(language) != c.codePage) ++language;
        CreateTable(path, 4, {{"TITLE", 'C', 20, 0}}, language);
        AppendTexts(path, {c.stored});
        if (!grid_) Open(path);
        else {
            dataSet_.Close();
            dataSet_.SetTableName(path);
            dataSet_.Open();
        }
        EXPECT_EQ(Cell(0, 0), QStringLiteral("Caf\u00e9"));
        EXPECT_EQ(Model().index(0, 0).data(Qt::EditRole).toString(), QStringLiteral("Caf\u00e9"));
        DoubleClick(0, 0);
        ASSERT_NE(CellEditor(), nullptr);
        EXPECT_EQ(CellEditor()->text(), QStringLiteral("Caf\u00e9"));
        CellEditor()->setText(QStringLiteral("Gr\u00fc\u00dfe"));
        Press(Nav::nbPost);
        EXPECT_EQ(FileRecords(path)[0].text, c.storedEdit);
        EXPECT_EQ(Cell(0, 0), QStringLiteral("Gr\u00fc\u00dfe"));
    }
}

TEST_F(GridWindow, MemoCellsShowTheirStartAndOpenTheWholeText)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}, {"WORDS", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        for (int i = 1; i <= 3; ++i) {
            d->Append();
            d->Fields()[0].SetAsString("Song " + std::to_string(i));
            if (i != 2) d->Fields()[1].SetAsString("Verse one of " + std::to_string(i) + "\r\nline two\r\n\r\nVerse two");
            d->Post();
        }
    }
    Open(path);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("Verse one of 1 line two Verse two"));
    EXPECT_EQ(Cell(1, 1), QString());
    EXPECT_EQ(Cell(2, 1), QStringLiteral("Verse one of 3 line two Verse two"));

    // Opening the third song's memo: the whole text, edited and posted.
    QString shown;
    answers_.AnswerDialog([&](QDialog& dialog) {
        auto& memo = dynamic_cast<dbfui::MemoDialog&>(dialog);
        shown = memo.Text();
        EXPECT_FALSE(memo.Editor()->isReadOnly());
        memo.Editor()->setPlainText(QStringLiteral("New words\nsecond line"));
        memo.accept();
    });
    DoubleClick(2, 1);
    EXPECT_EQ(shown, QStringLiteral("Verse one of 3\nline two\n\nVerse two"));
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsEdit);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("New words second line"));
    Key(Qt::Key_Up);
    auto check = OpenDbf(path, true);
    check->Last();
    EXPECT_EQ(check->Fields()[1].AsString(), "New words\r\nsecond line");

    // A memo is read-only where the table is; the window only shows it.
    dataSet_.Close();
    dataSet_.SetReadOnly(true);
    dataSet_.Open();
    answers_.AnswerDialog([&](QDialog& dialog) {
        auto& memo = dynamic_cast<dbfui::MemoDialog&>(dialog);
        EXPECT_TRUE(memo.Editor()->isReadOnly());
        shown = memo.Text();
        memo.accept();
    });
    grid_->SetSelectedIndex(1);
    Key(Qt::Key_Return);
    EXPECT_EQ(shown, QStringLiteral("Verse one of 1\nline two\n\nVerse two"));
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsBrowse);
}

TEST_F(GridWindow, NavigatorButtonsFollowTheDatasetsState)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}});
    AppendTexts(path, Numbered(3));
    Open(path);
    auto enabled = [&] {
        std::string states;
        for (int i = 0; i < DBNavigator::kButtonCount; ++i)
            states += navigator_->Button(static_cast<Nav>(i))->isEnabled() ? '1' : '0';
        return states;
    };
    //                     first prior next last insert delete edit post cancel refresh
    EXPECT_EQ(enabled(), "0011111001");  // at the start of the table
    Press(Nav::nbNext);
    EXPECT_EQ(enabled(), "1111111001");
    Press(Nav::nbLast);
    EXPECT_EQ(enabled(), "1100111001");
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 3"));
    Press(Nav::nbEdit);
    EXPECT_EQ(enabled(), "1100110110");
    Press(Nav::nbCancel);
    // The records are read again: the dataset no longer knows it is at the end.
    EXPECT_EQ(enabled(), "1111111001");
    // Delete asks first.
    Press(Nav::nbDelete);
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QStringLiteral("Delete record?")});
    EXPECT_TRUE(FileRecords(path)[2].deleted);
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 2"));
    dataSet_.Close();
    EXPECT_EQ(enabled(), "0000000000");
    dataSet_.SetReadOnly(true);
    dataSet_.Open();
    EXPECT_EQ(enabled(), "0011000001");
}

// Another program holds the record: the edit fails with the engine's
// message and the grid stays usable.
TEST_F(GridWindow, ARecordAnotherProgramHoldsCannotBeEdited)
{
    const std::string path = dir_.File("songs.dbf");
    CreateTable(path, 3, {{"TITLE", 'C', 30, 0}});
    AppendTexts(path, Numbered(3));
    ChildProcess holder([&](const ChildProcess::Channel& channel) {
        auto d = OpenDbf(path);
        d->Next();
        d->Edit();  // holds record 2
        channel.Send('l');
        channel.Receive();
        d->Cancel();
        return 0;
    });
    ASSERT_EQ(holder.Receive(), 'l');
    Open(path);
    Key(Qt::Key_Down);
    Type(QStringLiteral("x"));
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QStringLiteral("Record locked.")});
    EXPECT_EQ(CellEditor(), nullptr);
    EXPECT_EQ(dataSet_.State(), dbf::DataSetState::dsBrowse);
    Press(Nav::nbEdit);
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QStringLiteral("Record locked.")});
    // Another record is free.
    Key(Qt::Key_Down);
    Type(QStringLiteral("Free"));
    EditorKey(Qt::Key_Return);
    Key(Qt::Key_Up);
    EXPECT_EQ(FileRecords(path)[2].text, "Free");
    holder.Send('x');
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
}

TEST_F(GridWindow, ALongCopyShowsHowManyRecordsAreCopied)
{
    const std::string from = dir_.File("collection.dbf");
    const std::string to = dir_.File("songs.dbf");
    CreateTable(from, 3, {{"TITLE", 'C', 30, 0}});
    CreateTable(to, 3, {{"TITLE", 'C', 30, 0}});
    AppendTexts(from, Numbered(300));
    Open(to);
    auto source = OpenDbf(from, true);
    dbfui::CopyProgress progress(&window_, QStringLiteral("Copying"), source->RecordCount(), 0);
    std::vector<QString> labels;
    dbf::RecordCopyOptions options;
    options.progress = [&](int copied) {
        progress.Copied(copied, source->RecNo());
        ASSERT_NE(progress.Dialog(), nullptr);
        EXPECT_TRUE(progress.Dialog()->isVisible());
        labels.push_back(progress.Dialog()->labelText());
    };
    EXPECT_EQ(dbf::AppendAllRecords(*source, dataSet_, options), 300);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), QStringLiteral("1 of 300 records copied"));
    EXPECT_EQ(dbfui::CopyProgress::LabelText(300, 300), QStringLiteral("300 of 300 records copied"));
    Paint();
    EXPECT_EQ(ActiveText(), QStringLiteral("Song 300"));
}
