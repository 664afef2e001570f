// The song merger's main window: its controls, start-up, the collection
// list, opening and closing the tables, and the folders opened on the
// desktop.
#include "songmerge_fixture.h"

#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"
#include "widgets/form_style.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

#include <unistd.h>

using namespace songtest;
namespace fs = std::filesystem;

namespace {

// Receives the folders the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    // Registers this object for file: URLs, so QDesktopServices::openUrl calls Open instead of a
    // file manager. The destructor unregisters the handler, so later opens are not routed to a
    // destroyed object.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;

public slots:
    // Records the local path, which the test compares with the fixture's Path strings.
    void Open(const QUrl& url) { opened.append(url.toLocalFile()); }
};

QStringList Items(const QListWidget& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i) items.append(list.item(i)->text());
    return items;
}

}  // namespace

TEST_F(SongMergeTest, TheWindowHasTheDesignedControls)
{
    Start();
    // The title starts with the caption followed by three spaces, and ends in 119 spaces and the
    // version.
    EXPECT_TRUE(form_->windowTitle().startsWith(QStringLiteral(
        "Import selected songs into one Songs.dbf & Songs.dbt from multiple Databases for HymnDeck 2.0   ")));
    EXPECT_TRUE(form_->windowTitle().endsWith(QString(119, QLatin1Char(' ')) + QStringLiteral("v0.5Beta")));
    EXPECT_EQ(form_->pos(), QPoint(0, 28));
    EXPECT_EQ(form_->size(), QSize(1056, 779));
    EXPECT_EQ(form_->font().pointSize(), 8);

    struct Control {
        const char* name;
        QRect geometry;
        const char* caption;
    };
    // Designed place and size for each button. Only the height is exact; the width is a lower
    // bound, checked below.
    const Control buttons[] = {
        {"Button4", QRect(16, 152, 89, 25), "List DBF"},
        {"Button10", QRect(712, 152, 75, 17), "Open"},
        {"Button11", QRect(712, 168, 75, 17), "Close"},
        {"Button3", QRect(440, 408, 129, 25), "EXPORT 1 SONG /\\"},
        {"Button8", QRect(568, 408, 129, 25), "EXPORT Database /\\"},
        {"Button2", QRect(440, 432, 129, 25), "INPORT 1 SONG \\/"},
        {"Button1", QRect(568, 432, 129, 25), "IMPORT Database \\/"},
        {"Button12", QRect(712, 424, 73, 17), "Open"},
        {"Button13", QRect(712, 440, 73, 17), "Close"},
        {"Button15", QRect(360, 680, 97, 25), "Locate Songs.dbf"},
        {"Button16", QRect(360, 712, 97, 25), "Reset Location"},
        {"Button5", QRect(912, 680, 121, 25), "Clear Songs.dbf"},
        {"Button14", QRect(952, 720, 83, 25), "Exit"},
    };
    // Each button at its designed place; a caption wider than the design
    // allows widens its button, so that it never touches the edges.
    for (const Control& c : buttons) {
        QPushButton* button = Button(c.name);
        EXPECT_EQ(button->text(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(button->pos(), c.geometry.topLeft()) << c.name;
        EXPECT_EQ(button->height(), c.geometry.height()) << c.name;
        EXPECT_GE(button->width(), c.geometry.width()) << c.name;
    }
    // Every push button must be at least 16 pixels wider than its caption's advance, so a caption
    // of 100 pixels needs a button of 116.
    for (QPushButton* button : form_->findChildren<QPushButton*>())
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 16)
            << button->objectName().toStdString();
    // No label is drawn over another control (the designed buttons touch
    // their neighbours by a pixel, as designed).
    QWidget* page = form_->findChild<QWidget*>(QStringLiteral("PageContent"));
    ASSERT_NE(page, nullptr);
    const QList<QWidget*> controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Only labels are compared with the other direct children of PageContent. Buttons may overlap
    // by a pixel: Button3 at x 440 with width 129 has right() 568, the same column where Button8
    // begins, so QRect::intersects reports true for them.
    for (QWidget* label : controls) {
        if (!qobject_cast<QLabel*>(label)) continue;
        for (QWidget* other : controls) {
            if (other != label) {
                EXPECT_FALSE(label->geometry().intersects(other->geometry()))
                    << label->objectName().toStdString() << " and " << other->objectName().toStdString();
            }
        }
    }
    // The three long buttons at the top share one width.
    EXPECT_EQ(Button("Button9")->text(),
              QStringLiteral("Click Here to open folder to place your current copy of songs.dbf "));
    EXPECT_EQ(Button("Button7")->text(), QStringLiteral("Click here to create a new database collection"));
    EXPECT_EQ(Button("Button6")->text(), QStringLiteral("Click Here to open databases folder to store your dbf collection"));
    // All three buttons start at x 16 with the width of Button9. Since right() is x + width - 1, a
    // right edge of at most 488 allows widths from 345 to 473.
    for (const auto& [name, top] : {std::pair{"Button9", 24}, std::pair{"Button7", 48}, std::pair{"Button6", 72}}) {
        EXPECT_EQ(Button(name)->pos(), QPoint(16, top)) << name;
        EXPECT_EQ(Button(name)->width(), Button("Button9")->width()) << name;
        EXPECT_GE(Button(name)->width(), 345);
        EXPECT_LE(Button(name)->geometry().right(), 488);
    }
    EXPECT_EQ(Grid("DBGrid1")->geometry(), QRect(360, 184, 673, 220));
    EXPECT_EQ(Grid("DBGrid2")->geometry(), QRect(360, 464, 673, 220));
    EXPECT_EQ(form_->findChild<dbfui::DBNavigator*>(QStringLiteral("DBNavigator1"))->geometry(), QRect(792, 152, 240, 33));
    EXPECT_EQ(form_->findChild<dbfui::DBNavigator*>(QStringLiteral("DBNavigator2"))->geometry(), QRect(792, 424, 240, 33));
    auto* list = form_->findChild<QListWidget*>(QStringLiteral("ListDBFFiles"));
    EXPECT_EQ(list->geometry(), QRect(16, 184, 209, 529));
    auto* edit = form_->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    EXPECT_EQ(edit->geometry(), QRect(112, 152, 113, 21));
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(edit->isReadOnly());
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {"Label5", "Number of Records:"}, {"Label1", "Source:"}, {"Label3", "Songs.dbf:"},
             {"Label4", "Number of Records:"}, {"Label13", "Songs.dbf dir:"}, {"Filename", "Filename:"},
             {"Label11", "Disclaimer"}})
        EXPECT_EQ(Text(name), QString::fromLatin1(text)) << name;
    EXPECT_TRUE(Label("Label11")->font().bold());

    // The tab order, as the focus chain runs through the controls.
    const QStringList designed = {"Edit1",    "DBGrid1",  "DBGrid2",  "Button2",  "DBNavigator1", "DBNavigator2",
                                  "Button3",  "ListDBFFiles", "Button4", "Button1", "Button5",      "Button6",
                                  "Button7",  "Button8",  "Button9",  "Button10", "Button11",     "Button12",
                                  "Button13", "Button14", "Button15", "Button16"};
    QStringList chain;
    QWidget* widget = form_->findChild<QWidget*>(QStringLiteral("Edit1"));
    // Follows the focus chain from Edit1, keeping only designed names in the order they are first
    // met. Inner widgets are skipped, and a name met again after the chain wraps is ignored. The
    // 200-step bound stops the loop when a name is never reached; the comparison then fails.
    for (int i = 0; i < 200 && chain.size() < designed.size(); ++i, widget = widget->nextInFocusChain())
        if (designed.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain.append(widget->objectName());
    EXPECT_EQ(chain, designed);
}

// Start-up opens the song table under the program's folder, whatever the
// current folder is, and the blank collection.
TEST_F(SongMergeTest, StartUpShowsBothTablesWhateverTheCurrentFolder)
{
    // Three songs in the song table and two in the blank collection are the counts expected in
    // Label8 and Label6.
    AppendSongs(SongTable(), NumberedSongs(3, "Song"));
    AppendSongs(Path("databases/blank.dbf"), NumberedSongs(2, "Blank"));
    // Another folder with a song table of its own, to be left alone.
    dbftest::TempDir elsewhere;
    // A second song table with seven songs; it becomes the current folder during Start, so a
    // start-up that used relative paths would show 7 instead of 3.
    fs::create_directories(elsewhere.Path() / "hymnDeck");
    CreateSongTable(elsewhere.File("hymnDeck/songs.dbf"), NumberedSongs(7, "Other"));
    const fs::path before = fs::current_path();
    fs::current_path(elsewhere.Path());
    Start();
    // The current folder is restored before any assertion, so a failure does not leave the process
    // in the temporary folder.
    fs::current_path(before);
    EXPECT_EQ(Text("Label8"), QStringLiteral("3"));
    EXPECT_EQ(Text("Label6"), QStringLiteral("2"));
    EXPECT_EQ(Text("label14"), QStringLiteral("songs.dbf"));
    // The folder as this machine names it, whole in its tooltip.
    EXPECT_EQ(Label("lblsongdir")->toolTip().toStdString(), Path("hymnDeck") + "/");
    // BaseFolder keeps the Windows-style name, while the tooltip above shows the folder's real
    // path on this machine.
    EXPECT_EQ(form_->BaseFolder, "C:\\songmerge\\");
    EXPECT_EQ(Grid("DBGrid2")->View()->model()->index(0, 0).data().toString(), QStringLiteral("Song 1"));
    EXPECT_EQ(Grid("DBGrid1")->View()->model()->index(1, 0).data().toString(), QStringLiteral("Blank 2"));
    EXPECT_EQ(Grid("DBGrid1")->FieldCount(), 4);
}

// A song table that cannot be opened at start-up (missing, damaged) is
// named in the error; the collection side opens all the same.
TEST_F(SongMergeTest, ASongTableThatCannotBeOpenedLeavesTheCollectionSideWorking)
{
    AppendSongs(Path("databases/blank.dbf"), NumberedSongs(2, "Blank"));
    struct Case {
        const char* what;
        std::function<void()> breakIt;
        std::string message;
    };
    // Each case breaks the song table in its own way and names the message expected; the ten
    // written bytes are the damaged file.
    const Case cases[] = {
        {"missing", [this] { fs::remove(SongTable()); }, "Open: file not found: \"" + SongTable() + "\"."},
        {"damaged",
         [this] { dbftest::WriteFileBytes(SongTable(), {0x03, 0x7c, 0x01, 0x01, 0x05, 0, 0, 0, 0x05, 0}); },
         "Invalid DBF file. File: \"" + SongTable() + "\"."},
    };
    // The cases run in order on one fixture, so the damaged case writes a new file where the
    // missing case removed one, and Start runs again each time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt();
        Start();
        EXPECT_EQ(answers_.TakeMessages(), QStringList{QString::fromStdString(c.message)});
        EXPECT_TRUE(form_->isVisible());
        EXPECT_FALSE(form_->Dbf2.Active());
        EXPECT_TRUE(form_->Dbf1.Active());
        EXPECT_EQ(form_->BaseFolder, "C:\\songmerge\\");
        EXPECT_EQ(Text("Label8"), QStringLiteral("0"));
        EXPECT_EQ(Text("Label6"), QStringLiteral("2"));
        Press("Button4");
        // Listing still works with the song side closed and finds the two collections.
        EXPECT_EQ(Items(*form_->findChild<QListWidget*>(QStringLiteral("ListDBFFiles"))).size(), 2);
    }
}

TEST_F(SongMergeTest, ListDbfListsEveryMatchingEntryAndOpensTheOneChosen)
{
    // A .txt file is not listed, while a hidden file and a folder ending in upper-case .DBF are,
    // as the expected list shows.
    dbftest::WriteFileBytes(Path("databases/notes.txt"), {1});
    fs::copy_file(Path("databases/hymns.dbf"), Path("databases/.hidden.dbf"));
    fs::create_directories(Base() / "databases/Folder.DBF");
    Start();
    Press("Button4");
    auto* list = form_->findChild<QListWidget*>(QStringLiteral("ListDBFFiles"));
    QStringList items = Items(*list);
    // Sorted first, so the comparison does not depend on the order of the listing.
    items.sort();
    // The names, readable; the whole path in the tooltip.
    EXPECT_EQ(items, (QStringList{".hidden.dbf", "Folder.DBF", "blank.dbf", "hymns.dbf"}));
    for (int i = 0; i < list->count(); ++i)
        EXPECT_EQ(list->item(i)->toolTip().toStdString(), Path("databases/") + list->item(i)->text().toStdString());

    // A click opens the collection from the collections' folder.
    auto click = [&](const QString& item) {
        const int row = Items(*list).indexOf(item);
        // Inside the lambda an ASSERT only returns from the lambda: a missing item fails the test,
        // but the following steps still run.
        ASSERT_GE(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    };
    click(QStringLiteral("hymns.dbf"));
    EXPECT_EQ(form_->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QStringLiteral("hymns.dbf"));
    EXPECT_EQ(form_->Dbf1.TableName(), "hymns.dbf");
    // The fixture's hymns.dbf holds five songs.
    EXPECT_EQ(Text("Label6"), QStringLiteral("5"));
    EXPECT_EQ(Grid("DBGrid1")->View()->model()->index(0, 0).data().toString(), QStringLiteral("Hymn 1"));

    // The same entry again after the table was closed: opened again.
    Press("Button11");
    EXPECT_FALSE(form_->Dbf1.Active());
    click(QStringLiteral("hymns.dbf"));
    EXPECT_TRUE(form_->Dbf1.Active());

    // An entry whose file has gone: the error, the collection closed, the count kept.
    fs::remove(Path("databases/blank.dbf"));
    click(QStringLiteral("blank.dbf"));
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QString::fromStdString("Open: file not found: \"" + Path("databases/blank.dbf") + "\".")});
    EXPECT_FALSE(form_->Dbf1.Active());
    // The count label keeps the last opened table's 5, although the failed open closed the
    // collection and emptied the grid.
    EXPECT_EQ(Text("Label6"), QStringLiteral("5"));
    EXPECT_EQ(Grid("DBGrid1")->FieldCount(), 0);
}

TEST_F(SongMergeTest, OpenAndCloseButtons)
{
    Start();
    Press("Button4");
    auto* list = form_->findChild<QListWidget*>(QStringLiteral("ListDBFFiles"));
    // Selecting the row without a click is enough here; the grid's row 3 is then record 4, because
    // grid rows count from 0 and records from 1.
    list->setCurrentRow(QStringList(Items(*list)).indexOf(QStringLiteral("hymns.dbf")));
    ClickRow("DBGrid1", 3);
    EXPECT_EQ(form_->Dbf1.RecNo(), 4);
    // Opening an open table does nothing: the record stays.
    Press("Button10");
    EXPECT_EQ(form_->Dbf1.RecNo(), 4);
    // Closing and opening again starts at the first record.
    Press("Button11");
    EXPECT_FALSE(form_->Dbf1.Active());
    // Closing a closed table again is harmless; reopening then starts at record 1.
    Press("Button11");
    Press("Button10");
    EXPECT_EQ(form_->Dbf1.RecNo(), 1);
    EXPECT_EQ(Grid("DBGrid1")->View()->currentIndex().row(), 0);
    // Close is pressed twice, and Open twice below, to show that repeating either button changes
    // nothing.
    for (const char* button : {"Button13", "Button13"}) Press(button);
    EXPECT_FALSE(form_->Dbf2.Active());
    EXPECT_EQ(Grid("DBGrid2")->FieldCount(), 0);
    Press("Button12");
    Press("Button12");
    EXPECT_TRUE(form_->Dbf2.Active());
    // No count label follows these buttons.
    AppendSongs(Path("databases/hymns.dbf"), NumberedSongs(1, "More"));
    Press("Button11");
    Press("Button10");
    EXPECT_EQ(form_->Dbf1.RecordCount(), 6);
    // The reopened table has six records, but Label6 still shows the five counted when the list
    // opened it.
    EXPECT_EQ(Text("Label6"), QStringLiteral("5"));
}

TEST_F(SongMergeTest, TheFolderButtonsOpenTheFoldersOnTheDesktop)
{
    Start();
    // Made after Start, so only the two presses below reach it, in order: the song table folder,
    // then the collections' folder.
    UrlCatcher catcher;
    Press("Button9");
    Press("Button6");
    EXPECT_EQ(catcher.opened, (QStringList{QString::fromStdString(Path("hymnDeck")),
                                           QString::fromStdString(Path("databases"))}));
}

// Without a file manager the buttons say so, with the folder's path.
TEST_F(SongMergeTest, TheFolderButtonsWithoutAFileManagerShowTheFolder)
{
    Start();
    Press("Button9");
    Press("Button6");
    const QStringList messages = answers_.TakeMessages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].endsWith(QString::fromStdString(Path("hymnDeck")))) << messages[0].toStdString();
    EXPECT_TRUE(messages[1].endsWith(QString::fromStdString(Path("databases")))) << messages[1].toStdString();
    // Both messages must end with their folder's path; only the first is also checked for its
    // opening sentence.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("No file manager could open the folder.")));
}

TEST_F(SongMergeTest, ExitEndsTheMessageLoop)
{
    Start();
    // Exit is pressed from inside the loop, once exec has begun. The 30-second timer is a backstop
    // that makes a loop Exit failed to end return 99 instead of hanging the test.
    QTimer::singleShot(0, form_.get(), [this] { Press("Button14"); });
    QTimer::singleShot(30000, form_.get(), [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
}

// On a screen smaller than the window (1024x768, 1366x768) the window's page
// scrolls, so that Exit and every other button can be reached; at the
// designed size nothing scrolls.
TEST_F(SongMergeTest, TheWindowFitsSmallScreens)
{
    Start();
    auto* page = form_->findChild<QScrollArea*>(QStringLiteral("Page"));
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->verticalScrollBar()->isVisible());
    EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
    // Both screens are 768 pixels high, less than the window's designed 779, so the page must
    // scroll vertically at either width.
    for (const QSize screen : {QSize(1024, 768), QSize(1366, 768)}) {
        SCOPED_TRACE(screen.width());
        dbfui::FitOnScreen(*form_, QRect(QPoint(0, 0), screen));
        QApplication::processEvents();
        EXPECT_LE(form_->frameGeometry().width(), screen.width());
        EXPECT_LE(form_->frameGeometry().height(), screen.height());
        const QImage picture = form_->grab().toImage();
        EXPECT_EQ(picture.size(), form_->size());
        EXPECT_TRUE(page->verticalScrollBar()->isVisible());
        for (QPushButton* button : form_->findChildren<QPushButton*>()) {
            // Each button is scrolled into view with no margin and must then lie wholly inside the
            // viewport.
            page->ensureWidgetVisible(button, 0, 0);
            const QRect shown(button->mapTo(page->viewport(), QPoint(0, 0)), button->size());
            EXPECT_TRUE(page->viewport()->rect().contains(shown)) << button->objectName().toStdString();
        }
    }
    // Exit, scrolled into view, is what a click there reaches.
    page->ensureWidgetVisible(Button("Button14"), 0, 0);
    // The centre of Exit, in window coordinates, must be inside the window and must hit Exit
    // itself, not a widget drawn over it.
    const QPoint exitCenter = Button("Button14")->mapTo(form_.get(), Button("Button14")->rect().center());
    EXPECT_TRUE(form_->rect().contains(exitCenter));
    EXPECT_EQ(form_->childAt(exitCenter), Button("Button14"));
    // Back at the designed 1056 by 779, the vertical scroll bar must go away again.
    form_->resize(1056, 779);
    QApplication::processEvents();
    EXPECT_FALSE(page->verticalScrollBar()->isVisible());
}

// The counts beside the grids follow records inserted and posted in them.
TEST_F(SongMergeTest, TheCountsFollowRecordsAddedInTheGrids)
{
    Start();
    for (const auto& [grid, label] : {std::pair{"DBGrid1", "Label6"}, std::pair{"DBGrid2", "Label8"}}) {
        SCOPED_TRACE(grid);
        EXPECT_EQ(Count(label), 0);
        // Insert, a typed letter, Return and then Up post the new record; the count label must
        // then read 1.
        GridKey(grid, Qt::Key_Insert);
        QTest::keyClick(Grid(grid)->View(), 'A');
        GridKey(grid, Qt::Key_Return);
        GridKey(grid, Qt::Key_Up);
        EXPECT_EQ(Count(label), 1);
    }
    // Each grid posted to its own file: one record in the song table and one in the blank
    // collection.
    EXPECT_EQ(ReadSongs(SongTable()).size(), 1u);
    EXPECT_EQ(ReadSongs(Path("databases/blank.dbf")).size(), 1u);
}

#include "main_window_test.moc"
