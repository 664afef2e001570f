/*
 * Builds a drive folder for each test, holding template, databases and hymnDeck with song tables
 * written through the dbf engine, and drives the Form1 window with real mouse clicks and key
 * presses. SetUp sets SONGMERGE_DRIVE_C and writes the files before Start creates the window.
 * TearDown destroys the window first, then checks that no unexpected dialog appeared and no
 * message was left unread. The free functions create song tables, append to them and read them
 * back, deleted records included.
 */
#include "songmerge_fixture.h"

#include "widgets/db_grid.h"
#include "widgets/grid_model.h"

#include <QTest>

#include <cstdlib>

namespace songtest {

namespace fs = std::filesystem;
using dbftest::OpenDbf;

void CreateSongTable(const std::string& path, const std::vector<Song>& songs)
{
    // The fields are TITLE, NUMBER, AUTHOR and WORDS in that order. The other helpers reach them
    // by index 0 to 3, and AUTHOR is never filled.
    dbftest::CreateTable(path, 3, {{"TITLE", 'C', 60, 0}, {"NUMBER", 'N', 5, 0}, {"AUTHOR", 'C', 60, 0},
                                   {"WORDS", 'M', 10, 0}});
    if (!songs.empty()) AppendSongs(path, songs);
}

void AppendSongs(const std::string& path, const std::vector<Song>& songs)
{
    auto table = OpenDbf(path);
    table->Last();
    // Records are marked deleted only after every song is posted, using the record number taken
    // right after each Post.
    std::vector<int> deleted;
    for (const Song& song : songs) {
        table->Append();
        table->Fields()[0].SetAsString(song.title);
        table->Fields()[1].SetAsInteger(song.number);
        // Empty words leave the memo field unset.
        if (!song.words.empty()) table->Fields()[3].SetAsString(song.words);
        table->Post();
        if (song.deleted) deleted.push_back(table->RecNo());
    }
    for (int number : deleted) {
        table->SetRecNo(number);
        table->Delete();
    }
}

std::vector<Song> ReadSongs(const std::string& path)
{
    auto table = OpenDbf(path, true);
    // Deleted records are listed too, each with its deleted flag, so tests compare whole files.
    table->SetShowDeleted(true);
    std::vector<Song> songs;
    for (table->First(); !table->Eof(); table->Next()) {
        Song song;
        song.title = table->Fields()[0].AsString();
        // A null NUMBER reads as 0.
        song.number = table->Fields()[1].IsNull() ? 0 : table->Fields()[1].AsInteger();
        song.words = table->Fields()[3].AsString();
        song.deleted = table->IsDeleted();
        songs.push_back(song);
    }
    return songs;
}

std::vector<Song> NumberedSongs(int count, const std::string& prefix)
{
    std::vector<Song> songs;
    // For example, NumberedSongs(2, "Mine") gives "Mine 1" numbered 1 and "Mine 2" numbered 2,
    // each with CRLF-broken words that include an empty line.
    for (int i = 1; i <= count; ++i)
        songs.push_back({prefix + " " + std::to_string(i), i,
                         "Verse one of " + prefix + " " + std::to_string(i) + "\r\nsecond line\r\n\r\nChorus"});
    return songs;
}

void SongMergeTest::SetUp()
{
    setenv("SONGMERGE_DRIVE_C", drive_.Path().c_str(), 1);
    for (const char* folder : {"template", "databases", "hymnDeck"}) fs::create_directories(Base() / folder);
    CreateSongTable(Path("template/songs.dbf"));
    // blank.dbf and hymnDeck/songs.dbf, with their memos, start as byte copies of the empty
    // template. hymns.dbf then holds Hymn 1 to Hymn 5.
    for (const char* copy : {"databases/blank", "hymnDeck/songs"})
        for (const char* extension : {".dbf", ".dbt"})
            fs::copy_file(Path(std::string("template/songs") + extension), Path(copy + std::string(extension)));
    CreateSongTable(Path("databases/hymns.dbf"), NumberedSongs(5, "Hymn"));
}

void SongMergeTest::TearDown()
{
    form_.reset();
    EXPECT_EQ(answers_.UnexpectedDialogs(), 0);
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    unsetenv("SONGMERGE_DRIVE_C");
}

void SongMergeTest::Start()
{
    // The program's folder is the base folder, where the installation puts it.
    form_ = std::make_unique<songmerge::Form1>(Base().string() + "/");
    form_->show();
    // Handles the pending events of the shown window before a test clicks in it.
    QApplication::processEvents();
}

QPushButton* SongMergeTest::Button(const char* name) const
{
    auto* button = form_->findChild<QPushButton*>(QString::fromLatin1(name));
    EXPECT_NE(button, nullptr) << name;
    return button;
}

QLabel* SongMergeTest::Label(const char* name) const
{
    auto* label = form_->findChild<QLabel*>(QString::fromLatin1(name));
    EXPECT_NE(label, nullptr) << name;
    return label;
}

dbfui::DBGrid* SongMergeTest::Grid(const char* name) const
{
    auto* grid = form_->findChild<dbfui::DBGrid*>(QString::fromLatin1(name));
    EXPECT_NE(grid, nullptr) << name;
    return grid;
}

void SongMergeTest::Press(const char* button) const { QTest::mouseClick(Button(button), Qt::LeftButton); }

void SongMergeTest::ClickRow(const char* grid, int row, int column) const
{
    QTableView* view = Grid(grid)->View();
    const QRect cell = view->visualRect(view->model()->index(row, column));
    // A failed ASSERT here only returns from this helper; the caller carries on.
    ASSERT_TRUE(cell.isValid()) << grid << " row " << row;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
}

QLineEdit* SongMergeTest::CellEditor(const char* grid) const
{
    // Only a visible line edit counts, and null means no cell editor is open.
    for (QLineEdit* editor : Grid(grid)->View()->viewport()->findChildren<QLineEdit*>())
        if (editor->isVisible()) return editor;
    return nullptr;
}

void SongMergeTest::TypeInto(const char* grid, int row, int column, const QString& text) const
{
    ClickRow(grid, row, column);
    // The first character goes to the view as a key press, which opens the cell editor the way a
    // user starts typing; the rest is typed into that editor. text must not be empty.
    QTest::keyClick(Grid(grid)->View(), text.at(0).toLatin1());
    QLineEdit* editor = CellEditor(grid);
    ASSERT_NE(editor, nullptr) << grid;
    if (text.size() > 1) QTest::keyClicks(editor, text.mid(1));
}

void SongMergeTest::GridKey(const char* grid, Qt::Key key) const
{
    if (QLineEdit* editor = CellEditor(grid)) QTest::keyClick(editor, key);
    else QTest::keyClick(Grid(grid)->View(), key);
    // Processes pending events so the key's effects are in place before the caller checks them.
    QApplication::processEvents();
}

QString SongMergeTest::Text(const char* label) const { return Label(label)->text(); }

void SongMergeTest::OpenCollection(const std::string& name)
{
    // Reopens Dbf1 on another table directly, without going through the list of collections.
    form_->Dbf1.Close();
    form_->Dbf1.SetTableName(name);
    form_->Dbf1.Open();
}

}  // namespace songtest
