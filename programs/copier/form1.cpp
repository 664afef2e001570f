#include "form1.h"

#include "folders.h"
#include "song_backups.h"

#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/code_page_file.h"
#include "storage/dbf_common.h"
#include "storage/dbf_globals.h"
#include "widgets/form_style.h"
#include "widgets/handlers.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace copier {

const ResetCopy kResetCopies[4] = {
    {"C:\\songmerge\\template\\songs.dbf", "C:\\songmerge\\databases\\blank.dbf"},
    {"C:\\songmerge\\template\\songs.dbt", "C:\\songmerge\\databases\\blank.dbt"},
    {"C:\\songmerge\\template\\songs.dbf", "C:\\songmerge\\hymndeck\\songs.dbf"},
    {"C:\\songmerge\\template\\songs.dbt", "C:\\songmerge\\hymndeck\\songs.dbt"},
};

namespace {

// The song table the reset replaces, which is backed up first.
constexpr const char* kSongTable = "C:\\songmerge\\hymndeck\\songs.dbf";

QString Native(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(dbf::NativePath(path))); }

}  // namespace

Form1::Form1()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Reset files"));
    setFont(dbfui::FormFont(-11));
    dbfui::PlaceForm(*this, 192, 135, 310, 106);

    Label1 = dbfui::PlaceControl<QLabel>(this, "Label1", 16, 8, 263, 13);
    // The designer's auto-sized label: as wide as its text.
    Label1->setText(QStringLiteral("Please delete hidden blanks files  in database folder first"));
    Label1->adjustSize();
    // The system's sans-serif font is wider than the designer's: the window
    // grows as far as the label needs to show its whole text.
    const int needed = Label1->geometry().right() + 1 + Label1->x();
    if (needed > width()) resize(needed, height());
    Button2 = dbfui::PlaceControl<QPushButton>(this, "Button2", 16, 32, 75, 25);
    Button2->setText(QStringLiteral("Reset"));
    Button1 = dbfui::PlaceControl<QPushButton>(this, "Button1", 208, 32, 75, 25);
    Button1->setText(QStringLiteral("Exit"));

    // Where the backups go, in the room below the buttons; the window ends
    // below it.
    LabelBackup = dbfui::PlaceControl<QLabel>(this, "LabelBackup", 16, 64, width() - 32, 13);
    LabelBackup->setWordWrap(true);
    ShowBackup(QStringLiteral("Reset first backs up songs.dbf and songs.dbt to %1").arg(Native(songmerge::kBackupFolder)));

    setTabOrder(Button1, Button2);
    Button1->setFocus();

    connect(Button2, &QPushButton::clicked, this, dbfui::Guarded([this] { Button2Click(); }));
    connect(Button1, &QPushButton::clicked, this, dbfui::Guarded([this] { Button1Click(); }));
}

void Form1::ShowBackup(const QString& text)
{
    LabelBackup->setText(text);
    LabelBackup->resize(LabelBackup->width(), LabelBackup->heightForWidth(LabelBackup->width()));
    resize(width(), LabelBackup->geometry().bottom() + 1 + 12);
}

void Form1::Button2Click()
{
    // The song table may be someone's only copy of their work.
    const std::vector<std::string> backups =
        songmerge::BackUpTable(kSongTable, songmerge::kBackupFolder, songmerge::BackupStamp());
    if (backups.empty()) {
        ShowBackup(QStringLiteral("There was no %1 to back up.").arg(Native(kSongTable)));
    } else {
        QStringList names;
        for (const std::string& file : backups) names.append(QFile::decodeName(QByteArray::fromStdString(dbf::ExtractFileName(file))));
        ShowBackup(QStringLiteral("Backed up to %1: %2").arg(Native(songmerge::kBackupFolder), names.join(QStringLiteral(", "))));
    }
    for (const ResetCopy& copy : kResetCopies) {
        dbf::CopyFileContents(*dbf::EngineGlobals().Files, copy.source, copy.target);
        // A table's code-page file goes with it (or a stale one away).
        if (dbf::ExtractFileExt(copy.target) == ".dbf") dbf::CopyCodePageFile(copy.source, copy.target);
    }
}

void Form1::Button1Click() { QApplication::quit(); }

}  // namespace copier
