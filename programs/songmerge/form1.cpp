// The main window's controls, start-up, the collection list, the open and
// close buttons, and the folders opened on the desktop.
#include "form1.h"

#include "copy_table_form.h"
#include "file_list.h"
#include "folders.h"

#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"
#include "widgets/form_style.h"
#include "widgets/handlers.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace songmerge {

namespace {

QPushButton* Button(QWidget* parent, const char* name, int left, int top, int width, int height, const char* caption)
{
    auto* button = dbfui::PlaceControl<QPushButton>(parent, name, left, top, width, height);
    button->setText(QString::fromLatin1(caption));
    return button;
}

// The system's sans-serif font is wider than the designer's: a button with
// room beside it grows as far as its caption needs.
void FitCaption(QPushButton& button)
{
    const int needed = button.sizeHint().width();
    if (needed > button.width()) button.resize(needed, button.height());
}

// A label as wide and high as its text.
QLabel* Label(QWidget* parent, const char* name, int left, int top, const QString& text)
{
    auto* label = dbfui::PlaceControl<QLabel>(parent, name, left, top, 1, 1);
    label->setText(text);
    label->adjustSize();
    return label;
}

// A word-wrapped label of the given width, as high as its text needs.
QLabel* WrappedLabel(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& text)
{
    auto* label = dbfui::PlaceControl<QLabel>(parent, name, left, top, width, height);
    label->setWordWrap(true);
    label->setText(text);
    label->resize(width, std::max(height, label->heightForWidth(width)));
    return label;
}

void SetCount(QLabel& label, dbf::DataSet& dataSet)
{
    label.setText(QString::number(dataSet.RecordCount()));
    label.adjustSize();
}

void SetText(QLabel& label, const QString& text)
{
    label.setText(text);
    label.adjustSize();
}

const QString kCaption = QStringLiteral(
    "Import selected songs into one Songs.dbf & Songs.dbt from multiple Databases for HymnDeck 2.0") +
                         QString(119, QLatin1Char(' ')) + QStringLiteral("v0.5Beta");

}  // namespace

Form1::Form1(std::string programFolder) : programFolder_(std::move(programFolder))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    setFont(dbfui::FormFont(-11));
    dbfui::PlaceForm(*this, 0, 28, 1056, 779);

    Dbf1.SetName("Dbf1");
    Dbf1.SetFilePath(kDatabasesFolder);
    Dbf1.SetTableName("blank.dbf");
    Dbf1.SetTableLevel(4);
    Dbf1.SetUseFloatFields(false);
    Dbf2.SetName("Dbf2");
    // "hymnDeck\" under the program's folder.
    SetSongFolder(dbf::ResolvePath(programFolder_, "hymnDeck\\"));
    Dbf2.SetTableName("songs.dbf");
    Dbf2.SetTableLevel(3);
    Dbf2.SetUseFloatFields(false);
    DataSource1.SetDataSet(&Dbf1);
    DataSource2.SetDataSet(&Dbf2);

    CreateControls();
    ConnectHandlers();
    dbfui::Guarded([this] { FormCreate(); })();
}

Form1::~Form1()
{
    // The tables close while the grids that show them are still there; a
    // failure to stamp a header cannot be shown any more.
    copyTableForm_.reset();
    ListDBFFiles->viewport()->removeEventFilter(this);
    for (dbf::DbfDataset* dataSet : {&Dbf1, &Dbf2}) {
        try {
            dataSet->Close();
        } catch (...) {
        }
    }
}

void Form1::SetCopyTableForm(std::unique_ptr<CopyTableForm> form) { copyTableForm_ = std::move(form); }

void Form1::SetSongFolder(const std::string& folder) { Dbf2.SetFilePath(folder.empty() ? programFolder_ : folder); }

void Form1::CreateControls()
{
    Button9 = Button(this, "Button9", 16, 24, 345, 25,
                     "Click Here to open folder to place your current copy of songs.dbf ");
    Button7 = Button(this, "Button7", 16, 48, 345, 25, "Click here to create a new database collection");
    Button6 = Button(this, "Button6", 16, 72, 345, 25, "Click Here to open databases folder to store your dbf collection");
    for (QPushButton* wide : {Button9, Button7, Button6}) FitCaption(*wide);
    Button4 = Button(this, "Button4", 16, 152, 89, 25, "List DBF");
    Edit1 = dbfui::PlaceControl<QLineEdit>(this, "Edit1", 112, 152, 113, 21);
    Edit1->setEnabled(false);
    Edit1->setReadOnly(true);
    ListDBFFiles = dbfui::PlaceControl<QListWidget>(this, "ListDBFFiles", 16, 184, 209, 529);
    ListDBFFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    ListDBFFiles->setUniformItemSizes(true);
    Label5 = Label(this, "Label5", 240, 184, QStringLiteral("Number of Records:"));
    Label6 = Label(this, "Label6", 241, 200, QStringLiteral("0"));
    Label1 = Label(this, "Label1", 360, 168, QStringLiteral("Source:"));
    Button10 = Button(this, "Button10", 712, 152, 75, 17, "Open");
    Button11 = Button(this, "Button11", 712, 168, 75, 17, "Close");
    DBNavigator1 = dbfui::PlaceControl<dbfui::DBNavigator>(this, "DBNavigator1", 792, 152, 240, 33);
    DBNavigator1->SetDataSource(&DataSource1);
    DBGrid1 = dbfui::PlaceControl<dbfui::DBGrid>(this, "DBGrid1", 360, 184, 673, 220);
    DBGrid1->SetTitleFont(font());
    DBGrid1->SetDataSource(&DataSource1);
    Button3 = Button(this, "Button3", 440, 408, 129, 25, "EXPORT 1 SONG /\\");
    Button8 = Button(this, "Button8", 568, 408, 129, 25, "EXPORT Database /\\");
    Button2 = Button(this, "Button2", 440, 432, 129, 25, "INPORT 1 SONG \\/");
    Button1 = Button(this, "Button1", 568, 432, 129, 25, "IMPORT Database \\/");
    Button12 = Button(this, "Button12", 712, 424, 73, 17, "Open");
    Button13 = Button(this, "Button13", 712, 440, 73, 17, "Close");
    DBNavigator2 = dbfui::PlaceControl<dbfui::DBNavigator>(this, "DBNavigator2", 792, 424, 240, 33);
    DBNavigator2->SetDataSource(&DataSource2);
    Label3 = Label(this, "Label3", 360, 448, QStringLiteral("Songs.dbf:"));
    DBGrid2 = dbfui::PlaceControl<dbfui::DBGrid>(this, "DBGrid2", 360, 464, 673, 220);
    DBGrid2->SetDataSource(&DataSource2);
    Label4 = Label(this, "Label4", 240, 488, QStringLiteral("Number of Records:"));
    Label8 = Label(this, "Label8", 240, 504, QStringLiteral("0"));
    Button15 = Button(this, "Button15", 360, 680, 97, 25, "Locate Songs.dbf");
    Button16 = Button(this, "Button16", 360, 712, 97, 25, "Reset Location");
    Label13 = Label(this, "Label13", 464, 688, QStringLiteral("Songs.dbf dir:"));
    // The folder follows its caption, however wide the caption came out.
    lblsongdir = Label(this, "lblsongdir", std::max(536, Label13->geometry().right() + 5), 688, QString());
    Filename = Label(this, "Filename", 792, 688, QStringLiteral("Filename:"));
    label14 = Label(this, "label14", std::max(848, Filename->geometry().right() + 5), 688, QString());
    Button5 = Button(this, "Button5", 912, 680, 121, 25, "Clear Songs.dbf");
    Button14 = Button(this, "Button14", 952, 720, 83, 25, "Exit");

    Label11 = Label(this, "Label11", 488, 8, QStringLiteral("Disclaimer"));
    Label11->setFont(dbfui::FormFont(-19, true));
    Label11->adjustSize();
    Label9 = WrappedLabel(
        this, "Label9", 488, 40, 543, 26,
        QStringLiteral("This program is free of charge and must not be distributed for commercial gain. The author "
                       "takes no responsibility for any database corruption it may cause: back up songs.dbf and "
                       "songs.dbt before you use it."));
    Label10 = WrappedLabel(this, "Label10", 488, 88, 479, 26,
                           QStringLiteral("Further development will follow later, in the author's free time, "
                                          "based on the suggestions of its users."));
    Label12 = WrappedLabel(this, "Label12", 488, 128, 520, 13,
                           QStringLiteral("With thanks to everyone who tried the early versions and said what they "
                                          "found."));
    Label2 = Label(this, "Label2", 16, 722, QStringLiteral("Song merger for HymnDeck 2.0, made by its author in 2026"));
    Label7 = Label(this, "Label7", 504, 722,
                   QStringLiteral("Please post your feedback in the support section of the HymnDeck forum."));

    // The designed tab order; the labels and the disabled edit box take no focus.
    QWidget* order[] = {Edit1,   DBGrid1, DBGrid2, Button2, DBNavigator1, DBNavigator2, Button3, ListDBFFiles,
                        Button4, Button1, Button5, Button6, Button7,      Button8,      Button9, Button10,
                        Button11, Button12, Button13, Button14, Button15, Button16};
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void Form1::ConnectHandlers()
{
    auto on = [this](QPushButton* button, void (Form1::*handler)()) {
        connect(button, &QPushButton::clicked, this, dbfui::Guarded([this, handler] { (this->*handler)(); }));
    };
    on(Button9, &Form1::Button9Click);
    on(Button7, &Form1::Button7Click);
    on(Button6, &Form1::Button6Click);
    on(Button4, &Form1::Button4Click);
    on(Button10, &Form1::Button10Click);
    on(Button11, &Form1::Button11Click);
    on(Button3, &Form1::Button3Click);
    on(Button8, &Form1::Button8Click);
    on(Button2, &Form1::Button2Click);
    on(Button1, &Form1::Button1Click);
    on(Button12, &Form1::Button12Click);
    on(Button13, &Form1::Button13Click);
    on(Button15, &Form1::Button15Click);
    on(Button16, &Form1::Button16Click);
    on(Button5, &Form1::Button5Click);
    on(Button14, &Form1::Button14Click);

    // A click on a collection opens it (the one already selected too); so
    // does choosing one with the keys.
    ListDBFFiles->viewport()->installEventFilter(this);
    connect(ListDBFFiles, &QListWidget::itemSelectionChanged, this, dbfui::Guarded([this] {
                if (!listMousePressed_) ListDBFFilesClick();
            }));
    connect(ListDBFFiles, &QListWidget::itemClicked, this, dbfui::Guarded([this] { ListDBFFilesClick(); }));
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListDBFFiles->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            listMousePressed_ = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            listMousePressed_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

// --- start-up ---

void Form1::FormCreate()
{
    Dbf2.Open();
    Dbf1.Open();
    BaseFolder = kBaseFolder;
    Dbf1.SetTableName("blank.dbf");
    SetCount(*Label8, Dbf2);
    SetCount(*Label6, Dbf1);
    SetText(*label14, QStringLiteral("songs.dbf"));
    SetText(*lblsongdir, QString::fromLatin1(kSongTableFolder));
}

// --- the collections ---

void Form1::Button4Click()
{
    ListDBFFiles->clear();
    for (const std::string& entry : ListFiles(BaseFolder + "databases\\", "*.dbf")) {
        auto* item = new QListWidgetItem(QFile::decodeName(QByteArray::fromStdString(entry)), ListDBFFiles);
        item->setData(Qt::UserRole, QByteArray::fromStdString(entry));
        item->setSizeHint(QSize(ListDBFFiles->fontMetrics().horizontalAdvance(item->text()) + 6, 13));
    }
}

void Form1::ListDBFFilesClick()
{
    const QList<QListWidgetItem*> selected = ListDBFFiles->selectedItems();
    if (selected.isEmpty()) return;
    const std::string entry = selected.first()->data(Qt::UserRole).toByteArray().toStdString();
    const std::string name = entry.substr(entry.rfind('\\') == std::string::npos ? 0 : entry.rfind('\\') + 1);
    Edit1->setText(QFile::decodeName(QByteArray::fromStdString(name)));
    Dbf1.Close();
    Dbf1.SetTableName(name);
    Dbf1.Open();
    SetCount(*Label6, Dbf1);
}

// --- opening and closing ---

void Form1::Button10Click() { Dbf1.Open(); }

void Form1::Button11Click() { Dbf1.Close(); }

void Form1::Button12Click() { Dbf2.Open(); }

void Form1::Button13Click() { Dbf2.Close(); }

// --- the desktop ---

void Form1::Button9Click()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(dbf::NativePath(kSongFolderToOpen).c_str())));
}

void Form1::Button6Click()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(dbf::NativePath(kDatabasesFolderToOpen).c_str())));
}

void Form1::Button14Click() { QApplication::quit(); }

}  // namespace songmerge
