/*
 * Checks how DbfFile opens table files: the format it picks from the version byte, field
 * descriptors and their bounds, code pages, dBase 7 field properties, repair of the record count,
 * and refusal of damaged or inconsistent headers. Each test builds table bytes with
 * dbftest::TableBytes from a TableLayout, writes them into a TempDir and opens them through Open,
 * which sets the path and access mode before OpenTable. OpenError runs the damage cases the same
 * way and also checks that opening never changed the file. Writable modes are used where opening
 * may repair the header, to show when that repair reaches the disk.
 */
#include "storage/dbf_file.h"

#include "error_kinds.h"
#include "platform/byte_order.h"
#include "platform/date_time.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"
#include "storage/memo_file.h"
#include "table_bytes.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

using namespace dbf;
using dbftest::FieldLayout;
using dbftest::TableLayout;
using dbftest::TempDir;

namespace {

// Writes the bytes under name inside dir and returns the full path. A second call with the same
// name overwrites the earlier file, so tests that keep several tables in one dir pass distinct
// names.
std::string Write(const TempDir& dir, const std::vector<uint8_t>& bytes, const std::string& name = "t.dbf")
{
    const std::string path = dir.File(name);
    dbftest::WriteFileBytes(path, bytes);
    return path;
}

// OpenTable reads the path and access mode, so both must be set before it. The default mode is
// shared read-only, so most tests cannot alter the file they inspect.
void Open(DbfFile& table, const std::string& path, FileAccessMode mode = FileAccessMode::amSharedReadOnly)
{
    table.SetPathName(path);
    table.SetAccessMode(mode);
    table.OpenTable();
}

// Two fields, NAME C(5) and QTY N(3), so each record is 1 deletion-flag byte + 5 + 3 = 9 bytes.
// Both records start with a blank flag.
TableLayout SimpleTable(uint8_t version, uint8_t languageId = 0)
{
    TableLayout layout;
    layout.version = version;
    layout.languageId = languageId;
    layout.fields = {{"NAME", 'C', 5}, {"QTY", 'N', 3}};
    layout.records = {" alpha  1", " beta   2"};
    return layout;
}

// The message of the error that opening the bytes raises; empty when it opens.
std::string OpenError(const std::vector<uint8_t>& bytes, std::optional<ErrorKind>* kind = nullptr)
{
    // Each call gets its own TempDir, so cases never see each other's files.
    TempDir dir;
    const std::string path = Write(dir, bytes);
    try {
        DbfFile table;
        Open(table, path);
        // Even a successful open must leave the bytes on disk exactly as written; in read-only
        // mode any repair stays in memory.
        EXPECT_EQ(dbftest::ReadFileBytes(path), bytes);
        // A plain open returns "" and one the engine gave up on without raising returns "abort",
        // so both can be compared against a case's message string.
        return table.AbortOpen() ? "abort" : "";
    } catch (const Exception& e) {
        EXPECT_EQ(dbftest::ReadFileBytes(path), bytes);
        // kind is set only on the throwing path, so a caller can tell an error from a successful
        // open by whether kind is empty.
        if (kind) *kind = e.Kind();
        return e.what();
    }
}

}  // namespace

TEST(DbfFileOpen, FormatFromTheVersionByte)
{
    struct Case {
        uint8_t version;
        uint8_t languageId;
        bool valid;
        TableFormat format;
    };
    // Each row pairs a version byte and a language byte with whether the file must open and, if
    // so, the format it must report. The language byte can change the format for the same version
    // byte: 0x03 gives dBase III with 0x00 but dBase IV with 0x57.
    const Case cases[] = {
        {0x03, 0x00, true, TableFormat::tfDbase3}, {0x03, 0x57, true, TableFormat::tfDbase4},
        {0x83, 0x00, true, TableFormat::tfDbase3}, {0x8B, 0x03, true, TableFormat::tfDbase4},
        {0x8B, 0x00, true, TableFormat::tfDbase4},
        {0xFB, 0x00, true, TableFormat::tfDbase3}, {0xFB, 0x03, true, TableFormat::tfDbase4},
        {0x04, 0x00, true, TableFormat::tfDbase7}, {0x8C, 0x00, true, TableFormat::tfDbase7},
        {0x02, 0x00, true, TableFormat::tfFoxPro}, {0xF5, 0x03, true, TableFormat::tfFoxPro},
        {0x30, 0x03, true, TableFormat::tfFoxPro}, {0x31, 0x00, true, TableFormat::tfFoxPro},
        {0x32, 0x00, true, TableFormat::tfFoxPro}, {0x36, 0x00, false, {}},
        {0x00, 0x00, false, {}},                    {0x01, 0x00, false, {}},
        {0x07, 0x00, false, {}},                    {0x38, 0x00, false, {}},
    };
    for (const Case& c : cases) {
        TableLayout layout = SimpleTable(c.version, c.languageId);
        // dBase 7 layouts are given a language name before their bytes are built.
        if (layout.dbase7()) layout.languageName = "DBWINUS0";
        TempDir dir;
        DbfFile table;
        // Attaches the version byte, in hex, to every failure message in this iteration.
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(c.version));
        if (!c.valid) {
            try {
                Open(table, Write(dir, dbftest::TableBytes(layout)));
                // Reached only when a version byte listed as invalid opened.
                ADD_FAILURE() << "opened";
            } catch (const DbfError& e) {
                EXPECT_STREQ(e.what(), "Invalid DBF file.");
            }
            continue;
        }
        Open(table, Write(dir, dbftest::TableBytes(layout)));
        EXPECT_EQ(table.TableFormat(), c.format);
        ASSERT_EQ(table.FieldDefinitions().Count(), 2);
        EXPECT_EQ(table.FieldDefinitions().FieldAt(1).FieldName(), "QTY");
        // QTY starts after the deletion flag (1 byte) and NAME (5 bytes), at offset 6.
        EXPECT_EQ(table.FieldDefinitions().FieldAt(1).FieldOffset(), 6);
        EXPECT_EQ(table.CountRecords(), 2);
    }
}

TEST(DbfFileOpen, MemoBitOfTheVersionFollowsTheFields)
{
    // Version byte 0x83 claims memo fields, but the layout has none. The table reports 0x03 and no
    // memo fields, so the memo bit follows the descriptors, not the header byte.
    TableLayout layout = SimpleTable(0x83);
    TempDir dir;
    DbfFile table;
    Open(table, Write(dir, dbftest::TableBytes(layout)));
    EXPECT_EQ(table.VersionByte(), 0x03);
    EXPECT_FALSE(table.HasMemoFields());

    layout.version = 0x03;
    layout.fields.push_back({"NOTE", 'M', 10});
    // 19 bytes: the flag, NAME, QTY, then a 10-byte memo block number.
    layout.records = {" alpha  10000000001"};
    DbfFile withMemo;
    Open(withMemo, Write(dir, dbftest::TableBytes(layout), "m.dbf"));
    EXPECT_EQ(withMemo.VersionByte(), 0x83);
    EXPECT_TRUE(withMemo.HasMemoFields());
    EXPECT_EQ(withMemo.MemoFileExtension(), ".dbt");
    // Its memo file is missing: every memo reads as empty.
    ASSERT_NE(withMemo.MemoStore(), nullptr);
    // The store exists even though its file is not on disk, and it reports a block length of 0.
    EXPECT_EQ(withMemo.MemoStore()->BlockLength(), 0);
}

TEST(DbfFileOpen, FoxProLongTextFieldsAndTerminatorBeforeTheBacklink)
{
    TableLayout layout;
    layout.version = 0xF5;
    layout.languageId = 0x03;
    // A 300-byte C field. In this format the decimal-count byte serves as the high length byte, so
    // Precision reads back as 0.
    layout.fields = {{"NOTE", 'C', 300}, {"N", 'N', 4, 1}};
    layout.records = {" " + std::string(300, 'x') + " 1.5"};
    TempDir dir;
    DbfFile table;
    Open(table, Write(dir, dbftest::TableBytes(layout)));
    ASSERT_EQ(table.FieldDefinitions().Count(), 2);  // the 263 bytes after 0x0D are never read as descriptors
    const DbfFieldDef& note = table.FieldDefinitions().FieldAt(0);
    EXPECT_EQ(note.Size(), 300);
    EXPECT_EQ(note.Precision(), 0);
    // 1 flag byte + 300 for NOTE puts N at offset 301.
    EXPECT_EQ(table.FieldDefinitions().FieldAt(1).FieldOffset(), 301);
    // The 32-byte prefix, two 32-byte descriptors, the 0x0D terminator and the 263 bytes that
    // follow it.
    EXPECT_EQ(table.HeaderLength(), 32 + 64 + 1 + 263);
    EXPECT_EQ(table.MemoFileExtension(), ".fpt");
    EXPECT_FALSE(table.HasMemoFields());
    EXPECT_EQ(table.TableCodePage(), 1252);
}

TEST(DbfFileOpen, RecordCountIsRepairedFromTheFileSize)
{
    TableLayout layout = SimpleTable(0x03);
    // The header claims 10 records, but 12 whole 9-byte records follow it. The 5-byte partial
    // record and the absent end-of-file byte leave 12 as the count the file size supports.
    layout.records.assign(12, " gamma  3");
    layout.headerCount = 10;
    layout.records.push_back(" part");  // a partial record does not count
    layout.eofByte = false;
    const std::vector<uint8_t> original = dbftest::TableBytes(layout);
    TempDir dir;

    {
        // Read-only: repaired in memory only; the file keeps every byte.
        const std::string path = Write(dir, original, "ro.dbf");
        DbfFile table;
        Open(table, path, FileAccessMode::amSharedReadOnly);
        EXPECT_EQ(table.CountRecords(), 12);
        // The in-memory copy of the header carries the repaired count even in read-only mode.
        EXPECT_EQ(ReadLE32(table.Header().Bytes() + 4), 12u);
        int y, m, d;
        table.LastUpdate(y, m, d);
        // The last-update date reads back as TableBytes built it; opening read-only does not touch
        // it.
        EXPECT_EQ(y * 10000 + m * 100 + d, 20240315);
        table.CloseTable();
        EXPECT_EQ(dbftest::ReadFileBytes(path), original);
    }
    // Both writable modes end with the repaired count on disk; they differ only in when it is
    // written.
    for (FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        const std::string path = Write(dir, original, "rw.dbf");
        DbfFile table;
        Open(table, path, mode);
        EXPECT_EQ(table.CountRecords(), 12);
        // Shared modes write at once, exclusive ones at close.
        const bool written = ReadLE32(dbftest::ReadFileBytes(path).data() + 4) == 12;
        EXPECT_EQ(written, mode == FileAccessMode::amSharedExisting);
        table.CloseTable();
        const std::vector<uint8_t> after = dbftest::ReadFileBytes(path);
        EXPECT_EQ(ReadLE32(after.data() + 4), 12u);
        const LocalTimeParts now = CurrentLocalTime();
        // Closing a writable table stamps the current year into header byte 1, as years since 1900
        // masked to one byte.
        EXPECT_EQ(after[1], (now.year - 1900) & 0xFF);
        // The end-of-file byte now follows the last whole record.
        EXPECT_EQ(after[table.HeaderLength() + 12 * 9], 0x1A);
        // Everything from header byte 12 up to the end of the twelfth record is unchanged. The
        // end-of-file byte checked above sits where the partial record began.
        for (size_t i = 12; i < table.HeaderLength() + 12u * 9; ++i) ASSERT_EQ(after[i], original[i]) << i;
    }
}

TEST(DbfFileOpen, DbaseLockAndNullFlagsFields)
{
    TableLayout layout;
    layout.version = 0x30;
    layout.languageId = 0x03;
    // The fields whose fifth value is 0x02 (NAME, PRICE and WHEN) get null positions 0, 1 and 2 in
    // that order. The others, the _NullFlags field among them, get -1.
    layout.fields = {{"ID", 'I', 4},
                   {"NAME", 'C', 10, 0, 0x02},
                   {"_DBASELOCK", 'C', 24},
                   {"PRICE", 'Y', 8, 4, 0x02},
                   {"WHEN", 'T', 8, 0, 0x02},
                   {"_NullFlags", '0', 1, 0, 0x05}};
    TempDir dir;
    DbfFile table;
    Open(table, Write(dir, dbftest::TableBytes(layout)));
    const DbfFieldDefs& defs = table.FieldDefinitions();
    ASSERT_EQ(defs.Count(), 6);
    EXPECT_EQ(defs.FieldAt(0).NullPosition(), -1);
    EXPECT_EQ(defs.FieldAt(1).NullPosition(), 0);
    EXPECT_EQ(defs.FieldAt(2).NullPosition(), -1);
    EXPECT_EQ(defs.FieldAt(3).NullPosition(), 1);
    EXPECT_EQ(defs.FieldAt(4).NullPosition(), 2);
    EXPECT_EQ(defs.FieldAt(5).NullPosition(), -1);
    // The lock and null-flags fields are found by name. The null-flags name is written in mixed
    // case but still matches, and it is reported upper-cased.
    EXPECT_EQ(table.LockFieldDef(), &defs.FieldAt(2));
    EXPECT_EQ(table.NullFlagsFieldDef(), &defs.FieldAt(5));
    EXPECT_EQ(defs.FieldAt(5).FieldName(), "_NULLFLAGS");
    // The lock field is 24 bytes here, yet the name length is bounded by 16 and by the global
    // setting.
    EXPECT_EQ(table.LockNameLength(), std::min(16, EngineGlobals().LockHolderNameLength));
    EXPECT_EQ(defs.FieldAt(3).FieldType(), FieldType::ftBCD);
    EXPECT_EQ(defs.FieldAt(4).Size(), 8);
}

TEST(DbfFileOpen, Dbase7CodePagesAndFieldProperties)
{
    struct Case {
        const char* name;
        int tableCodePage;
        uint8_t id;
    };
    // Each row gives a dBase 7 language name and the table code page and driver id it must yield.
    // Names that map to no code page give 0, and the empty name gives 0 for both.
    const Case cases[] = {
        {"DB1250CZ0", 1250, 0}, {"DBWINUS0", 1252, 0x57}, {"DBHEBREW", 1255, 0},
        {"DB437US0", 437, 0x1B}, {"DB0", 0, 0x9C},       {"", 0, 0},
    };
    for (const Case& c : cases) {
        TableLayout layout;
        layout.version = 0x04;
        layout.languageName = c.name;
        layout.fields = {{"ID", '+', 4, 0, 0, 41}, {"NAME", 'C', 6}, {"SCORE", 'N', 5}};
        // Properties: NAME required, NAME default "abc", SCORE minimum "   10".
        std::vector<uint8_t> props(16, 0);
        props[0] = 3;
        props[2] = 16;
        // field counts from 1, so 2 is NAME and 3 is SCORE. Only bytes 2, 4, 11 and 13 of an entry
        // are set; the rest stay 0.
        auto entry = [&](int field, int kind, int dataOffset, int dataLength) {
            std::vector<uint8_t> e(15, 0);
            e[2] = static_cast<uint8_t>(field);
            e[4] = static_cast<uint8_t>(kind);
            e[11] = static_cast<uint8_t>(dataOffset);
            e[13] = static_cast<uint8_t>(dataLength);
            props.insert(props.end(), e.begin(), e.end());
        };
        entry(2, 1, 0, 0);
        // Data starts at 16 + 3 × 15 = 61, right after the three entries: "abc" plus six blanks
        // fills 61..69, "WXYZ" 70..73 and "   10" 74..78. The default entry asks for 9 bytes, but
        // NAME is 6 wide, so "abc   " is what is kept.
        entry(2, 4, 61, 9);  // longer than the field: only Size bytes are kept
        entry(3, 2, 74, 5);
        const std::string data = "abc      WXYZ   10";
        props.insert(props.end(), data.begin(), data.end());
        layout.afterTerminator = props;
        TempDir dir;
        DbfFile table;
        Open(table, Write(dir, dbftest::TableBytes(layout)));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.TableCodePage(), c.tableCodePage);
        // A table code page of 0 falls back to the engine-wide FallbackCodePage.
        EXPECT_EQ(table.EffectiveCodePage(), c.tableCodePage ? c.tableCodePage : EngineGlobals().FallbackCodePage);
        EXPECT_EQ(table.LanguageDriverId(), c.id);
        const DbfFieldDefs& defs = table.FieldDefinitions();
        ASSERT_EQ(defs.Count(), 3);
        EXPECT_TRUE(table.HasAutoIncrement());
        EXPECT_EQ(defs.FieldAt(0).AutoIncNext(), 41);
        // The auto-increment field takes its next value, 41, from its descriptor and is not marked
        // required.
        EXPECT_FALSE(defs.FieldAt(0).Required());
        EXPECT_TRUE(defs.FieldAt(1).Required());
        ASSERT_TRUE(defs.FieldAt(1).HasDefault());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(defs.FieldAt(1).DefaultValue()), 6), "abc   ");
        EXPECT_FALSE(defs.FieldAt(1).HasMinimum());
        ASSERT_TRUE(defs.FieldAt(2).HasMinimum());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(defs.FieldAt(2).MinimumValue()), 5), "   10");
    }
}

TEST(DbfFileOpen, CodePageFromTheLanguageByte)
{
    // Each language byte is paired with the code page it must give. 0x05 maps to none, so it
    // reports 0 and the effective code page becomes the fallback.
    const std::pair<uint8_t, int> cases[] = {{0x03, 1252}, {0x57, 1252}, {0x26, 866}, {0xC8, 1250}, {0x05, 0}};
    for (const auto& [id, codePage] : cases) {
        TempDir dir;
        DbfFile table;
        Open(table, Write(dir, dbftest::TableBytes(SimpleTable(0x30, id))));
        EXPECT_EQ(table.LanguageDriverId(), id);
        EXPECT_EQ(table.TableCodePage(), codePage);
        EXPECT_EQ(table.EffectiveCodePage(), codePage ? codePage : EngineGlobals().FallbackCodePage);
    }
}

TEST(DbfFileOpen, DescriptorListsWithoutTerminatorStopAtTheHeaderLength)
{
    TableLayout layout = SimpleTable(0x03);
    // Without the 0x0D terminator, the descriptor list ends where the header length says: 32 + 2 ×
    // 32 = 96 bytes hold exactly two descriptors.
    layout.terminator = false;
    TempDir dir;
    DbfFile table;
    Open(table, Write(dir, dbftest::TableBytes(layout)));
    EXPECT_EQ(table.HeaderLength(), 32 + 64);
    EXPECT_EQ(table.FieldDefinitions().Count(), 2);
    EXPECT_EQ(table.CountRecords(), 2);
}

TEST(DbfFileOpen, DamagedFilesRaiseAndStayUnchanged)
{
    const std::vector<uint8_t> good = dbftest::TableBytes(SimpleTable(0x03));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;  // "" opens, "abort" gives up quietly
        ErrorKind kind = ErrorKind::Damaged;  // of the error raised
    };
    std::vector<Case> cases;
    cases.push_back({"zero-length file", {}, "Invalid DBF file."});  // its version byte reads as 0
    cases.push_back({"one byte", {0x03}, "Invalid DBF file."});
    // The first 10 bytes of a valid table, too short for its own header fields.
    cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "Invalid DBF file."});
    {
        TableLayout s = SimpleTable(0x03);
        // 40 bytes hold the 32-byte prefix but not the two 32-byte descriptors.
        s.headerLength = 40;  // shorter than its descriptors
        cases.push_back({"header shorter than a descriptor", dbftest::TableBytes(s), "Invalid DBF file."});
    }
    {
        TableLayout s = SimpleTable(0x03);
        s.headerLength = 20;
        cases.push_back({"header shorter than its prefix", dbftest::TableBytes(s), "Invalid DBF file."});
    }
    {
        TableLayout s = SimpleTable(0x04);
        // 60 is below the 68-byte dBase 7 prefix the create tests rely on.
        s.headerLength = 60;
        cases.push_back({"dBase 7 header shorter than its prefix", dbftest::TableBytes(s), "Invalid DBF file."});
    }
    {
        TableLayout s = SimpleTable(0x03);
        // With records present, a zero record length cannot place them.
        s.recordLength = 0;
        cases.push_back({"record length 0 in a non-empty file", dbftest::TableBytes(s), "Invalid DBF file."});
    }
    {
        TableLayout s;
        s.fields = {};
        s.recordLength = 1;
        s.records = {" "};
        // A table with no descriptors and one-byte records (just the deletion flag) opens.
        cases.push_back({"no fields, record length 1", dbftest::TableBytes(s), ""});
    }
    {
        TableLayout s = SimpleTable(0x03);
        s.fields[1].name = "";
        cases.push_back({"empty field name", dbftest::TableBytes(s), "Invalid DBF file."});
    }
    {
        TableLayout s = SimpleTable(0x03);
        s.fields[1].letter = 'V';
        // An unknown type letter is the only case here that raises Unsupported rather than
        // Damaged, and its message names both the field and the letter.
        cases.push_back({"unknown type letter", dbftest::TableBytes(s),
                         "field QTY has type V, which this engine cannot read", ErrorKind::Unsupported});
    }
    {
        TableLayout s = SimpleTable(0x03);
        s.recordLength = 1;  // the records have the fields' length: read with it
        cases.push_back({"record length 1", dbftest::TableBytes(s), ""});
    }
    // kind stays empty for the cases that open, so its check runs only where an error was raised.
    for (const Case& c : cases) {
        std::optional<ErrorKind> kind;
        EXPECT_EQ(OpenError(c.bytes, &kind), c.message) << c.what;
        if (kind) {
            EXPECT_EQ(*kind, c.kind) << c.what;
        }
    }
}

// A record length in the header shorter than the fields need is damage: the
// fields' own length holds when the file is made of whole records of it (and
// perhaps the end-of-file byte); otherwise the table is refused. A longer
// record length is a layout (bytes after the fields) when the file holds
// whole records of it; when the file fits neither length, reading would
// shift every value: refused.
TEST(DbfFileOpen, RecordLengthThatDisagreesWithTheFields)
{
    struct Case {
        const char* what;
        int recordLength;
        bool eofByte;
        std::string extra;     // bytes after the records (and the end-of-file byte)
        const char* message;   // "" opens
        int padding = 0;       // bytes after the fields in each record
    };
    // SimpleTable's fields need 9 bytes per record (flag, 5, 3). Each row sets the header's record
    // length against that, adds bytes after the records, or pads every record.
    const Case cases[] = {
        {"one byte short, end-of-file byte", 8, true, "", ""},
        {"one byte short, no end-of-file byte", 8, false, "", ""},
        {"record length 1", 1, true, "", ""},
        {"a stray byte after the records", 8, true, "x",
         "the header's record length 8 is shorter than the 9 bytes its fields need"},
        {"the byte after the records is no end-of-file byte", 8, false, "x",
         "the header's record length 8 is shorter than the 9 bytes its fields need"},
        {"records with a byte after their fields", 10, true, "", "", 1},
        {"a longer record length over records of the fields' length", 12, true, "", ""},
        {"a longer record length, the file fits neither", 10, true, "xy",
         "the header's record length 10 disagrees with the 9 bytes its fields need, and the file holds whole "
         "records of neither"},
    };
    for (const Case& c : cases) {
        TableLayout layout = SimpleTable(0x03);
        layout.recordLength = c.recordLength;
        layout.eofByte = c.eofByte;
        // Padding goes into the records themselves, so a padded case has records of 9 + padding
        // bytes, matching its longer header length.
        for (std::string& record : layout.records) record.append(static_cast<size_t>(c.padding), '#');
        std::vector<uint8_t> bytes = dbftest::TableBytes(layout);
        bytes.insert(bytes.end(), c.extra.begin(), c.extra.end());
        // OpenError checks the message first; the cases that open are then opened again to see
        // which record length was chosen.
        EXPECT_EQ(OpenError(bytes), c.message) << c.what;
        // A non-empty message means the table was refused, so there is nothing more to read.
        if (*c.message) continue;
        TempDir dir;
        DbfFile table;
        Open(table, Write(dir, bytes));
        // The length taken is the one that tiles the file, whatever the header states: 9, or 10
        // when each record carries one byte of padding.
        EXPECT_EQ(table.RecordLength(), 9 + c.padding) << c.what;
        ASSERT_EQ(table.CountRecords(), 2) << c.what;
        std::vector<uint8_t> record(static_cast<size_t>(9 + c.padding));
        // Record 2 is read with the chosen length. "beta" comes back only if every record boundary
        // lands where it was written.
        table.FetchRecord(2, record.data());
        char name[6];
        // NAME is 5 wide; the 6-byte buffer leaves room for the terminating byte.
        EXPECT_TRUE(table.ReadFieldByIndex(0, FieldType::ftString, name, record.data()));
        EXPECT_STREQ(name, "beta") << c.what;
    }
}

// Slots after the header's count are counted only while they begin with a
// deletion flag; the first that does not (the end-of-file byte, NUL, old
// bytes) ends the table. An append then takes that slot.
TEST(DbfFileOpen, SlotsAfterTheCountCountOnlyAsRecords)
{
    struct Case {
        const char* what;
        std::vector<std::string> slots;  // records, then what follows the header count
        int headerCount;
        int expected;
    };
    // Each row lists the slots, the header count and the count opening must give. A slot past the
    // header count counts only while it starts with a flag, as ' ' and '*' do here.
    const Case cases[] = {
        {"end-of-file byte, then an old record", {" alpha  1", "\x1a beta   2"}, 1, 1},
        {"NUL slot", {" alpha  1", std::string(9, '\0')}, 1, 1},
        {"a record a crash left behind", {" alpha  1", " beta   2"}, 1, 2},
        {"a deleted one too", {" alpha  1", "*beta   2", "\x1a       "}, 1, 2},
        {"the header counts the odd slot", {" alpha  1", std::string(9, '\0')}, 2, 2},
    };
    for (const Case& c : cases) {
        for (const FileAccessMode mode : {FileAccessMode::amSharedReadOnly, FileAccessMode::amSharedExisting,
                                          FileAccessMode::amExclusiveExisting}) {
            TableLayout layout = SimpleTable(0x03);
            layout.records = c.slots;
            layout.headerCount = c.headerCount;
            // No end-of-file byte follows the slots, so the only end markers are those the rows
            // put in.
            layout.eofByte = false;
            TempDir dir;
            const std::string path = Write(dir, dbftest::TableBytes(layout));
            DbfFile table;
            Open(table, path, mode);
            EXPECT_EQ(table.CountRecords(), c.expected) << c.what;
            // Read-only opens stop at checking the count; the writable modes go on to append.
            if (mode == FileAccessMode::amSharedReadOnly) continue;
            std::vector<uint8_t> record(9);
            table.InitializeRecord(record.data());
            const char name[] = "gamma";
            table.WriteFieldValue(0, FieldType::ftString, record.data(), name);
            // The appended record takes number expected + 1, the slot where counting stopped, and
            // overwrites whatever that slot held.
            EXPECT_EQ(table.AppendRecord(record.data()), c.expected + 1) << c.what;
            table.CloseTable();
            DbfFile again;
            Open(again, path);
            // Reopening read-only, the appended record is counted both in memory and in the header
            // bytes on disk.
            EXPECT_EQ(again.CountRecords(), c.expected + 1) << c.what;
            EXPECT_EQ(ReadLE32(again.Header().Bytes() + 4), static_cast<uint32_t>(c.expected + 1)) << c.what;
        }
    }
}

// A file whose header count is off and whose descriptors are damaged is
// refused before anything is written to it, in every writable mode.
TEST(DbfFileOpen, DamagedFilesOpenedForWritingStayUnchanged)
{
    std::vector<TableLayout> layouts;
    {
        TableLayout s = SimpleTable(0x03);
        // Each layout pairs a wrong header count, which a writable open repairs, with a descriptor
        // fault that gets the table refused.
        s.headerCount = 7;
        s.fields[1].letter = 'V';
        layouts.push_back(s);
    }
    {
        TableLayout s = SimpleTable(0x03);
        s.headerCount = 0;
        s.eofByte = false;
        s.fields[0].name = "";
        layouts.push_back(s);
    }
    for (const FileAccessMode mode : {FileAccessMode::amSharedExisting, FileAccessMode::amExclusiveExisting}) {
        for (const TableLayout& layout : layouts) {
            TempDir dir;
            const std::vector<uint8_t> bytes = dbftest::TableBytes(layout);
            const std::string path = Write(dir, bytes);
            {
                DbfFile table;
                // The block ends the table's life before the file is compared.
                EXPECT_THROW(Open(table, path, mode), DbfError);
            }
            EXPECT_EQ(dbftest::ReadFileBytes(path), bytes) << static_cast<int>(mode);
        }
    }
}

TEST(DbfFileOpen, ThousandsOfDescriptorsAreBoundedByTheHeaderLength)
{
    TableLayout layout;
    for (int i = 0; i < 5000; ++i) layout.fields.push_back({"F" + std::to_string(i), 'C', 1});
    // The largest header length the 16-bit field can state, far short of 32 + 5000 × 32 bytes.
    layout.headerLength = 0xFFFF;
    // 1 flag byte plus 5000 one-byte fields.
    layout.recordLength = 5001;
    TempDir dir;
    DbfFile table;
    Open(table, Write(dir, dbftest::TableBytes(layout)));
    // Descriptors are read only while they fit after the 32-byte prefix: (65535 − 32) / 32 = 2046
    // by integer division.
    EXPECT_EQ(table.FieldDefinitions().Count(), (0xFFFF - 32) / 32);
}

TEST(DbfFileOpen, RandomBytesNeverCrash)
{
    // A fixed seed, so every run replays the same byte patterns.
    std::mt19937 random(20240315);
    const std::vector<uint8_t> good = dbftest::TableBytes(SimpleTable(0x8B, 0x57));
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = good;
        // Every third round uses random bytes shorter than 400, with one of four version bytes
        // forced in front. The other rounds change six random bytes of a valid table.
        if (round % 3 == 0) {
            bytes.resize(random() % 400);
            for (auto& b : bytes) b = static_cast<uint8_t>(random());
            if (!bytes.empty()) bytes[0] = static_cast<uint8_t>(std::vector<int>{0x03, 0x04, 0x30, 0xF5}[round % 4]);
        } else {
            for (int flips = 0; flips < 6; ++flips) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        }
        TempDir dir;
        const std::string path = Write(dir, bytes);
        try {
            DbfFile table;
            Open(table, path);
            // At least one byte, so data() points into a buffer even when the record length read
            // is 0.
            std::vector<uint8_t> record(static_cast<size_t>(std::max(1, table.RecordLength())));
            // At most 50 records are read, however large a count the random header claims.
            for (int n = 1; n <= std::min(table.CountRecords(), 50); ++n) {
                table.FetchRecord(n, record.data());
                for (int f = 0; f < table.FieldDefinitions().Count(); ++f) {
                    // 70000 bytes covers the largest length two bytes can state.
                    std::vector<uint8_t> value(70000);
                    try {
                        table.ReadFieldByIndex(f, table.FieldDefinitions().FieldAt(f).FieldType(), value.data(),
                                               record.data());
                    } catch (const Exception&) {
                        // A "T" value that is no time stamp raises the conversion error.
                    }
                }
            }
        } catch (const Exception&) {
        }
        // Read-only access must leave every byte of even a damaged file as it was, whether opening
        // threw or not.
        EXPECT_EQ(dbftest::ReadFileBytes(path), bytes) << round;
    }
}
