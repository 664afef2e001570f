// Appending 100,000 records of a five-field table (a memo on every tenth
// record) in the exclusive and the shared mode, and reading them all back.
// bench/python_dbf_compare.py does the same work with python3-dbf.
#include "platform/date_time.h"
#include "platform/stream.h"
#include "storage/dbf_file.h"
#include "storage/memo_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dbf;

namespace {

constexpr int kRecords = 100000;

std::string BenchDir()
{
    const auto dir = std::filesystem::temp_directory_path() / ("dbf_append_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

void CreateBenchTable(const std::string& path)
{
    DbfFieldDefs defs;
    defs.SetTableFormat(TableFormat::tfDbase3);
    struct F { const char* name; char letter; int size; int decimals; };
    for (const F& f : {F{"TITLE", 'C', 40, 0}, F{"COUNT", 'N', 10, 0}, F{"PRICE", 'N', 12, 2}, F{"BORN", 'D', 8, 0},
                       F{"NOTES", 'M', 10, 0}}) {
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(f.name);
        def.SetSize(f.size);
        def.SetPrecision(f.decimals);
        def.SetNativeFieldType(static_cast<uint8_t>(f.letter));
    }
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amExclusiveNew);
    table.SetTableFormat(TableFormat::tfDbase3);
    table.OpenTable();
    table.CreateTable(defs, 512);
    table.CloseTable();
}

void AppendAll(const std::string& path, FileAccessMode mode)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(mode);
    table.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    DateTime born = 0;
    TryEncodeDate(1990, 1, 1, born);
    for (int i = 0; i < kRecords; ++i) {
        table.InitializeRecord(record.data());
        const std::string title = "title " + std::to_string(i);
        table.WriteFieldValue(0, FieldType::ftString, record.data(), title.c_str());
        const int32_t count = i;
        table.WriteFieldValue(1, FieldType::ftInteger, record.data(), &count);
        const double price = i * 0.25;
        table.WriteFieldValue(2, FieldType::ftFloat, record.data(), &price);
        table.WriteFieldValue(3, FieldType::ftDate, record.data(), &born);
        if (i % 10 == 0) {
            std::string notes;
            for (int k = 0; k < 20; ++k) notes += "memo text " + std::to_string(i) + " ";
            MemoryStream stream;
            stream.WriteAt(0, notes.data(), static_cast<int64_t>(notes.size()));
            int32_t block = 0;
            table.MemoStore()->SaveMemo(block, 0, stream);
            table.WriteFieldValue(4, FieldType::ftInteger, record.data(), &block);
        }
        table.AppendRecord(record.data());
    }
    table.CloseTable();
}

void BM_Append(benchmark::State& state, FileAccessMode mode)
{
    const std::string dir = BenchDir();
    const std::string path = dir + "/bench.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        CreateBenchTable(path);
        state.ResumeTiming();
        AppendAll(path, mode);
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(dir);
}

void BM_AppendExclusive(benchmark::State& state) { BM_Append(state, FileAccessMode::amExclusiveExisting); }
void BM_AppendShared(benchmark::State& state) { BM_Append(state, FileAccessMode::amSharedExisting); }

void BM_ReadAll(benchmark::State& state)
{
    const std::string dir = BenchDir();
    const std::string path = dir + "/bench.dbf";
    CreateBenchTable(path);
    AppendAll(path, FileAccessMode::amExclusiveExisting);
    for (auto _ : state) {
        DbfFile table;
        table.SetPathName(path);
        table.SetAccessMode(FileAccessMode::amSharedReadOnly);
        table.OpenTable();
        std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
        std::vector<char> title(41);
        int64_t total = 0;
        int64_t memoBytes = 0;
        MemoryStream notes;
        const int32_t count = table.CountRecords();
        for (int32_t n = 1; n <= count; ++n) {
            table.FetchRecord(n, record.data());
            table.ReadFieldByIndex(0, FieldType::ftString, title.data(), record.data());
            int32_t value = 0;
            table.ReadFieldByIndex(1, FieldType::ftInteger, &value, record.data());
            double price = 0;
            table.ReadFieldByIndex(2, FieldType::ftFloat, &price, record.data());
            DateTime born = 0;
            table.ReadFieldByIndex(3, FieldType::ftDate, &born, record.data());
            int32_t block = 0;
            if (table.ReadFieldByIndex(4, FieldType::ftInteger, &block, record.data()) && block != 0) {
                table.MemoStore()->LoadMemo(block, notes);
                memoBytes += notes.Size();
            }
            total += value;
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(memoBytes);
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_AppendExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AppendShared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAll)->Unit(benchmark::kMillisecond)->Iterations(3);
