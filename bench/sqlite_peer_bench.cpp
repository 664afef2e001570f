// SQLite beside index_bench, in-process through its C API with prepared
// statements and one transaction: the same 1,000,000 rows (random 30-letter
// names, cities, numbers) as index_bench's table, an index over NAME
// created, exact seeks of random names, and 100,000 inserts; and the rows of
// append_bench's table (NAME, CITY, AGE, BORN, NOTES), every column of every
// row read. Like with like: BM_SqliteCreateIndex against BM_BuildTag*,
// BM_SqliteSeek against BM_Seek*, BM_SqliteInsert against
// BM_AppendBatchExclusiveNoIndex, BM_SqliteReadAll against BM_ReadAll.
#include "bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kRecords = 1000000;
constexpr int kSeeks = 100000;
constexpr int kInserts = 100000;

// The folder's path is worked out once, on the first call, and each later call returns that same
// string, so million.db, insert.db and people.db all sit in one folder and are reused by every
// benchmark in the run.
std::string BenchDir()
{
    static const std::string dir = dbf::bench::ScratchDir("dbf_sqlite_bench");
    return dir;
}

// SQLITE_DONE and SQLITE_ROW are the normal results of sqlite3_step, so they pass along with
// SQLITE_OK; any other status throws with the connection's current error message, which ends the
// benchmark.
void Check(int status, sqlite3* db)
{
    if (status != SQLITE_OK && status != SQLITE_DONE && status != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// Owns one connection and closes it when it goes out of scope; copying is deleted so the handle is
// closed only once.
class Database {
public:
    explicit Database(const std::string& path) { Check(sqlite3_open(path.c_str(), &db_), db_); }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    void Run(const char* sql) { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr), db_); }
    sqlite3* Handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Holds one prepared statement on a connection it does not own; each function declares its
// Statement after the Database it uses, so the statement is finalized before the connection is
// closed.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) { Check(sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr), db); }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Handle() const { return statement_; }
    int Step()
    {
        const int status = sqlite3_step(statement_);
        Check(status, db_);
        return status;
    }
    // Rewinds the statement so it can be stepped again; the values bound before stay in place
    // until they are bound again.
    void Reset() { sqlite3_reset(statement_); }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Rows as index_bench makes its records: names of 8 to 29 letters (mixed
// case, a few accented in the table's code page), a city of 500, a number.
class RowMaker {
public:
    explicit RowMaker(unsigned seed) : random_(seed) {}
    // The length is 8 + (0..21), so 8 to 29 letters; the loop runs 30 times but draws from the
    // generator only while i < length, so a length of 12 takes 12 letters. sizeof letters - 1
    // leaves out the terminating null. The city runs from City0 to City499 and the number from
    // -1000000 to 999999.
    void Next(std::string& name, std::string& city, int& number)
    {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xE4\xF6\xFC\xE9";
        name.clear();
        const int length = 8 + static_cast<int>(random_() % 22);
        for (int i = 0; i < 30; ++i)
            if (i < length) name += letters[random_() % (sizeof letters - 1)];
        city = "City" + std::to_string(random_() % 500);
        number = static_cast<int>(random_() % 2000000) - 1000000;
    }

private:
    std::mt19937 random_;
};

// All rows go in one transaction, so SQLite commits once instead of once per row; a given seed
// always gives the same rows, 1 for the million-row table and 2 for the insert benchmark.
void Insert(Database& db, int count, unsigned seed)
{
    db.Run("BEGIN");
    Statement insert(db.Handle(), "INSERT INTO people(NAME, CITY, NUM) VALUES(?, ?, ?)");
    RowMaker maker(seed);
    std::string name, city;
    int number = 0;
    for (int i = 0; i < count; ++i) {
        maker.Next(name, city, number);
        // SQLITE_STATIC tells SQLite not to copy the text; name and city are not changed again
        // until the next Next call, which comes after Step and Reset.
        sqlite3_bind_text(insert.Handle(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert.Handle(), 2, city.data(), static_cast<int>(city.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert.Handle(), 3, number);
        insert.Step();
        insert.Reset();
    }
    db.Run("COMMIT");
}

const char* kCreateTable = "CREATE TABLE people(NAME TEXT, CITY TEXT, NUM INTEGER)";

// The million rows, made once.
std::string MillionRowDatabase()
{
    const std::string path = BenchDir() + "/million.db";
    // An existing file is returned as it is, without looking at its contents, so the million rows
    // are built only on the first call of a run.
    if (std::filesystem::exists(path)) return path;
    Database db(path);
    db.Run(kCreateTable);
    Insert(db, kRecords, 1);
    return path;
}

// The drop runs with timing paused, on its own connection that is closed before timing resumes.
// The timed part is opening a connection and building the index over kRecords rows.
// kIsIterationInvariantRate multiplies kRecords by the iterations and divides by the time: 2
// builds in 1.6 s give 1,250,000 records/s.
void BM_SqliteCreateIndex(benchmark::State& state)
{
    const std::string path = MillionRowDatabase();
    for (auto _ : state) {
        state.PauseTiming();
        {
            Database db(path);
            db.Run("DROP INDEX IF EXISTS name_index");
        }
        state.ResumeTiming();
        Database db(path);
        db.Run("CREATE INDEX name_index ON people(NAME)");
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SqliteSeek(benchmark::State& state)
{
    const std::string path = MillionRowDatabase();
    Database db(path);
    // The index may be left over from BM_SqliteCreateIndex; if not, it is built here, before
    // timing starts.
    db.Run("CREATE INDEX IF NOT EXISTS name_index ON people(NAME)");
    std::vector<std::string> names;
    {
        std::mt19937 random(5);
        Statement row(db.Handle(), "SELECT NAME FROM people WHERE rowid = ?");
        for (int i = 0; i < kSeeks; ++i) {
            // The table was filled from empty, so rowids run from 1 to kRecords; a random rowid
            // picks an existing row's name, and the same name may be picked more than once.
            sqlite3_bind_int(row.Handle(), 1, 1 + static_cast<int>(random() % kRecords));
            if (row.Step() == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(row.Handle(), 0)));
            row.Reset();
        }
    }
    Statement seek(db.Handle(), "SELECT rowid FROM people WHERE NAME = ? LIMIT 1");
    size_t found = 0;
    size_t next = 0;
    for (auto _ : state) {
        const std::string& name = names[next];
        sqlite3_bind_text(seek.Handle(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        found += seek.Step() == SQLITE_ROW ? 1 : 0;
        seek.Reset();
        // With Iterations(kSeeks) each picked name is sought once; next wraps back to the start if
        // there are more iterations than names.
        if (++next == names.size()) next = 0;
    }
    // found counts the seeks that returned a row, so a single miss marks the whole run as failed.
    if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a name was not found");
}

void BM_SqliteInsert(benchmark::State& state)
{
    const std::string path = BenchDir() + "/insert.db";
    for (auto _ : state) {
        state.PauseTiming();
        // The old file is removed while timing is paused, so each timed iteration starts from no
        // database and covers opening, creating the table, 100,000 inserts and the commit.
        std::filesystem::remove(path);
        state.ResumeTiming();
        Database db(path);
        db.Run(kCreateTable);
        Insert(db, kInserts, 2);
    }
    state.counters["records/s"] = benchmark::Counter(kInserts, benchmark::Counter::kIsIterationInvariantRate);
}

// append_bench's million records as rows, made once: the date as its
// ISO text, NOTES on every tenth row and NULL elsewhere.
std::string PeopleDatabase()
{
    const std::string path = BenchDir() + "/people.db";
    if (std::filesystem::exists(path)) return path;
    static const char* const cities[] = {"Amsterdam", "Bergen", "Cork", "Dresden", "Evora", "Fes", "Graz"};
    Database db(path);
    db.Run("CREATE TABLE people(NAME TEXT, CITY TEXT, AGE INTEGER, BORN TEXT, NOTES TEXT)");
    db.Run("BEGIN");
    Statement insert(db.Handle(), "INSERT INTO people VALUES(?, ?, ?, ?, ?)");
    for (int i = 0; i < kRecords; ++i) {
        const std::string name = "Person number " + std::to_string(i);
        char born[11];
        // For i = 13 this gives year 1930 + 13 = 1943, month 1 + 1 = 2 and day 1 + 13 = 14, so
        // "1943-02-14"; born holds the 10 characters plus the null, and the bind below passes
        // length 10.
        std::snprintf(born, sizeof born, "%04d-%02d-%02d", 1930 + i % 80, 1 + i % 12, 1 + i % 28);
        std::string notes;
        if (i % 10 == 0)
            for (int k = 0; k < 12; ++k) notes += "memo text " + std::to_string(i) + " ";
        sqlite3_bind_text(insert.Handle(), 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert.Handle(), 2, cities[i % 7], -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.Handle(), 3, i % 100);
        sqlite3_bind_text(insert.Handle(), 4, born, 10, SQLITE_STATIC);
        if (i % 10 == 0) sqlite3_bind_text(insert.Handle(), 5, notes.data(), static_cast<int>(notes.size()), SQLITE_STATIC);
        else sqlite3_bind_null(insert.Handle(), 5);
        insert.Step();
        insert.Reset();
    }
    db.Run("COMMIT");
    return path;
}

// Every column of every row, as BM_ReadAll reads every field and memo.
void BM_SqliteReadAll(benchmark::State& state)
{
    const std::string path = PeopleDatabase();
    for (auto _ : state) {
        // The connection and the statement are opened inside the timed loop, so each iteration
        // includes opening the file.
        Database db(path);
        Statement rows(db.Handle(), "SELECT NAME, CITY, AGE, BORN, NOTES FROM people");
        int64_t total = 0;
        int64_t memoBytes = 0;
        while (rows.Step() == SQLITE_ROW) {
            sqlite3_stmt* row = rows.Handle();
            const unsigned char* name = sqlite3_column_text(row, 0);
            const unsigned char* city = sqlite3_column_text(row, 1);
            const int age = sqlite3_column_int(row, 2);
            const unsigned char* born = sqlite3_column_text(row, 3);
            // NULL notes are skipped; sqlite3_column_text is called before sqlite3_column_bytes so
            // the byte count is for the value's text form.
            if (sqlite3_column_type(row, 4) != SQLITE_NULL) {
                sqlite3_column_text(row, 4);
                memoBytes += sqlite3_column_bytes(row, 4);
            }
            // Using the first byte of each text column and the age, together with DoNotOptimize
            // below, keeps the column reads from being optimized away.
            total += age + name[0] + city[0] + born[0];
        }
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(memoBytes);
    }
    state.counters["records/s"] = benchmark::Counter(kRecords, benchmark::Counter::kIsIterationInvariantRate);
}

// A static object whose destructor removes the benchmark folder when the program exits, so the
// next run builds its databases again.
struct Cleanup {
    ~Cleanup() { std::filesystem::remove_all(BenchDir()); }
} cleanup;

}  // namespace

// Fixed counts: two index builds, kSeeks seeks so each picked name is used once, two insert runs
// and five full reads.
BENCHMARK(BM_SqliteCreateIndex)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SqliteSeek)->Unit(benchmark::kNanosecond)->Iterations(kSeeks);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_SqliteReadAll)->Unit(benchmark::kMillisecond)->Iterations(5);
