// Every write point (and lock point) of the engine's write paths, failed in
// turn through a file system that fails on cue: each operation runs once
// clean to count its points, then once per point with that one failing (or
// every one from it on, as a full disk does). After each run the table, its
// memo and its index reopen, every record reported stored is whole, none
// reported failed is there, and every tag checks sound.
#include "dataset_test_support.h"
#include "fault_engine.h"
#include "fault_file_system.h"

#include "dataset/record_copy.h"
#include "index/index_check.h"
#include "index/index_engine.h"
#include "index/index_file.h"
#include "index/table_indexes.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace dbf;
using namespace dbftest;
namespace fs = std::filesystem;

namespace {

// What an operation told its caller: the values it reported stored and
// those it reported failed, and the last error it raised.
struct Outcome {
    std::vector<std::string> stored;
    std::vector<std::string> failed;
    // Reported stored, then the close that writes what the exclusive modes
    // gather failed: each is there whole or not at all.
    std::vector<std::string> inDoubt;
    std::string error;
    int reportedCount = -1;  // a count the operation reported (copies)
};

using Operation = std::function<void(const std::string& folder, Outcome& outcome)>;
using Check = std::function<void(const std::string& folder, const Outcome& outcome)>;

// How a point fails.
struct FaultShape {
    const char* name;
    bool persistent;
    bool shortWrite;
    int error;
    bool growingOnly = false;
};
const FaultShape kOnceEio{"once, EIO", false, false, EIO};
const FaultShape kShortOnce{"once, short, ENOSPC", false, true, ENOSPC};
// A full disk: every write that makes a file longer fails from then on.
const FaultShape kFullDisk{"full disk from then on, short, ENOSPC", true, true, ENOSPC, true};

void CopyFolder(const std::string& from, const std::string& to)
{
    for (const auto& entry : fs::directory_iterator(from))
        fs::copy_file(entry.path(), fs::path(to) / entry.path().filename(), fs::copy_options::overwrite_existing);
}

// Runs the operation under the failing file system, noting the error it
// raised; anything but an engine error fails the test.
void RunFailing(FaultFileSystem& files, const std::string& folder, const Operation& operation, Outcome& outcome)
{
    const ScopedEngineFileSystem engine(files);
    try {
        operation(folder, outcome);
    } catch (const AssertionFailure& e) {
        ADD_FAILURE() << "internal check failed: " << e.what();
    } catch (const dbf::Exception& e) {
        outcome.error = e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "not an engine error: " << e.what();
    }
}

// The loop; returns how many points it went through. everyFailureReported:
// a failed write always ends in an error (not so where the engine absorbs
// one, as a reservation of index blocks that got far enough does).
// also: a second fault armed beside each point's (every truncate failing,
// say, while the writes fail in turn).
int64_t FaultLoop(const std::string& name, const std::string& seed, FaultOp op, const FaultShape& shape,
                  const Operation& operation, const Check& check, bool everyFailureReported = true,
                  const Fault* also = nullptr)
{
    FaultFileSystem files;
    int64_t points = 0;
    {
        TempDir dir;
        CopyFolder(seed, dir.Path());
        files.CountOnly();
        Outcome outcome;
        RunFailing(files, dir.Path(), operation, outcome);
        points = files.Count(op);
        EXPECT_EQ(outcome.error, "") << name << ": the clean run failed";
        EXPECT_TRUE(outcome.failed.empty()) << name;
        check(dir.Path(), outcome);
    }
    EXPECT_GT(points, 0) << name;
    for (int64_t n = 1; n <= points; ++n) {
        SCOPED_TRACE(name + ", " + shape.name + ", point " + std::to_string(n) + " of " + std::to_string(points));
        TempDir dir;
        CopyFolder(seed, dir.Path());
        Fault fault;
        fault.op = op;
        fault.nth = n;
        fault.persistent = shape.persistent;
        fault.shortWrite = shape.shortWrite;
        fault.error = shape.error;
        fault.growingOnly = shape.growingOnly;
        files.Arm(fault);
        if (also) files.ArmAlso(*also);
        Outcome outcome;
        RunFailing(files, dir.Path(), operation, outcome);
        files.Disarm();
        SCOPED_TRACE("error: \"" + outcome.error + "\", failed: " + std::to_string(outcome.failed.size()));
        // A failure that reached the engine is reported, never passed over.
        if (everyFailureReported && files.Fired() > 0 && outcome.failed.empty() && outcome.error.empty())
            ADD_FAILURE() << "a failed operation went unreported";
        check(dir.Path(), outcome);
        if (testing::Test::HasFatalFailure()) break;
    }
    const std::string key = name + " (" + shape.name + ")";
    testing::Test::RecordProperty(key, std::to_string(points));
    std::printf("fault points: %s: %lld\n", key.c_str(), static_cast<long long>(points));
    return points;
}

// ---- The songs table: NAME C12, NUM N6, NOTE M, with tags NAME, NUM and
// NAMENUM (NAME+STR(NUM,6)) in its production index.

std::string MemoText(const std::string& name, size_t length = 700)
{
    std::string text = "memo of " + name + ":";
    while (text.size() < length) text += " " + name;
    return text.substr(0, length);
}

const char* const kTable = "songs.dbf";

std::string SongsSeed(const std::string& folder, int records)
{
    const std::string path = folder + "/" + kTable;
    CreateTable(path, 4, {{"NAME", 'C', 12, 0}, {"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
    {
        auto d = OpenDbf(path);
        for (int i = 1; i <= records; ++i) {
            d->Append();
            d->FieldByName("NAME").SetAsString("S" + std::to_string(i));
            d->FieldByName("NUM").SetAsString(std::to_string(i * 7 % 100));
            d->FieldByName("NOTE").SetAsString(MemoText("S" + std::to_string(i), 300 + 97 * i % 700));
            d->Post();
        }
    }
    DbfDataset maker;
    maker.SetTableName(path);
    maker.AddIndex("NAME", "NAME");
    maker.AddIndex("NUM", "NUM");
    maker.AddIndex("NAMENUM", "NAME+STR(NUM,6)");
    return path;
}

struct Row {
    std::string num;
    std::string note;
    bool deleted = false;
};

// Every record of the table by name, read through a fresh dataset on the
// real file system; a name seen twice fails.
std::map<std::string, Row> ReadSongs(const std::string& path)
{
    std::map<std::string, Row> rows;
    auto d = std::make_unique<DbfDataset>();
    d->SetTableName(path);
    d->SetReadOnly(true);
    d->SetShowDeleted(true);
    d->Open();
    for (d->First(); !d->Eof(); d->Next()) {
        const std::string name = d->FieldByName("NAME").AsString();
        EXPECT_EQ(rows.count(name), 0u) << name << " is there twice";
        rows[name] = {d->FieldByName("NUM").AsString(), d->FieldByName("NOTE").AsString(), d->IsDeleted()};
    }
    return rows;
}

// Every tag of the production index checks sound against the table. After
// an error that said the indexes may be damaged, rebuilding them (what the
// message calls for) makes them sound.
void ExpectIndexSound(const std::string& path, const std::string& error = {})
{
    if (error == msg::kWriteIndexError.text) {
        DbfDataset d;
        d.SetTableName(path);
        d.SetExclusive(true);
        d.Open();
        d.RegenerateIndexes();
    }
    StartIndexEngine();
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    IndexFile* index = ProductionIndexOf(table);
    ASSERT_NE(index, nullptr) << "the production index did not open";
    for (const IndexCheckResult& result : CheckIndexFile(table, *index))
        EXPECT_TRUE(result.problems.empty()) << result.tag << ": " << result.problems.front();
}

// The songs the seed holds, as ReadSongs gives them.
std::map<std::string, Row> SeedRows(int records)
{
    std::map<std::string, Row> rows;
    for (int i = 1; i <= records; ++i) {
        const std::string name = "S" + std::to_string(i);
        rows[name] = {std::to_string(i * 7 % 100), MemoText(name, 300 + 97 * i % 700)};
    }
    return rows;
}

// Every record the table counts begins with a deletion flag (a blank or
// '*'), as other programs read them.
void ExpectRecordFlags(const std::string& path)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    for (int32_t n = 1; n <= table.CountRecords(); ++n) {
        ASSERT_EQ(table.FetchRecord(n, record.data()), table.RecordLength()) << "record " << n;
        EXPECT_TRUE(record[0] == ' ' || record[0] == '*') << "record " << n << " begins with " << int{record[0]};
    }
}

// The table holds the seed's records unchanged, the stored ones whole and
// none of the failed ones.
// failedMayStayDeleted: a failed record the file could not be cut back
// from may stay, marked deleted.
void ExpectSongsAfterAppends(const std::string& path, const Outcome& outcome, int seedRecords,
                             const std::function<Row(const std::string&)>& appended,
                             bool failedMayStayDeleted = false)
{
    const std::map<std::string, Row> rows = ReadSongs(path);
    std::map<std::string, Row> expected = SeedRows(seedRecords);
    for (const std::string& name : outcome.stored) expected[name] = appended(name);
    for (const std::string& name : outcome.failed) {
        if (failedMayStayDeleted && rows.count(name)) {
            EXPECT_TRUE(rows.at(name).deleted) << name << " failed but is there live";
            continue;
        }
        EXPECT_EQ(rows.count(name), 0u) << name << " failed but is there";
    }
    for (const std::string& name : outcome.inDoubt)
        if (rows.count(name)) expected[name] = appended(name);
    for (const auto& [name, row] : expected) {
        const auto it = rows.find(name);
        if (it == rows.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        EXPECT_EQ(it->second.num, row.num) << name;
        EXPECT_EQ(it->second.note, row.note) << name;
        EXPECT_FALSE(it->second.deleted) << name;
    }
    for (const auto& [name, row] : rows)
        EXPECT_TRUE(expected.count(name) || std::count(outcome.failed.begin(), outcome.failed.end(), name))
            << "a record nobody stored: \"" << name << "\"";
    ExpectRecordFlags(path);
    ExpectIndexSound(path, outcome.error);
}

Row AppendedRow(const std::string& name) { return {name.substr(1), MemoText(name, 900)}; }

// Appends N1, N2, N3 one at a time through a dataset, each with a memo;
// one that fails is cancelled and the next is tried.
Operation AppendSingles(bool exclusive)
{
    return [exclusive](const std::string& folder, Outcome& outcome) {
        auto d = std::make_unique<DbfDataset>();
        d->SetTableName(folder + "/" + kTable);
        d->SetExclusive(exclusive);
        d->Open();
        for (int i = 1; i <= 3; ++i) {
            const std::string name = "N" + std::to_string(i);
            try {
                d->Append();
                d->FieldByName("NAME").SetAsString(name);
                d->FieldByName("NUM").SetAsString(name.substr(1));
                d->FieldByName("NOTE").SetAsString(MemoText(name, 900));
                d->Post();
                outcome.stored.push_back(name);
            } catch (const dbf::Exception& e) {
                outcome.error = e.what();
                outcome.failed.push_back(name);
                if (d->State() != DataSetState::dsBrowse) d->Cancel();
            }
        }
        try {
            d->Close();
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
            if (exclusive) outcome.inDoubt.swap(outcome.stored);
        }
    };
}

// Appends B1..B4 as one batch through the table file (no memo values).
Operation AppendBatch(FileAccessMode mode)
{
    return [mode](const std::string& folder, Outcome& outcome) {
        StartIndexEngine();
        DbfFile table;
        table.SetPathName(folder + "/" + kTable);
        table.SetAccessMode(mode);
        table.OpenTable();
        const size_t length = static_cast<size_t>(table.RecordLength());
        std::vector<uint8_t> records(4 * length, ' ');
        std::vector<std::string> names;
        for (int i = 0; i < 4; ++i) {
            const std::string name = "B" + std::to_string(i + 1);
            names.push_back(name);
            uint8_t* record = records.data() + i * length;
            std::copy(name.begin(), name.end(), record + 1);
            const std::string num = std::to_string(i + 1);
            std::copy(num.begin(), num.end(), record + 1 + 12 + 6 - num.size());
        }
        std::vector<int32_t> numbers;
        try {
            table.AppendRecords(records.data(), 4, numbers);
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
        }
        for (size_t i = 0; i < names.size(); ++i)
            (i < numbers.size() ? outcome.stored : outcome.failed).push_back(names[i]);
        table.CloseTable();
    };
}

Row BatchRow(const std::string& name) { return {name.substr(1), ""}; }

class SongsLoop : public testing::Test {
protected:
    static constexpr int kSeedRecords = 6;
    void SetUp() override { path_ = SongsSeed(seed_.Path(), kSeedRecords); }
    TempDir seed_;
    std::string path_;
};

}  // namespace

TEST_F(SongsLoop, AppendOneAtATime)
{
    for (const bool exclusive : {true, false})
        for (const FaultShape& shape : {kOnceEio, kShortOnce, kFullDisk})
            FaultLoop(std::string("append single ") + (exclusive ? "exclusive" : "shared"), seed_.Path(),
                      FaultOp::Write, shape, AppendSingles(exclusive),
                      [](const std::string& folder, const Outcome& outcome) {
                          ExpectSongsAfterAppends(folder + "/" + kTable, outcome, kSeedRecords, AppendedRow);
                      });
}

TEST_F(SongsLoop, AppendBatch)
{
    for (const FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting})
        for (const FaultShape& shape : {kOnceEio, kShortOnce, kFullDisk})
            FaultLoop(std::string("append batch ") +
                          (mode == FileAccessMode::amExclusiveExisting ? "exclusive" : "shared"),
                      seed_.Path(), FaultOp::Write, shape, AppendBatch(mode),
                      [](const std::string& folder, const Outcome& outcome) {
                          ExpectSongsAfterAppends(folder + "/" + kTable, outcome, kSeedRecords, BatchRow);
                      });
}

TEST_F(SongsLoop, AppendWithEveryLockFailing)
{
    FaultLoop("append single shared, locks", seed_.Path(), FaultOp::Lock, kOnceEio, AppendSingles(false),
              [](const std::string& folder, const Outcome& outcome) {
                  ExpectSongsAfterAppends(folder + "/" + kTable, outcome, kSeedRecords, AppendedRow);
              });
    FaultLoop("append batch shared, locks", seed_.Path(), FaultOp::Lock, kOnceEio,
              AppendBatch(FileAccessMode::amSharedExisting), [](const std::string& folder, const Outcome& outcome) {
                  ExpectSongsAfterAppends(folder + "/" + kTable, outcome, kSeedRecords, BatchRow);
              });
}

namespace {

// Edits record 2 (S2): a new name and number (keys move in every tag) and a
// longer memo; reported stored it is all new, reported failed all old.
void EditSecond(const std::string& folder, Outcome& outcome, bool nameAndNumber)
{
    auto d = OpenDbf(folder + "/" + "songs.dbf");
    d->SetRecNo(2);
    try {
        d->Edit();
        if (nameAndNumber) {
            d->FieldByName("NAME").SetAsString("E2");
            d->FieldByName("NUM").SetAsString("55");
        }
        d->FieldByName("NOTE").SetAsString(MemoText("E2", 1800));
        d->Post();
        outcome.stored.push_back("S2");
    } catch (const dbf::Exception& e) {
        outcome.error = e.what();
        outcome.failed.push_back("S2");
        if (d->State() != DataSetState::dsBrowse) d->Cancel();
    }
    d->Close();
}

void ExpectEdited(const std::string& folder, const Outcome& outcome, int seedRecords, bool nameAndNumber)
{
    const std::string path = folder + "/" + kTable;
    const std::map<std::string, Row> rows = ReadSongs(path);
    std::map<std::string, Row> expected = SeedRows(seedRecords);
    if (!outcome.stored.empty()) {
        const Row edited{nameAndNumber ? "55" : expected["S2"].num, MemoText("E2", 1800)};
        if (nameAndNumber) expected.erase("S2");
        expected[nameAndNumber ? "E2" : "S2"] = edited;
    }
    EXPECT_EQ(rows.size(), expected.size());
    for (const auto& [name, row] : expected) {
        const auto it = rows.find(name);
        if (it == rows.end()) {
            ADD_FAILURE() << name << " is missing";
            continue;
        }
        EXPECT_EQ(it->second.num, row.num) << name;
        EXPECT_EQ(it->second.note, row.note) << name;
    }
    ExpectIndexSound(path, outcome.error);
}

}  // namespace

TEST_F(SongsLoop, EditMemoAndKeys)
{
    for (const bool keys : {true, false})
        for (const FaultShape& shape : {kOnceEio, kFullDisk})
            FaultLoop(keys ? "edit memo and keys" : "memo rewrite", seed_.Path(), FaultOp::Write, shape,
                      [keys](const std::string& folder, Outcome& outcome) { EditSecond(folder, outcome, keys); },
                      [keys](const std::string& folder, const Outcome& outcome) {
                          ExpectEdited(folder, outcome, kSeedRecords, keys);
                      });
}

namespace {

// Adds the tag NOTEKEY to the songs' production index.
void CreateNoteIndex(const std::string& folder, Outcome& outcome)
{
    DbfDataset maker;
    maker.SetTableName(folder + "/" + kTable);
    try {
        maker.AddIndex("NOTEKEY", "LEFT(NAME,3)+STR(NUM,6)");
        outcome.stored.push_back("NOTEKEY");
    } catch (const dbf::Exception& e) {
        outcome.error = e.what();
        outcome.failed.push_back("NOTEKEY");
    }
}

// Deletes the third song; shared by the write and the lock loops.
void DeleteThirdSong(const std::string& folder, Outcome& outcome)
{
    auto d = OpenDbf(folder + "/" + kTable);
    d->SetRecNo(3);
    try {
        d->Delete();
        outcome.stored.push_back("S3");
    } catch (const dbf::Exception& e) {
        outcome.error = e.what();
        outcome.failed.push_back("S3");
    }
    d->Close();
}

}  // namespace

TEST_F(SongsLoop, Delete)
{
    const Operation remove = DeleteThirdSong;
    for (const FaultShape& shape : {kOnceEio, kFullDisk})
        FaultLoop("delete", seed_.Path(), FaultOp::Write, shape, remove,
                  [](const std::string& folder, const Outcome& outcome) {
                      const std::string path = folder + "/" + kTable;
                      const std::map<std::string, Row> rows = ReadSongs(path);
                      ASSERT_EQ(rows.count("S3"), 1u);
                      EXPECT_EQ(rows.at("S3").deleted, !outcome.stored.empty());
                      EXPECT_EQ(rows.at("S3").note, SeedRows(kSeedRecords).at("S3").note);
                      ExpectIndexSound(path, outcome.error);
                  });
}

TEST_F(SongsLoop, IndexCreate)
{
    for (const FaultShape& shape : {kOnceEio, kFullDisk})
        FaultLoop("index create", seed_.Path(), FaultOp::Write, shape, CreateNoteIndex,
                  [](const std::string& folder, const Outcome& outcome) {
                      const std::string path = folder + "/" + kTable;
                      EXPECT_EQ(ReadSongs(path).size(), static_cast<size_t>(kSeedRecords));
                      ExpectIndexSound(path, outcome.error);
                      // A failed creation is no hindrance to the next one.
                      DbfDataset again;
                      again.SetTableName(path);
                      if (!outcome.failed.empty()) {
                          EXPECT_EQ(ErrorOf([&] { again.AddIndex("NOTEKEY", "LEFT(NAME,3)+STR(NUM,6)"); }),
                                    "no error");
                      }
                      ExpectIndexSound(path, outcome.error);
                  },
                  false);
}

TEST(FaultLoops, IndexCreateOfANewIndexFile)
{
    // The table has no index file yet: the creation makes the .mdx.
    TempDir seed;
    const std::string path = seed.File(kTable);
    CreateTable(path, 4, {{"NAME", 'C', 12, 0}, {"NUM", 'N', 6, 0}, {"NOTE", 'M', 10, 0}});
    AppendRows(path, {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}});
    const Operation create = [](const std::string& folder, Outcome& outcome) {
        DbfDataset maker;
        maker.SetTableName(folder + "/" + kTable);
        try {
            maker.AddIndex("NAME", "NAME");
            outcome.stored.push_back("NAME");
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
            outcome.failed.push_back("NAME");
        }
    };
    // What dbftool index create does: the engine function on the table opened shared.
    const Operation createShared = [](const std::string& folder, Outcome& outcome) {
        StartIndexEngine();
        DbfFile table;
        table.SetPathName(folder + "/" + kTable);
        table.SetAccessMode(FileAccessMode::amSharedExisting);
        table.OpenTable();
        std::string error;
        OpenOrCreateIndex(table, "NAME", "NAME", {}, true, &error);
        if (error.empty() && FindIndexFile(table, "NAME")) {
            outcome.stored.push_back("NAME");
        } else {
            outcome.error = error;
            outcome.failed.push_back("NAME");
        }
        table.CloseTable();
    };
    for (const auto& [how, operation] : {std::pair{"", create}, std::pair{", shared table", createShared}}) {
        for (const FaultShape& shape : {kOnceEio, kFullDisk})
            FaultLoop(std::string("index create, new file") + how, seed.Path(), FaultOp::Write, shape, operation,
                  [](const std::string& folder, const Outcome& outcome) {
                      const std::string path = folder + "/" + kTable;
                      // The write error is reported, not damage; what stays is sound (below).
                      if (!outcome.failed.empty()) {
                          EXPECT_EQ(outcome.error.find("damaged"), std::string::npos) << outcome.error;
                      }
                      DbfDataset again;
                      again.SetTableName(path);
                      if (!outcome.failed.empty()) {
                          EXPECT_EQ(ErrorOf([&] { again.AddIndex("NAME", "NAME"); }), "no error");
                      }
                      ExpectIndexSound(path, outcome.error);
                  });
    }
}

TEST(FaultLoops, PageSplitAtEveryLevel)
{
    // Long keys make a deep tree from few records; the append whose key
    // raises the tree's depth splits a page at every level of it.
    TempDir seed;
    const std::string path = seed.File("split.dbf");
    CreateTable(path, 4, {{"KEY", 'C', 100, 0}});
    {
        DbfDataset maker;
        maker.SetTableName(path);
        maker.AddIndex("KEY", "KEY");
    }
    const auto key = [](int i) {
        char text[16];
        std::snprintf(text, sizeof text, "K%05d", i);
        return std::string(text);
    };
    // Appends in key order up to the record before the deepest split, found
    // as the append that adds the most pages to the file.
    int splitter = 0;
    {
        TempDir probe;
        const std::string probePath = probe.File("split.dbf");
        CopyFolder(seed.Path(), probe.Path());
        auto d = OpenDbf(probePath);
        uintmax_t size = fs::file_size(probe.File("split.mdx"));
        uintmax_t largest = 0;
        for (int i = 1; i <= 200; ++i) {
            d->Append();
            d->FieldByName("KEY").SetAsString(key(i));
            d->Post();
            const uintmax_t now = fs::file_size(probe.File("split.mdx"));
            if (now - size >= largest) {
                largest = now - size;
                splitter = i;
            }
            size = now;
        }
    }
    ASSERT_GT(splitter, 10);
    {
        auto d = OpenDbf(path);
        for (int i = 1; i < splitter; ++i) {
            d->Append();
            d->FieldByName("KEY").SetAsString(key(i));
            d->Post();
        }
    }
    const std::string last = key(splitter);
    const Operation append = [last](const std::string& folder, Outcome& outcome) {
        auto d = OpenDbf(folder + "/split.dbf");
        try {
            d->Append();
            d->FieldByName("KEY").SetAsString(last);
            d->Post();
            outcome.stored.push_back(last);
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
            outcome.failed.push_back(last);
            if (d->State() != DataSetState::dsBrowse) d->Cancel();
        }
        d->Close();
    };
    for (const FaultShape& shape : {kOnceEio, kFullDisk})
        FaultLoop("page split", seed.Path(), FaultOp::Write, shape, append,
                  [splitter](const std::string& folder, const Outcome& outcome) {
                      const std::string file = folder + "/split.dbf";
                      const std::vector<FileRecord> records = FileRecords(file);
                      EXPECT_EQ(records.size(), static_cast<size_t>(splitter - 1 + (outcome.stored.empty() ? 0 : 1)));
                      ExpectIndexSound(file, outcome.error);
                  });
}

TEST_F(SongsLoop, CopyCreate)
{
    const std::string source = path_;
    const Operation copy = [source](const std::string& folder, Outcome& outcome) {
        DbfDataset from;
        from.SetTableName(source);
        from.SetReadOnly(true);
        from.Open();
        DbfDataset to;
        to.SetTableName(folder + "/copy.dbf");
        int copied = 0;
        try {
            to.CreateEmptyTableLike(from);
            to.Open();
            RecordCopyOptions options;
            options.progress = [&copied](int count) { copied = count; };
            CopyStoredRecords(from, to, options);
            to.Close();
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
        }
        outcome.reportedCount = copied;
    };
    const Check check = [](const std::string& folder, const Outcome& outcome) {
        const std::string target = folder + "/copy.dbf";
        if (!fs::exists(target)) {
            EXPECT_EQ(outcome.reportedCount, 0);
            return;
        }
        const std::map<std::string, Row> rows = ReadSongs(target);
        const std::map<std::string, Row> seed = SeedRows(kSeedRecords);
        EXPECT_EQ(static_cast<int>(rows.size()), outcome.reportedCount);
        for (const auto& [name, row] : rows) {
            ASSERT_EQ(seed.count(name), 1u) << name;
            EXPECT_EQ(row.num, seed.at(name).num) << name;
            EXPECT_EQ(row.note, seed.at(name).note) << name;
        }
    };
    for (const FaultShape& shape : {kOnceEio, kFullDisk})
        FaultLoop("copy --create", seed_.Path(), FaultOp::Write, shape, copy, check);
}

TEST(FaultLoops, TableCreate)
{
    TempDir seed;
    const Operation create = [](const std::string& folder, Outcome& outcome) {
        DbfDataset d;
        d.SetTableName(folder + "/new.dbf");
        d.SetTableLevel(4);
        d.FieldDefs().Add("NAME", FieldType::ftString, 12);
        d.FieldDefs().Add("NOTE", FieldType::ftMemo, 10);
        try {
            d.CreateEmptyTable();
            outcome.stored.push_back("new");
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
            outcome.failed.push_back("new");
        }
    };
    // What dbftool create does: the table file's own creation, then its close.
    const Operation createFile = [](const std::string& folder, Outcome& outcome) {
        DbfFieldDefs defs;
        defs.SetTableFormat(TableFormat::tfDbase4);
        for (const auto& [name, letter, size] : {std::tuple{"NAME", 'C', 12}, std::tuple{"NOTE", 'M', 10}}) {
            DbfFieldDef& def = defs.AddFieldDef();
            def.SetFieldName(name);
            def.SetSize(size);
            def.SetNativeFieldType(static_cast<uint8_t>(letter));
        }
        DbfFile table;
        table.SetPathName(folder + "/new.dbf");
        table.SetAccessMode(FileAccessMode::amExclusiveNew);
        table.SetTableFormat(TableFormat::tfDbase4);
        try {
            table.CreateNewTable(defs, 512);
            table.CloseTable();
            outcome.stored.push_back("new");
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
            outcome.failed.push_back("new");
        }
    };
    for (const auto& [how, operation] : {std::pair{"", create}, std::pair{", table file", createFile}}) {
        for (const FaultShape& shape : {kOnceEio, kFullDisk})
        FaultLoop(std::string("table create") + how, seed.Path(), FaultOp::Write, shape, operation,
                  [](const std::string& folder, const Outcome& outcome) {
                      if (outcome.stored.empty()) {
                          // Nothing half made is left behind.
                          EXPECT_FALSE(fs::exists(folder + "/new.dbf"));
                          EXPECT_FALSE(fs::exists(folder + "/new.dbt"));
                          return;
                      }
                      auto d = OpenDbf(folder + "/new.dbf");
                      EXPECT_EQ(d->FieldCount(), 2);
                  });
    }
}

TEST_F(SongsLoop, EditDeleteAndIndexCreateWithEveryLockFailing)
{
    FaultLoop("edit memo and keys, locks", seed_.Path(), FaultOp::Lock, kOnceEio,
              [](const std::string& folder, Outcome& outcome) { EditSecond(folder, outcome, true); },
              [](const std::string& folder, const Outcome& outcome) {
                  ExpectEdited(folder, outcome, kSeedRecords, true);
              });
    FaultLoop(
        "delete, locks", seed_.Path(), FaultOp::Lock, kOnceEio, DeleteThirdSong,
        [](const std::string& folder, const Outcome& outcome) {
            const std::string path = folder + "/" + kTable;
            const std::map<std::string, Row> rows = ReadSongs(path);
            ASSERT_EQ(rows.count("S3"), 1u);
            EXPECT_EQ(rows.at("S3").deleted, !outcome.stored.empty());
            ExpectIndexSound(path, outcome.error);
        });
    FaultLoop(
        "index create, locks", seed_.Path(), FaultOp::Lock, kOnceEio,
        [](const std::string& folder, Outcome& outcome) {
            StartIndexEngine();
            DbfFile table;
            table.SetPathName(folder + "/" + kTable);
            table.SetAccessMode(FileAccessMode::amSharedExisting);
            table.OpenTable();
            std::string error;
            OpenOrCreateIndex(table, "NOTEKEY", "LEFT(NAME,3)+STR(NUM,6)", {}, true, &error);
            (error.empty() ? outcome.stored : outcome.failed).push_back("NOTEKEY");
            outcome.error = error;
            table.CloseTable();
        },
        [](const std::string& folder, const Outcome& outcome) {
            const std::string path = folder + "/" + kTable;
            EXPECT_EQ(ReadSongs(path).size(), static_cast<size_t>(kSeedRecords));
            ExpectIndexSound(path, outcome.error);
        });
}

namespace {

// Every truncate failing, whichever point fails besides.
const Fault kTruncatesFail{FaultOp::Truncate, 1, true, false, EIO};

bool IsUnlockError(const std::string& error) { return error.rfind("Cannot unlock", 0) == 0; }

// An error that came from a lock that would not go: what the operation wrote
// is stored or not, whole either way (the check then takes each value the
// operation named as in doubt).
Outcome InDoubtAfterUnlock(const Outcome& outcome)
{
    Outcome doubtful = outcome;
    if (!IsUnlockError(outcome.error)) return doubtful;
    doubtful.inDoubt.insert(doubtful.inDoubt.end(), outcome.stored.begin(), outcome.stored.end());
    doubtful.inDoubt.insert(doubtful.inDoubt.end(), outcome.failed.begin(), outcome.failed.end());
    doubtful.stored.clear();
    doubtful.failed.clear();
    return doubtful;
}

std::map<std::string, std::vector<uint8_t>> FolderBytes(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    return files;
}

void ExpectFolderAsBefore(const std::string& folder, const std::map<std::string, std::vector<uint8_t>>& before)
{
    const auto now = FolderBytes(folder);
    for (const auto& [name, bytes] : before) {
        const auto it = now.find(name);
        EXPECT_TRUE(it != now.end() && it->second == bytes) << name << " changed";
    }
    EXPECT_EQ(now.size(), before.size()) << "files came or went";
}

}  // namespace

// Truncates that fail: the cut-back of an append whose writes failed (the
// records written give way to deletion flags, the header never counts fewer
// records than the file holds), a table made over an old file (refused before
// anything in it changes), and the trim of an index's reserved blocks at
// close (absorbed: the blocks past the index's own end are free space).
TEST_F(SongsLoop, AppendWithTheCutBackFailing)
{
    for (const FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting})
        for (const FaultShape& shape : {kOnceEio, kShortOnce, kFullDisk})
            FaultLoop(std::string("append batch, truncates failing, ") +
                          (mode == FileAccessMode::amExclusiveExisting ? "exclusive" : "shared"),
                      seed_.Path(), FaultOp::Write, shape, AppendBatch(mode),
                      [](const std::string& folder, const Outcome& outcome) {
                          ExpectSongsAfterAppends(folder + "/" + kTable, outcome, kSeedRecords, BatchRow, true);
                      },
                      true, &kTruncatesFail);
    for (const bool exclusive : {true, false})
        FaultLoop(std::string("append single, truncates failing, ") + (exclusive ? "exclusive" : "shared"),
                  seed_.Path(), FaultOp::Write, kFullDisk, AppendSingles(exclusive),
                  [](const std::string& folder, const Outcome& outcome) {
                      ExpectSongsAfterAppends(folder + "/" + kTable, outcome, kSeedRecords, AppendedRow, true);
                  },
                  true, &kTruncatesFail);
}

TEST_F(SongsLoop, TruncatesFailing)
{
    FaultLoop("index create, index trim", seed_.Path(), FaultOp::Truncate, kOnceEio, CreateNoteIndex,
              [](const std::string& folder, const Outcome& outcome) {
                  const std::string path = folder + "/" + kTable;
                  EXPECT_EQ(ReadSongs(path).size(), static_cast<size_t>(kSeedRecords));
                  ExpectIndexSound(path, outcome.error);
              },
              false);

    // A table made where an old one lies: the old one stays as it was when
    // it cannot be emptied.
    TempDir seed;
    CopyFolder(seed_.Path(), seed.Path());
    fs::rename(seed.File(kTable), seed.File("new.dbf"));
    const std::vector<uint8_t> old = ReadFileBytes(seed.File("new.dbf"));
    const Operation create = [](const std::string& folder, Outcome& outcome) {
        DbfFieldDefs defs;
        defs.SetTableFormat(TableFormat::tfDbase4);
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName("NAME");
        def.SetSize(12);
        def.SetNativeFieldType('C');
        DbfFile table;
        table.SetPathName(folder + "/new.dbf");
        table.SetAccessMode(FileAccessMode::amExclusiveNew);
        table.SetTableFormat(TableFormat::tfDbase4);
        try {
            table.CreateNewTable(defs, 512);
            table.CloseTable();
            outcome.stored.push_back("new");
        } catch (const dbf::Exception& e) {
            outcome.error = e.what();
            outcome.failed.push_back("new");
        }
    };
    FaultLoop("table create over an old file", seed.Path(), FaultOp::Truncate, kOnceEio, create,
              [&old](const std::string& folder, const Outcome& outcome) {
                  if (outcome.stored.empty()) {
                      EXPECT_EQ(ReadFileBytes(folder + "/new.dbf"), old);
                      return;
                  }
                  auto d = OpenDbf(folder + "/new.dbf");
                  EXPECT_EQ(d->FieldCount(), 1);
                  EXPECT_EQ(d->RecordCount(), 0);
              });
}

// Unlocks that fail: never a crash; every one reported (an edit's or a
// delete's as the unlock error itself, the record and its keys in place);
// what the operation wrote is whole or not there, the indexes sound, and
// the table takes the next edit once reopened.
TEST_F(SongsLoop, UnlocksFailing)
{
    const auto appended = [](const std::function<Row(const std::string&)>& row) {
        return [row](const std::string& folder, const Outcome& outcome) {
            ExpectSongsAfterAppends(folder + "/" + kTable, InDoubtAfterUnlock(outcome), kSeedRecords, row);
        };
    };
    FaultLoop("append single shared, unlocks", seed_.Path(), FaultOp::Unlock, kOnceEio, AppendSingles(false),
              appended(AppendedRow));
    FaultLoop("append batch shared, unlocks", seed_.Path(), FaultOp::Unlock, kOnceEio,
              AppendBatch(FileAccessMode::amSharedExisting), appended(BatchRow));
    FaultLoop("edit memo and keys, unlocks", seed_.Path(), FaultOp::Unlock, kOnceEio,
              [](const std::string& folder, Outcome& outcome) { EditSecond(folder, outcome, true); },
              [](const std::string& folder, const Outcome& outcome) {
                  EXPECT_TRUE(outcome.error.empty() || IsUnlockError(outcome.error)) << outcome.error;
                  Outcome seen = outcome;
                  if (IsUnlockError(outcome.error)) {
                      // Either image, whole.
                      const bool edited = ReadSongs(folder + "/" + kTable).count("E2") == 1;
                      seen.stored.assign(edited ? 1 : 0, "S2");
                  }
                  ExpectEdited(folder, seen, kSeedRecords, true);
                  EXPECT_EQ(ErrorOf([&] {
                                auto d = OpenDbf(folder + "/" + kTable);
                                d->SetRecNo(1);
                                d->Edit();
                                d->FieldByName("NUM").SetAsString("1");
                                d->Post();
                            }),
                            "no error");
              });
    FaultLoop("delete, unlocks", seed_.Path(), FaultOp::Unlock, kOnceEio, DeleteThirdSong,
              [](const std::string& folder, const Outcome& outcome) {
                  const std::string path = folder + "/" + kTable;
                  const std::map<std::string, Row> rows = ReadSongs(path);
                  ASSERT_EQ(rows.count("S3"), 1u);
                  EXPECT_TRUE(outcome.error.empty() || IsUnlockError(outcome.error)) << outcome.error;
                  if (!IsUnlockError(outcome.error)) {
                      EXPECT_EQ(rows.at("S3").deleted, !outcome.stored.empty());
                  }
                  EXPECT_EQ(rows.at("S3").note, SeedRows(kSeedRecords).at("S3").note);
                  ExpectIndexSound(path, outcome.error);
              });
}

// Reads that fail while a table is opened (shared or exclusive) and walked in
// an index's order with its memos: a clear engine error or the whole table read right,
// and nothing on disk changed either way.
TEST_F(SongsLoop, ReadsFailingWhileOpeningAndWalking)
{
    const auto before = FolderBytes(seed_.Path());
    for (const bool exclusive : {false, true}) {
        const Operation walk = [exclusive](const std::string& folder, Outcome& outcome) {
            auto d = std::make_unique<DbfDataset>();
            d->SetTableName(folder + "/" + kTable);
            d->SetExclusive(exclusive);
            d->SetIndexName("NAMENUM");
            d->Open();
            for (d->First(); !d->Eof(); d->Next())
                outcome.stored.push_back(d->FieldByName("NAME").AsString() + "|" + d->FieldByName("NUM").AsString() +
                                         "|" + d->FieldByName("NOTE").AsString());
            d->Close();
        };
        FaultLoop(std::string("open and walk, reads, ") + (exclusive ? "exclusive" : "shared"), seed_.Path(),
                  FaultOp::Read, kOnceEio, walk,
                  [&before](const std::string& folder, const Outcome& outcome) {
                      ExpectFolderAsBefore(folder, before);
                      if (!outcome.error.empty()) return;
                      std::vector<std::string> expected;
                      for (const auto& [name, row] : SeedRows(kSeedRecords))
                          expected.push_back(name + "|" + row.num + "|" + row.note);
                      EXPECT_EQ(outcome.stored, expected) << "a failed read went by unnoticed";
                  },
                  false);
    }
}
