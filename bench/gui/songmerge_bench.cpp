// The song merger's windows under the offscreen platform, on a 100,000-song
// table (every song with its words in the memo file): the time from opening
// the dataset to the grid's first painted screen, the time to show the last
// song after "last" on the navigator, and "IMPORT Database" of 10,000 songs
// with their words into an empty songs.dbf.
#include "form1.h"

#include "bench_support.h"

#include "dataset/data_source.h"
#include "dataset/dbf_dataset.h"
#include "storage/dbf_file.h"
#include "widgets/application.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"
#include "widgets/grid_model.h"

#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace dbf;

constexpr int kGridSongs = 100000;
constexpr int kImportSongs = 10000;

fs::path BenchDir()
{
    // Created on the first call and kept for the whole run; main removes it after all benchmarks
    // finish.
    static const fs::path dir = bench::ScratchDir("songmerge_bench");
    return dir;
}

// Four verses of three CR LF separated lines, with a blank line between verses, so every memo
// holds a few hundred bytes of multi-line text that differs per song.
std::string Words(int i)
{
    std::string words;
    for (int verse = 1; verse <= 4; ++verse) {
        if (verse > 1) words += "\r\n\r\n";
        words += "Verse " + std::to_string(verse) + " of song " + std::to_string(i) +
                 "\r\nwith a second line\r\nand a third line of its words";
    }
    return words;
}

// A dBase III song table with `songs` songs, written through the table file.
void MakeSongTable(const std::string& path, int songs)
{
    DbfFile table;
    bench::CreateTableOpen(table, path, TableFormat::tfDbase3,
                           {{"TITLE", 'C', 80}, {"NUMBER", 'N', 5}, {"AUTHOR", 'C', 80}, {"COPYRIGHT", 'C', 100},
                            {"WORDS", 'M', 10}});
    // One buffer of the table's record length is passed to InitializeRecord and reused for every
    // song.
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    for (int i = 1; i <= songs; ++i) {
        table.InitializeRecord(record.data());
        const std::string title = "Song number " + std::to_string(i);
        table.WriteFieldValue(0, FieldType::ftString, record.data(), title.c_str());
        // NUMBER is five digits wide, so the modulo keeps the value in range: song 100000 is
        // stored as 0.
        const int32_t number = i % 100000;
        table.WriteFieldValue(1, FieldType::ftInteger, record.data(), &number);
        table.WriteFieldValue(2, FieldType::ftString, record.data(), "A. Hymnwriter (1820-1890)");
        table.WriteFieldValue(3, FieldType::ftString, record.data(), "Public domain");
        // The words go to the memo file and the record receives field 4's memo reference before it
        // is appended.
        bench::StoreMemo(table, 4, record.data(), Words(i));
        table.AppendRecord(record.data());
    }
    table.CloseTable();
}

const std::string& GridTable()
{
    // The 100,000-song table is written once, on the first SongGrid, and shared by both grid
    // benchmarks.
    static const std::string path = [] {
        const std::string p = (BenchDir() / "grid-songs.dbf").string();
        MakeSongTable(p, kGridSongs);
        return p;
    }();
    return path;
}

// The main window's song grid and navigator, shown, on a closed dataset.
struct SongGrid {
    // Members are destroyed in reverse order, so the window with its grid and navigator goes
    // before source and dataSet, which they point at.
    DbfDataset dataSet;
    DataSource source;
    QWidget window;
    dbfui::DBGrid* grid;
    dbfui::DBNavigator* navigator;

    SongGrid()
    {
        dataSet.SetTableName(GridTable());
        source.SetDataSet(&dataSet);
        // The layout, navigator and grid are parented to window, which deletes them with itself.
        auto* layout = new QVBoxLayout(&window);
        navigator = new dbfui::DBNavigator(&window);
        navigator->setFixedSize(240, 33);
        grid = new dbfui::DBGrid(&window);
        // Fixed sizes keep the number of visible grid rows, and so the painted work, the same on
        // every run.
        grid->setFixedSize(673, 220);
        layout->addWidget(navigator);
        layout->addWidget(grid);
        grid->SetDataSource(&source);
        navigator->SetDataSource(&source);
        window.show();
        // Handles the show events now so the first timed Paint does not also pay for showing the
        // window.
        QApplication::processEvents();
    }
    // What the message loop does next: lays the grid out and paints it.
    void Paint()
    {
        QApplication::processEvents();
        // repaint paints the viewport immediately instead of queuing an update, so the painting
        // falls inside the timed region.
        grid->View()->viewport()->repaint();
    }
    QString ActiveTitle() const
    {
        // Column 0 is TITLE, the table's first field, so this reads the active song's title as the
        // grid shows it.
        return grid->Model()->index(grid->Model()->ActiveRow(), 0).data().toString();
    }
};

void BM_GridFirstScreen(benchmark::State& state)
{
    SongGrid songs;
    for (auto _ : state) {
        // Only Open and the first paint are timed; the check, Close and the repaint of the empty
        // grid run paused so every iteration starts from a closed dataset.
        songs.dataSet.Open();
        songs.Paint();
        state.PauseTiming();
        if (songs.ActiveTitle() != QStringLiteral("Song number 1")) state.SkipWithError("wrong first screen");
        songs.dataSet.Close();
        songs.Paint();
        state.ResumeTiming();
    }
    // Reports how many rows the fixed-size grid shows, the amount of data the first screen needed.
    state.counters["rows"] = songs.grid->Model()->VisibleRows();
}

void BM_GridLastAfterNavigator(benchmark::State& state)
{
    SongGrid songs;
    songs.dataSet.Open();
    songs.Paint();
    QToolButton* last = songs.navigator->Button(dbfui::DBNavigator::NavigateButton::nbLast);
    for (auto _ : state) {
        // Clicks the navigator's "last" button as a user would, so the time covers the navigator,
        // dataset and grid together.
        last->click();
        songs.Paint();
        state.PauseTiming();
        if (songs.ActiveTitle() != QStringLiteral("Song number %1").arg(kGridSongs))
            state.SkipWithError("not on the last song");
        // Returning to the first song, untimed, makes every click travel the full 100,000 songs.
        songs.dataSet.First();
        songs.Paint();
        state.ResumeTiming();
    }
}

// "IMPORT Database \/" of the main window: 10,000 songs with their words.
void BM_ImportDatabase(benchmark::State& state)
{
    const fs::path drive = BenchDir() / "drive";
    const fs::path base = drive / "songmerge";
    // The folder layout under base that Form1 is given; every folder must exist before the form is
    // built.
    for (const char* folder : {"databases", "template", "hymnDeck"}) fs::create_directories(base / folder);
    // With zero songs this is an empty songs table with its memo file, copied fresh below before
    // every iteration.
    MakeSongTable((base / "template/songs.dbf").string(), 0);
    MakeSongTable((base / "databases/collection.dbf").string(), kImportSongs);
    // Points the form's drive at the scratch directory; the trailing 1 overwrites any value
    // already in the environment.
    setenv("SONGMERGE_DRIVE_C", drive.c_str(), 1);
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts with no backups folder and empty blank and hymnDeck tables, so
        // earlier imports leave nothing behind.
        fs::remove_all(base / "backups");
        for (const char* extension : {".dbf", ".dbt"})
            fs::copy_file(base / (std::string("template/songs") + extension),
                          base / (std::string("databases/blank") + extension), fs::copy_options::overwrite_existing);
        for (const char* extension : {".dbf", ".dbt"})
            fs::copy_file(base / (std::string("template/songs") + extension),
                          base / (std::string("hymnDeck/songs") + extension), fs::copy_options::overwrite_existing);
        // Form1 is given the base directory with a trailing slash.
        auto form = std::make_unique<songmerge::Form1>(base.string() + "/");
        form->show();
        form->Dbf1.Close();
        // Dbf1 must be closed before its table name can change; it is reopened on the 10,000-song
        // collection.
        form->Dbf1.SetTableName("collection.dbf");
        form->Dbf1.Open();
        QApplication::processEvents();
        state.ResumeTiming();
        // Only the import handler itself is timed; building the form and the record count check
        // run paused.
        form->Button1Click();
        state.PauseTiming();
        if (form->Dbf2.RecordCount() != kImportSongs) state.SkipWithError("songs missing");
        // The form and its datasets are destroyed untimed, before the next iteration copies over
        // their files.
        form.reset();
        state.ResumeTiming();
    }
    // An iteration-invariant rate divides 10,000 songs per iteration by the measured time, giving
    // songs per second.
    state.counters["songs/s"] = benchmark::Counter(kImportSongs, benchmark::Counter::kIsIterationInvariantRate);
}

QtMessageHandler g_qtDefaultHandler = nullptr;

// The offscreen platform says this of every window; nothing the figures need.
void QuietOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Drops only messages that start with this text; everything else reaches the handler that was
    // installed before.
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    g_qtDefaultHandler(type, context, message);
}

}  // namespace

BENCHMARK(BM_GridFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GridLastAfterNavigator)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ImportDatabase)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    // Installed first, so messages printed while the application starts are filtered as well.
    g_qtDefaultHandler = qInstallMessageHandler(QuietOffscreenNoise);
    // The platform plugin is chosen when the application object is built, so the offscreen default
    // must be set before it; a platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    dbfui::Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removes the generated tables and the import folders after every benchmark has run.
    fs::remove_all(BenchDir());
    return 0;
}
