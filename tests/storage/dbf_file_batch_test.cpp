// Batch appends, writes gathered in the exclusive modes, and reads from the
// file's mapping, between real processes.
#include "storage/dbf_file.h"

#include "platform/byte_order.h"
#include "platform/stream.h"
#include "process.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_errors.h"
#include "storage/memo_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dbf;
using dbftest::ChildProcess;
using dbftest::ReadFileBytes;
using dbftest::TempDir;

namespace {

// WHO C(12), PAD C(60), NOTE M: PAD repeats a letter derived from WHO, so a
// record that was read half-written does not match itself.
void CreateTable(const std::string& path, TableFormat format = TableFormat::tfDbase4)
{
    DbfFieldDefs defs;
    defs.SetTableFormat(format);
    struct F { const char* name; char letter; int size; };
    for (const F& f : {F{"WHO", 'C', 12}, F{"PAD", 'C', 60}, F{"NOTE", 'M', 10}}) {
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(f.name);
        def.SetSize(f.size);
        def.SetNativeFieldType(static_cast<uint8_t>(f.letter));
    }
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amExclusiveNew);
    table.SetTableFormat(format);
    table.OpenTable();
    table.CreateTable(defs, 512);
    table.CloseTable();
}

std::unique_ptr<DbfFile> Open(const std::string& path, FileAccessMode mode)
{
    auto table = std::make_unique<DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(mode);
    table->OpenTable();
    return table;
}

std::string Pad(const std::string& who) { return std::string(60, static_cast<char>('a' + who.size() % 7 + who.back() % 13)); }
std::string MemoText(const std::string& who) { return "memo of " + who + std::string(who.size() * 37, '.'); }

// The record of `who`; every fifth one gets a memo, stored at once.
void FillRecord(DbfFile& table, const std::string& who, uint8_t* record, bool withMemo)
{
    table.InitializeRecord(record);
    table.WriteFieldValue(0, FieldType::ftString, record, who.c_str());
    table.WriteFieldValue(1, FieldType::ftString, record, Pad(who).c_str());
    if (!withMemo) return;
    MemoryStream value;
    const std::string text = MemoText(who);
    value.WriteAt(0, text.data(), static_cast<int64_t>(text.size()));
    int32_t block = 0;
    table.MemoStore()->SaveMemo(block, 0, value);
    table.WriteFieldValue(2, FieldType::ftInteger, record, &block);
}

std::string Text(DbfFile& table, const uint8_t* record, int position)
{
    std::vector<char> text(static_cast<size_t>(table.FieldDefinitions().FieldAt(position).Size()) + 1, 0);
    if (!table.ReadFieldByIndex(position, FieldType::ftString, text.data(), record)) return {};
    return text.data();
}

// Empty when the record is whole and its memo (if any) belongs to it; what
// is wrong with it otherwise.
std::string CheckRecord(DbfFile& table, const uint8_t* record, std::string& who)
{
    if (record[0] != ' ') return "deletion flag " + std::to_string(record[0]);
    who = Text(table, record, 0);
    if (who.empty()) return "no WHO";
    if (Text(table, record, 1) != Pad(who)) return "PAD of " + who + " torn";
    int32_t block = 0;
    if (table.ReadFieldByIndex(2, FieldType::ftInteger, &block, record) && block != 0) {
        MemoryStream value;
        table.MemoStore()->LoadMemo(block, value);
        const auto& bytes = value.Data();
        if (std::string(bytes.begin(), bytes.end()) != MemoText(who)) return "memo of " + who + " wrong";
    }
    return {};
}

// Walks the table as a dump does; empty when every record read was whole
// and none came twice.
std::string WalkTable(DbfFile& table, size_t& seen)
{
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    std::set<std::string> names;
    DbfCursor cursor(&table);
    cursor.MoveToStart();
    while (cursor.MoveNext()) {
        if (table.FetchRecord(cursor.CurrentRecord(), record.data()) < table.RecordLength()) break;
        std::string who;
        const std::string fault = CheckRecord(table, record.data(), who);
        if (!fault.empty()) return "record " + std::to_string(cursor.CurrentRecord()) + ": " + fault;
        if (!names.insert(who).second) return who + " twice";
    }
    seen = names.size();
    return {};
}

uint32_t HeaderCount(const std::string& path) { return ReadLE32(ReadFileBytes(path).data() + 4); }

}  // namespace

TEST(DbfFileBatch, AppendsInOrderUnderEachMode)
{
    for (FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTable(path);
        auto table = Open(path, mode);
        const size_t length = static_cast<size_t>(table->RecordLength());
        std::vector<uint8_t> records(5 * length);
        for (int i = 0; i < 5; ++i) FillRecord(*table, "r" + std::to_string(i), records.data() + i * length, i == 2);
        std::vector<int32_t> numbers;
        table->AppendRecords(records.data(), 5, numbers);
        EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4, 5}));
        // A batch is on disk, with its count, when the call returns.
        EXPECT_EQ(HeaderCount(path), 5u);
        const auto bytes = ReadFileBytes(path);
        const bool exclusive = mode == FileAccessMode::amExclusiveExisting;
        // The exclusive modes end the batch with the end-of-file byte; shared
        // appends leave the slot after their records alone.
        EXPECT_EQ(bytes.size(), static_cast<size_t>(table->HeaderLength()) + 5 * length + (exclusive ? 1 : 0));
        if (exclusive) {
            EXPECT_EQ(bytes.back(), 0x1A);
        }
        table->AppendRecords(records.data(), 2, numbers);
        EXPECT_EQ(numbers, (std::vector<int32_t>{6, 7}));
        table->CloseTable();
        table = Open(path, FileAccessMode::amSharedReadOnly);
        std::vector<uint8_t> record(length);
        ASSERT_EQ(table->CountRecords(), 7);
        for (int n = 1; n <= 7; ++n) {
            table->FetchRecord(n, record.data());
            std::string who;
            EXPECT_EQ(CheckRecord(*table, record.data(), who), "");
            EXPECT_EQ(who, "r" + std::to_string((n - 1) % 5));
        }
    }
}

// Four processes append in batches of 1 to 1,000 records while two others
// walk the table over and over as a dump does.
TEST(DbfFileBatch, FourBatchAppendersAndReadersLoseTearAndDoubleNothing)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path);
    constexpr int kAppenders = 4;
    constexpr int kEach = 10000;
    const std::vector<int> sizes = {1, 1000, 7, 250, 1, 33, 500, 2, 120, 64};
    std::vector<std::unique_ptr<ChildProcess>> appenders;
    for (int p = 0; p < kAppenders; ++p) {
        appenders.push_back(std::make_unique<ChildProcess>([&, p](const ChildProcess::Channel& ch) {
            auto table = Open(path, FileAccessMode::amSharedExisting);
            const size_t length = static_cast<size_t>(table->RecordLength());
            ch.Send('R');
            ch.Receive();
            int done = 0;
            for (size_t round = static_cast<size_t>(p); done < kEach; ++round) {
                const int count = std::min(sizes[round % sizes.size()], kEach - done);
                std::vector<uint8_t> records(static_cast<size_t>(count) * length);
                for (int i = 0; i < count; ++i) {
                    const std::string who = std::to_string(p) + ":" + std::to_string(done + i);
                    FillRecord(*table, who, records.data() + static_cast<size_t>(i) * length, (done + i) % 5 == 0);
                }
                std::vector<int32_t> numbers;
                if (count == 1 && round % 3 == 0) {
                    numbers.push_back(table->AppendRecord(records.data()));
                } else {
                    table->AppendRecords(records.data(), count, numbers);
                }
                if (static_cast<int>(numbers.size()) != count) return 2;
                done += count;
            }
            return 0;
        }));
    }
    std::vector<std::unique_ptr<ChildProcess>> readers;
    for (int r = 0; r < 2; ++r) {
        // One reads record by record, the other a chunk at a time.
        readers.push_back(std::make_unique<ChildProcess>([&, r](const ChildProcess::Channel& ch) {
            ch.Send('R');
            ch.Receive();
            size_t last = 0;
            // Walks until the appenders are done (and for a bounded time).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            int walks = 0;
            while (last < static_cast<size_t>(kAppenders * kEach) && std::chrono::steady_clock::now() < until) {
                ++walks;
                auto table = Open(path, FileAccessMode::amSharedReadOnly);
                table->SetReadAhead(r == 1);
                size_t seen = 0;
                const std::string fault = WalkTable(*table, seen);
                if (!fault.empty()) {
                    std::fprintf(stderr, "reader: %s\n", fault.c_str());
                    return 3;
                }
                // A walk never shows fewer records than one before it.
                if (seen < last) return 4;
                last = seen;
            }
            return walks > 0 ? 0 : 5;
        }));
    }
    for (auto& c : appenders) ASSERT_EQ(c->Receive(), 'R');
    for (auto& c : readers) ASSERT_EQ(c->Receive(), 'R');
    for (auto& c : readers) c->Send('g');
    for (auto& c : appenders) c->Send('g');
    for (auto& c : appenders) EXPECT_EQ(c->Wait(), 0);
    for (auto& c : readers) EXPECT_EQ(c->Wait(), 0);

    EXPECT_EQ(HeaderCount(path), static_cast<uint32_t>(kAppenders * kEach));
    auto table = Open(path, FileAccessMode::amSharedReadOnly);
    ASSERT_EQ(table->CountRecords(), kAppenders * kEach);
    size_t seen = 0;
    EXPECT_EQ(WalkTable(*table, seen), "");
    EXPECT_EQ(seen, static_cast<size_t>(kAppenders * kEach));
}

// A writer in the exclusive mode is killed at random points of a loop of
// single and batch appends with memos: the table always reopens with every
// record whose batch had been written, each whole, in order, and a count
// that agrees with the file.
TEST(DbfFileBatch, ExclusiveWriterKilledAnywhereLeavesATableTheRepairMakesWhole)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path, TableFormat::tfFoxPro);
    std::mt19937 random(20240611);
    int written = 0;  // records in the table, each named by its number
    for (int round = 0; round < 25; ++round) {
        ChildProcess writer([&](const ChildProcess::Channel& ch) {
            auto table = Open(path, FileAccessMode::amExclusiveExisting);
            const size_t length = static_cast<size_t>(table->RecordLength());
            int next = table->CountRecords() + 1;
            ch.Send('R');
            for (int batch = 0; batch < 1000000; ++batch) {
                const int count = 1 + (batch * 37) % 120;
                std::vector<uint8_t> records(static_cast<size_t>(count) * length);
                for (int i = 0; i < count; ++i)
                    FillRecord(*table, std::to_string(next + i), records.data() + static_cast<size_t>(i) * length,
                               (next + i) % 3 == 0);
                if (batch % 4 == 3) {
                    for (int i = 0; i < count; ++i) table->AppendRecord(records.data() + static_cast<size_t>(i) * length);
                    table->FlushWrites();
                } else {
                    std::vector<int32_t> numbers;
                    table->AppendRecords(records.data(), count, numbers);
                }
                next += count;
                // Everything up to here has been written.
                for (const char c : std::to_string(next - 1) + "\n") ch.Send(c);
            }
            return 0;
        });
        ASSERT_EQ(writer.Receive(), 'R');
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
        writer.Kill(SIGKILL);
        // The last whole line the writer sent: what it had written.
        int flushed = written;
        std::string line;
        for (char c = writer.Receive(); c != 0; c = writer.Receive()) {
            if (c != '\n') {
                line += c;
                continue;
            }
            flushed = std::stoi(line);
            line.clear();
        }
        EXPECT_EQ(writer.Wait(), 128 + SIGKILL);

        auto table = Open(path, FileAccessMode::amExclusiveExisting);
        const int32_t count = table->CountRecords();
        ASSERT_GE(count, flushed) << "round " << round;
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        // Appends touch only what follows the records of the rounds before
        // (the last round reads them all).
        const int32_t from = round == 24 ? 1 : std::max(1, written - 10);
        for (int32_t n = from; n <= count; ++n) {
            ASSERT_EQ(table->FetchRecord(n, record.data()), table->RecordLength());
            std::string who;
            ASSERT_EQ(CheckRecord(*table, record.data(), who), "") << "round " << round << ", record " << n;
            ASSERT_EQ(who, std::to_string(n)) << "round " << round;
        }
        written = count;
        table->CloseTable();
        // The repaired count is in the header; what follows the records is
        // at most part of one record (a write cut short), never a record.
        EXPECT_EQ(HeaderCount(path), static_cast<uint32_t>(count));
        const size_t end = static_cast<size_t>(table->HeaderLength()) +
                           static_cast<size_t>(count) * static_cast<size_t>(table->RecordLength());
        const auto bytes = ReadFileBytes(path);
        EXPECT_GE(bytes.size(), end);
        EXPECT_LT(bytes.size(), end + static_cast<size_t>(table->RecordLength()));
    }
    EXPECT_GT(written, 0);
}

// A slot another process has claimed but not yet written (a later record
// is already in the file) is read once that process has written it, by a
// reader that opened before the slot was claimed and by one that opened
// after the later record was written.
TEST(DbfFileBatch, ASlotBeingAppendedIsReadOnceWritten)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path);
    auto writer = Open(path, FileAccessMode::amSharedExisting);
    std::vector<uint8_t> record(static_cast<size_t>(writer->RecordLength()));
    for (const char* who : {"one", "two"}) {
        FillRecord(*writer, who, record.data(), false);
        writer->AppendRecord(record.data());
    }
    auto early = Open(path, FileAccessMode::amSharedReadOnly);
    auto earlyWalker = Open(path, FileAccessMode::amSharedReadOnly);
    earlyWalker->SetReadAhead(true);
    ChildProcess slow([&](const ChildProcess::Channel& ch) {
        auto table = Open(path, FileAccessMode::amSharedExisting);
        if (!table->Locks().Acquire(3, false)) return 1;
        ch.Send('L');
        ch.Receive();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<uint8_t> own(static_cast<size_t>(table->RecordLength()));
        FillRecord(*table, "three", own.data(), false);
        table->StoreRecord(3, own.data());
        table->Locks().Release(3);
        return 0;
    });
    ASSERT_EQ(slow.Receive(), 'L');
    FillRecord(*writer, "four", record.data(), false);
    ASSERT_EQ(writer->AppendRecord(record.data()), 4);
    auto late = Open(path, FileAccessMode::amSharedReadOnly);
    auto lateWalker = Open(path, FileAccessMode::amSharedReadOnly);
    lateWalker->SetReadAhead(true);
    slow.Send('w');
    // Walks reading ahead take records 1 and 2 while the slot is unwritten:
    // their chunks hold it so.
    std::vector<std::string> walked[2];
    DbfFile* walkers[2] = {earlyWalker.get(), lateWalker.get()};
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(walkers[w]->CountRecords(), 4);
        for (int32_t n = 1; n <= 2; ++n) {
            ASSERT_EQ(walkers[w]->FetchRecord(n, record.data()), walkers[w]->RecordLength());
            std::string who;
            EXPECT_EQ(CheckRecord(*walkers[w], record.data(), who), "") << n;
            walked[w].push_back(who);
        }
    }
    for (DbfFile* reader : {early.get(), late.get()}) {
        ASSERT_EQ(reader->CountRecords(), 4);
        ASSERT_EQ(reader->FetchRecord(3, record.data()), reader->RecordLength());
        std::string who;
        EXPECT_EQ(CheckRecord(*reader, record.data(), who), "");
        EXPECT_EQ(who, "three");
    }
    // The walks go on once the append let go: record 3 is read again, not
    // taken from the chunk.
    for (int w = 0; w < 2; ++w) {
        for (int32_t n = 3; n <= 4; ++n) {
            ASSERT_EQ(walkers[w]->FetchRecord(n, record.data()), walkers[w]->RecordLength());
            std::string who;
            EXPECT_EQ(CheckRecord(*walkers[w], record.data(), who), "") << n;
            walked[w].push_back(who);
        }
        EXPECT_EQ(walked[w], (std::vector<std::string>{"one", "two", "three", "four"}));
    }
    EXPECT_EQ(slow.Wait(), 0);
}

// Reads come from the file's mapping: what another process writes is seen
// at the next fetch, and a file cut short underneath reads short.
TEST(DbfFileBatch, MappedReadsSeeOtherWritersAndSurviveATruncatedFile)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path);
    constexpr int kRecords = 300;  // several pages of the mapping
    {
        auto table = Open(path, FileAccessMode::amSharedExisting);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        for (int i = 1; i <= kRecords; ++i) {
            FillRecord(*table, std::to_string(i), record.data(), false);
            table->AppendRecord(record.data());
        }
    }
    auto reader = Open(path, FileAccessMode::amSharedReadOnly);
    std::vector<uint8_t> record(static_cast<size_t>(reader->RecordLength()));
    for (int n = 1; n <= kRecords; ++n) reader->FetchRecord(n, record.data());
    ChildProcess editor([&](const ChildProcess::Channel&) {
        auto table = Open(path, FileAccessMode::amSharedExisting);
        std::vector<uint8_t> edit(static_cast<size_t>(table->RecordLength()));
        table->BeginRecordEdit(2, edit.data());
        table->WriteFieldValue(0, FieldType::ftString, edit.data(), "edited");
        table->FinishRecordEdit(2, edit.data());
        return 0;
    });
    ASSERT_EQ(editor.Wait(), 0);
    reader->FetchRecord(2, record.data());
    EXPECT_EQ(Text(*reader, record.data(), 0), "edited");

    // Another program cuts the file to its header: the pages past the new
    // end are gone from the mapping, and the fetch reads nothing instead of
    // ending the process.
    ASSERT_EQ(::truncate(path.c_str(), reader->HeaderLength()), 0);
    EXPECT_EQ(reader->FetchRecord(kRecords, record.data()), 0);
    EXPECT_EQ(reader->FetchRecord(kRecords - 1, record.data()), 0);
}

// A walk reading ahead reads each chunk when it gets there: what another
// process wrote further on before that is seen, a record read out of turn
// is read afresh, and a file cut short underneath reads as short as it is.
TEST(DbfFileBatch, ReadAheadWalkReadsEachChunkWhenItGetsThere)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTable(path);
    constexpr int kRecords = 2000;  // 83-byte records: chunks from 1, 790 and 1579
    {
        auto table = Open(path, FileAccessMode::amExclusiveExisting);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        for (int i = 1; i <= kRecords; ++i) {
            FillRecord(*table, std::to_string(i), record.data(), false);
            table->AppendRecord(record.data());
        }
    }
    auto walker = Open(path, FileAccessMode::amSharedReadOnly);
    walker->SetReadAhead(true);
    auto plain = Open(path, FileAccessMode::amSharedReadOnly);
    const size_t length = static_cast<size_t>(walker->RecordLength());
    std::vector<uint8_t> record(length), fresh(length);
    DbfCursor cursor(walker.get());
    cursor.MoveToStart();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(cursor.MoveNext());
    for (int32_t n = 1; n <= 10; ++n) ASSERT_EQ(walker->FetchRecord(n, record.data()), walker->RecordLength());
    ChildProcess editor([&](const ChildProcess::Channel&) {
        auto table = Open(path, FileAccessMode::amSharedExisting);
        std::vector<uint8_t> edit(static_cast<size_t>(table->RecordLength()));
        for (int32_t n : {5, 1500}) {
            table->BeginRecordEdit(n, edit.data());
            table->WriteFieldValue(0, FieldType::ftString, edit.data(), "edited");
            table->FinishRecordEdit(n, edit.data());
        }
        return 0;
    });
    ASSERT_EQ(editor.Wait(), 0);
    int walked = 10;
    while (cursor.MoveNext()) {
        const int32_t n = cursor.CurrentRecord();
        ASSERT_EQ(walker->FetchRecord(n, record.data()), walker->RecordLength()) << n;
        ASSERT_EQ(plain->FetchRecord(n, fresh.data()), plain->RecordLength()) << n;
        EXPECT_EQ(record, fresh) << n;
        ++walked;
    }
    EXPECT_EQ(walked, kRecords);
    walker->FetchRecord(1500, record.data());
    EXPECT_EQ(Text(*walker, record.data(), 0), "edited");
    walker->FetchRecord(5, record.data());
    EXPECT_EQ(Text(*walker, record.data(), 0), "edited");

    // Cut inside record 1001: a walk from 999 on reads 999 and 1000 whole,
    // and the records from the cut on as a reader without chunks does.
    ASSERT_EQ(::truncate(path.c_str(), walker->RecordOffset(1001) + 40), 0);
    walker->FetchRecord(998, record.data());
    EXPECT_EQ(walker->FetchRecord(999, record.data()), walker->RecordLength());
    EXPECT_EQ(Text(*walker, record.data(), 0), "999");
    EXPECT_EQ(walker->FetchRecord(1000, record.data()), walker->RecordLength());
    EXPECT_EQ(Text(*walker, record.data(), 0), "1000");
    for (int32_t n : {1001, 1002, 1500}) {
        std::fill(record.begin(), record.end(), 'x');
        std::fill(fresh.begin(), fresh.end(), 'x');
        const int32_t got = walker->FetchRecord(n, record.data());
        EXPECT_EQ(got, plain->FetchRecord(n, fresh.data())) << n;
        EXPECT_LT(got, walker->RecordLength() + 1) << n;
        EXPECT_EQ(record, fresh) << n;
    }
}
