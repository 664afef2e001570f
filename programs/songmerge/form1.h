// The song merger's main window: a collection (Dbf1) and the song table
// (Dbf2) side by side, each in a grid with a navigator, the buttons that
// copy one song or a whole table either way, make a new collection from the
// template, empty the song table, and point it at another file and back.
#pragma once

#include "dataset/data_source.h"
#include "dataset/dbf_dataset.h"

#include <QWidget>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;

namespace dbfui {
class DBGrid;
class DBNavigator;
}  // namespace dbfui

namespace songmerge {

class CopyTableForm;

class Form1 : public QWidget {
public:
    // programFolder: the folder of the program file, with its trailing
    // separator; the song table's "hymnDeck\" and the new-collection
    // dialog's "databases\" lie under it. Start-up runs here: an error in it
    // is shown and the window opens all the same.
    explicit Form1(std::string programFolder);
    ~Form1() override;

    // The hidden copy-table window made at start-up, owned by this window.
    void SetCopyTableForm(std::unique_ptr<CopyTableForm> form);
    CopyTableForm* CopyTable() const { return copyTableForm_.get(); }

    // How long a whole-table copy runs before its progress window appears.
    void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }

    // Start-up and the handlers of the buttons and the collection list.
    void FormCreate();
    void Button4Click();       // "List DBF"
    void ListDBFFilesClick();  // a collection chosen in the list
    void Button10Click();      // "Open" the collection
    void Button11Click();      // "Close" the collection
    void Button12Click();      // "Open" the song table
    void Button13Click();      // "Close" the song table
    void Button9Click();       // open the song table's folder on the desktop
    void Button6Click();       // open the collections' folder on the desktop
    void Button14Click();      // "Exit"
    void Button2Click();       // "INPORT 1 SONG \/"
    void Button3Click();       // "EXPORT 1 SONG /\"
    void Button1Click();       // "IMPORT Database \/"
    void Button8Click();       // "EXPORT Database /\"
    void Button7Click();       // new collection from the template
    void Button5Click();       // "Clear Songs.dbf"
    void Button15Click();      // "Locate Songs.dbf"
    void Button16Click();      // "Reset Location"

    dbf::DbfDataset Dbf1;
    dbf::DbfDataset Dbf2;
    dbf::DataSource DataSource1;
    dbf::DataSource DataSource2;
    // Empty until start-up has opened both tables.
    std::string BaseFolder;

    // Saves what the user typed into either grid (the open cell editor
    // included) before a table closes or reopens: an edit is given up only
    // by Cancel or Escape. A save that fails raises; nothing is closed then.
    void SavePendingEdits();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window manager's close (Alt+F4 too) saves pending edits first, and
    // stays open when that fails.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    void ConnectHandlers();
    // The count labels follow records posted or deleted in the grids.
    void FollowCounts();
    // The song table's folder and file name in their labels.
    void ShowSongTable(const std::string& folder, const std::string& name);
    // Asks the desktop to open the folder; says so when nothing can.
    void OpenFolder(const char* folder);
    // One song: the current record of the source grid's table into the target.
    void CopyOneSong(dbfui::DBGrid& sourceGrid, dbf::DbfDataset& source, dbf::DbfDataset& target, QLabel& count,
                     const char* sourceRole);
    // Every record of the source appended to the target.
    void CopyWholeTable(dbf::DbfDataset& source, dbf::DbfDataset& target, QLabel& count, bool backUpTarget);
    // The song table copied into the backups folder before it is rewritten.
    void BackUpSongTable();
    // The song dataset's folder; empty stands for the program's folder.
    void SetSongFolder(const std::string& folder);

    std::string programFolder_;
    std::unique_ptr<CopyTableForm> copyTableForm_;
    int progressDelayMs_ = 400;

    // The controls lie on a page of the designed size; a window smaller
    // than it (a small screen) scrolls the page.
    QScrollArea* scroll_;
    QWidget* page_;

    QPushButton* Button9;
    QPushButton* Button7;
    QPushButton* Button6;
    QPushButton* Button4;
    QLineEdit* Edit1;
    QListWidget* ListDBFFiles;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label1;
    QPushButton* Button10;
    QPushButton* Button11;
    dbfui::DBNavigator* DBNavigator1;
    dbfui::DBGrid* DBGrid1;
    QPushButton* Button3;
    QPushButton* Button8;
    QPushButton* Button2;
    QPushButton* Button1;
    QPushButton* Button12;
    QPushButton* Button13;
    dbfui::DBNavigator* DBNavigator2;
    QLabel* Label3;
    dbfui::DBGrid* DBGrid2;
    QLabel* Label4;
    QLabel* Label8;
    QPushButton* Button15;
    QPushButton* Button16;
    QLabel* Label13;
    QLabel* lblsongdir;
    QLabel* Filename;
    QLabel* label14;
    QPushButton* Button5;
    QPushButton* Button14;
    QLabel* Label11;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label12;
    QLabel* Label2;
    QLabel* Label7;
    // While a mouse button is down on the list: its click opens the collection.
    bool listMousePressed_ = false;
};

}  // namespace songmerge
