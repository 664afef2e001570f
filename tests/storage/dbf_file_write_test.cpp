/*
 * Tests creating, appending to, editing and locking tables through DbfFile, mostly against files
 * on disk. CreateTableFile builds definitions with FillDefs and writes an empty table. OpenShared
 * reopens it, and TextRecord, FieldText and AllTexts move text through the first field of a
 * record. Fault tests run in a ChildProcess so that a file-size limit or a system call filter
 * stays confined to that process, which reports back through its exit status. Concurrency tests
 * start several processes, wait until each has opened the table, then release them together.
 * Header bytes are read straight from the file to see what other processes see.
 */
#include "storage/dbf_file.h"

#include "error_kinds.h"
#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "platform/stream.h"
#include "process.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"
#include "storage/memo_file.h"
#include "storage/null_memo_file.h"
#include "storage/paged_file.h"
#include "table_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

using namespace dbf;
using dbftest::ChildProcess;
using dbftest::ReadFileBytes;
using dbftest::TempDir;

namespace {

// Name, type letter, size and decimal count of one field. name is a borrowed pointer, so the
// string it points at must outlive every use of the layout.
struct FieldLayout {
    const char* name;
    char letter;
    int size;
    int decimals;
};

// Definitions for a format from name/letter/size/decimals.
void FillDefs(DbfFieldDefs& defs, TableFormat format, const std::vector<FieldLayout>& fields)
{
    // The format is set first, then each field is added in vector order, so field positions follow
    // the vector.
    defs.SetTableFormat(format);
    for (const auto& f : fields) {
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(f.name);
        def.SetSize(f.size);
        def.SetPrecision(f.decimals);
        def.SetNativeFieldType(static_cast<uint8_t>(f.letter));
    }
}

// OpenTable in a new-file mode followed by CreateTable writes the header, and CloseTable finishes
// the file. Tables with an M field also get their memo file beside them, as VersionBytesAndLengths
// checks.
void CreateTableFile(const std::string& path, TableFormat format, const std::vector<FieldLayout>& fields,
                     FileAccessMode mode = FileAccessMode::amExclusiveNew)
{
    DbfFieldDefs defs;
    FillDefs(defs, format, fields);
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(mode);
    table.SetTableFormat(format);
    table.OpenTable();
    table.CreateTable(defs, 512);
    table.CloseTable();
}

// Returned through unique_ptr so a test can drop and reopen the table. Defaults to shared writable
// access.
std::unique_ptr<DbfFile> OpenShared(const std::string& path, FileAccessMode mode = FileAccessMode::amSharedExisting)
{
    auto table = std::make_unique<DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(mode);
    table->OpenTable();
    return table;
}

// A record whose first field (C) holds text.
std::vector<uint8_t> TextRecord(DbfFile& table, const std::string& text)
{
    // RecordLength includes the deletion-flag byte, so the buffer matches one stored record.
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    table.InitializeRecord(record.data());
    table.WriteFieldValue(0, FieldType::ftString, record.data(), text.c_str());
    return record;
}

std::string FieldText(DbfFile& table, const uint8_t* record, int position = 0)
{
    // One byte more than the field size and zero-filled, so the text read back is always
    // terminated.
    std::vector<char> text(static_cast<size_t>(table.FieldDefinitions().FieldAt(position).Size()) + 1, 0);
    // A field that reads as no value gives "".
    if (!table.ReadFieldByIndex(position, FieldType::ftString, text.data(), record)) return {};
    return text.data();
}

std::vector<std::string> AllTexts(DbfFile& table)
{
    std::vector<std::string> texts;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    for (int n = 1; n <= table.CountRecords(); ++n) {
        table.FetchRecord(n, record.data());
        // Each text is prefixed with the record's deletion-flag byte, so " first" is an undeleted
        // record holding "first".
        texts.push_back(std::string(1, static_cast<char>(record[0])) + FieldText(table, record.data()));
    }
    return texts;
}

// A dBase III table of one C(10) field, holding the texts appended in order.
void CreateTextTable(const std::string& path, std::initializer_list<const char*> texts)
{
    CreateTableFile(path, TableFormat::tfDbase3, {{"a", 'C', 10, 0}});
    // Appends go through shared mode, which puts each record and the header count on disk at once.
    auto table = OpenShared(path);
    for (const char* text : texts) {
        auto record = TextRecord(*table, text);
        table->AppendRecord(record.data());
    }
}

// Record count as stored in header bytes 4..7 on disk, not the in-memory copy.
uint32_t HeaderCount(const std::string& path) { return ReadLE32(ReadFileBytes(path).data() + 4); }

}  // namespace

TEST(DbfFileCreate, VersionBytesAndLengths)
{
    struct Case {
        TableFormat format;
        std::vector<FieldLayout> fields;
        uint8_t version;
        int recordLength;
        int headerLength;
    };
    // Four fields of 10 + 8 + 8 + 1 bytes, so each record is 1 + 27 = 28 bytes.
    const std::vector<FieldLayout> plain = {{"name", 'C', 10, 0}, {"amount", 'N', 8, 2}, {"born", 'D', 8, 0},
                                          {"ok", 'L', 1, 0}};
    // Header lengths are the 32-byte prefix, 32 bytes per field and the terminator (161 for four
    // fields); FoxPro adds 263 bytes (424); dBase 7 uses a 68-byte prefix and 48-byte descriptors
    // (261). The version byte changes with memo, currency and auto-increment fields.
    const Case cases[] = {
        {TableFormat::tfDbase3, plain, 0x03, 28, 161},
        {TableFormat::tfDbase4, plain, 0x03, 28, 161},
        {TableFormat::tfFoxPro, plain, 0x02, 28, 424},
        {TableFormat::tfDbase7, plain, 0x04, 28, 68 + 4 * 48 + 1},
        {TableFormat::tfDbase3, {{"a", 'C', 10, 0}, {"m", 'M', 10, 0}}, 0x83, 21, 97},
        {TableFormat::tfDbase4, {{"a", 'C', 10, 0}, {"m", 'M', 10, 0}}, 0x8B, 21, 97},
        {TableFormat::tfDbase7, {{"a", 'C', 10, 0}, {"m", 'M', 10, 0}}, 0x8C, 21, 165},
        {TableFormat::tfFoxPro, {{"a", 'C', 10, 0}, {"m", 'M', 10, 0}}, 0xF5, 21, 360},
        {TableFormat::tfFoxPro, {{"a", 'C', 10, 0}, {"y", 'Y', 8, 4}}, 0x30, 19, 360},
        {TableFormat::tfFoxPro, {{"a", 'C', 10, 0}, {"y", 'Y', 8, 4}, {"m", 'M', 10, 0}}, 0x30, 29, 392},
        {TableFormat::tfFoxPro, {{"a", 'C', 10, 0}, {"n", '+', 4, 0}}, 0x31, 15, 360},
        {TableFormat::tfFoxPro, {{"long", 'C', 300, 0}}, 0x02, 301, 328},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTableFile(path, c.format, c.fields);
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << " version " << int(c.version));
        const auto bytes = ReadFileBytes(path);
        // A new empty table is its header plus one end-of-file byte.
        ASSERT_EQ(bytes.size(), static_cast<size_t>(c.headerLength) + 1);
        EXPECT_EQ(bytes[0], c.version);
        EXPECT_EQ(ReadLE32(bytes.data() + 4), 0u);
        EXPECT_EQ(ReadLE16(bytes.data() + 8), c.headerLength);
        EXPECT_EQ(ReadLE16(bytes.data() + 10), c.recordLength);
        EXPECT_EQ(bytes.back(), 0x1A);
        // The last-update date is set when the table is created.
        EXPECT_NE(bytes[1], 0);  // date of last update

        auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
        ASSERT_EQ(table->FieldDefinitions().Count(), static_cast<int>(c.fields.size()));
        for (size_t i = 0; i < c.fields.size(); ++i) {
            const DbfFieldDef& def = table->FieldDefinitions().FieldAt(static_cast<int>(i));
            std::string upper = c.fields[i].name;
            // Field names come back upper-cased.
            for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
            EXPECT_EQ(def.FieldName(), upper);
            EXPECT_EQ(def.NativeFieldType(), c.fields[i].letter);
            EXPECT_EQ(def.Size(), c.fields[i].size);
        }
        // Only tables with an M field get a memo store. FoxPro names its memo file .fpt, the other
        // formats .dbt.
        const bool memo = std::any_of(c.fields.begin(), c.fields.end(), [](const FieldLayout& f) { return f.letter == 'M'; });
        EXPECT_EQ(table->MemoStore() != nullptr, memo);
        if (memo) {
            EXPECT_TRUE(std::filesystem::exists(dir.File(c.format == TableFormat::tfFoxPro ? "t.fpt" : "t.dbt")));
        }
    }
}

TEST(DbfFileCreate, RefusesLengthsTheHeaderCannotState)
{
    TempDir dir;
    struct Case {
        TableFormat format;
        std::vector<FieldLayout> fields;
        const char* message;
    };
    std::vector<std::string> names;
    // The names live in this vector because FieldLayout only points at them.
    for (int i = 0; i < 2100; ++i) names.push_back("F" + std::to_string(i));
    std::vector<FieldLayout> many;
    std::vector<FieldLayout> wide;
    for (int i = 0; i < 2100; ++i) many.push_back(FieldLayout{names[static_cast<size_t>(i)].c_str(), 'L', 1, 0});
    for (int i = 0; i < 300; ++i) wide.push_back(FieldLayout{names[static_cast<size_t>(i)].c_str(), 'C', 255, 0});
    // 300 × 255 + 1 = 76501 bytes per record, and 2100 fields need 32 + 2100 × 32 + 1 = 67233
    // header bytes; both exceed the 16-bit header fields.
    const Case cases[] = {
        {TableFormat::tfDbase3, {{"TITLE", 'C', 300, 0}}, "Cannot create field \"TITLE\": length 300 is more than 255."},
        {TableFormat::tfDbase7, {{"TITLE", 'C', 256, 0}}, "Cannot create field \"TITLE\": length 256 is more than 255."},
        {TableFormat::tfDbase4, {}, "Invalid field count: 0 (must be between 1 and 4095)."},
        {TableFormat::tfDbase4, many, "Cannot create table: 2100 fields need a header of 67233 bytes, more than 65535."},
        {TableFormat::tfDbase3, wide, "Cannot create table: record length 76501 is more than 65535."},
    };
    for (const auto& c : cases) {
        try {
            CreateTableFile(dir.File("bad.dbf"), c.format, c.fields);
            ADD_FAILURE() << c.message;
        } catch (const DbfError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // FoxPro keeps long C fields (the high length byte is the decimal count).
    const std::string path = dir.File("fox.dbf");
    CreateTableFile(path, TableFormat::tfFoxPro, {{"NOTE", 'C', 300, 0}});
    auto table = OpenShared(path);
    // 1 flag byte + 300.
    EXPECT_EQ(table->RecordLength(), 301);
}

TEST(DbfFileCreate, Dbase7LanguageNameThatNamesNoDriverStillReopens)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfDbase7, {{"a", 'C', 10, 0}});
    for (const char* name : {"", "DBXYZ0", "DBWXY"}) {
        auto bytes = ReadFileBytes(path);
        // Bytes 32..63 of a dBase 7 header hold the language name. Each pass clears them and
        // writes a name that maps to no driver, the empty name included.
        std::fill(bytes.begin() + 32, bytes.begin() + 64, 0);
        std::memcpy(bytes.data() + 32, name, std::strlen(name));
        dbftest::WriteFileBytes(path, bytes);
        auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
        // Such a table still opens, with no driver id and no table code page.
        EXPECT_EQ(table->LanguageDriverId(), 0) << name;
        EXPECT_EQ(table->TableCodePage(), 0) << name;
    }
}

TEST(DbfFileAppend, AppendsAndLeavesNoTrailingMarkerUntilTheNextHeaderSave)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfDbase4, {{"a", 'C', 10, 0}});
    auto table = OpenShared(path);
    auto record = TextRecord(*table, "first");
    EXPECT_EQ(table->AppendRecord(record.data()), 1);
    auto bytes = ReadFileBytes(path);
    // A 65-byte header (32 + 32 + 1), then one 11-byte record. The record took the old end-of-file
    // byte's place and no new one follows, so the last byte is the record's blank padding.
    EXPECT_EQ(bytes.size(), 65u + 11u);
    EXPECT_EQ(bytes.back(), ' ');
    EXPECT_EQ(ReadLE32(bytes.data() + 4), 1u);
    record = TextRecord(*table, "second");
    EXPECT_EQ(table->AppendRecord(record.data()), 2);
    // SaveHeader and CloseTable leave 65 + 2 × 11 bytes plus a trailing end-of-file byte.
    table->SaveHeader();
    table->CloseTable();
    bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.size(), 65u + 22u + 1u);
    EXPECT_EQ(bytes.back(), 0x1A);
    table = OpenShared(path);
    EXPECT_EQ(AllTexts(*table), (std::vector<std::string>{" first", " second"}));
}

TEST(DbfFileAppend, ExclusiveModeWritesTheHeaderAtClose)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfDbase3, {{"a", 'C', 10, 0}});
    auto table = OpenShared(path, FileAccessMode::amExclusiveExisting);
    for (int i = 0; i < 50; ++i) {
        auto record = TextRecord(*table, "r" + std::to_string(i));
        EXPECT_EQ(table->AppendRecord(record.data()), i + 1);
    }
    // In exclusive mode, 50 appends leave the header count on disk at 0 until close.
    EXPECT_EQ(HeaderCount(path), 0u);
    table->CloseTable();
    EXPECT_EQ(HeaderCount(path), 50u);
}

TEST(DbfFileAppend, AutoIncrementContinuesFromTheHeader)
{
    for (FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTableFile(path, TableFormat::tfDbase7, {{"a", 'C', 10, 0}, {"id", '+', 4, 0}});
        auto bytes = ReadFileBytes(path);
        // The next auto-increment value sits at byte 42 of the second 48-byte descriptor, after
        // the 68-byte prefix; 41 is planted there.
        WriteLE32(bytes.data() + 68 + 48 + 42, 41);
        dbftest::WriteFileBytes(path, bytes);
        {
            auto table = OpenShared(path, mode);
            auto record = TextRecord(*table, "x");
            table->AppendRecord(record.data());
            int32_t id = 0;
            // AppendRecord writes the assigned value back into the caller's record buffer.
            ASSERT_TRUE(table->ReadFieldByIndex(1, FieldType::ftAutoInc, &id, record.data()));
            EXPECT_EQ(id, 41);
        }
        // Once the table is gone, the next value on disk has moved on to 42 in both modes.
        EXPECT_EQ(ReadLE32(ReadFileBytes(path).data() + 68 + 48 + 42), 42u);
    }
}

TEST(DbfFileEdit, LockFieldIsStampedWithTheHolderName)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // The lock field follows the flag byte and the 10-byte field a, at record offset 11.
    CreateTableFile(path, TableFormat::tfDbase4, {{"a", 'C', 10, 0}, {"_dbaselock", 'C', 16, 0}});
    DbfGlobals& globals = EngineGlobals();
    // The holder name is process-wide state, so the test saves it and restores the earlier values
    // at the end.
    const std::string savedName = globals.LockHolderName;
    const int32_t savedLength = globals.LockHolderNameLength;
    globals.LockHolderName = "WS1";
    // With a name length of 3, "WS1" is padded with blanks to the 8 bytes checked below.
    globals.LockHolderNameLength = 3;
    {
        auto table = OpenShared(path);
        auto record = TextRecord(*table, "x");
        table->AppendRecord(record.data());
        std::vector<uint8_t> edited(record.size());
        table->BeginRecordEdit(1, edited.data());
        const LocalTimeParts now = CurrentLocalTime();
        const uint8_t* field = edited.data() + 11;
        // Stamped by the append and by the edit, counting on from the blanks.
        EXPECT_EQ(ReadLE16(field), 0x2020 + 2);
        EXPECT_EQ(field[5], (now.year - 1900) & 0xFF);
        EXPECT_EQ(field[6], now.month);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(field + 8), 8), "WS1     ");
        // Other programs see the stamp at once.
        EXPECT_EQ(ReadFileBytes(path)[97 + 11], 0x22);
        table->FinishRecordEdit(1, edited.data());
    }
    globals.LockHolderName = savedName;
    globals.LockHolderNameLength = savedLength;
}

TEST(DbfFileEdit, RecordHeldByAnotherProcessIsRefusedAndUnchanged)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTextTable(path, {"one", "two"});
    // The child keeps record 2 under edit until the parent has tried that record and sent back a
    // byte.
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto table = OpenShared(path);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        table->BeginRecordEdit(2, record.data());
        ch.Send('L');
        ch.Receive();
        table->WriteFieldValue(0, FieldType::ftString, record.data(), "child");
        table->FinishRecordEdit(2, record.data());
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'L');
    const auto before = ReadFileBytes(path);
    auto table = OpenShared(path);
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    try {
        table->BeginRecordEdit(2, record.data());
        FAIL() << "no error";
    } catch (const DbfError& e) {
        // A record held by another process raises a Locked error, and nothing in the file changes.
        EXPECT_EQ(e.Kind(), ErrorKind::Locked);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
    table->BeginRecordEdit(1, record.data());  // other records are free
    table->WriteFieldValue(0, FieldType::ftString, record.data(), "parent");
    table->FinishRecordEdit(1, record.data());
    child.Send('g');
    ASSERT_EQ(child.Wait(), 0);
    // Both edits survive: the child finishes record 2 only after the parent has finished record 1.
    EXPECT_EQ(AllTexts(*table), (std::vector<std::string>{" parent", " child"}));
}

// The write fault cases: a memory stream that refuses to grow, and a file-size
// limit in a process of its own.
// Shared appends fail at the append whose write fails. The exclusive modes
// gather records and find the failure when they write them (at a batch's
// end, when the gathered bytes fill up, at close): the error comes then, and
// the header counts exactly the records stored.
TEST(DbfFileAppend, FailedWriteRaisesAndLeavesTheCountAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfDbase4, {{"a", 'C', 100, 0}});
    // Room for the empty table, three 101-byte records and 50 bytes more, so the fourth record's
    // write is the first to fail.
    const int32_t limit = static_cast<int32_t>(ReadFileBytes(path).size()) + 3 * 101 + 50;
    ChildProcess child([&](const ChildProcess::Channel&) {
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        // The limit applies to this child only; exit code 2 tells the parent it could not be set.
        if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
        // The four rounds share one file. The first round stores three records, and each later
        // round starts at that size, so even its first record fails and the count stays 3.
        for (FileAccessMode mode : {FileAccessMode::amSharedExisting, FileAccessMode::amExclusiveExisting}) {
            for (bool batch : {false, true}) {
                auto table = OpenShared(path, mode);
                int appended = 0;
                try {
                    std::vector<uint8_t> records;
                    for (int i = 0; i < 10; ++i) {
                        auto record = TextRecord(*table, "record " + std::to_string(i));
                        if (batch) {
                            records.insert(records.end(), record.begin(), record.end());
                            continue;
                        }
                        table->AppendRecord(record.data());
                        ++appended;
                    }
                    if (batch) {
                        std::vector<int32_t> numbers;
                        try {
                            table->AppendRecords(records.data(), 10, numbers);
                        } catch (...) {
                            // A batch that fails must report no record numbers; exit 7 otherwise.
                            if (numbers.size() != 0) return 7;
                            throw;
                        }
                    }
                    table->CloseTable();
                    // Closing without an error means no write failed: exit 3.
                    return 3;
                } catch (const DbfWriteError& e) {
                    // Exit 4 for any other error kind or message.
                    if (e.Kind() != ErrorKind::WriteFailed || std::string(e.what()) != msg::kWriteError.text) return 4;
                }
                // After the error, the in-memory count must be 3 and WriteFailed() false; exit 5
                // otherwise.
                if (ReadLE32(table->Header().Bytes() + 4) != 3u || table->WriteFailed()) return 5;
                // In shared mode without a batch, exactly three appends must return before the
                // fourth raises.
                if (mode == FileAccessMode::amSharedExisting && !batch && appended != 3) return 6;
                table->CloseTable();
                // After close, the count on disk must also be 3; exit 8 otherwise.
                if (HeaderCount(path) != 3u) return 8;
            }
        }
        return 0;
    });
    ASSERT_EQ(child.Wait(), 0);
    EXPECT_EQ(HeaderCount(path), 3u);
    auto table = OpenShared(path);
    EXPECT_EQ(AllTexts(*table), (std::vector<std::string>{" record 0", " record 1", " record 2"}));
}

TEST(DbfFileAppend, MemoryStreamThatRefusesToGrow)
{
    MemoryStream stream;
    {
        DbfFieldDefs defs;
        FillDefs(defs, TableFormat::tfDbase3, {{"a", 'C', 20, 0}});
        DbfFile table;
        table.SetMemoryStream(&stream);
        table.SetAccessMode(FileAccessMode::amMemoryNew);
        table.SetTableFormat(TableFormat::tfDbase3);
        table.OpenTable();
        table.CreateTable(defs, 512);
        table.CloseTable();
    }
    // Room for two more 21-byte records (flag + 20), so the third append cannot grow the stream.
    stream.SetMaxSize(stream.Size() + 2 * 21);
    DbfFile table;
    table.SetMemoryStream(&stream);
    table.SetAccessMode(FileAccessMode::amMemoryExisting);
    table.OpenTable();
    for (const char* t : {"a", "b"}) {
        auto record = TextRecord(table, t);
        table.AppendRecord(record.data());
    }
    auto record = TextRecord(table, "c");
    EXPECT_THROW(table.AppendRecord(record.data()), DbfWriteError);
    // The failed append leaves the in-memory count at 2.
    EXPECT_EQ(ReadLE32(table.Header().Bytes() + 4), 2u);
    table.CloseTable();
    // Reopening the same stream shows only the two stored records.
    table.OpenTable();
    EXPECT_EQ(AllTexts(table), (std::vector<std::string>{" a", " b"}));
}

TEST(DbfFileAppend, RecordWrittenWithoutItsHeaderCountIsRepairedOnOpen)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfDbase3, {{"a", 'C', 10, 0}});
    {
        auto table = OpenShared(path);
        auto record = TextRecord(*table, "counted");
        table->AppendRecord(record.data());
        // A crash after the record reached the file and before the count did.
        record = TextRecord(*table, "lost");
        // StoreRecord places record 2 right after record 1 without raising the header count.
        table->StoreRecord(2, record.data());
    }
    EXPECT_EQ(HeaderCount(path), 1u);
    auto table = OpenShared(path);
    // Opening in shared mode writes the repaired count into the file at once.
    EXPECT_EQ(HeaderCount(path), 2u);
    EXPECT_EQ(AllTexts(*table), (std::vector<std::string>{" counted", " lost"}));
}

TEST(DbfFileOpen, MemoFileIsOpenedWithTheTable)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfDbase4, {{"a", 'C', 10, 0}, {"m", 'M', 10, 0}});
    int32_t block = 0;
    {
        auto table = OpenShared(path);
        MemoryStream value;
        value.WriteAt(0, "memo text", 9);
        // The first memo saved into a new memo file is given block 1.
        table->MemoStore()->SaveMemo(block, 0, value);
        EXPECT_EQ(block, 1);
    }
    {
        auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
        MemoryStream value;
        table->MemoStore()->LoadMemo(block, value);
        EXPECT_EQ(std::string(value.Data().begin(), value.Data().end()), "memo text");
    }
    std::filesystem::remove(dir.File("t.dbt"));
    auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
    // With the .dbt file removed, the table still opens, with a NullMemoFile as its memo store,
    // and keeps its memo version byte.
    ASSERT_NE(dynamic_cast<NullMemoFile*>(table->MemoStore()), nullptr);
    EXPECT_EQ(table->VersionByte(), 0x8B);
}

// Real processes appending to one table at once.
TEST(DbfFileConcurrency, FourAppendersEndWithEveryRecordOnce)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // Records of 1 + 12 + 30 = 43 bytes. Each process fills the pad field with its own letter, so
    // a record mixing two writers would fail the check below.
    CreateTableFile(path, TableFormat::tfDbase4, {{"who", 'C', 12, 0}, {"pad", 'C', 30, 0}});
    constexpr int kProcesses = 4;
    constexpr int kEach = 2000;
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (int p = 0; p < kProcesses; ++p) {
        // p is copied into each lambda, so each child writes its own number and letter.
        children.push_back(std::make_unique<ChildProcess>([&, p](const ChildProcess::Channel& ch) {
            auto table = OpenShared(path);
            ch.Send('R');
            ch.Receive();
            for (int i = 0; i < kEach; ++i) {
                auto record = TextRecord(*table, std::to_string(p) + ":" + std::to_string(i));
                table->WriteFieldValue(1, FieldType::ftString, record.data(), std::string(30, 'a' + p).c_str());
                table->AppendRecord(record.data());
            }
            return 0;
        }));
    }
    // Every process has the table open before any appends: opening repairs
    // the record count without the header lock.
    for (auto& c : children) ASSERT_EQ(c->Receive(), 'R');
    for (auto& c : children) c->Send('g');
    for (auto& c : children) ASSERT_EQ(c->Wait(), 0);

    // With 4 × 2000 appends, the header count must equal the total, with no append overwriting
    // another.
    EXPECT_EQ(HeaderCount(path), static_cast<uint32_t>(kProcesses * kEach));
    auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
    ASSERT_EQ(table->CountRecords(), kProcesses * kEach);
    std::set<std::string> seen;
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    for (int n = 1; n <= table->CountRecords(); ++n) {
        table->FetchRecord(n, record.data());
        const std::string who = FieldText(*table, record.data(), 0);
        ASSERT_EQ(record[0], ' ') << n;
        const int p = who[0] - '0';
        ASSERT_EQ(FieldText(*table, record.data(), 1), std::string(30, 'a' + p)) << n;
        // Each "p:i" text must appear once; a duplicate would mean two appends shared a slot.
        ASSERT_TRUE(seen.insert(who).second) << who;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kProcesses * kEach));
}

TEST(DbfFileConcurrency, AppendRacingAnEditLosesNothing)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // Record 1 exists before both processes start, so only the appender adds records.
    CreateTextTable(path, {"edit 0"});
    constexpr int kRounds = 500;
    ChildProcess editor([&](const ChildProcess::Channel& ch) {
        auto table = OpenShared(path);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        ch.Send('R');
        ch.Receive();
        for (int i = 1; i <= kRounds; ++i) {
            table->BeginRecordEdit(1, record.data());
            table->WriteFieldValue(0, FieldType::ftString, record.data(), ("edit " + std::to_string(i)).c_str());
            table->FinishRecordEdit(1, record.data());
        }
        return 0;
    });
    ChildProcess appender([&](const ChildProcess::Channel& ch) {
        auto table = OpenShared(path);
        ch.Send('R');
        ch.Receive();
        for (int i = 0; i < kRounds; ++i) {
            auto record = TextRecord(*table, "add " + std::to_string(i));
            table->AppendRecord(record.data());
        }
        return 0;
    });
    ASSERT_EQ(editor.Receive(), 'R');
    ASSERT_EQ(appender.Receive(), 'R');
    editor.Send('g');
    appender.Send('g');
    ASSERT_EQ(editor.Wait(), 0);
    ASSERT_EQ(appender.Wait(), 0);
    auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
    const auto texts = AllTexts(*table);
    ASSERT_EQ(texts.size(), static_cast<size_t>(kRounds + 1));
    // Record 1 holds the last edit, and the appended records follow in the order the one appender
    // wrote them.
    EXPECT_EQ(texts[0], " edit " + std::to_string(kRounds));
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(texts[static_cast<size_t>(i) + 1], " add " + std::to_string(i));
}

TEST(DbfFileConcurrency, AutoIncrementValuesNeverRepeat)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // Two processes draw auto-increment values for the id field from one dBase 7 header.
    CreateTableFile(path, TableFormat::tfDbase7, {{"a", 'C', 10, 0}, {"id", '+', 4, 0}});
    constexpr int kEach = 400;
    auto body = [&](const ChildProcess::Channel& ch) {
        auto table = OpenShared(path);
        ch.Send('R');
        ch.Receive();
        for (int i = 0; i < kEach; ++i) {
            auto record = TextRecord(*table, "x");
            table->AppendRecord(record.data());
        }
        return 0;
    };
    ChildProcess a(body);
    ChildProcess b(body);
    ASSERT_EQ(a.Receive(), 'R');
    ASSERT_EQ(b.Receive(), 'R');
    a.Send('g');
    b.Send('g');
    ASSERT_EQ(a.Wait(), 0);
    ASSERT_EQ(b.Wait(), 0);
    auto table = OpenShared(path, FileAccessMode::amSharedReadOnly);
    ASSERT_EQ(table->CountRecords(), 2 * kEach);
    EXPECT_EQ(HeaderCount(path), static_cast<uint32_t>(2 * kEach));
    std::set<int32_t> ids;
    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    for (int n = 1; n <= table->CountRecords(); ++n) {
        table->FetchRecord(n, record.data());
        int32_t id = -1;
        ASSERT_TRUE(table->ReadFieldByIndex(1, FieldType::ftAutoInc, &id, record.data()));
        // Each id appears once.
        EXPECT_TRUE(ids.insert(id).second) << id;
        // No appender's end-of-file byte lands on a record another has written.
        EXPECT_EQ(record[0], ' ') << n;
    }
    // Together with uniqueness, max − min + 1 = 800 shows the ids form one unbroken run.
    EXPECT_EQ(*ids.rbegin() - *ids.begin() + 1, 2 * kEach);
}

TEST(DbfFileOpen, MemoFileFollowsTheTableIntoExclusiveAccess)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    CreateTableFile(path, TableFormat::tfFoxPro, {{"a", 'C', 10, 0}, {"m", 'M', 10, 0}});
    auto table = OpenShared(path);
    // Switching to exclusive access switches the memo store as well, and ending it returns both to
    // shared.
    table->BeginExclusiveAccess();
    EXPECT_EQ(table->AccessMode(), FileAccessMode::amExclusiveExisting);
    EXPECT_EQ(table->MemoStore()->AccessMode(), FileAccessMode::amExclusiveExisting);
    MemoryStream value;
    value.WriteAt(0, "abc", 3);
    int32_t block = 0;
    table->MemoStore()->SaveMemo(block, 0, value);
    table->EndExclusiveAccess();
    EXPECT_EQ(table->AccessMode(), FileAccessMode::amSharedExisting);
    EXPECT_EQ(table->MemoStore()->AccessMode(), FileAccessMode::amSharedExisting);
    MemoryStream read;
    table->MemoStore()->LoadMemo(block, read);
    EXPECT_EQ(std::string(read.Data().begin(), read.Data().end()), "abc");
}

TEST(DbfFileOpenShared, CountRepairLeavesAnAppendInProgressAlone)
{
    TempDir dir;
    const std::string path = dir.File("busy.dbf");
    CreateTextTable(path, {"one", "two"});
    ASSERT_EQ(HeaderCount(path), 2u);

    // The child stands where an appender stands between raising the header
    // count and writing its record: it holds the lock of record 3.
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        // A bare PagedFile rather than a DbfFile, so the child can take record 3's lock and raise
        // the count without writing a record.
        PagedFile f;
        f.SetPathName(path);
        f.SetAccessMode(FileAccessMode::amSharedExisting);
        f.OpenStorage();
        // Exit 1 if the lock on record 3 cannot be taken.
        if (!f.Locks().Acquire(3, false)) return 1;
        uint8_t count[4];
        WriteLE32(count, 3);
        // The count 3 goes into header bytes 4..7 while only two records exist.
        f.WriteBytesAt(count, 4, 4);
        ch.Send('A');
        ch.Receive();
        return 0;  // ends without writing the record, as a crash would
    });
    ASSERT_EQ(child.Receive(), 'A');
    {
        auto table = OpenShared(path);
        // While record 3 is locked, opening neither lowers the count on disk nor counts the
        // unwritten record.
        EXPECT_EQ(HeaderCount(path), 3u);  // not lowered under the appender
        EXPECT_EQ(table->CountRecords(), 2);
    }
    child.Send('q');
    ASSERT_EQ(child.Wait(), 0);
    // The number is free now: the count left by the crash is repaired.
    auto table = OpenShared(path);
    // Once the child has exited and its lock is gone, opening lowers the count to the two records
    // actually there.
    EXPECT_EQ(HeaderCount(path), 2u);
    EXPECT_EQ(AllTexts(*table), (std::vector<std::string>{" one", " two"}));
}

namespace {

// Makes every byte-range lock call of this process fail with ENOLCK, as on a
// file system without locks (the real system call answers, filtered).
bool RefuseByteRangeLocks()
{
    // Loads the system call number; anything but fcntl jumps three steps to the allow return. For
    // fcntl it loads the command argument; anything but F_OFD_SETLK jumps one step to allow, and
    // F_OFD_SETLK returns ENOLCK without running.
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Setting no-new-privileges first lets an unprivileged process install the filter; the
    // function reports true only if both calls succeed.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

}  // namespace

// A header or memo lock that cannot be taken (not held by another process,
// refused by the system) raises an engine error; nothing is written unlocked.
TEST(DbfFileLocks, ALockTheSystemRefusesIsAnError)
{
    TempDir dir;
    const std::string path = dir.File("t.dbf");
    // A table with a memo file, so header, record and memo locks can all be tried.
    CreateTableFile(path, TableFormat::tfDbase4, {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
    CreateTextTable(dir.File("plain.dbf"), {"one"});
    const std::vector<uint8_t> before = ReadFileBytes(path);
    const std::vector<uint8_t> memoBefore = ReadFileBytes(dir.File("t.dbt"));
    ChildProcess child([&](const ChildProcess::Channel&) {
        // The table is opened before the filter goes in, so the open itself still succeeds.
        auto table = OpenShared(path);
        if (!RefuseByteRangeLocks()) return 99;
        int failures = 0;
        // Each step must raise an error whose message starts with "Cannot lock" and contains the
        // system's text for ENOLCK. Any other outcome sets that step's bit in the exit status.
        auto expectError = [&failures](const std::function<void()>& step, int bit) {
            try {
                step();
            } catch (const DbfError& e) {
                if (std::string(e.what()).find("Cannot lock") == 0 &&
                    std::string(e.what()).find("No locks available") != std::string::npos)
                    return;
            }
            failures |= bit;
        };
        expectError([&] {
            auto record = TextRecord(*table, "two");
            table->AppendRecord(record.data());
        }, 1);
        expectError([&] {
            MemoryStream value;
            value.WriteAt(0, "memo", 4);
            int32_t block = 0;
            table->MemoStore()->SaveMemo(block, 0, value);
        }, 2);
        expectError([&] {
            std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
            table->BeginRecordEdit(1, record.data());
        }, 4);
        // Opening another table also takes a lock and must fail the same way.
        expectError([&] { OpenShared(dir.File("plain.dbf")); }, 8);
        return failures;
    });
    const int status = child.Wait();
    // Exit 99 means the filter could not be installed, so the test is skipped.
    if (status == 99) GTEST_SKIP() << "no system call filter here";
    EXPECT_EQ(status, 0);
    // Neither file changed: no step wrote without its lock.
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(ReadFileBytes(dir.File("t.dbt")), memoBefore);
}

// A table file removed or replaced while open for writing: the next header
// save (shared modes) or the close (exclusive modes) raises, as the records
// written are lost.
TEST(DbfFileAppend, TableFileRemovedOrReplacedMeanwhileIsAnError)
{
    struct Case {
        const char* what;
        FileAccessMode mode;
        bool replace;  // another file put in its place, rather than removed
        bool atAppend;
    };
    // In each case the error may come from the second append or from the close; either one passes.
    const Case cases[] = {
        {"shared, removed", FileAccessMode::amSharedExisting, false, true},
        {"shared, replaced", FileAccessMode::amSharedExisting, true, true},
        {"exclusive, removed", FileAccessMode::amExclusiveExisting, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("t.dbf");
        CreateTextTable(path, {"one"});
        auto table = OpenShared(path, c.mode);
        auto record = TextRecord(*table, "two");
        table->AppendRecord(record.data());
        if (c.replace) {
            const std::vector<uint8_t> bytes = ReadFileBytes(path);
            dbftest::WriteFileBytes(path + ".new", bytes);
            // rename puts a copy with identical bytes in place of the open file, so only the
            // file's identity differs.
            std::rename((path + ".new").c_str(), path.c_str());
        } else {
            std::remove(path.c_str());
        }
        bool raised = false;
        try {
            table->AppendRecord(record.data());
            table->CloseTable();
        } catch (const DbfWriteError& e) {
            raised = std::string(e.what()).find("was removed or replaced while it was open") != std::string::npos;
        }
        EXPECT_TRUE(raised) << c.what;
    }
    // A table left in place closes quietly.
    TempDir dir;
    CreateTextTable(dir.File("t.dbf"), {"one"});
    auto table = OpenShared(dir.File("t.dbf"), FileAccessMode::amExclusiveExisting);
    // A table whose file stayed in place closes without raising, even in exclusive mode.
    EXPECT_NO_THROW(table->CloseTable());
}

// A layout the format cannot hold is refused before the file is touched:
// an existing table and its memo file stay as they were, byte for byte.
TEST(DbfFileCreate, RefusedLayoutsLeaveAnExistingTableAsItWas)
{
    TempDir dir;
    const std::string path = dir.File("songs.dbf");
    const std::string memoPath = dir.File("songs.dbt");
    CreateTableFile(path, TableFormat::tfDbase4, {{"TITLE", 'C', 20, 0}, {"WORDS", 'M', 10, 0}});
    {
        auto table = OpenShared(path);
        // The record starts as all blanks, its deletion flag included.
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()), ' ');
        table->WriteFieldValue(0, FieldType::ftString, record.data(), "Amazing grace");
        table->AppendRecord(record.data());
    }
    const std::vector<uint8_t> tableBytes = ReadFileBytes(path);
    const std::vector<uint8_t> memoBytes = ReadFileBytes(memoPath);
    struct Case {
        TableFormat format;
        std::vector<FieldLayout> fields;
        const char* message;
    };
    // Each row is a layout the format cannot hold, with its exact message. A name of blanks counts
    // as empty, as "  " shows, and a repeated name is found regardless of case.
    const Case cases[] = {
        {TableFormat::tfDbase4, {{"", 'C', 5, 0}}, "Cannot create field 1: its name is empty."},
        {TableFormat::tfDbase4, {{"A", 'C', 5, 0}, {"  ", 'C', 5, 0}}, "Cannot create field 2: its name is empty."},
        {TableFormat::tfDbase4, {{"Title", 'C', 5, 0}, {"TITLE", 'N', 3, 0}},
         "Cannot create field \"TITLE\": the name is given twice."},
        {TableFormat::tfDbase3, {{"ABCDEFGHIJK", 'C', 5, 0}},
         "Cannot create field \"ABCDEFGHIJK\": the name is longer than 10 characters."},
        {TableFormat::tfDbase7, {{"A_NAME_OF_THIRTY_TWO_CHARACTERS_", 'C', 5, 0}},
         "Cannot create field \"A_NAME_OF_THIRTY_TWO_CHARACTERS_\": the name is longer than 31 characters."},
        {TableFormat::tfDbase4, {{"A\rB", 'C', 5, 0}}, "Cannot create field \"A\rB\": a field name cannot hold the byte 0x0D."},
        {TableFormat::tfDbase4, {{"PRICE", 'Y', 8, 4}}, "Cannot create field \"PRICE\": type Y cannot be stored in a dBase IV table."},
        {TableFormat::tfDbase3, {{"WHEN", 'T', 8, 0}}, "Cannot create field \"WHEN\": type T cannot be stored in a dBase III table."},
        {TableFormat::tfDbase4, {{"ID", 'I', 4, 0}}, "Cannot create field \"ID\": type I cannot be stored in a dBase IV table."},
        {TableFormat::tfDbase4, {{"ID", '+', 4, 0}}, "Cannot create field \"ID\": type + cannot be stored in a dBase IV table."},
        {TableFormat::tfDbase4, {{"ODD", 'X', 4, 0}}, "Cannot create field \"ODD\": type 0x00 cannot be stored in a dBase IV table."},
        {TableFormat::tfDbase3, {{"TITLE", 'C', 300, 0}}, "Cannot create field \"TITLE\": length 300 is more than 255."},
        {TableFormat::tfDbase4, {}, "Invalid field count: 0 (must be between 1 and 4095)."},
    };
    for (const Case& c : cases) {
        DbfFieldDefs defs;
        FillDefs(defs, c.format, c.fields);
        DbfFile table;
        table.SetPathName(path);
        table.SetAccessMode(FileAccessMode::amExclusiveNew);
        table.SetTableFormat(c.format);
        try {
            // CreateNewTable in amExclusiveNew mode on the existing table's path; the refusal must
            // come before that file is written.
            table.CreateNewTable(defs, 512);
            ADD_FAILURE() << c.message;
        } catch (const DbfError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Both the table and its memo file still hold their earlier bytes.
        EXPECT_EQ(ReadFileBytes(path), tableBytes) << c.message;
        EXPECT_EQ(ReadFileBytes(memoPath), memoBytes) << c.message;
    }
    // Definitions of a table of another format: a Visual FoxPro double in
    // a "B" field is no dBase IV memo.
    const std::string foxPath = dir.File("fox.dbf");
    dbftest::TableLayout fox;
    fox.version = 0x30;
    // The B field is 8 bytes. Copied into dBase IV it is refused for not having length 10, while
    // the FoxPro copy accepts it.
    fox.fields = {{"AMOUNT", 'B', 8}, {"NAME", 'C', 5}};
    dbftest::WriteFileBytes(foxPath, dbftest::TableBytes(fox));
    auto source = OpenShared(foxPath, FileAccessMode::amSharedReadOnly);
    for (TableFormat format : {TableFormat::tfDbase4, TableFormat::tfFoxPro}) {
        DbfFile table;
        // The FoxPro copy goes to a new path, the dBase IV attempt to the existing table, whose
        // bytes are checked afterwards.
        table.SetPathName(format == TableFormat::tfFoxPro ? dir.File("copy.dbf") : path);
        table.SetAccessMode(FileAccessMode::amExclusiveNew);
        table.SetTableFormat(format);
        const std::string error = [&]() -> std::string {
            try {
                table.CreateNewTable(source->FieldDefinitions(), 512);
            } catch (const DbfError& e) {
                return e.what();
            }
            return "";
        }();
        EXPECT_EQ(error, format == TableFormat::tfFoxPro ? "" : "Cannot create field \"AMOUNT\": type B has the length 10, not 8.");
    }
    EXPECT_EQ(ReadFileBytes(path), tableBytes);
    EXPECT_EQ(ReadFileBytes(memoPath), memoBytes);

    // What each format can hold goes through.
    const Case fine[] = {
        {TableFormat::tfFoxPro, {{"PRICE", 'Y', 8, 4}, {"WHEN", 'T', 8, 0}, {"ID", 'I', 4, 0}}, ""},
        {TableFormat::tfDbase7, {{"ID", '+', 4, 0}, {"Long name of a field", 'C', 5, 0}}, ""},
        {TableFormat::tfDbase3, {{"TITLE", 'C', 0, 0}, {"QTY", 'N', 20, 18}}, ""},
    };
    // Layouts each format accepts: FoxPro's Y, T and I; dBase 7's auto-increment and long names;
    // and in dBase III a C field of length 0 and an N(20,18).
    for (const Case& c : fine) {
        DbfFieldDefs defs;
        FillDefs(defs, c.format, c.fields);
        DbfFile table;
        table.SetPathName(dir.File("fine.dbf"));
        table.SetAccessMode(FileAccessMode::amExclusiveNew);
        table.SetTableFormat(c.format);
        EXPECT_NO_THROW(table.CreateNewTable(defs, 512));
    }
}

// A creation that fails on disk (the file may not grow past its limit)
// leaves no table file behind, nor a memo file it made or emptied.
TEST(DbfFileCreate, ACreationThatFailsOnDiskLeavesNoFile)
{
    TempDir dir;
    // The header of the new table is 385 bytes long, its memo file's 512:
    // one limit stops the table, the other its memo file.
    struct Case {
        const char* name;
        rlim_t limit;
    };
    // Limit 200 stops the table inside its 385-byte header (32 + 11 × 32 + 1). Limit 450 lets the
    // header through but stops the 512-byte memo file. "old" runs over an existing table and memo
    // file.
    for (const auto& [name, limit] : {Case{"new", 200}, Case{"old", 200}, Case{"memo", 450}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.File(std::string(name) + ".dbf");
        const std::string memoPath = dir.File(std::string(name) + ".dbt");
        std::vector<uint8_t> oldMemo;
        if (std::string(name) == "old") {
            // The existing table is made in this process, without a limit.
            CreateTableFile(path, TableFormat::tfDbase4, {{"A", 'C', 5, 0}, {"M", 'M', 10, 0}});
            oldMemo = ReadFileBytes(memoPath);
        }
        ChildProcess child([&](const ChildProcess::Channel&) {
            rlimit rl{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 2;
            std::vector<FieldLayout> fields;
            std::vector<std::string> names;
            for (int i = 0; i < 10; ++i) names.push_back("F" + std::to_string(i));
            // Ten C(10) fields plus WORDS make the 11 descriptors of the 385-byte header; the
            // names live in names because FieldLayout only points at them.
            for (const std::string& n : names) fields.push_back({n.c_str(), 'C', 10, 0});
            fields.push_back({"WORDS", 'M', 10, 0});
            DbfFieldDefs defs;
            FillDefs(defs, TableFormat::tfDbase4, fields);
            DbfFile table;
            table.SetPathName(path);
            table.SetAccessMode(FileAccessMode::amExclusiveNew);
            table.SetTableFormat(TableFormat::tfDbase4);
            try {
                table.CreateNewTable(defs, 512);
                // A creation that succeeds under the limit exits with 3.
                return 3;
            } catch (const DbfWriteError& e) {
                if (e.Kind() != ErrorKind::WriteFailed || std::string(e.what()) != msg::kWriteError.text) return 4;
            }
            return 0;
        });
        EXPECT_EQ(child.Wait(), 0);
        // Afterwards the table file is gone in every case, even the one that existed before.
        EXPECT_FALSE(std::filesystem::exists(path));
        // A memo file the creation did not reach stays as it was.
        if (std::string(name) != "old") {
            EXPECT_FALSE(std::filesystem::exists(memoPath));
        } else if (std::filesystem::exists(memoPath)) {
            // If a memo file remains in the "old" case, its bytes are those it had before.
            EXPECT_EQ(ReadFileBytes(memoPath), oldMemo);
        }
    }
}
