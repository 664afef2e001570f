// Nothing a user typed or stored is lost: names of new collections with
// dots in them, edits pending in the grids when a table closes, new rows
// left with the arrow keys or the navigator, copies of a table onto itself,
// numbers too wide for their field, copies from empty tables and the
// backups. Real keys and buttons; the files are read back with the engine.
#include "songmerge_fixture.h"

#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

using namespace songtest;
using dbftest::ReadFileBytes;
namespace fs = std::filesystem;

namespace {

QStringList ListItems(SongMergeTest& t)
{
    auto* list = t.form_->findChild<QListWidget*>(QStringLiteral("ListDBFFiles"));
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
    return items;
}

}  // namespace

// A name with dots gets .dbf, and its memo the same base name with .dbt:
// the memo of the collection named by the part before a dot stays.
TEST_F(SongMergeTest, NewCollectionNamesWithDotsKeepTheirWholeName)
{
    for (const char* other : {"my", "St", "Hymns Vol"}) CreateSongTable(Path("databases/") + other + ".dbf", NumberedSongs(2, other));
    std::vector<std::vector<uint8_t>> otherMemos;
    for (const char* other : {"my", "St", "Hymns Vol"}) otherMemos.push_back(ReadFileBytes(Path("databases/") + other + ".dbt"));
    Start();
    for (const char* name : {"my.hymns", "St. Mary's Hymns", "Hymns Vol.2"}) {
        SCOPED_TRACE(name);
        answers_.ChooseFile(QString::fromStdString(Path("databases/") + name));
        Press("Button7");
        EXPECT_TRUE(answers_.TakeMessages().isEmpty());
        EXPECT_EQ(ReadFileBytes(Path("databases/") + name + ".dbf"), ReadFileBytes(Path("template/songs.dbf")));
        EXPECT_EQ(ReadFileBytes(Path("databases/") + name + ".dbt"), ReadFileBytes(Path("template/songs.dbt")));
        EXPECT_FALSE(fs::exists(Path("databases/") + name));
        EXPECT_EQ(form_->Dbf1.TableName(), std::string(name) + ".dbf");
        EXPECT_TRUE(form_->Dbf1.Active());
    }
    int i = 0;
    for (const char* other : {"my", "St", "Hymns Vol"}) {
        EXPECT_EQ(ReadFileBytes(Path("databases/") + other + ".dbt"), otherMemos[static_cast<size_t>(i++)]) << other;
        EXPECT_EQ(ReadSongs(Path("databases/") + other + ".dbf"), NumberedSongs(2, other));
    }
    Press("Button4");
    for (const char* listed : {"my.hymns.dbf", "St. Mary's Hymns.dbf", "Hymns Vol.2.dbf"})
        EXPECT_TRUE(ListItems(*this).contains(QString::fromUtf8(listed))) << listed;
}

// Text typed into a grid and not yet handed over is saved by everything
// that closes or reopens its table, and by the window's close and Exit.
TEST_F(SongMergeTest, AnEditPendingInAGridIsSavedBeforeItsTableCloses)
{
    struct Case {
        const char* what;
        const char* grid;
        std::function<void(SongMergeTest&)> closeIt;
    };
    const Case cases[] = {
        {"another collection chosen",
         "DBGrid1",
         [](SongMergeTest& t) {
             t.Press("Button4");
             auto* list = t.form_->findChild<QListWidget*>(QStringLiteral("ListDBFFiles"));
             const int row = ListItems(t).indexOf(QStringLiteral("blank.dbf"));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
         }},
        {"Close", "DBGrid1", [](SongMergeTest& t) { t.Press("Button11"); }},
        {"Close of the song table", "DBGrid2", [](SongMergeTest& t) { t.Press("Button13"); }},
        {"the window closed", "DBGrid1", [](SongMergeTest& t) { EXPECT_TRUE(t.form_->close()); }},
        {"Exit", "DBGrid2",
         [](SongMergeTest& t) {
             QTimer::singleShot(0, t.form_.get(), [&t] { t.Press("Button14"); });
             QTimer::singleShot(30000, t.form_.get(), [] { QCoreApplication::exit(99); });
             EXPECT_EQ(QApplication::exec(), 0);
         }},
        {"IMPORT Database", "DBGrid1", [](SongMergeTest& t) { t.Press("Button1"); }},
        {"INPORT 1 SONG", "DBGrid2", [](SongMergeTest& t) { t.Press("Button2"); }},
        {"Clear Songs.dbf", "DBGrid2", [](SongMergeTest& t) { t.Press("Button5"); }},
        {"Reset Location", "DBGrid2", [](SongMergeTest& t) { t.Press("Button16"); }},
        {"new collection", "DBGrid1",
         [](SongMergeTest& t) {
             t.answers_.ChooseFile(QString::fromStdString(t.Path("databases/fresh.dbf")));
             t.Press("Button7");
         }},
    };
    AppendSongs(SongTable(), NumberedSongs(3, "Mine"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string typed = "Typed " + std::to_string(++n);
        const bool songs = std::string(c.grid) == "DBGrid2";
        const std::string file = songs ? SongTable() : Path("databases/hymns.dbf");
        Start();
        OpenCollection("hymns.dbf");
        TypeInto(c.grid, 1, 0, QString::fromStdString(typed));
        ASSERT_NE(CellEditor(c.grid), nullptr);
        c.closeIt(*this);
        EXPECT_TRUE(answers_.TakeMessages().isEmpty());
        // Clear Songs.dbf backs the saved edit up before it empties the table.
        if (std::string(c.what) == "Clear Songs.dbf") {
            bool found = false;
            for (const auto& entry : fs::directory_iterator(Base() / "backups"))
                if (entry.path().extension() == ".dbf" && ReadSongs(entry.path().string()).size() > 1)
                    found = found || ReadSongs(entry.path().string())[1].title == typed;
            EXPECT_TRUE(found);
            form_.reset();
            AppendSongs(SongTable(), NumberedSongs(3, "Mine"));
            continue;
        }
        form_.reset();
        EXPECT_EQ(ReadSongs(file)[1].title, typed);
    }
}

// When the pending edit cannot be saved, its error is shown and nothing closes.
TEST_F(SongMergeTest, AnEditThatCannotBeSavedKeepsItsTableOpen)
{
    Start();
    OpenCollection("hymns.dbf");
    TypeInto("DBGrid1", 1, 1, QStringLiteral("x"));
    for (const char* button : {"Button11", "Button1", "Button14"}) {
        SCOPED_TRACE(button);
        Press(button);
        const QStringList messages = answers_.TakeMessages();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].contains(QLatin1String("'x'"))) << messages[0].toStdString();
        EXPECT_TRUE(form_->Dbf1.Active());
        EXPECT_EQ(form_->Dbf1.State(), dbf::DataSetState::dsEdit);
        ASSERT_NE(CellEditor("DBGrid1"), nullptr);
        EXPECT_EQ(CellEditor("DBGrid1")->text(), QStringLiteral("x"));
    }
    EXPECT_FALSE(form_->close());
    EXPECT_EQ(answers_.TakeMessages().size(), 1);
    EXPECT_TRUE(ReadSongs(SongTable()).empty());
    // Escape gives the edit up; then the window closes.
    GridKey("DBGrid1", Qt::Key_Escape);
    GridKey("DBGrid1", Qt::Key_Escape);
    EXPECT_EQ(form_->Dbf1.State(), dbf::DataSetState::dsBrowse);
    EXPECT_TRUE(form_->close());
    EXPECT_EQ(ReadSongs(Path("databases/hymns.dbf")), NumberedSongs(5, "Hymn"));
}

// A new row the user typed into is saved by Up, Down and the navigator's
// buttons; a new row nobody typed into is given up.
TEST_F(SongMergeTest, ANewRowTypedIntoIsSavedByTheArrowsAndTheNavigator)
{
    AppendSongs(SongTable(), NumberedSongs(2, "Mine"));
    Start();
    auto* navigator = form_->findChild<dbfui::DBNavigator*>(QStringLiteral("DBNavigator2"));
    using Nav = dbfui::DBNavigator::NavigateButton;
    struct Case {
        const char* what;
        std::function<void(SongMergeTest&)> newRow;
        std::function<void(SongMergeTest&)> leave;
    };
    const auto insertKey = [](SongMergeTest& t) { t.GridKey("DBGrid2", Qt::Key_Insert); };
    const auto downAtEnd = [](SongMergeTest& t) {
        t.ClickRow("DBGrid2", 0);
        QTest::keyClick(t.Grid("DBGrid2")->View(), Qt::Key_End, Qt::ControlModifier);
        t.GridKey("DBGrid2", Qt::Key_Down);
    };
    const Case cases[] = {
        {"Insert, then Up", insertKey, [](SongMergeTest& t) { t.GridKey("DBGrid2", Qt::Key_Up); }},
        {"Insert, then Down", insertKey, [](SongMergeTest& t) { t.GridKey("DBGrid2", Qt::Key_Down); }},
        {"Down at the end, then Up", downAtEnd, [](SongMergeTest& t) { t.GridKey("DBGrid2", Qt::Key_Up); }},
        {"Down at the end, then Down", downAtEnd, [](SongMergeTest& t) { t.GridKey("DBGrid2", Qt::Key_Down); }},
        {"navigator Prior", insertKey,
         [navigator](SongMergeTest&) { QTest::mouseClick(navigator->Button(Nav::nbPrior), Qt::LeftButton); }},
        {"navigator First", insertKey,
         [navigator](SongMergeTest&) { QTest::mouseClick(navigator->Button(Nav::nbFirst), Qt::LeftButton); }},
        {"navigator Post", insertKey,
         [navigator](SongMergeTest&) { QTest::mouseClick(navigator->Button(Nav::nbPost), Qt::LeftButton); }},
    };
    size_t expected = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.newRow(*this);
        ASSERT_EQ(form_->Dbf2.State(), dbf::DataSetState::dsInsert);
        const QString typed = QString::fromLatin1(c.what);
        QTest::keyClick(Grid("DBGrid2")->View(), typed.at(0).toLatin1());
        ASSERT_NE(CellEditor("DBGrid2"), nullptr);
        QTest::keyClicks(CellEditor("DBGrid2"), typed.mid(1));
        c.leave(*this);
        if (form_->Dbf2.State() == dbf::DataSetState::dsInsert) GridKey("DBGrid2", Qt::Key_Escape);
        EXPECT_TRUE(answers_.TakeMessages().isEmpty());
        const std::vector<Song> songs = ReadSongs(SongTable());
        ASSERT_EQ(songs.size(), ++expected);
        EXPECT_EQ(songs.back().title, c.what);
        EXPECT_EQ(Count("Label8"), static_cast<int>(expected));
    }
    // Nothing typed: Up gives the new row up.
    GridKey("DBGrid2", Qt::Key_Insert);
    GridKey("DBGrid2", Qt::Key_Up);
    EXPECT_EQ(form_->Dbf2.State(), dbf::DataSetState::dsBrowse);
    EXPECT_EQ(ReadSongs(SongTable()).size(), expected);
}

// A whole-table copy between a file and itself (under another name or
// letter case) is refused before anything is written.
TEST_F(SongMergeTest, AWholeTableCopyOntoItselfIsRefused)
{
    fs::create_symlink(Path("databases/hymns.dbf"), Path("databases/linked.dbf"));
    const std::vector<uint8_t> before = ReadFileBytes(Path("databases/hymns.dbf"));
    const std::vector<uint8_t> memoBefore = ReadFileBytes(Path("databases/hymns.dbt"));
    for (const char* songName : {"Hymns.DBF", "linked.dbf"}) {
        SCOPED_TRACE(songName);
        Start();
        OpenCollection("hymns.dbf");
        answers_.ChooseFile(QString::fromStdString(Path("databases/") + songName));
        Press("Button15");
        ASSERT_TRUE(form_->Dbf2.Active());
        for (const char* button : {"Button1", "Button8"}) {
            Press(button);
            const QStringList messages = answers_.TakeMessages();
            ASSERT_EQ(messages.size(), 1) << button;
            EXPECT_TRUE(messages[0].contains(QLatin1String("same file"))) << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QLatin1String("Nothing was copied"))) << messages[0].toStdString();
        }
        EXPECT_EQ(ReadFileBytes(Path("databases/hymns.dbf")), before);
        EXPECT_EQ(ReadFileBytes(Path("databases/hymns.dbt")), memoBefore);
        EXPECT_FALSE(fs::exists(Base() / "backups"));
    }
}

// A number too wide for its field is refused naming the field and the
// value, and stays in the cell editor; the file keeps its value.
TEST_F(SongMergeTest, ANumberTooWideForItsFieldStaysInTheEditor)
{
    AppendSongs(SongTable(), NumberedSongs(2, "Mine"));
    Start();
    TypeInto("DBGrid2", 0, 1, QStringLiteral("123456"));
    GridKey("DBGrid2", Qt::Key_Down);
    const QStringList messages = answers_.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QLatin1String("NUMBER"))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QLatin1String("123456"))) << messages[0].toStdString();
    ASSERT_NE(CellEditor("DBGrid2"), nullptr);
    EXPECT_EQ(CellEditor("DBGrid2")->text(), QStringLiteral("123456"));
    EXPECT_EQ(form_->Dbf2.RecNo(), 1);
    EXPECT_EQ(ReadSongs(SongTable()), NumberedSongs(2, "Mine"));
    GridKey("DBGrid2", Qt::Key_Escape);
    GridKey("DBGrid2", Qt::Key_Escape);
}

// One song from an empty table: nothing is copied, and the window says so.
TEST_F(SongMergeTest, OneSongFromAnEmptyTableCopiesNothing)
{
    Start();
    ASSERT_EQ(form_->Dbf1.RecordCount(), 0);
    const std::vector<uint8_t> songsBefore = ReadFileBytes(SongTable());
    Press("Button2");
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QStringLiteral("There is no song to copy: the collection \"blank.dbf\" is empty. "
                                         "Nothing was copied.")});
    EXPECT_EQ(ReadFileBytes(SongTable()), songsBefore);
    EXPECT_EQ(Text("Label8"), QStringLiteral("0"));

    const std::vector<uint8_t> blankBefore = ReadFileBytes(Path("databases/blank.dbf"));
    Press("Button3");
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QStringLiteral("There is no song to copy: the song table \"songs.dbf\" is empty. "
                                         "Nothing was copied.")});
    EXPECT_EQ(ReadFileBytes(Path("databases/blank.dbf")), blankBefore);
}

// Backups younger than 30 days all stay, however many there are.
TEST_F(SongMergeTest, EveryRecentBackupIsKept)
{
    fs::create_directories(Base() / "backups");
    const std::time_t yesterday = std::time(nullptr) - 24 * 60 * 60;
    std::tm local{};
    localtime_r(&yesterday, &local);
    for (int minute = 0; minute < 25; ++minute) {
        local.tm_min = minute;
        char name[64];
        std::strftime(name, sizeof name, "songs-%Y%m%d-%H%M00.dbf", &local);
        dbftest::WriteFileBytes((Base() / "backups" / name).string(), {1});
    }
    Start();
    Press("Button5");
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Base() / "backups")) ++count;
    EXPECT_EQ(count, 25u + 2u);
}
