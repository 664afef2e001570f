// Evaluation speed of a filter and an index key compiled by the table-bound
// parser over a million record images held in memory, of a table with NAME
// C(30), AGE N(3) and BORN D. The table's header is written to a temporary
// file; the records never touch the disk.
#include "expr/dbf_parser.h"
#include "platform/byte_order.h"
#include "storage/dbf_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Record images built once and evaluated on each pass; items processed counts this many per
// iteration.
constexpr int kRecords = 1000000;

struct FieldLayout {
    const char* name;
    char letter;
    uint8_t length;
};
constexpr FieldLayout kFields[] = {{"NAME", 'C', 30}, {"AGE", 'N', 3}, {"BORN", 'D', 8}};

// A dBase III header with the three fields and no records.
std::vector<uint8_t> HeaderBytes()
{
    // Byte 0 marks a dBase III table without memo; bytes 1 to 3 hold the last-update date and byte
    // 29 the language driver id; the record count at bytes 4 to 7 stays zero.
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 0x03;
    bytes[1] = 124;
    bytes[2] = 1;
    bytes[3] = 1;
    bytes[29] = 0x57;
    // Starts at 1 for the deletion flag that begins each record: 1 + 30 + 3 + 8 = 42.
    uint16_t recordLength = 1;
    for (const FieldLayout& f : kFields) {
        // Each field descriptor is 32 bytes: the name from byte 0, the type letter at byte 11 and
        // the length at byte 16.
        uint8_t d[32] = {};
        std::memcpy(d, f.name, std::strlen(f.name));
        d[11] = static_cast<uint8_t>(f.letter);
        d[16] = f.length;
        bytes.insert(bytes.end(), d, d + 32);
        recordLength = static_cast<uint16_t>(recordLength + f.length);
    }
    bytes.push_back(0x0D);
    // The header length is taken before 0x1A is pushed: 32 + 3 × 32 + 1 = 129, so the end marker
    // lies outside the header.
    dbf::WriteLE16(bytes.data() + 8, static_cast<uint16_t>(bytes.size()));
    dbf::WriteLE16(bytes.data() + 10, recordLength);
    bytes.push_back(0x1A);
    return bytes;
}

struct Table {
    Table()
    {
        // mkdtemp fills in the XXXXXX in place, which is why the pattern is a writable array.
        char pattern[] = "/tmp/dbf_parser_bench.XXXXXX";
        folder = mkdtemp(pattern);
        const std::string path = folder + "/people.dbf";
        const std::vector<uint8_t> header = HeaderBytes();
        // The unnamed stream is closed at the end of this statement, so the header is on disk
        // before OpenTable reads it.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()),
                                                    static_cast<std::streamsize>(header.size()));
        file.SetPathName(path);
        file.SetAccessMode(dbf::FileAccessMode::amSharedReadOnly);
        file.OpenTable();
        MakeRecords();
    }
    ~Table()
    {
        file.CloseTable();
        std::filesystem::remove_all(folder);
    }

    void MakeRecords()
    {
        // Several names begin with Sm; smithson matches 'SM*' only once UPPER is applied.
        static const char* const names[] = {"Smith", "smithson", "Jones", "Smart", "Brown", "Small",
                                            "Taylor", "Sm", "Williams", "Smyth", "Davies", "Evans"};
        length = static_cast<size_t>(file.RecordLength());
        images.resize(length * kRecords);
        const dbf::DbfFieldDef& name = *file.FindField("NAME");
        const dbf::DbfFieldDef& age = *file.FindField("AGE");
        const dbf::DbfFieldDef& born = *file.FindField("BORN");
        std::mt19937 random(7);
        for (int i = 0; i < kRecords; ++i) {
            uint8_t* record = Record(i);
            file.InitializeRecord(record);
            const std::string text = names[random() % std::size(names)] + std::to_string(random() % 1000);
            std::memcpy(record + name.FieldOffset(), text.data(), text.size());
            char buffer[16];
            // %3u right-aligns the age in the field's three characters, e.g. 7 becomes two spaces
            // followed by 7; ages run from 0 to 89.
            std::snprintf(buffer, sizeof buffer, "%3u", static_cast<unsigned>(random() % 90));
            std::memcpy(record + age.FieldOffset(), buffer, 3);
            // YYYYMMDD with years 1920 to 2009 and days only up to 28, so every date is valid.
            std::snprintf(buffer, sizeof buffer, "%04u%02u%02u", 1920 + static_cast<unsigned>(random() % 90),
                          1 + static_cast<unsigned>(random() % 12), 1 + static_cast<unsigned>(random() % 28));
            std::memcpy(record + born.FieldOffset(), buffer, 8);
        }
    }
    // Images lie back to back: with 42-byte records, record 2 starts at byte 84.
    uint8_t* Record(int i) { return images.data() + static_cast<size_t>(i) * length; }

    std::string folder;
    dbf::DbfFile file;
    size_t length = 0;
    std::vector<uint8_t> images;
};

Table& TestTable()
{
    // Made on first use, so the header file and the million images are built once, before the
    // first timed loop, and removed at exit.
    static Table table;
    return table;
}

// As a dataset compiles its filter with default options: text fields trimmed
// and translated, partial comparison, case sensitive.
void BM_DbfParserFilter(benchmark::State& state)
{
    Table& table = TestTable();
    dbf::DbfParser parser(&table.file);
    parser.SetRawTextFields(false);
    parser.SetPartialCompare(true);
    parser.SetIgnoreCase(false);
    parser.SetExpression("UPPER(NAME) = 'SM*' AND AGE > 30");
    int64_t matches = 0;
    for (auto _ : state) {
        // Reset on each pass so the matches counter reports a single pass over the records.
        matches = 0;
        // The first byte of the result is added as this record's match.
        for (int i = 0; i < kRecords; ++i) matches += parser.EvaluateRecord(table.Record(i))[0];
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_DbfParserFilter)->Unit(benchmark::kMillisecond);

// As an index tag computes its keys: raw text fields.
void BM_DbfParserIndexKey(benchmark::State& state)
{
    Table& table = TestTable();
    dbf::DbfParser parser(&table.file);
    parser.SetExpression("UPPER(NAME)+DTOS(BORN)");
    // 38 is NAME's 30 characters plus the 8 from DTOS.
    if (parser.ResultWidth() != 38) state.SkipWithError("unexpected key width");
    uint64_t checksum = 0;
    for (auto _ : state) {
        // Byte 37, the last byte of the key, is summed to keep the evaluation from being dropped.
        for (int i = 0; i < kRecords; ++i) checksum += parser.EvaluateRecord(table.Record(i))[37];
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_DbfParserIndexKey)->Unit(benchmark::kMillisecond);

}  // namespace
