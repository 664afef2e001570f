// The index engine over 1,000,000 records with a 30-byte character key:
// filling a new tag, exact seeks of random keys, a full walk of the tag;
// and appending 100,000 records to a table with three tags against the
// same appends without indexes. Tables under a Western European language
// driver collate through ICU; the same work on a table without a language
// driver (byte-wise keys) shows what the collation costs.
#include "bench_support.h"
#include "index/index_engine.h"
#include "index/index_file.h"
#include "index/key_collation.h"
#include "index/table_indexes.h"
#include "storage/dbf_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace dbf;

namespace {

// A million records, 100,000 random seeks and 100,000 appends; NAME, the key field, is 30 bytes
// wide.
constexpr int kRecords = 1000000;
constexpr int kSeeks = 100000;
constexpr int kAppends = 100000;
constexpr int kKeyWidth = 30;

std::string BenchDir()
{
    static const std::string dir = bench::ScratchDir("dbf_index_bench");
    return dir;
}

// A nonzero language id gives a dBase IV table that carries the driver; zero gives a dBase III
// table with byte-wise keys.
void CreateTable(const std::string& path, uint8_t languageId)
{
    DbfFile table;
    bench::CreateTableOpen(table, path, languageId ? TableFormat::tfDbase4 : TableFormat::tfDbase3,
                           {{"NAME", 'C', kKeyWidth}, {"CITY", 'C', 20}, {"NUM", 'N', 10}}, languageId);
    table.CloseTable();
}

// Record images of the bench table: random 30-character names (mixed case,
// a few accented letters), cities and numbers.
class RecordMaker {
public:
    // Next overwrites the single record_ buffer and returns it, so each pointer is valid only
    // until the following call; callers copy the bytes out.
    explicit RecordMaker(int32_t recordLength, unsigned seed) : random_(seed), record_(static_cast<size_t>(recordLength), ' ') {}

    const uint8_t* Next()
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xE4\xF6\xFC\xE9";
        // Byte 0 is the record's deletion flag; blank marks a live record.
        record_[0] = ' ';
        // Names run 8 to 29 characters; the rest of the 30-byte NAME field stays blank.
        const int length = 8 + static_cast<int>(random_() % 22);
        for (int i = 0; i < kKeyWidth; ++i)
            record_[1 + static_cast<size_t>(i)] = i < length ? static_cast<uint8_t>(letters[random_() % (sizeof letters - 1)]) : ' ';
        const std::string city = "City" + std::to_string(random_() % 500);
        // CITY occupies bytes 31 to 50; blanking it first keeps a shorter city from leaving
        // characters of the previous one.
        std::memset(record_.data() + 31, ' ', 20);
        std::memcpy(record_.data() + 31, city.data(), city.size());
        char number[16];
        // Values run from -1,000,000 to 999,999, at most eight characters, right-aligned in the
        // 10-byte NUM field at bytes 51 to 60.
        std::snprintf(number, sizeof number, "%10d", static_cast<int>(random_() % 2000000) - 1000000);
        std::memcpy(record_.data() + 51, number, 10);
        return record_.data();
    }

private:
    std::mt19937 random_;
    std::vector<uint8_t> record_;
};

// A table of kRecords records, written in large blocks (the setup, not measured).
std::string MillionRecordTable(uint8_t languageId)
{
    // One file per language id; a file made earlier in the run is reused, so the setup is paid
    // once for each.
    const std::string path = BenchDir() + "/million" + std::to_string(languageId) + ".dbf";
    if (std::filesystem::exists(path)) return path;
    CreateTable(path, languageId);
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amExclusiveExisting);
    table.OpenTable();
    RecordMaker maker(table.RecordLength(), 1);
    const size_t length = static_cast<size_t>(table.RecordLength());
    std::vector<uint8_t> chunk;
    // Writes 100 blocks of 10,000 records straight to their offsets, record n+1 being the first of
    // each block, without appending one by one.
    for (int n = 0; n < kRecords; n += 10000) {
        chunk.clear();
        for (int i = 0; i < 10000; ++i) {
            const uint8_t* record = maker.Next();
            chunk.insert(chunk.end(), record, record + length);
        }
        table.WriteBytesAt(chunk.data(), static_cast<int32_t>(chunk.size()), table.RecordOffset(n + 1));
    }
    const uint32_t count = kRecords;
    uint8_t* header = table.Header().Bytes();
    // Bytes 4 to 7 of the dBase header hold the record count, least significant byte first.
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    table.CloseTable();
    table.OpenTable();  // the count as the file holds it
    table.SaveHeader();
    table.CloseTable();
    return path;
}

std::unique_ptr<DbfFile> Open(const std::string& path, FileAccessMode mode)
{
    // Each open is preceded by StartIndexEngine.
    StartIndexEngine();
    auto table = std::make_unique<DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(mode);
    table->OpenTable();
    return table;
}

// The million-record table with its NAME tag, built once.
IndexFile& NameTag(uint8_t languageId, std::unique_ptr<DbfFile>& keep)
{
    const std::string path = MillionRecordTable(languageId);
    keep = Open(path, FileAccessMode::amExclusiveExisting);
    // Without a production index the NAME tag is created, then the table is closed and reopened so
    // the tag is read back from its file as later opens will.
    if (!ProductionIndexOf(*keep)) {
        OpenOrCreateIndex(*keep, "NAME", "NAME", {}, true);
        keep->CloseTable();
        keep = Open(path, FileAccessMode::amExclusiveExisting);
    }
    IndexFile* index = ProductionIndexOf(*keep);
    index->SelectTagByName("NAME");
    return *index;
}

void BM_BuildTag(benchmark::State& state, uint8_t languageId)
{
    const std::string path = MillionRecordTable(languageId);
    for (auto _ : state) {
        state.PauseTiming();
        // Deleting the index file in the paused section makes every iteration build the tag from
        // nothing.
        std::filesystem::remove(BenchDir() + "/million" + std::to_string(languageId) + ".mdx");
        auto table = Open(path, FileAccessMode::amExclusiveExisting);
        state.ResumeTiming();
        // Only the tag build is timed; closing the table afterwards is timed as well.
        OpenOrCreateIndex(*table, "NAME", "NAME", {}, true);
        table->CloseTable();
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BuildTagWesternEuropean(benchmark::State& state) { BM_BuildTag(state, 0x58); }
void BM_BuildTagBytewise(benchmark::State& state) { BM_BuildTag(state, 0); }

// Seeks on a table just opened (every page read from the file at its first
// visit), or with every page of the tag in the block cache already.
void BM_Seek(benchmark::State& state, uint8_t languageId, bool warm = false)
{
    std::unique_ptr<DbfFile> table;
    IndexFile& index = NameTag(languageId, table);
    // The warm case walks every key once beforehand so every page of the tag has been visited
    // before the seeks.
    if (warm) {
        index.Cursor().GoStart();
        while (index.Cursor().GoNext()) {
        }
    }
    // Keys of random records, as search keys (collation code page).
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    for (int i = 0; i < kSeeks; ++i) {
        // Picks records 1 to 1,000,000 at random with seed 5, then turns their NAME bytes into
        // search keys with TranslateKeyText.
        table->FetchRecord(1 + static_cast<int32_t>(random() % kRecords), record.data());
        // The key buffer has 16 bytes of room beyond the 30-byte field for TranslateKeyText's
        // output.
        std::vector<uint8_t> key(kKeyWidth + 16);
        index.TranslateKeyText(record.data() + 1, key.data());
        keys.push_back(std::move(key));
    }
    size_t found = 0;
    size_t next = 0;
    for (auto _ : state) {
        // With Iterations(kSeeks) each prepared key is sought exactly once; next wraps to 0 if
        // more iterations run.
        found += index.Cursor().SeekKey(keys[next].data(), SearchMode::SeekEqual) ? 1 : 0;
        if (++next == keys.size()) next = 0;
    }
    // Every key came from an existing record, so any miss means the seek failed.
    if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a key was not found");
}

void BM_SeekWesternEuropean(benchmark::State& state) { BM_Seek(state, 0x58); }
void BM_SeekBytewise(benchmark::State& state) { BM_Seek(state, 0); }
void BM_SeekWesternEuropeanWarm(benchmark::State& state) { BM_Seek(state, 0x58, true); }
void BM_SeekBytewiseWarm(benchmark::State& state) { BM_Seek(state, 0, true); }

// One comparison of a search key with a stored key, as a seek makes about
// twenty of them (five levels, a binary search of 28 entries in each).
void BM_KeyComparison(benchmark::State& state, bool locale)
{
    KeyCollation collation;
    // The locale case collates by the given locale and code pages; the other compares bytes under
    // the same code page.
    if (locale) collation.SetLocale(0x0809, 1252, 1252);
    else collation.SetBinary(1252);
    const char* a = "Mueller Hans-Peter            ";
    const char* b = "M\xFCller Hans                   ";
    // a is prepared once as the search key, so each timed CompareSearch measures only the
    // comparison with b.
    collation.PrepareSearch(reinterpret_cast<const uint8_t*>(a), kKeyWidth);
    int sum = 0;
    // Summing the results keeps every comparison's value in use.
    for (auto _ : state) sum += collation.CompareSearch(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), kKeyWidth);
    benchmark::DoNotOptimize(sum);
}

void BM_KeyComparisonLocale(benchmark::State& state) { BM_KeyComparison(state, true); }
void BM_KeyComparisonBytewise(benchmark::State& state) { BM_KeyComparison(state, false); }

void BM_WalkTag(benchmark::State& state, uint8_t languageId)
{
    std::unique_ptr<DbfFile> table;
    IndexFile& index = NameTag(languageId, table);
    for (auto _ : state) {
        int64_t count = 0;
        index.Cursor().GoStart();
        while (index.Cursor().GoNext()) ++count;
        // A full walk must visit exactly one key per record.
        if (count != kRecords) state.SkipWithError("the walk missed records");
    }
    state.counters["keys/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WalkTagWesternEuropean(benchmark::State& state) { BM_WalkTag(state, 0x58); }

// Appends one record at a time, or in batches of 1,000 (AppendRecords).
void BM_Append(benchmark::State& state, FileAccessMode mode, bool withTags, uint8_t languageId = 0x58, int batch = 1)
{
    const std::string path = BenchDir() + "/append.dbf";
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration recreates the table and removes its index file, so every run appends to
        // an empty table.
        std::filesystem::remove(BenchDir() + "/append.mdx");
        CreateTable(path, languageId);
        if (withTags) {
            // The three tags are made on the empty table in this inner scope; the table is then
            // opened again in the mode being measured.
            auto table = Open(path, FileAccessMode::amExclusiveExisting);
            OpenOrCreateIndex(*table, "NAME", "NAME", {}, true);
            OpenOrCreateIndex(*table, "CITYNAME", "CITY+NAME", {}, true);
            OpenOrCreateIndex(*table, "NUM", "NUM", {}, true);
        }
        auto table = Open(path, mode);
        RecordMaker maker(table->RecordLength(), 2);
        const size_t length = static_cast<size_t>(table->RecordLength());
        // Room for one batch; 100,000 appends run as 100 batches of 1,000 or 100,000 single
        // appends.
        std::vector<uint8_t> records(length * static_cast<size_t>(batch));
        std::vector<int32_t> numbers;
        state.ResumeTiming();
        for (int i = 0; i < kAppends; i += batch) {
            // Copies each record out of the maker because Next reuses its buffer.
            for (int j = 0; j < batch; ++j) std::memcpy(records.data() + length * static_cast<size_t>(j), maker.Next(), length);
            // A batch of 1 goes through AppendRecord; larger batches use AppendRecords, which
            // fills numbers.
            if (batch == 1) table->AppendRecord(records.data());
            else table->AppendRecords(records.data(), batch, numbers);
        }
        // Closing is timed too, so any work deferred to close counts toward the append figures.
        table->CloseTable();
    }
    state.counters["records/s"] = benchmark::Counter(kAppends, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AppendExclusiveNoIndex(benchmark::State& state) { BM_Append(state, FileAccessMode::amExclusiveExisting, false); }
void BM_AppendExclusiveThreeTags(benchmark::State& state) { BM_Append(state, FileAccessMode::amExclusiveExisting, true); }
void BM_AppendExclusiveThreeTagsBytewise(benchmark::State& state)
{
    BM_Append(state, FileAccessMode::amExclusiveExisting, true, 0);
}
void BM_AppendSharedNoIndex(benchmark::State& state) { BM_Append(state, FileAccessMode::amSharedExisting, false); }
void BM_AppendSharedThreeTags(benchmark::State& state) { BM_Append(state, FileAccessMode::amSharedExisting, true); }
void BM_AppendBatchExclusiveNoIndex(benchmark::State& state)
{
    BM_Append(state, FileAccessMode::amExclusiveExisting, false, 0x58, 1000);
}
void BM_AppendBatchExclusiveThreeTags(benchmark::State& state)
{
    BM_Append(state, FileAccessMode::amExclusiveExisting, true, 0x58, 1000);
}
void BM_AppendBatchSharedNoIndex(benchmark::State& state)
{
    BM_Append(state, FileAccessMode::amSharedExisting, false, 0x58, 1000);
}
void BM_AppendBatchSharedThreeTags(benchmark::State& state)
{
    BM_Append(state, FileAccessMode::amSharedExisting, true, 0x58, 1000);
}

struct Cleanup {
    ~Cleanup() { std::filesystem::remove_all(BenchDir()); }
} cleanup;

}  // namespace

BENCHMARK(BM_BuildTagWesternEuropean)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_BuildTagBytewise)->Unit(benchmark::kMillisecond)->Iterations(2);
// Iterations(kSeeks) runs each of the 100,000 prepared keys once, as the found check expects.
BENCHMARK(BM_SeekWesternEuropean)->Unit(benchmark::kNanosecond)->Iterations(kSeeks);
BENCHMARK(BM_SeekBytewise)->Unit(benchmark::kNanosecond)->Iterations(kSeeks);
BENCHMARK(BM_SeekWesternEuropeanWarm)->Unit(benchmark::kNanosecond)->Iterations(kSeeks);
BENCHMARK(BM_SeekBytewiseWarm)->Unit(benchmark::kNanosecond)->Iterations(kSeeks);
BENCHMARK(BM_KeyComparisonLocale);
BENCHMARK(BM_KeyComparisonBytewise);
BENCHMARK(BM_WalkTagWesternEuropean)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendExclusiveNoIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendExclusiveThreeTags)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendExclusiveThreeTagsBytewise)->Unit(benchmark::kMillisecond)->Iterations(2);
// The shared-mode appends run once each.
BENCHMARK(BM_AppendSharedNoIndex)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendSharedThreeTags)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AppendBatchExclusiveNoIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendBatchExclusiveThreeTags)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendBatchSharedNoIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AppendBatchSharedThreeTags)->Unit(benchmark::kMillisecond)->Iterations(1);
