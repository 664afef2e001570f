// The dataset against the engine under it: reading 1,000,000 records of a
// five-field table (a memo on every tenth) field by field, and appending
// 100,000 of them, once through the table file and once through DbfDataset
// (Next with Field::AsString or AsVariant; Append, the fields' setters, Post).
#include "bench_support.h"
#include "dataset/data_link.h"
#include "dataset/data_source.h"
#include "dataset/dbf_dataset.h"
#include "platform/date_time.h"
#include "platform/stream.h"
#include "storage/dbf_file.h"
#include "storage/memo_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace dbf;

namespace {

// Records in the shared read table; the read counters report this many records per iteration.
constexpr int kReadRecords = 1000000;
// Records each append benchmark adds to a new, empty table.
constexpr int kAppendRecords = 100000;

// Gives the same folder on every call within one process, so the read table, the append table and
// Cleanup all use it.
std::string BenchDir() { return bench::ScratchDir("dbf_dataset_bench"); }

void CreateBenchTable(const std::string& path)
{
    DbfFile table;
    // PRICE keeps 2 decimals, so the i * 0.25 written later is exact, e.g. 0.75 for i = 3.
    bench::CreateTableOpen(
        table, path, TableFormat::tfDbase3,
        {{"TITLE", 'C', 40}, {"COUNT", 'N', 10}, {"PRICE", 'N', 12, 2}, {"BORN", 'D', 8}, {"NOTES", 'M', 10}});
    table.CloseTable();
}

// Twenty copies of "memo text <i> ": for i = 0 each copy is 12 characters, 240 in all; for i = 10
// it is 260.
std::string Notes(int i)
{
    std::string notes;
    for (int k = 0; k < 20; ++k) notes += "memo text " + std::to_string(i) + " ";
    return notes;
}

void EngineAppend(const std::string& path, FileAccessMode mode, int records)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(mode);
    table.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    DateTime born = 0;
    // One date serves every record, so it is encoded once before the loop.
    TryEncodeDate(1990, 1, 1, born);
    for (int i = 0; i < records; ++i) {
        table.InitializeRecord(record.data());
        const std::string title = "title " + std::to_string(i);
        table.WriteFieldValue(0, FieldType::ftString, record.data(), title.c_str());
        const int64_t count = i;
        table.WriteFieldValue(1, FieldType::ftLargeint, record.data(), &count);
        const double price = i * 0.25;
        table.WriteFieldValue(2, FieldType::ftFloat, record.data(), &price);
        table.WriteFieldValue(3, FieldType::ftDate, record.data(), &born);
        // The memo is saved before AppendRecord, so the record is appended already holding its
        // block number; only every tenth record (i = 0, 10, 20 and so on) gets one.
        if (i % 10 == 0) bench::StoreMemo(table, 4, record.data(), Notes(i));
        table.AppendRecord(record.data());
    }
    table.CloseTable();
}

void DatasetAppend(const std::string& path, bool exclusive, int records)
{
    DbfDataset d;
    d.SetTableName(path);
    d.SetExclusive(exclusive);
    d.Open();
    // Fields are taken by position, in the order CreateBenchTable gives them.
    Field& title = d.Fields()[0];
    Field& count = d.Fields()[1];
    Field& price = d.Fields()[2];
    Field& born = d.Fields()[3];
    Field& notes = d.Fields()[4];
    DateTime date = 0;
    TryEncodeDate(1990, 1, 1, date);
    for (int i = 0; i < records; ++i) {
        d.Append();
        title.SetAsString("title " + std::to_string(i));
        count.SetAsLargeInt(i);
        price.SetAsFloat(i * 0.25);
        born.SetAsDateTime(date);
        // The other nine of every ten records leave NOTES unset.
        if (i % 10 == 0) notes.SetAsString(Notes(i));
        d.Post();
    }
    d.Close();
}

// The table every reading benchmark walks, made once.
const std::string& ReadTable()
{
    // Built on the first call, which each reading benchmark makes before its timed loop, so the
    // million appends are never measured and run once per process.
    static const std::string path = [] {
        const std::string p = BenchDir() + "/read.dbf";
        CreateBenchTable(p);
        EngineAppend(p, FileAccessMode::amExclusiveExisting, kReadRecords);
        return p;
    }();
    return path;
}

void BM_EngineRead(benchmark::State& state)
{
    const std::string& path = ReadTable();
    for (auto _ : state) {
        // Opening and closing happen inside each iteration, so their cost counts along with the
        // reads.
        DbfFile table;
        table.SetPathName(path);
        table.SetAccessMode(FileAccessMode::amSharedReadOnly);
        table.OpenTable();
        std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
        // Room for TITLE's 40 characters and one more.
        std::vector<char> title(41);
        int64_t total = 0;
        MemoryStream notes;
        const int32_t n = table.CountRecords();
        for (int32_t r = 1; r <= n; ++r) {
            table.FetchRecord(r, record.data());
            table.ReadFieldByIndex(0, FieldType::ftString, title.data(), record.data());
            int64_t count = 0;
            table.ReadFieldByIndex(1, FieldType::ftLargeint, &count, record.data());
            double price = 0;
            table.ReadFieldByIndex(2, FieldType::ftFloat, &price, record.data());
            DateTime born = 0;
            table.ReadFieldByIndex(3, FieldType::ftDate, &born, record.data());
            int32_t block = 0;
            // Only a nonzero block has a memo to load; the memo's size joins the total.
            if (table.ReadFieldByIndex(4, FieldType::ftInteger, &block, record.data()) && block != 0) {
                table.MemoStore()->LoadMemo(block, notes);
                total += notes.Size();
            }
            // Every value read goes into total, and DoNotOptimize keeps the reads from being
            // dropped as unused.
            total += count + static_cast<int64_t>(price) + title[0];
        }
        benchmark::DoNotOptimize(total);
    }
    // kIsIterationInvariantRate multiplies the count by the iterations and divides by the time,
    // giving records per second.
    state.counters["records/s"] = benchmark::Counter(kReadRecords, benchmark::Counter::kIsIterationInvariantRate);
}

template <typename Read>
void DatasetRead(benchmark::State& state, Read read)
{
    const std::string& path = ReadTable();
    for (auto _ : state) {
        DbfDataset d;
        d.SetTableName(path);
        d.SetReadOnly(true);
        d.Open();
        std::vector<Field*> fields;
        // Field pointers are gathered once per open, not looked up for each record.
        for (int i = 0; i < d.FieldCount(); ++i) fields.push_back(&d.Fields()[i]);
        int64_t total = 0;
        // The walk starts from the record that Open leaves current and stops at Eof.
        for (; !d.Eof(); d.Next())
            for (Field* field : fields) total += read(*field);
        benchmark::DoNotOptimize(total);
    }
    state.counters["records/s"] = benchmark::Counter(kReadRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DatasetReadAsString(benchmark::State& state)
{
    // Only the string's length is summed; the cost being measured is producing the string.
    DatasetRead(state, [](Field& f) { return static_cast<int64_t>(f.AsString().size()); });
}

void BM_DatasetReadAsVariant(benchmark::State& state)
{
    // The variant's type is summed as a number only to keep the call from being dropped.
    DatasetRead(state, [](Field& f) { return static_cast<int64_t>(f.AsVariant().Type()); });
}

// What a grid of 40 rows does on the million-record table: open it and read
// the first screen, then jump to the middle (as its scroll bar does) and read
// that screen. Only the rows shown are read.
void BM_GridScreens(benchmark::State& state)
{
    const std::string& path = ReadTable();
    // The link reads the rows it holds: it makes each one active in turn, sums the display text
    // lengths of all its fields, then restores the row that was active, so the caller's position
    // is unchanged.
    struct Grid : DataLink {
        int64_t ReadRows()
        {
            int64_t total = 0;
            const int saved = ActiveRecord();
            for (int row = 0; row < RecordCount(); ++row) {
                SetActiveRecord(row);
                for (int i = 0; i < DataSet()->FieldCount(); ++i) total += DataSet()->Fields()[i].DisplayText().size();
            }
            SetActiveRecord(saved);
            return total;
        }
    };
    for (auto _ : state) {
        DbfDataset d;
        d.SetTableName(path);
        DataSource source;
        source.SetDataSet(&d);
        Grid grid;
        // The buffer size is set before the link is attached and the dataset is opened.
        grid.SetBufferCount(40);
        grid.SetDataSource(&source);
        d.Open();
        int64_t total = grid.ReadRows();
        // Half the record count, 500,000 of the million, as dragging a scroll bar to the middle
        // would give.
        d.SetRecNo(d.RecordCount() / 2);
        total += grid.ReadRows();
        benchmark::DoNotOptimize(total);
    }
}

// The table is made again with timing paused, so each iteration measures only the appends into an
// empty table.
template <typename Append>
void AppendBench(benchmark::State& state, Append append)
{
    const std::string dir = BenchDir();
    const std::string path = dir + "/append.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        CreateBenchTable(path);
        state.ResumeTiming();
        append(path);
    }
    state.counters["records/s"] = benchmark::Counter(kAppendRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_EngineAppendShared(benchmark::State& state)
{
    AppendBench(state, [](const std::string& p) { EngineAppend(p, FileAccessMode::amSharedExisting, kAppendRecords); });
}

void BM_DatasetAppendShared(benchmark::State& state)
{
    AppendBench(state, [](const std::string& p) { DatasetAppend(p, false, kAppendRecords); });
}

void BM_EngineAppendExclusive(benchmark::State& state)
{
    AppendBench(state,
                [](const std::string& p) { EngineAppend(p, FileAccessMode::amExclusiveExisting, kAppendRecords); });
}

void BM_DatasetAppendExclusive(benchmark::State& state)
{
    AppendBench(state, [](const std::string& p) { DatasetAppend(p, true, kAppendRecords); });
}

// Removes the bench folder once everything has run.
struct Cleanup {
    // Runs at program exit; BenchDir gives the same path there, since the process id has not
    // changed.
    ~Cleanup() { std::filesystem::remove_all(BenchDir()); }
} cleanup;

}  // namespace

BENCHMARK(BM_EngineRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatasetReadAsString)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatasetReadAsVariant)->Unit(benchmark::kMillisecond)->Iterations(3);
// No fixed iteration count here: the library picks it, and microseconds suit reading two screens.
BENCHMARK(BM_GridScreens)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineAppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatasetAppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EngineAppendShared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatasetAppendShared)->Unit(benchmark::kMillisecond)->Iterations(3);
