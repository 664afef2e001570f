// The song merger's window on a temporary drive C: with the songmerge
// folders, a template song table, the blank collection and the song table
// made from it, and collections with songs; the window's controls found by
// their names and pressed as a user presses them.
#pragma once

#include "dataset_test_support.h"
#include "dialog_answers.h"

#include "form1.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace dbfui {
class DBGrid;
}

namespace songtest {

// A song as the tables hold it (texts trimmed; empty words: no memo).
struct Song {
    std::string title;
    int number = 0;
    std::string words;
    bool deleted = false;
    bool operator==(const Song&) const = default;
};

// A song table in the layout of the template: TITLE, NUMBER, AUTHOR, WORDS (memo).
void CreateSongTable(const std::string& path, const std::vector<Song>& songs = {});
// Appends the songs through the engine (the ones marked deleted are deleted after).
void AppendSongs(const std::string& path, const std::vector<Song>& songs);
// Every record of the table, deleted ones too, as the engine reads it.
std::vector<Song> ReadSongs(const std::string& path);
// Songs "<prefix> 1" .. "<prefix> n" with numbers and words.
std::vector<Song> NumberedSongs(int count, const std::string& prefix);

class SongMergeTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Makes the main window, which starts up as the program does.
    void Start();

    std::filesystem::path Base() const { return drive_.Path() / "songmerge"; }
    std::string Path(const std::string& relative) const { return (Base() / relative).string(); }
    std::string SongTable() const { return Path("hymnDeck/songs.dbf"); }

    QPushButton* Button(const char* name) const;
    QLabel* Label(const char* name) const;
    dbfui::DBGrid* Grid(const char* name) const;
    void Press(const char* button) const;
    // A click on a row of a grid (its first column).
    void ClickRow(const char* grid, int row, int column = 0) const;
    // Types into a grid's cell as a user does: a click on the cell, then the
    // keys; the first opens the cell editor, which takes the rest.
    void TypeInto(const char* grid, int row, int column, const QString& text) const;
    // A key pressed in a grid (in its open cell editor, when there is one).
    void GridKey(const char* grid, Qt::Key key) const;
    // The grid's open cell editor, or null.
    QLineEdit* CellEditor(const char* grid) const;
    QString Text(const char* label) const;
    int Count(const char* label) const { return Text(label).toInt(); }
    // Opens the collection of that name in the upper grid.
    void OpenCollection(const std::string& name);

    dbftest::TempDir drive_;
    dbftest::DialogAnswers answers_;
    std::unique_ptr<songmerge::Form1> form_;
};

}  // namespace songtest
