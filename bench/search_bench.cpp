// Searching and walking through DbfDataset over a table of 1,000,000
// records: Locate with the field's index selected (a seek) and without (a
// scan), a walk of every record through Filter, and a walk of a key range
// of 10,000 records. The datasets open the table as programs do (shared,
// under the locking protocol) and, for comparison, exclusively.
#include "bench_support.h"
#include "dataset/dbf_dataset.h"
#include "index/index_engine.h"
#include "storage/dbf_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace dbf;

namespace {

// One million people; a range walk covers 10,000 consecutive NAME keys.
constexpr int kRecords = 1000000;
constexpr int kRangeRecords = 10000;

// NAME C12 ("K" and the record's number, in a shuffled order), AGE N3, CITY C20.
std::string Name(int i)
{
    char text[16];
    // Zero-padded to seven digits, so names sort as their numbers do: Name(42) is "K0000042",
    // eight of NAME's 12 bytes.
    std::snprintf(text, sizeof text, "K%07d", i);
    return text;
}

std::string BenchDir()
{
    static const std::string dir = bench::ScratchDir("dbf_search_bench");
    return dir;
}

// The table and its NAME tag, made once (the setup, not measured).
const std::string& MillionRecordTable()
{
    // Built on the first call and shared by every benchmark in the run.
    static const std::string path = [] {
        StartIndexEngine();
        const std::string file = BenchDir() + "/people.dbf";
        DbfFile table;
        bench::CreateTableOpen(table, file, TableFormat::tfDbase4, {{"NAME", 'C', 12}, {"AGE", 'N', 3}, {"CITY", 'C', 20}});
        table.CloseTable();

        // CreateTableOpen leaves the path set, so the same object reopens the new table
        // exclusively for the bulk write.
        table.SetAccessMode(FileAccessMode::amExclusiveExisting);
        table.OpenTable();
        std::vector<int> order(kRecords);
        for (int i = 0; i < kRecords; ++i) order[static_cast<size_t>(i)] = i;
        // Shuffling with seed 5 makes key order differ from physical order, so index seeks and
        // range walks land on scattered records.
        std::shuffle(order.begin(), order.end(), std::mt19937(5));
        const size_t length = static_cast<size_t>(table.RecordLength());
        std::vector<uint8_t> record(length, ' ');
        std::vector<uint8_t> chunk;
        for (int n = 0; n < kRecords; n += 10000) {
            chunk.clear();
            for (int i = n; i < n + 10000; ++i) {
                const int key = order[static_cast<size_t>(i)];
                // Byte 0 is the deletion flag, NAME takes bytes 1 to 12, AGE 13 to 15 and CITY 16
                // to 35; blanking the whole record first also blanks the unused tail of each
                // field.
                std::memset(record.data(), ' ', length);
                const std::string name = Name(key);
                std::memcpy(record.data() + 1, name.data(), name.size());
                char age[8];
                std::snprintf(age, sizeof age, "%3d", key % 100);
                std::memcpy(record.data() + 13, age, 3);
                const std::string city = "City" + std::to_string(key % 500);
                std::memcpy(record.data() + 16, city.data(), city.size());
                chunk.insert(chunk.end(), record.begin(), record.end());
            }
            // 100 blocks of 10,000 records are written straight to their offsets instead of being
            // appended one by one.
            table.WriteBytesAt(chunk.data(), static_cast<int32_t>(chunk.size()), table.RecordOffset(n + 1));
        }
        uint8_t* header = table.Header().Bytes();
        // Bytes 4 to 7 of the header hold the record count, least significant byte first.
        for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(kRecords) >> (8 * i));
        table.CloseTable();
        table.OpenTable();  // the count as the file holds it
        table.SaveHeader();
        table.CloseTable();

        DbfDataset maker;
        maker.SetTableName(file);
        // Builds the NAME tag that the indexed Locate and the range walk select.
        maker.AddIndex("NAME", "NAME");
        return file;
    }();
    return path;
}

std::unique_ptr<DbfDataset> OpenPeople(bool exclusive, const std::string& indexName)
{
    auto dataSet = std::make_unique<DbfDataset>();
    dataSet->SetTableName(MillionRecordTable());
    // Shared datasets open read-only, as a reading program would; exclusive ones open writable.
    dataSet->SetExclusive(exclusive);
    dataSet->SetReadOnly(!exclusive);
    dataSet->SetIndexName(indexName);
    dataSet->Open();
    return dataSet;
}

void LocateIndexed(benchmark::State& state, bool exclusive)
{
    auto dataSet = OpenPeople(exclusive, "NAME");
    std::mt19937 random(9);
    for (auto _ : state) {
        // Every number 0 to 999,999 was written exactly once, so every name asked for exists.
        const std::string name = Name(static_cast<int>(random() % kRecords));
        if (!dataSet->Locate("NAME", Variant(name))) state.SkipWithError("not found");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LocateIndexedShared(benchmark::State& state) { LocateIndexed(state, false); }
void BM_LocateIndexedExclusive(benchmark::State& state) { LocateIndexed(state, true); }

// Without the index: the scan reads records in physical order until one
// matches; the names asked for lie at the far end of the table.
void BM_LocateScan(benchmark::State& state)
{
    auto dataSet = OpenPeople(false, "");
    // Without an index, Last is the last physical record, so Locate must read all one million
    // records before matching.
    dataSet->Last();
    const std::string last = dataSet->FieldByName("NAME").AsString();
    dataSet->First();
    for (auto _ : state) {
        if (!dataSet->Locate("NAME", Variant(last))) state.SkipWithError("not found");
        // Rewinding lets the next iteration scan the whole table again.
        dataSet->First();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void FilteredWalk(benchmark::State& state, bool exclusive)
{
    auto dataSet = OpenPeople(exclusive, "");
    // With the trailing '*' matching any rest of the value, City150 to City199 are the only city
    // values whose key also has key % 100 of 50 or more: 50 of 500, one key in ten, which is the
    // 100,000 checked below.
    dataSet->SetFilterText("AGE >= 50 AND CITY = 'City1*'");
    dataSet->SetFiltered(true);
    long shown = 0;
    for (auto _ : state) {
        shown = 0;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) ++shown;
    }
    if (shown != 100000) state.SkipWithError(("filter shows " + std::to_string(shown)).c_str());
    // Counts every record the filter has to test, not only the 100,000 it shows.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_FilteredWalkShared(benchmark::State& state) { FilteredWalk(state, false); }
void BM_FilteredWalkExclusive(benchmark::State& state) { FilteredWalk(state, true); }

void RangeWalk(benchmark::State& state, bool exclusive)
{
    auto dataSet = OpenPeople(exclusive, "NAME");
    // Both ends are inclusive: K0500000 to K0509999 is exactly 10,000 names, all present.
    dataSet->SetRange(Variant(Name(500000)), Variant(Name(500000 + kRangeRecords - 1)));
    long shown = 0;
    for (auto _ : state) {
        shown = 0;
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next()) {
            // Reading AGE makes every visited record's field actually fetched.
            benchmark::DoNotOptimize(dataSet->FieldByName("AGE").AsInteger());
            ++shown;
        }
    }
    if (shown != kRangeRecords) state.SkipWithError(("range shows " + std::to_string(shown)).c_str());
    state.SetItemsProcessed(state.iterations() * kRangeRecords);
}

void BM_KeyRangeWalkShared(benchmark::State& state) { RangeWalk(state, false); }
void BM_KeyRangeWalkExclusive(benchmark::State& state) { RangeWalk(state, true); }

}  // namespace

BENCHMARK(BM_LocateIndexedShared)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LocateIndexedExclusive)->Unit(benchmark::kMicrosecond);
// Each scan reads the whole table, so three iterations are enough.
BENCHMARK(BM_LocateScan)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilteredWalkShared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FilteredWalkExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeyRangeWalkShared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyRangeWalkExclusive)->Unit(benchmark::kMillisecond);
