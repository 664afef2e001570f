// Evaluation speed of a compiled filter and index key over a million record
// values held in memory. Variables are re-pointed at each record, as
// table-bound field variables are.
#include "expr/plain_parser.h"
#include "platform/date_time.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// One million records, shared by both benchmarks; each loop below evaluates the expression once
// per record, so one iteration is one million evaluations.
constexpr int kRecords = 1000000;
constexpr int kNameSize = 30;

struct Records {
    std::vector<char> rawNames;      // kNameSize bytes each, blank padded
    std::vector<char> trimmedNames;  // kNameSize + 1 bytes each, zero-terminated
    std::vector<int32_t> ages;
    std::vector<double> born;
};

const Records& TestRecords()
{
    // Built on the first call to TestRecords, which each benchmark makes before its timing loop,
    // so generation is never measured; the fixed seed 7 gives the same records on every run.
    static const Records records = [] {
        static const char* const names[] = {"Smith", "smithson", "Jones", "Smart", "Brown", "Small",
                                            "Taylor", "Sm", "Williams", "Smyth", "Davies", "Evans"};
        Records r;
        // A name is a list entry plus up to three digits, e.g. "Smith" + "417" = 8 bytes; the
        // longest is 8 + 3 = 11, so it always fits the 30-byte slot, and the blank or zero fill
        // already supplies the padding and terminator.
        r.rawNames.assign(static_cast<size_t>(kRecords) * kNameSize, ' ');
        r.trimmedNames.assign(static_cast<size_t>(kRecords) * (kNameSize + 1), 0);
        std::mt19937 random(7);
        double base = 0;
        dbf::TryEncodeDate(1940, 1, 1, base);
        for (int i = 0; i < kRecords; ++i) {
            std::string name = names[random() % std::size(names)];
            name += std::to_string(random() % 1000);
            std::memcpy(&r.rawNames[static_cast<size_t>(i) * kNameSize], name.data(), name.size());
            std::memcpy(&r.trimmedNames[static_cast<size_t>(i) * (kNameSize + 1)], name.data(), name.size());
            r.ages.push_back(static_cast<int32_t>(random() % 90));
            // Each birth value is the encoded base plus 0 to 24,999.
            r.born.push_back(base + static_cast<double>(random() % 25000));
        }
        return r;
    }();
    return records;
}

void BM_Filter(benchmark::State& state)
{
    const Records& records = TestRecords();
    const char* name = nullptr;
    int32_t age = 0;
    dbf::ExpressionParser parser(true, true);
    parser.AddStringVar("NAME", &name);
    parser.AddIntegerVar("AGE", &age);
    parser.SetExpression("UPPER(NAME) = 'SM*' AND AGE > 30");
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        for (int i = 0; i < kRecords; ++i) {
            // The parser was bound to the addresses of name and age once, so re-pointing these
            // variables is all that changes between records before RunSteps.
            name = &records.trimmedNames[static_cast<size_t>(i) * (kNameSize + 1)];
            age = records.ages[static_cast<size_t>(i)];
            parser.RunSteps();
            // Adds the first byte of the result for each record; matches is reset every iteration
            // so the counter reports a single pass.
            matches += parser.ResultBuffer()[0];
        }
        benchmark::DoNotOptimize(matches);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["matches"] = static_cast<double>(matches);
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

void BM_IndexKey(benchmark::State& state)
{
    const Records& records = TestRecords();
    const char* name = nullptr;
    double born = 0;
    dbf::ExpressionParser parser;
    // The fixed-length variable reads exactly kNameSize bytes from the blank-padded rawNames,
    // which carry no terminator.
    parser.AddFixedStringVar("NAME", &name, kNameSize);
    parser.AddDateTimeVar("BORN", &born);
    parser.SetExpression("UPPER(NAME)+DTOS(BORN)");
    uint64_t checksum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            name = &records.rawNames[static_cast<size_t>(i) * kNameSize];
            born = records.born[static_cast<size_t>(i)];
            parser.RunSteps();
            // The key is 30 name bytes followed by the eight DTOS characters, so byte 37 is the
            // last of them; summing it makes every evaluation's result used.
            checksum += parser.ResultBuffer()[kNameSize + 7];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_IndexKey)->Unit(benchmark::kMillisecond);

}  // namespace
