// FoxPro .cdx tags against MDX tags over the same records: seeks and walks
// of the largest sample .cdx (CodeBase's speed demo, 39,000 records, a
// character and a numeric tag) through its tag cursor, and the same work on
// MDX tags the engine builds over a dBase IV copy of the table; then walks
// of both through DbfDataset, opened read-only as programs open it. The
// tags are read with the tables opened exclusively (pages kept between
// operations) and shared (read again for each search). Last, 100,000
// appends to a table with three .cdx tags against the same appends to a
// table with three MDX tags of the same expressions, in batches of 1,000
// and one by one.
#include "bench_support.h"
#include "dataset/dbf_dataset.h"
#include "index/cdx_file.h"
#include "index/cdx_table.h"
#include "index/cdx_tag_cursor.h"
#include "index/cdx_tags.h"
#include "index/index_cursor.h"
#include "index/index_engine.h"
#include "index/index_file.h"
#include "index/table_indexes.h"
#include "storage/dbf_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace dbf;

namespace {

namespace fs = std::filesystem;

constexpr int kSeeks = 4096;
const char* const kSample = "/testdata/cdx/codebase/CodeBaseServer2020_development_SpeedDemo_VER1_CB6DEMO";

struct Tables {
    std::string cdxTable;  // the sample with its .cdx
    std::string mdxTable;  // the same records in a dBase IV table with an .mdx
    int32_t records = 0;
};

// The sample copied, and its twin with MDX tags LOCTAG (LOCATION) and
// WEITAG (WEIGHT), made once (the setup, not measured).
const Tables& BenchTables()
{
    static const Tables tables = [] {
        StartIndexEngine();
        const std::string dir = bench::ScratchDir("dbf_cdx_bench");
        Tables made;
        made.cdxTable = dir + "/demo.dbf";
        fs::copy_file(std::string(DBF_SHARED_DIR) + kSample + ".DBF", made.cdxTable, fs::copy_options::overwrite_existing);
        fs::copy_file(std::string(DBF_SHARED_DIR) + kSample + ".CDX", dir + "/demo.cdx", fs::copy_options::overwrite_existing);

        DbfFile source;
        source.SetPathName(made.cdxTable);
        source.SetAccessMode(FileAccessMode::amSharedReadOnly);
        source.OpenTable();
        made.records = source.CountRecords();
        const auto length = static_cast<size_t>(source.RecordLength());
        std::vector<uint8_t> records(length * static_cast<size_t>(made.records));
        for (int32_t i = 0; i < made.records; ++i) source.FetchRecord(i + 1, records.data() + length * static_cast<size_t>(i));
        source.CloseTable();

        made.mdxTable = dir + "/twin.dbf";
        fs::remove(dir + "/twin.mdx");
        DbfFile twin;
        bench::CreateTableOpen(twin, made.mdxTable, TableFormat::tfDbase4,
                               {{"LOCATION", 'C', 10}, {"LENGTH", 'N', 2}, {"WIDTH", 'N', 2}, {"HEIGHT", 'N', 2},
                                {"WEIGHT", 'N', 3}, {"QUANTITY", 'N', 2}, {"COLOUR", 'C', 6}});
        if (static_cast<size_t>(twin.RecordLength()) != length) std::abort();
        twin.WriteBytesAt(records.data(), static_cast<int32_t>(records.size()), twin.RecordOffset(1));
        uint8_t* header = twin.Header().Bytes();
        for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(made.records) >> (8 * i));
        twin.CloseTable();
        twin.SetAccessMode(FileAccessMode::amExclusiveExisting);
        twin.OpenTable();
        OpenOrCreateIndex(twin, "LOCTAG", "LOCATION", {}, true);
        OpenOrCreateIndex(twin, "WEITAG", "WEIGHT", {}, true);
        twin.CloseTable();
        return made;
    }();
    return tables;
}

std::unique_ptr<DbfFile> OpenTable(const std::string& path, FileAccessMode mode)
{
    auto table = std::make_unique<DbfFile>();
    table->SetPathName(path);
    // Exclusively, as a program that keeps the .cdx up to date opens it.
    table->SetIgnoreCdx(true);
    table->SetAccessMode(mode);
    table->OpenTable();
    return table;
}

// The tag cursor of either kind, with the key format of its keys.
struct Opened {
    std::unique_ptr<DbfFile> table;
    std::unique_ptr<CdxFile> cdx;
    std::unique_ptr<CdxTagCursor> cdxTag;
    TagCursor* cursor = nullptr;
    IndexKeyFormat format;
    IndexFile* mdx = nullptr;
};

Opened OpenTag(bool cdx, const std::string& tag, FileAccessMode mode)
{
    const Tables& tables = BenchTables();
    Opened opened;
    if (cdx) {
        opened.table = OpenTable(tables.cdxTable, mode);
        opened.cdx = OpenStructuralCdx(*opened.table);
        const CdxTagInfo* info = opened.cdx->FindTag(tag);
        opened.cdxTag = std::make_unique<CdxTagCursor>(*opened.cdx, *info, *opened.table);
        opened.cursor = opened.cdxTag.get();
        opened.format = KeyFormatOf(*info);
    } else {
        opened.table = OpenTable(tables.mdxTable, mode);
        opened.mdx = ProductionIndexOf(*opened.table);
        opened.mdx->SelectTagByName(tag);
        opened.cursor = &opened.mdx->Cursor();
        opened.format = KeyFormatOf(*opened.mdx);
    }
    return opened;
}

void BM_Walk(benchmark::State& state, bool cdx, const char* tag, bool shared = false)
{
    Opened opened = OpenTag(cdx, tag, shared ? FileAccessMode::amSharedReadOnly : FileAccessMode::amExclusiveExisting);
    int64_t entries = 0;
    for (auto _ : state) {
        opened.cursor->GoStart();
        while (opened.cursor->GoNext()) ++entries;
    }
    if (entries != static_cast<int64_t>(state.iterations()) * BenchTables().records)
        state.SkipWithError("the walk missed entries");
    state.counters["entries/s"] = benchmark::Counter(static_cast<double>(entries), benchmark::Counter::kIsRate);
}

// Seeks of the keys of random records (each is there).
void BM_Seek(benchmark::State& state, bool cdx, const char* tag, const char* field, bool shared = false)
{
    Opened opened = OpenTag(cdx, tag, shared ? FileAccessMode::amSharedReadOnly : FileAccessMode::amExclusiveExisting);
    const DbfFieldDef* def = opened.table->FindField(field);
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> keys;
    std::vector<uint8_t> record(static_cast<size_t>(opened.table->RecordLength()));
    for (int i = 0; i < kSeeks; ++i) {
        opened.table->FetchRecord(1 + static_cast<int32_t>(random() % static_cast<uint32_t>(BenchTables().records)),
                                  record.data());
        const std::string text(reinterpret_cast<const char*>(record.data() + def->FieldOffset()),
                               static_cast<size_t>(def->Size()));
        std::vector<uint8_t> key = def->NativeFieldType() == 'C' ? TextToKey(opened.format, text)
                                                                 : NumberToKey(opened.format, std::atof(text.c_str()));
        if (opened.mdx && opened.format.layout == IndexKeyFormat::Layout::Text)
            opened.mdx->TranslateKeyText(key.data(), key.data());
        keys.push_back(std::move(key));
    }
    size_t found = 0, next = 0;
    for (auto _ : state) {
        found += opened.cursor->SeekKey(keys[next].data(), SearchMode::SeekEqual) ? 1 : 0;
        if (++next == keys.size()) next = 0;
    }
    if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a key was not found");
}

// Every record in the tag's order through the dataset (records read,
// scroll positions kept), both tables opened read-only.
void BM_DatasetWalk(benchmark::State& state, bool cdx, const char* tag)
{
    const Tables& tables = BenchTables();
    DbfDataset dataSet;
    dataSet.SetTableName(cdx ? tables.cdxTable : tables.mdxTable);
    dataSet.SetReadOnly(true);
    dataSet.Open();
    dataSet.SetIndexName(tag);
    int64_t records = 0;
    for (auto _ : state) {
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) ++records;
    }
    if (records != static_cast<int64_t>(state.iterations()) * tables.records) state.SkipWithError("the walk missed records");
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

constexpr int kAppends = 100000;
constexpr int kAppendBatch = 1000;

// The three tags of the append benchmark, the same for both kinds.
const std::pair<const char*, const char*> kAppendTags[] = {
    {"TITLE", "UPPER(TITLE)"}, {"PLAYS", "PLAYS"}, {"ADDED", "ADDED"}};

// Record i of the appends: TITLE C(24), PLAYS N(8), ADDED D(8).
void AppendRecordImage(int i, uint8_t* record)
{
    std::memset(record, ' ', 41);
    const std::string title = "Song " + std::to_string((i * 7919) % 50021);
    std::memcpy(record + 1, title.data(), title.size());
    const std::string plays = std::to_string(i % 997);
    std::memcpy(record + 25 + 8 - plays.size(), plays.data(), plays.size());
    const std::string added =
        "20" + std::to_string(10 + i % 15) + "0" + std::to_string(1 + i % 9) + std::to_string(10 + i % 19);
    std::memcpy(record + 33, added.data(), 8);
}

// An empty table of those fields with the three tags (a FoxPro table and
// its .cdx, or a dBase IV table and its .mdx), closed.
void MakeAppendTable(const std::string& path, bool cdx)
{
    fs::remove(path);
    fs::path index = path;
    fs::remove(index.replace_extension(cdx ? ".cdx" : ".mdx"));
    DbfFile table;
    bench::CreateTableOpen(table, path, cdx ? TableFormat::tfFoxPro : TableFormat::tfDbase4,
                           {{"TITLE", 'C', 24}, {"PLAYS", 'N', 8}, {"ADDED", 'D', 8}});
    if (table.RecordLength() != 41) std::abort();
    table.CloseTable();
    table.SetAccessMode(FileAccessMode::amExclusiveExisting);
    table.SetIgnoreCdx(cdx);
    table.OpenTable();
    for (const auto& [name, expression] : kAppendTags) {
        if (cdx) CreateCdxTag(table, {name, expression, "", false, false, false});
        else OpenOrCreateIndex(table, name, expression, {}, true);
    }
    table.CloseTable();
}

// 100,000 appends to the empty table, exclusively; each iteration starts
// from a new table (made outside the measured time).
void BM_Append(benchmark::State& state, bool cdx, bool batches)
{
    StartIndexEngine();
    const std::string path = bench::ScratchDir("dbf_cdx_bench") + (cdx ? "/appendc.dbf" : "/appendm.dbf");
    std::vector<uint8_t> records(41 * static_cast<size_t>(kAppends));
    for (int i = 0; i < kAppends; ++i) AppendRecordImage(i, records.data() + 41 * static_cast<size_t>(i));
    std::vector<int32_t> numbers;
    for (auto _ : state) {
        state.PauseTiming();
        MakeAppendTable(path, cdx);
        DbfFile table;
        table.SetPathName(path);
        table.SetAccessMode(FileAccessMode::amExclusiveExisting);
        state.ResumeTiming();
        table.OpenTable();
        for (int i = 0; i < kAppends; i += batches ? kAppendBatch : 1) {
            uint8_t* at = records.data() + 41 * static_cast<size_t>(i);
            if (batches) table.AppendRecords(at, kAppendBatch, numbers);
            else table.AppendRecord(at);
        }
        table.CloseTable();
        state.PauseTiming();
        table.SetAccessMode(FileAccessMode::amSharedReadOnly);
        table.OpenTable();
        if (table.CountRecords() != kAppends) state.SkipWithError("records went missing");
        table.CloseTable();
        state.ResumeTiming();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(kAppends) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Walk, MdxText, false, "LOCTAG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, CdxText, true, "LOCTAG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, MdxNumber, false, "WEITAG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, CdxNumber, true, "WEITAG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, MdxText, false, "LOCTAG", "LOCATION");
BENCHMARK_CAPTURE(BM_Seek, CdxText, true, "LOCTAG", "LOCATION");
BENCHMARK_CAPTURE(BM_Seek, MdxNumber, false, "WEITAG", "WEIGHT");
BENCHMARK_CAPTURE(BM_Seek, CdxNumber, true, "WEITAG", "WEIGHT");
// Shared read-only: other programs may write the index meanwhile.
BENCHMARK_CAPTURE(BM_Walk, MdxTextShared, false, "LOCTAG", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Walk, CdxTextShared, true, "LOCTAG", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Seek, MdxTextShared, false, "LOCTAG", "LOCATION", true);
BENCHMARK_CAPTURE(BM_Seek, CdxTextShared, true, "LOCTAG", "LOCATION", true);
BENCHMARK_CAPTURE(BM_DatasetWalk, MdxText, false, "LOCTAG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DatasetWalk, CdxText, true, "LOCTAG")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Append, MdxBatches, false, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Append, CdxBatches, true, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Append, MdxSingles, false, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Append, CdxSingles, true, false)->Unit(benchmark::kMillisecond)->Iterations(1);
