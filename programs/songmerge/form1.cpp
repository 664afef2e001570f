// The main window's controls, start-up, the collection list, the open and
// close buttons, and the folders opened on the desktop.
#include "form1.h"

#include "copy_table_form.h"
#include "file_list.h"
#include "folders.h"
#include "table_checks.h"

#include "dataset/db_errors.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"
#include "widgets/form_style.h"
#include "widgets/handlers.h"
#include "widgets/modal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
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

// The room a caption keeps from its button's edges, on each side.
constexpr int kCaptionPadding = 8;

// The width a button needs to show its caption clear of its edges.
int CaptionWidth(const QPushButton& button)
{
    return std::max(button.sizeHint().width(),
                    button.fontMetrics().horizontalAdvance(button.text()) + 2 * kCaptionPadding);
}

// The system's sans-serif font is wider than the designer's: a button with
// room beside it grows as far as its caption needs.
void FitCaption(QPushButton& button)
{
    const int needed = CaptionWidth(button);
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

// A text that may be longer than the room for it: shortened in the middle
// to the width, the whole text as the tooltip.
void SetElidedText(QLabel& label, const QString& text, int width)
{
    label.setText(label.fontMetrics().elidedText(text, Qt::ElideMiddle, width));
    label.setToolTip(text);
    label.resize(width, label.sizeHint().height());
}

QString Native(const std::string& enginePath)
{
    return QFile::decodeName(QByteArray::fromStdString(dbf::NativePath(enginePath)));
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
    // The folders as this machine names them, so that every message and
    // label shows a real path; the drive form stays in folders.h.
    Dbf1.SetFilePath(dbf::NativePath(kDatabasesFolder));
    Dbf1.SetTableName("blank.dbf");
    Dbf1.SetTableLevel(4);
    Dbf1.SetUseFloatFields(false);
    Dbf2.SetName("Dbf2");
    // "hymnDeck\" under the program's folder.
    SetSongFolder(dbf::NativePath(dbf::ResolvePath(programFolder_, "hymnDeck\\")));
    Dbf2.SetTableName("songs.dbf");
    Dbf2.SetTableLevel(3);
    Dbf2.SetUseFloatFields(false);
    DataSource1.SetDataSet(&Dbf1);
    DataSource2.SetDataSet(&Dbf2);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("Page"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(false);
    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("PageContent"));
    page_->setFixedSize(size());
    scroll_->setWidget(page_);
    scroll_->setGeometry(rect());

    CreateControls();
    ConnectHandlers();
    FollowCounts();
    dbfui::Guarded([this] { FormCreate(); })();
}

void Form1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scroll_->setGeometry(rect());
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

void Form1::SavePendingEdits()
{
    for (dbf::DbfDataset* table : {&Dbf1, &Dbf2})
        if (table->Active()) table->CheckBrowseMode();
}

void Form1::closeEvent(QCloseEvent* event)
{
    try {
        SavePendingEdits();
    } catch (...) {
        dbfui::ShowCurrentException();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void Form1::FollowCounts()
{
    // Records inserted or deleted in a grid change the count beside it;
    // copies that run with display updates off show it once, at their end.
    auto follow = [](dbf::DbfDataset& table, QLabel* label) {
        const dbf::DataSet::Event update = [label](dbf::DataSet& dataSet) {
            if (!dataSet.ControlsDisabled()) SetCount(*label, dataSet);
        };
        table.AfterPost = update;
        table.AfterDelete = update;
    };
    follow(Dbf1, Label6);
    follow(Dbf2, Label8);
}

void Form1::ShowSongTable(const std::string& folder, const std::string& name)
{
    // The folder has the room up to the file name's caption, the name up to
    // the button after it.
    SetElidedText(*lblsongdir, Native(folder), Filename->x() - 8 - lblsongdir->x());
    SetElidedText(*label14, QFile::decodeName(QByteArray::fromStdString(name)), Button5->x() - 4 - label14->x());
}

void Form1::CreateControls()
{
    Button9 = Button(page_, "Button9", 16, 24, 345, 25,
                     "Click Here to open folder to place your current copy of songs.dbf ");
    Button7 = Button(page_, "Button7", 16, 48, 345, 25, "Click here to create a new database collection");
    Button6 = Button(page_, "Button6", 16, 72, 345, 25, "Click Here to open databases folder to store your dbf collection");
    // The three share one width: the widest caption's.
    int wideWidth = 0;
    for (QPushButton* wide : {Button9, Button7, Button6}) wideWidth = std::max({wideWidth, wide->width(), CaptionWidth(*wide)});
    for (QPushButton* wide : {Button9, Button7, Button6}) wide->resize(wideWidth, wide->height());
    Button4 = Button(page_, "Button4", 16, 152, 89, 25, "List DBF");
    Edit1 = dbfui::PlaceControl<QLineEdit>(page_, "Edit1", 112, 152, 113, 21);
    Edit1->setEnabled(false);
    Edit1->setReadOnly(true);
    ListDBFFiles = dbfui::PlaceControl<QListWidget>(page_, "ListDBFFiles", 16, 184, 209, 529);
    ListDBFFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    ListDBFFiles->setUniformItemSizes(true);
    ListDBFFiles->setTextElideMode(Qt::ElideMiddle);
    Label5 = Label(page_, "Label5", 240, 184, QStringLiteral("Number of Records:"));
    Label6 = Label(page_, "Label6", 241, 200, QStringLiteral("0"));
    Label1 = Label(page_, "Label1", 360, 168, QStringLiteral("Source:"));
    Button10 = Button(page_, "Button10", 712, 152, 75, 17, "Open");
    Button11 = Button(page_, "Button11", 712, 168, 75, 17, "Close");
    DBNavigator1 = dbfui::PlaceControl<dbfui::DBNavigator>(page_, "DBNavigator1", 792, 152, 240, 33);
    DBNavigator1->SetDataSource(&DataSource1);
    DBGrid1 = dbfui::PlaceControl<dbfui::DBGrid>(page_, "DBGrid1", 360, 184, 673, 220);
    DBGrid1->SetTitleFont(font());
    DBGrid1->SetDataSource(&DataSource1);
    Button3 = Button(page_, "Button3", 440, 408, 129, 25, "EXPORT 1 SONG /\\");
    Button8 = Button(page_, "Button8", 568, 408, 129, 25, "EXPORT Database /\\");
    Button2 = Button(page_, "Button2", 440, 432, 129, 25, "INPORT 1 SONG \\/");
    Button1 = Button(page_, "Button1", 568, 432, 129, 25, "IMPORT Database \\/");
    Button12 = Button(page_, "Button12", 712, 424, 73, 17, "Open");
    Button13 = Button(page_, "Button13", 712, 440, 73, 17, "Close");
    DBNavigator2 = dbfui::PlaceControl<dbfui::DBNavigator>(page_, "DBNavigator2", 792, 424, 240, 33);
    DBNavigator2->SetDataSource(&DataSource2);
    Label3 = Label(page_, "Label3", 360, 448, QStringLiteral("Songs.dbf:"));
    DBGrid2 = dbfui::PlaceControl<dbfui::DBGrid>(page_, "DBGrid2", 360, 464, 673, 220);
    DBGrid2->SetDataSource(&DataSource2);
    Label4 = Label(page_, "Label4", 240, 488, QStringLiteral("Number of Records:"));
    Label8 = Label(page_, "Label8", 240, 504, QStringLiteral("0"));
    Button15 = Button(page_, "Button15", 360, 680, 97, 25, "Locate Songs.dbf");
    Button16 = Button(page_, "Button16", 360, 712, 97, 25, "Reset Location");
    // The two share one width, as wide as their captions need; the folder's
    // caption keeps clear of them.
    const int locateWidth = std::max({Button15->width(), CaptionWidth(*Button15), CaptionWidth(*Button16)});
    for (QPushButton* button : {Button15, Button16}) button->resize(locateWidth, button->height());
    Label13 = Label(page_, "Label13", std::max(464, Button15->geometry().right() + 7), 688,
                    QStringLiteral("Songs.dbf dir:"));
    // The folder follows its caption, however wide the caption came out.
    lblsongdir = Label(page_, "lblsongdir", std::max(536, Label13->geometry().right() + 5), 688, QString());
    Filename = Label(page_, "Filename", 792, 688, QStringLiteral("Filename:"));
    label14 = Label(page_, "label14", std::max(848, Filename->geometry().right() + 5), 688, QString());
    Button5 = Button(page_, "Button5", 912, 680, 121, 25, "Clear Songs.dbf");
    Button14 = Button(page_, "Button14", 952, 720, 83, 25, "Exit");
    for (QPushButton* button : page_->findChildren<QPushButton*>()) FitCaption(*button);
    // The counts keep the room of their captions' width, whatever they show.
    for (QLabel* count : {Label6, Label8}) count->setMinimumWidth(Label5->width());

    Label11 = Label(page_, "Label11", 488, 8, QStringLiteral("Disclaimer"));
    Label11->setFont(dbfui::FormFont(-19, true));
    Label11->adjustSize();
    Label9 = WrappedLabel(
        this, "Label9", 488, 40, 543, 26,
        QStringLiteral("This program is free of charge and must not be distributed for commercial gain. The author "
                       "takes no responsibility for any database corruption it may cause: back up songs.dbf and "
                       "songs.dbt before you use it."));
    Label10 = WrappedLabel(page_, "Label10", 488, 88, 479, 26,
                           QStringLiteral("Further development will follow later, in the author's free time, "
                                          "based on the suggestions of its users."));
    Label12 = WrappedLabel(page_, "Label12", 488, 128, 520, 13,
                           QStringLiteral("With thanks to everyone who tried the early versions and said what they "
                                          "found."));
    Label2 = Label(page_, "Label2", 16, 722, QStringLiteral("Song merger for HymnDeck 2.0, made by its author in 2026"));
    Label7 = Label(page_, "Label7", 504, 722,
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
    // Each table opens on its own: a song table that cannot be opened leaves
    // the collection side working, and each error names its file.
    QStringList errors;
    auto open = [&errors](dbf::DbfDataset& table) {
        try {
            OpenTable(table);
            return true;
        } catch (const dbf::AbortError&) {
        } catch (const std::exception& e) {
            errors.append(dbfui::ErrorText(e));
        }
        return false;
    };
    const bool songsOpen = open(Dbf2);
    const bool collectionOpen = open(Dbf1);
    BaseFolder = kBaseFolder;
    Dbf1.SetTableName("blank.dbf");
    if (songsOpen) SetCount(*Label8, Dbf2);
    if (collectionOpen) SetCount(*Label6, Dbf1);
    ShowSongTable(Dbf2.FilePathFull(), "songs.dbf");
    for (const QString& error : errors) dbfui::ShowErrorBox(error, this);
}

// --- the collections ---

void Form1::Button4Click()
{
    ListDBFFiles->clear();
    for (const std::string& entry : ListFiles(BaseFolder + "databases\\", "*.dbf")) {
        // The file's name, readable; its whole path as the tooltip.
        const QString name = QFile::decodeName(QByteArray::fromStdString(dbf::ExtractFileName(entry)));
        auto* item = new QListWidgetItem(name, ListDBFFiles);
        item->setData(Qt::UserRole, QByteArray::fromStdString(entry));
        item->setToolTip(Native(entry));
        item->setSizeHint(QSize(ListDBFFiles->fontMetrics().horizontalAdvance(name) + 6,
                                std::max(13, ListDBFFiles->fontMetrics().height() + 2)));
    }
}

void Form1::ListDBFFilesClick()
{
    const QList<QListWidgetItem*> selected = ListDBFFiles->selectedItems();
    if (selected.isEmpty()) return;
    const std::string entry = selected.first()->data(Qt::UserRole).toByteArray().toStdString();
    const std::string name = dbf::ExtractFileName(entry);
    SavePendingEdits();
    Edit1->setText(QFile::decodeName(QByteArray::fromStdString(name)));
    Dbf1.Close();
    Dbf1.SetTableName(name);
    OpenTable(Dbf1);
    SetCount(*Label6, Dbf1);
}

// --- opening and closing ---

void Form1::Button10Click() { OpenTable(Dbf1); }

void Form1::Button11Click()
{
    SavePendingEdits();
    Dbf1.Close();
}

void Form1::Button12Click() { OpenTable(Dbf2); }

void Form1::Button13Click()
{
    SavePendingEdits();
    Dbf2.Close();
}

// --- the desktop ---

void Form1::OpenFolder(const char* folder)
{
    const QString path = Native(folder);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return;
    dbfui::ShowMessageBox(QStringLiteral("No file manager could open the folder. Open it yourself: %1").arg(path),
                          this);
}

void Form1::Button9Click() { OpenFolder(kSongFolderToOpen); }

void Form1::Button6Click() { OpenFolder(kDatabasesFolderToOpen); }

void Form1::Button14Click()
{
    SavePendingEdits();
    QApplication::quit();
}

}  // namespace songmerge
