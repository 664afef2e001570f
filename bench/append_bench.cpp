// The storage engine's work on a table of NAME C(30), CITY C(20), AGE N(3),
// BORN D and NOTES M (a memo on every tenth record), at 100,000 and
// 1,000,000 records: creating the table and appending in the exclusive
// mode, in the shared mode one record at a time and in batches, reading
// every field and memo back, and reading the files' bytes as they lie (what
// `cat` does), the floor under any reader. bench/compare_programs.py times
// the same work done by dbftool and by other programs.
#include "bench_support.h"
#include "platform/date_time.h"
#include "platform/stream.h"
#include "storage/dbf_file.h"
#include "storage/memo_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace dbf;

namespace {

std::string BenchDir()
{
    const char* base = std::getenv("DBF_BENCH_DIR");
    return bench::ScratchDir("dbf_append_bench", base ? std::filesystem::path(base) : std::filesystem::temp_directory_path());
}

struct Folder {
    std::string dir = BenchDir();
    std::string table = dir + "/people.dbf";
    ~Folder() { std::filesystem::remove_all(dir); }
};

void CreateBenchTable(const std::string& path)
{
    DbfFile table;
    bench::CreateTableOpen(table, path, TableFormat::tfDbase4,
                           {{"NAME", 'C', 30}, {"CITY", 'C', 20}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"NOTES", 'M', 10}});
    table.CloseTable();
}

const char* const kCities[] = {"Amsterdam", "Bergen", "Cork", "Dresden", "Evora", "Fes", "Graz"};

// Record i's values, its memo stored at once when it has one.
void FillRecord(DbfFile& table, int i, uint8_t* record)
{
    table.InitializeRecord(record);
    const std::string name = "Person number " + std::to_string(i);
    table.WriteFieldValue(0, FieldType::ftString, record, name.c_str());
    table.WriteFieldValue(1, FieldType::ftString, record, kCities[i % 7]);
    const int32_t age = i % 100;
    table.WriteFieldValue(2, FieldType::ftInteger, record, &age);
    DateTime born = 0;
    TryEncodeDate(1930 + i % 80, 1 + i % 12, 1 + i % 28, born);
    table.WriteFieldValue(3, FieldType::ftDate, record, &born);
    if (i % 10 == 0) {
        std::string notes;
        for (int k = 0; k < 12; ++k) notes += "memo text " + std::to_string(i) + " ";
        bench::StoreMemo(table, 4, record, notes);
    }
}

enum class Way { Exclusive, Shared, SharedBatch };

void AppendAll(const std::string& path, int records, Way way)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(way == Way::Exclusive ? FileAccessMode::amExclusiveExisting : FileAccessMode::amSharedExisting);
    table.OpenTable();
    const size_t length = static_cast<size_t>(table.RecordLength());
    constexpr int kBatch = 1000;
    std::vector<uint8_t> batch(length * kBatch);
    for (int i = 0; i < records;) {
        if (way != Way::SharedBatch) {
            FillRecord(table, i, batch.data());
            table.AppendRecord(batch.data());
            ++i;
            continue;
        }
#ifndef DBF_BENCH_NO_BATCH
        const int count = std::min(kBatch, records - i);
        for (int k = 0; k < count; ++k) FillRecord(table, i + k, batch.data() + static_cast<size_t>(k) * length);
        std::vector<int32_t> numbers;
        table.AppendRecords(batch.data(), count, numbers);
        i += count;
#endif
    }
    table.CloseTable();
}

void SetCounters(benchmark::State& state)
{
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CreateAppend(benchmark::State& state, Way way)
{
    Folder folder;
    for (auto _ : state) {
        CreateBenchTable(folder.table);
        AppendAll(folder.table, static_cast<int>(state.range(0)), way);
    }
    SetCounters(state);
}

void BM_CreateAppendExclusive(benchmark::State& state) { BM_CreateAppend(state, Way::Exclusive); }
void BM_CreateAppendShared(benchmark::State& state) { BM_CreateAppend(state, Way::Shared); }
void BM_CreateAppendSharedBatch(benchmark::State& state) { BM_CreateAppend(state, Way::SharedBatch); }

// Every field of every record and every memo, in physical order, the table
// open shared read-only as a dump opens it.
void BM_ReadAll(benchmark::State& state)
{
    Folder folder;
    CreateBenchTable(folder.table);
    AppendAll(folder.table, static_cast<int>(state.range(0)), Way::Exclusive);
    for (auto _ : state) {
        DbfFile table;
        table.SetPathName(folder.table);
        table.SetAccessMode(FileAccessMode::amSharedReadOnly);
        table.OpenTable();
        std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
        char name[31];
        char city[21];
        int64_t total = 0;
        int64_t memoBytes = 0;
        MemoryStream notes;
        const int32_t count = table.CountRecords();
        for (int32_t n = 1; n <= count; ++n) {
            table.FetchRecord(n, record.data());
            table.ReadFieldByIndex(0, FieldType::ftString, name, record.data());
            table.ReadFieldByIndex(1, FieldType::ftString, city, record.data());
            int32_t age = 0;
            table.ReadFieldByIndex(2, FieldType::ftInteger, &age, record.data());
            DateTime born = 0;
            table.ReadFieldByIndex(3, FieldType::ftDate, &born, record.data());
            int32_t block = 0;
            if (table.ReadFieldByIndex(4, FieldType::ftInteger, &block, record.data()) && block != 0) {
                table.MemoStore()->LoadMemo(block, notes);
                memoBytes += notes.Size();
            }
            total += age + static_cast<int64_t>(born) + name[0] + city[0];
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(memoBytes);
    }
    SetCounters(state);
}

// The bytes of the table and memo files read in large blocks, as `cat` does.
void BM_RawRead(benchmark::State& state)
{
    Folder folder;
    CreateBenchTable(folder.table);
    AppendAll(folder.table, static_cast<int>(state.range(0)), Way::Exclusive);
    std::vector<char> buffer(128 * 1024);
    for (auto _ : state) {
        int64_t bytes = 0;
        for (const std::string& path : {folder.table, folder.dir + "/people.dbt"}) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) bytes += n;
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
    SetCounters(state);
}

}  // namespace

BENCHMARK(BM_CreateAppendExclusive)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CreateAppendShared)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);
#ifndef DBF_BENCH_NO_BATCH
BENCHMARK(BM_CreateAppendSharedBatch)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
#endif
BENCHMARK(BM_ReadAll)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
