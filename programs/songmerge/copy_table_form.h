// The copy-table window: fills a small two-field table (collection.dbf) with
// random rows and copies it record by record into a table made anew
// (songs.dbf under hymnDeck\), with the display following each record or,
// with "Fast Copy", not. The program makes it at start-up and never shows
// it; shown, it would rewrite the song table.
#pragma once

#include "dataset/data_source.h"
#include "dataset/dbf_dataset.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QCheckBox;
class QFrame;
class QPushButton;

namespace dbfui {
class DBGrid;
}

namespace songmerge {

// The random numbers of the rows: a linear congruential generator that
// starts from the same state in every run, so every run draws the same rows.
class PseudoRandom {
public:
    // A number from 0 to range - 1.
    int Next(int range);

private:
    uint32_t state_ = 0;
};

class CopyTableForm : public QWidget {
public:
    // programFolder as for the main window: the tables lie in "databases\"
    // and "hymnDeck\" under it.
    explicit CopyTableForm(std::string programFolder);
    ~CopyTableForm() override;

    void FormShow();
    void Clear1Click();    // "Clear"
    void Add100_1Click();  // "Add 100"
    void Copy1In2Click();  // ">"

    dbf::DbfDataset Dbf1;
    dbf::DbfDataset Dbf2;
    dbf::DataSource DataSource1;
    dbf::DataSource DataSource2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    PseudoRandom random_;
    QFrame* Panel2;
    QPushButton* Clear1;
    QPushButton* Add100_1;
    dbfui::DBGrid* DBGrid1;
    QFrame* Panel1;
    QPushButton* Copy1In2;
    QCheckBox* FastCopy;
    dbfui::DBGrid* DBGrid2;
};

}  // namespace songmerge
