// The main window's working buttons: songs copied one at a time or a whole
// table at a time, either way; a new collection from the template; the song
// table emptied, located elsewhere and put back in its place.
#include "form1.h"

#include "folders.h"
#include "song_backups.h"
#include "table_checks.h"

#include "dataset/record_copy.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "storage/code_page_file.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"
#include "widgets/copy_progress.h"
#include "widgets/db_grid.h"
#include "widgets/handlers.h"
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

QString FromFileName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// The file a confirmed file dialog chose, as the file system names it.
std::string ChosenFile(const QFileDialog& dialog)
{
    return QFile::encodeName(dialog.selectedFiles().value(0)).toStdString();
}

// The part of a chosen file name after its last separator, and before.
std::string AfterLastSeparator(const std::string& path) { return dbf::ExtractFileName(path); }
std::string UpToLastSeparator(const std::string& path) { return dbf::ExtractFilePath(path); }

bool EndsWithDbf(const std::string& name)
{
    if (name.size() < 4) return false;
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) c = dbf::AsciiLower(c);
    return extension == ".dbf";
}

}  // namespace

// --- copies ---

void Form1::CopyOneSong(dbfui::DBGrid& sourceGrid, dbf::DbfDataset& source, dbf::DbfDataset& target, QLabel& count,
                        const char* sourceRole)
{
    SavePendingEdits();
    // The grid's current cell names the song: any field column of the row
    // the cursor is on. A closed table shows no columns and gives none.
    const int fieldCount = sourceGrid.FieldCount();
    const int selected = sourceGrid.SelectedIndex();
    if (selected >= 0 && selected <= fieldCount - 1) {
        if (source.IsEmpty()) {
            // No song is there: an empty record would be all the copy made.
            dbfui::ShowMessageBox(QStringLiteral("There is no song to copy: %1 \"%2\" is empty. Nothing was copied.")
                                      .arg(QLatin1String(sourceRole),
                                           FromFileName(dbf::ExtractFileName(TableFile(source)))),
                                  this);
            SetCount(count, target);
            return;
        }
        CheckLayouts(source, target);
        target.Close();
        OpenTable(target);
        CheckLayouts(source, target);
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
    SavePendingEdits();
    // A table appended to itself would read its own appends without end.
    CheckNotSameFile(source, target);
    CheckLayouts(source, target);
    target.Close();
    if (backUpTarget) BackUpSongTable();
    OpenTable(target);
    CheckLayouts(source, target);
    dbfui::CopyProgress progress(this, QStringLiteral("Copying songs"), source.Active() ? source.RecordCount() : 0,
                                 progressDelayMs_);
    dbf::RecordCopyOptions options;
    options.progress = [&](int copied) { progress.Copied(copied, source.RecNo()); };
    dbf::AppendAllRecords(source, target, options);
    SetCount(count, target);
}

void Form1::BackUpSongTable() { BackUpTable(TableFile(Dbf2), kBackupFolder, BackupStamp()); }

void Form1::Button2Click() { CopyOneSong(*DBGrid1, Dbf1, Dbf2, *Label8, "the collection"); }

void Form1::Button3Click() { CopyOneSong(*DBGrid2, Dbf2, Dbf1, *Label6, "the song table"); }

void Form1::Button1Click() { CopyWholeTable(Dbf1, Dbf2, *Label8, true); }

void Form1::Button8Click() { CopyWholeTable(Dbf2, Dbf1, *Label6, false); }

// --- the collection ---

void Form1::Button7Click()
{
    SavePendingEdits();
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("dbf (*.dbf)"));
    dialog.setDirectory(QFile::decodeName(dbf::NativePath(programFolder_ + "databases\\").c_str()));
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    // Cancelled: the open collection stays as it was.
    if (dbfui::ExecModal(dialog) != QDialog::Accepted) return;
    std::string chosen = ChosenFile(dialog);
    // A table is saved as NAME.dbf with its memo as NAME.dbt, whatever dots
    // NAME holds ("my.hymns", "Hymns Vol.2"): never without the extension,
    // never with the memo of another table.
    if (!EndsWithDbf(chosen)) {
        chosen += ".dbf";
        // The dialog asked about the name as typed; this one is asked here.
        if (dbf::EngineGlobals().Files->IsRegularFile(dbf::NativePath(chosen)) &&
            !dbfui::ConfirmBox(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(FromFileName(chosen)),
                               this))
            return;
    }
    const std::string memo = chosen.substr(0, chosen.size() - 4) + ".dbt";
    if (dbf::SameFile(kTemplateTable, chosen) || dbf::SameFile(kTemplateMemo, memo))
        throw dbf::DbfError(dbf::NativePath(kTemplateTable) +
                            " is the template of every new collection and cannot be made anew from itself.");
    Dbf1.Close();
    dbf::FileSystem& files = *dbf::EngineGlobals().Files;
    dbf::CopyFileContents(files, kTemplateTable, chosen);
    dbf::CopyFileContents(files, kTemplateMemo, memo);
    dbf::CopyCodePageFile(kTemplateTable, chosen);
    const std::string name = AfterLastSeparator(chosen);
    Edit1->setText(FromFileName(name));
    Dbf1.SetTableName(name);
    OpenTable(Dbf1);
    SetCount(*Label6, Dbf1);
}

// --- the song table ---

void Form1::Button5Click()
{
    SavePendingEdits();
    Dbf2.Close();
    BackUpSongTable();
    Dbf2.CreateEmptyTableFrom(Dbf1.GetTableFieldDefs());
    OpenTable(Dbf2);
    SetCount(*Label8, Dbf2);
}

void Form1::Button15Click()
{
    SavePendingEdits();
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDefaultSuffix(QStringLiteral("dbf"));
    dialog.setNameFilter(QStringLiteral("dbf (*.dbf)"));
    const std::string offered = dbf::NativePath(std::string(kSongTableFolder) + "songs.dbf");
    dialog.setDirectory(QFile::decodeName(UpToLastSeparator(offered).c_str()));
    dialog.selectFile(QFile::decodeName(offered.c_str()));
    // Cancelled: the song table stays open where it is.
    if (dbfui::ExecModal(dialog) != QDialog::Accepted) return;
    Dbf2.Close();
    {
        // Display updates of both tables stay off while the song table moves.
        dbf::ControlsOff songsOff(Dbf2);
        dbf::ControlsOff collectionOff(Dbf1);
        const std::string chosen = ChosenFile(dialog);
        const std::string folder = UpToLastSeparator(chosen);
        const std::string name = AfterLastSeparator(chosen);
        ShowSongTable(folder, name);
        Dbf2.SetTableName(name);
        SetSongFolder(folder);
    }
    OpenTable(Dbf2);
    SetCount(*Label8, Dbf2);
}

void Form1::Button16Click()
{
    SavePendingEdits();
    {
        dbf::ControlsOff songsOff(Dbf2);
        Dbf2.Close();
        Dbf2.SetTableName("songs.dbf");
        Dbf2.SetFilePath(dbf::NativePath(kSongTableFolder));
        OpenTable(Dbf2);
        ShowSongTable(kSongTableFolder, "songs.dbf");
    }
    SetCount(*Label8, Dbf2);
}

}  // namespace songmerge
