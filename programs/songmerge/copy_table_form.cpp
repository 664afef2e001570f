/*
 * Builds the copy-table window around two datasets: Dbf1 holds a two-field table of generated
 * rows, and Dbf2 receives copies of it. A non-spontaneous show closes both tables, then recreates,
 * reopens and refills Dbf1 through Clear1Click. "Add 100" appends rows drawn from random_, whose
 * state carries over between clicks. The ">" button checks that the two tables are different
 * files, recreates Dbf2 with Dbf1's field definitions and appends every record, with display
 * updates off when Fast Copy is checked. Button handlers and FormShow run wrapped in
 * dbfui::Guarded.
 */
#include "copy_table_form.h"

#include "table_checks.h"

#include "dataset/numeric_fields.h"
#include "dataset/record_copy.h"
#include "dataset/string_field.h"
#include "storage/dbf_common.h"
#include "widgets/db_grid.h"
#include "widgets/form_style.h"
#include "widgets/handlers.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace songmerge {

int PseudoRandom::Next(int range)
{
    // Unsigned arithmetic wraps, so the state advances modulo 2^32.
    state_ = state_ * 0x08088405u + 1u;
    // The high 32 bits of state times range fall in 0..range-1 for a positive range; e.g. from
    // state 0 the first call sets state to 1, and Next(26) gives (1*26)>>32 = 0.
    return static_cast<int>((static_cast<uint64_t>(state_) * static_cast<uint64_t>(range)) >> 32);
}

CopyTableForm::CopyTableForm(std::string programFolder)
{
    setObjectName(QStringLiteral("CopyTableForm"));
    setWindowTitle(QStringLiteral("Copy Table"));
    setFont(dbfui::FormFont(-11));
    dbfui::PlaceForm(*this, 368, 257, 736, 583);

    Dbf1.SetName("Dbf1");
    Dbf1.SetFilePath(dbf::ResolvePath(programFolder, "databases\\"));
    Dbf1.SetTableName("collection.dbf");
    Dbf1.SetTableLevel(4);
    Dbf1.SetUseFloatFields(false);
    Dbf1.CreateField<dbf::IntegerField>("Field1");
    Dbf1.CreateField<dbf::StringField>("Field2", 20);
    Dbf2.SetName("Dbf2");
    Dbf2.SetFilePath(dbf::ResolvePath(programFolder, "hymnDeck\\"));
    Dbf2.SetTableName("songs.dbf");
    Dbf2.SetTableLevel(4);
    Dbf2.SetUseFloatFields(false);
    DataSource1.SetDataSet(&Dbf1);
    DataSource2.SetDataSet(&Dbf2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(73);
    Clear1 = new QPushButton(QStringLiteral("Clear"), Panel2);
    Clear1->setObjectName(QStringLiteral("Clear1"));
    Clear1->setGeometry(8, 8, 75, 25);
    Add100_1 = new QPushButton(QStringLiteral("Add 100"), Panel2);
    Add100_1->setObjectName(QStringLiteral("Add100_1"));
    Add100_1->setGeometry(8, 40, 75, 25);
    layout->addWidget(Panel2);

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    DBGrid1 = new dbfui::DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setFixedWidth(321);
    DBGrid1->SetDataSource(&DataSource1);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(91);
    Copy1In2 = new QPushButton(QStringLiteral(">"), Panel1);
    Copy1In2->setObjectName(QStringLiteral("Copy1In2"));
    Copy1In2->setGeometry(8, 0, 75, 25);
    FastCopy = new QCheckBox(QStringLiteral("Fast Copy"), Panel1);
    FastCopy->setObjectName(QStringLiteral("FastCopy"));
    FastCopy->setGeometry(8, 32, 97, 17);
    DBGrid2 = new dbfui::DBGrid(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->SetDataSource(&DataSource2);
    row->addWidget(DBGrid1);
    row->addWidget(Panel1);
    row->addWidget(DBGrid2, 1);
    layout->addLayout(row, 1);

    setTabOrder(DBGrid1, DBGrid2);
    setTabOrder(DBGrid2, Copy1In2);
    setTabOrder(Copy1In2, FastCopy);
    setTabOrder(FastCopy, Clear1);
    setTabOrder(Clear1, Add100_1);

    connect(Clear1, &QPushButton::clicked, this, dbfui::Guarded([this] { Clear1Click(); }));
    connect(Add100_1, &QPushButton::clicked, this, dbfui::Guarded([this] { Add100_1Click(); }));
    connect(Copy1In2, &QPushButton::clicked, this, dbfui::Guarded([this] { Copy1In2Click(); }));
}

CopyTableForm::~CopyTableForm()
{
    // Close may throw; each failure is caught so the other table still closes and nothing escapes
    // the destructor.
    for (dbf::DbfDataset* dataSet : {&Dbf1, &Dbf2}) {
        try {
            dataSet->Close();
        } catch (...) {
        }
    }
}

void CopyTableForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only shows the program asks for, not ones the window system raises, run FormShow, and in the
    // same Guarded wrapper as the buttons.
    if (!event->spontaneous()) dbfui::Guarded([this] { FormShow(); })();
}

void CopyTableForm::FormShow()
{
    // Dbf2 stays closed here until a copy reopens it.
    Dbf1.Close();
    Dbf2.Close();
    Clear1Click();
    Dbf1.Open();
}

void CopyTableForm::Clear1Click()
{
    Dbf1.Close();
    try {
        Dbf1.CreateEmptyTable();
    } catch (...) {
        // The table is opened and filled whether or not it could be made anew.
        Dbf1.Open();
        Add100_1Click();
        // The creation error still propagates after the refill.
        throw;
    }
    Dbf1.Open();
    Add100_1Click();
}

void CopyTableForm::Add100_1Click()
{
    // Dbf1's display updates stay off while the guard lives, so the grid is not redrawn for each
    // of the 100 appends.
    dbf::ControlsOff off(Dbf1);
    for (int i = 0; i < 100; ++i) {
        Dbf1.Append();
        // Each row draws a letter, then four digits, then Field1, in this order; with a fixed
        // starting state, every run yields the same rows.
        std::string text(1, static_cast<char>('A' + random_.Next(26)));
        for (int digit = 0; digit < 4; ++digit) text += static_cast<char>('0' + random_.Next(10));
        // Field1 is a number from 0 to 9999.
        Dbf1.FieldByName("Field1").SetAsInteger(random_.Next(10000));
        Dbf1.FieldByName("Field2").SetAsString(text);
        Dbf1.Post();
    }
}

void CopyTableForm::Copy1In2Click()
{
    // Made anew, the target would take the source's records with it.
    CheckNotSameFile(Dbf1, Dbf2);
    Dbf2.Close();
    // Recreating Dbf2 discards its old records before the copy.
    Dbf2.CreateEmptyTableFrom(Dbf1.GetTableFieldDefs());
    Dbf2.Open();
    dbf::RecordCopyOptions options;
    options.insert = true;
    // The Fast Copy checkbox decides whether the copy runs with display updates off.
    options.controlsOff = FastCopy->isChecked();
    dbf::AppendAllRecords(Dbf1, Dbf2, options);
}

}  // namespace songmerge
