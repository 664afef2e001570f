/*
 * Opens every real table listed in a catalogue of expected facts, read-only, and checks what the
 * engine reports against that catalogue. The engine must refuse each table the catalogue marks as
 * unreadable by throwing. For each other table it must report the same version byte, record count,
 * header and record lengths, and field names, types and offsets. The later tests each open one
 * real table and check values that need a special rule: a repaired record count, dBase 7 required
 * flags and language driver, integers, BCD numbers, null flags and FoxPro character fields longer
 * than 255 bytes.
 */
#include "platform/exception.h"
#include "real_tables.h"
#include "storage/dbf_file.h"

#include <gtest/gtest.h>

using namespace dbf;
using dbftest::ExpectedTables;
using dbftest::Json;
using dbftest::RealTable;

namespace {

// Opens a table by its path below the real-table directory, in shared read-only mode so the files
// are never changed; OpenTable throws for a table the engine refuses, and the throw leaves this
// function.
std::unique_ptr<DbfFile> OpenReal(const std::string& relative)
{
    auto table = std::make_unique<DbfFile>();
    table->SetPathName(RealTable(relative));
    table->SetAccessMode(FileAccessMode::amSharedReadOnly);
    table->OpenTable();
    return table;
}

}  // namespace

TEST(DbfRealTables, EveryTableOfTheFourFormatsOpensAsItsHeaderSays)
{
    DBF_NEEDS_REAL_TABLES();
    int opened = 0, refused = 0;
    for (const auto& [path, facts] : ExpectedTables().Members()) {
        SCOPED_TRACE(path);
        // A table the engine cannot read must fail to open at all; it is counted so the totals
        // below catch a table silently moving from one group to the other.
        if (!dbftest::EngineReads(facts)) {
            EXPECT_THROW(OpenReal(path), Exception);
            ++refused;
            continue;
        }
        std::unique_ptr<DbfFile> table;
        ASSERT_NO_THROW(table = OpenReal(path));
        ++opened;
        // The catalogue keeps the version byte as hexadecimal text, so it is parsed in base 16:
        // "8b" gives 139.
        const int version = std::stoi(facts["version_byte"].Text(), nullptr, 16);
        EXPECT_EQ(table->VersionByte(), version);
        EXPECT_EQ(table->CountRecords(), dbftest::ExpectedRecordCount(path, facts));
        EXPECT_EQ(table->HeaderLength(), static_cast<int>(facts["header_length"].Number()));
        EXPECT_EQ(table->RecordLength(), dbftest::ExpectedRecordLength(path, facts));
        const Json& fields = facts["fields"];
        ASSERT_EQ(table->FieldDefinitions().Count(), static_cast<int>(fields.Size()));
        // Offsets start at 1 because byte 0 of each record is the deletion flag.
        int offset = 1;
        for (size_t i = 0; i < fields.Size(); ++i) {
            const DbfFieldDef& def = table->FieldDefinitions().FieldAt(static_cast<int>(i));
            EXPECT_EQ(def.FieldName(), dbftest::AsciiUpper(dbftest::Latin1Bytes(fields[i]["name"].Text())));
            EXPECT_EQ(std::string(1, static_cast<char>(def.NativeFieldType())), fields[i]["type"].Text());
            EXPECT_EQ(def.FieldOffset(), offset);
            // A FoxPro character field uses its decimals byte as the high byte of its length:
            // length 44 with decimals 1 gives 44 + 256 = 300 bytes, as the NOTE field of pr90
            // shows below.
            offset += static_cast<int>(fields[i]["length"].Number()) +
                      (table->TableFormat() == TableFormat::tfFoxPro && fields[i]["type"].Text() == "C"
                           ? 256 * static_cast<int>(fields[i]["decimals"].Number())
                           : 0);
        }
    }
    // Refused: the dBase II table, a one-byte file, two tables whose record
    // length disagrees with their fields in a file that fits neither.
    EXPECT_EQ(opened, 180);
    EXPECT_EQ(refused, 4);
}

TEST(DbfRealTables, HeaderCountIsRepairedInMemory)
{
    DBF_NEEDS_REAL_TABLES();
    auto table = OpenReal("ruby-dbf/dbase_8b_incorrect_record_count.dbf");
    EXPECT_EQ(table->CountRecords(), 10);
    // Byte 4 of the header held in memory is the low byte of the record count, so the repaired
    // count must reach the header bytes too, not only CountRecords.
    EXPECT_EQ(table->Header().Bytes()[4], 10);
}

TEST(DbfRealTables, Dbase7RequiredFlagsFromFieldProperties)
{
    DBF_NEEDS_REAL_TABLES();
    auto table = OpenReal("javadbf/bug-102/bug102.dbf");
    const DbfFieldDefs& defs = table->FieldDefinitions();
    ASSERT_EQ(defs.Count(), 103);
    // Only the first three of the 103 fields carry the required flag in the field properties.
    for (int i = 0; i < defs.Count(); ++i) EXPECT_EQ(defs.FieldAt(i).Required(), i < 3) << i;
    EXPECT_EQ(table->TableCodePage(), 1252);
    EXPECT_EQ(table->LanguageDriverId(), 0x57);
}

TEST(DbfRealTables, ValuesOfEachFormat)
{
    DBF_NEEDS_REAL_TABLES();
    {
        auto table = OpenReal("php-xbase/dBase/dBaseVII_int.dbf");
        const int32_t expected[] = {1, -1, 5000000, -5000000, 2147483647, -2147483647};
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        for (int n = 1; n <= 6; ++n) {
            // Record numbers start at 1, and FetchRecord returns the number of bytes it read,
            // which must be a whole record.
            ASSERT_EQ(table->FetchRecord(n, record.data()), table->RecordLength());
            int32_t value = 0;
            EXPECT_TRUE(table->ReadFieldByIndex(0, FieldType::ftInteger, &value, record.data()));
            EXPECT_EQ(value, expected[n - 1]);
        }
        EXPECT_EQ(table->TableCodePage(), 866);
    }
    {
        auto table = OpenReal("ruby-dbf/dbase_31.dbf");
        EXPECT_EQ(table->TableFormat(), TableFormat::tfFoxPro);
        ASSERT_NE(table->NullFlagsFieldDef(), nullptr);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        table->FetchRecord(1, record.data());
        int64_t price = 0;
        // The field is looked up here in lower case and below in upper case, while field names are
        // stored upper-cased.
        EXPECT_TRUE(table->ReadFieldValue(*table->FindField("unitprice"), FieldType::ftBCD, &price, record.data()));
        EXPECT_EQ(price, 180000);
        char name[64];
        EXPECT_TRUE(table->ReadFieldValue(*table->FindField("PRODUCTNAM"), FieldType::ftString, name, record.data()));
        EXPECT_STREQ(name, "Chai");
    }
    {
        auto table = OpenReal("php-xbase/foxpro/pr90.dbf");
        const DbfFieldDef* note = table->FindField("NOTE");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->Size(), 300);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        table->FetchRecord(2, record.data());
        // One byte more than the 300-byte field leaves room for the terminating NUL the string
        // read writes.
        std::vector<char> text(301);
        EXPECT_TRUE(table->ReadFieldValue(*note, FieldType::ftString, text.data(), record.data()));
        EXPECT_EQ(std::string(text.data()).size(), 300u);
        EXPECT_EQ(std::string(text.data()).substr(0, 12), "000000000011");
    }
}
