// The main window's working buttons: songs copied one at a time or a whole
// table at a time, either way; a new collection from the template; the song
// table emptied, located elsewhere and put back in its place.
#include "form1.h"

#include "folders.h"
#include "song_backups.h"

#include "dataset/record_copy.h"
#include "platform/file_copy.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "widgets/copy_progress.h"
#include "widgets/db_grid.h"
#include "widgets/modal.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>

#include <optional>

namespace songmerge {

namespace {

void SetCount(QLabel& label, dbf::DataSet& dataSet)
{
    label.setText(QString::number(dataSet.RecordCount()));
    label.adjustSize();
}

void SetText(QLabel& label, const std::string& text)
{
    label.setText(QFile::decodeName(QByteArray::fromStdString(text)));
    label.adjustSize();
}

// The file a confirmed file dialog chose, as the file system names it.
std::string ChosenFile(const QFileDialog& dialog)
{
    return QFile::encodeName(dialog.selectedFiles().value(0)).toStdString();
}

// The part of a chosen file name after its last separator, and before.
std::string AfterLastSeparator(const std::string& path) { return dbf::ExtractFileName(path); }
std::string UpToLastSeparator(const std::string& path) { return dbf::ExtractFilePath(path); }

}  // namespace

// --- copies ---

void Form1::CopyOneSong(dbfui::DBGrid& sourceGrid, dbf::DbfDataset& source, dbf::DbfDataset& target, QLabel& count)
{
    // The grid's current cell names the song: any field column of the row
    // the cursor is on. A closed table shows no columns and gives none.
    const int fieldCount = sourceGrid.FieldCount();
    const int selected = sourceGrid.SelectedIndex();
    if (selected >= 0 && selected <= fieldCount - 1) {
        target.Close();
        target.Open();
        // Display updates off: the source, then the target; back on in that order.
        std::optional<dbf::ControlsOff> targetOff;
        dbf::ControlsOff sourceOff(source);
        targetOff.emplace(target);
        target.Insert();
        try {
            dbf::CopyFieldsByPosition(source, target);
            target.Post();
        } catch (...) {
            // No half-made record stays behind in the target.
            target.Cancel();
            throw;
        }
    }
    SetCount(count, target);
}

void Form1::CopyWholeTable(dbf::DbfDataset& source, dbf::DbfDataset& target, QLabel& count, bool backUpTarget)
{
    target.Close();
    if (backUpTarget) BackUpSongTable();
    target.Open();
    dbfui::CopyProgress progress(this, QStringLiteral("Copying songs"), source.Active() ? source.RecordCount() : 0,
                                 progressDelayMs_);
    dbf::RecordCopyOptions options;
    options.progress = [&](int copied) { progress.Copied(copied, source.RecNo()); };
    dbf::AppendAllRecords(source, target, options);
    SetCount(count, target);
}

void Form1::BackUpSongTable() { BackUpTable(Dbf2.FilePathFull() + Dbf2.TableName(), kBackupFolder, BackupStamp()); }

void Form1::Button2Click() { CopyOneSong(*DBGrid1, Dbf1, Dbf2, *Label8); }

void Form1::Button3Click() { CopyOneSong(*DBGrid2, Dbf2, Dbf1, *Label6); }

void Form1::Button1Click() { CopyWholeTable(Dbf1, Dbf2, *Label8, true); }

void Form1::Button8Click() { CopyWholeTable(Dbf2, Dbf1, *Label6, false); }

// --- the collection ---

void Form1::Button7Click()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("dbf (*.dbf)"));
    dialog.setDirectory(QFile::decodeName(dbf::NativePath(programFolder_ + "databases\\").c_str()));
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    std::string name;
    if (dbfui::ExecModal(dialog) == QDialog::Accepted) {
        const std::string chosen = ChosenFile(dialog);
        Dbf1.Close();
        dbf::CopyFileContents(kTemplateTable, chosen);
        dbf::CopyFileContents(kTemplateMemo, dbf::ChangeFileExt(chosen, ".dbt"));
        name = AfterLastSeparator(chosen);
        Edit1->setText(QFile::decodeName(QByteArray::fromStdString(name)));
    }
    // Cancelled: the open collection stays open, only its name is gone.
    Dbf1.SetTableName(name);
    Dbf1.Open();
    SetCount(*Label6, Dbf1);
}

// --- the song table ---

void Form1::Button5Click()
{
    Dbf2.Close();
    BackUpSongTable();
    Dbf2.CreateEmptyTableFrom(Dbf1.GetTableFieldDefs());
    Dbf2.Open();
    SetCount(*Label8, Dbf2);
}

void Form1::Button15Click()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    dialog.setNameFilter(QStringLiteral("dbf (*.dbf)"));
    const std::string offered = dbf::NativePath(std::string(kSongTableFolder) + "songs.dbf");
    dialog.setDirectory(QFile::decodeName(UpToLastSeparator(offered).c_str()));
    dialog.selectFile(QFile::decodeName(offered.c_str()));
    Dbf2.Close();
    std::string folder;
    std::string name;
    // Display updates of both tables stay off while the song table moves.
    std::optional<dbf::ControlsOff> songsOff;
    std::optional<dbf::ControlsOff> collectionOff;
    if (dbfui::ExecModal(dialog) == QDialog::Accepted) {
        songsOff.emplace(Dbf2);
        collectionOff.emplace(Dbf1);
        const std::string chosen = ChosenFile(dialog);
        folder = UpToLastSeparator(chosen);
        SetText(*lblsongdir, folder);
        name = AfterLastSeparator(chosen);
        SetText(*label14, name);
    }
    // Cancelled: no name, the program's folder; the open below says so.
    Dbf2.SetTableName(name);
    SetSongFolder(folder);
    songsOff.reset();
    collectionOff.reset();
    Dbf2.Open();
    SetCount(*Label8, Dbf2);
}

void Form1::Button16Click()
{
    {
        dbf::ControlsOff songsOff(Dbf2);
        Dbf2.Close();
        Dbf2.SetTableName("songs.dbf");
        Dbf2.SetFilePath(kSongTableFolder);
        Dbf2.Open();
        SetText(*label14, "songs.dbf");
        SetText(*lblsongdir, kSongTableFolder);
    }
    SetCount(*Label8, Dbf2);
}

}  // namespace songmerge
