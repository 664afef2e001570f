// A table's structural .cdx kept up to date through the engine: appends,
// edits, deletions and recalls on copies of tables other programs wrote,
// from one process and from two at once, leave every tag holding exactly
// the entries the records ask for (the FOR clause honoured, a unique tag
// each key once), as this engine and Perl's XBase::Index walk it; a
// candidate tag refuses a repeated key with both files unchanged; a tag
// this engine cannot keep refuses the writing open, naming the tag.
#include "cdx_write_table_support.h"
#include "index/cdx_check.h"
#include "index/cdx_key_maker.h"
#include "index/cdx_table.h"
#include "index/cdx_tags.h"
#include "index_fixture.h"
#include "platform/byte_order.h"
#include "process.h"
#include "storage/dbf_errors.h"

#include <gtest/gtest.h>

#include <set>

using namespace dbf;
using namespace cdxwrite;

namespace {

using cdxsupport::CopySample;
using cdxsupport::EditRecord;

const char* const kNames[] = {"Smith", "Smithson", "adams", "Zed", "", "Mc Donald", "O'Neil", "Appended"};

// A record of the Harbour-made nums table: ID, VAL, NAME, BDATE, FLAG.
std::vector<uint8_t> NumsRecord(DbfFile& table, int i)
{
    const int value = (i * 7919) % 3001 - 1500;
    return indextest::Record(table, {std::to_string(i), std::to_string(value) + ".250", kNames[i % 8],
                                     i % 11 ? "2001" + std::string(i % 2 ? "02" : "11") + std::to_string(10 + i % 18) : "",
                                     i % 4 ? "F" : "T"});
}

void SetText(DbfFile& table, uint8_t* record, const char* field, const std::string& text)
{
    const DbfFieldDef* def = table.FindField(field);
    ASSERT_NE(def, nullptr);
    std::string padded = text;
    padded.resize(static_cast<size_t>(def->Size()), ' ');
    std::copy(padded.begin(), padded.end(), record + def->FieldOffset());
}

const std::vector<std::string> kNums = {"nums.dbf", "nums.cdx"};

}  // namespace

TEST(CdxTableIndex, AppendsEditsDeletesAndRecallsKeepEveryTag)
{
    DBF_NEEDS_REAL_TABLES();
    dbftest::TempDir dir;
    const std::string path = CopySample(dir, "testdata/cdx/harbour", kNums);
    for (FileAccessMode mode : {FileAccessMode::amExclusiveExisting, FileAccessMode::amSharedExisting}) {
        auto table = indextest::OpenTable(path, mode);
        const int32_t before = table->CountRecords();
        for (int i = 0; i < 400; ++i) {
            std::vector<uint8_t> record = NumsRecord(*table, 5000 + i);
            table->AppendRecord(record.data());
        }
        ASSERT_EQ(table->CountRecords(), before + 400);
        // Edits: names change (the text tags, the unique one, the computed
        // key); values change sign (in and out of the FOR clause VAL > 0).
        for (int32_t n = 1; n <= table->CountRecords(); n += 17) {
            EditRecord(*table, n, [&](uint8_t* record) {
                SetText(*table, record, "NAME", std::string(kNames[n % 8]) + "x" + std::to_string(n % 5));
                const DbfFieldDef* val = table->FindField("VAL");
                uint8_t* v = record + val->FieldOffset();
                for (int b = 0; b < val->Size(); ++b)
                    if (v[b] == '-') v[b] = ' ';
                    else if (v[b] != ' ' && b > 0 && v[b - 1] == ' ') {
                        v[b - 1] = '-';
                        break;
                    }
            });
        }
        // Deletions keep the entries; recalls too.
        for (int32_t n = 3; n <= table->CountRecords(); n += 29) EditRecord(*table, n, [](uint8_t* record) { record[0] = '*'; });
        for (int32_t n = 3; n <= table->CountRecords(); n += 58) EditRecord(*table, n, [](uint8_t* record) { record[0] = ' '; });
        table->CloseTable();
        ExpectTagsMatchRecords(path, dir.File("nums.cdx"));
    }
}

TEST(CdxTableIndex, CandidateTagRefusesARepeatedKeyAndLeavesBothFilesAlone)
{
    DBF_NEEDS_REAL_TABLES();
    dbftest::TempDir dir;
    const std::string path = CopySample(dir, "testdata/real/ruby-dbf/foxprodb", {"contacts.dbf", "contacts.CDX"});
    const std::string cdx = dir.File("contacts.CDX");
    const std::vector<uint8_t> tableBefore = dbftest::ReadFileBytes(path);
    const std::vector<uint8_t> cdxBefore = dbftest::ReadFileBytes(cdx);
    {
        auto table = indextest::OpenTable(path, FileAccessMode::amSharedExisting);
        const int32_t idOffset = table->FindField("CONTACT_ID")->FieldOffset();
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        table->FetchRecord(2, record.data());
        const uint32_t secondId = ReadLE32(record.data() + idOffset);
        table->FetchRecord(1, record.data());
        const uint32_t firstId = ReadLE32(record.data() + idOffset);
        // An append with record 1's key.
        try {
            table->AppendRecord(record.data());
            FAIL() << "appended";
        } catch (const DbfError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::KeyViolation);
            EXPECT_EQ(e.Message(), "Key violation. (Key already present in file).\r\nIndex: CONTACT_ID\r\nRecord=1 Key='" +
                                       std::to_string(firstId) + "'.");
        }
        // An edit of record 2 to record 1's key.
        std::vector<uint8_t> edited(record.size());
        table->BeginRecordEdit(2, edited.data());
        WriteLE32(edited.data() + idOffset, firstId);
        EXPECT_THROW(table->FinishRecordEdit(2, edited.data()), DbfError);
        WriteLE32(edited.data() + idOffset, secondId);
        table->FinishRecordEdit(2, edited.data());
        table->CloseTable();
    }
    EXPECT_EQ(dbftest::ReadFileBytes(cdx), cdxBefore);
    // The header's date of last update aside, the table is as it was.
    std::vector<uint8_t> tableAfter = dbftest::ReadFileBytes(path);
    std::copy(tableBefore.begin() + 1, tableBefore.begin() + 4, tableAfter.begin() + 1);
    EXPECT_EQ(tableAfter, tableBefore);
    {
        // A new key goes in.
        auto table = indextest::OpenTable(path, FileAccessMode::amSharedExisting);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        table->FetchRecord(1, record.data());
        WriteLE32(record.data() + table->FindField("CONTACT_ID")->FieldOffset(), 777);
        table->AppendRecord(record.data());
        table->CloseTable();
    }
    ExpectTagsMatchRecords(path, cdx);
}

TEST(CdxTableIndex, TwoProcessesAppendingAtOnceKeepTheFileSound)
{
    DBF_NEEDS_REAL_TABLES();
    dbftest::TempDir dir;
    const std::string path = CopySample(dir, "testdata/cdx/harbour", kNums);
    const int32_t before = indextest::OpenTable(path, FileAccessMode::amSharedReadOnly)->CountRecords();
    constexpr int kEach = 120;
    auto appender = [&](int first) {
        return [&path, first](const dbftest::ChildProcess::Channel& channel) {
            auto table = indextest::OpenTable(path, FileAccessMode::amSharedExisting);
            channel.Send('r');
            if (channel.Receive() != 'g') return 2;
            for (int i = 0; i < kEach; ++i) {
                std::vector<uint8_t> record = NumsRecord(*table, first + i);
                table->AppendRecord(record.data());
            }
            table->CloseTable();
            return 0;
        };
    };
    dbftest::ChildProcess one(appender(10000));
    dbftest::ChildProcess two(appender(20000));
    cdxsupport::RunTogether(one, two);
    EXPECT_EQ(indextest::OpenTable(path, FileAccessMode::amSharedReadOnly)->CountRecords(), before + 2 * kEach);
    ExpectTagsMatchRecords(path, dir.File("nums.cdx"));
}

TEST(CdxTableIndex, TagsThatCannotBeKeptRefuseTheWritingOpen)
{
    DBF_NEEDS_REAL_TABLES();
    struct Case {
        const char* what;
        int offset;  // in the NAME tag's header
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"another collation", 490, "GENERAL", "tag NAME is sorted by the collation GENERAL"},
        {"an expression this engine cannot compute", 512, std::string("NOSUCH(NAME)\0", 13), "tag NAME cannot be computed here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dbftest::TempDir dir;
        const std::string path = CopySample(dir, "testdata/cdx/harbour", kNums);
        const std::string cdx = dir.File("nums.cdx");
        std::vector<uint8_t> bytes = dbftest::ReadFileBytes(cdx);
        const int64_t header = CdxFile::Open(cdx)->FindTag("NAME")->headerOffset;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + header + c.offset);
        if (c.offset == 512) WriteLE16(bytes.data() + header + 510, static_cast<uint16_t>(c.bytes.size()));
        dbftest::WriteFileBytes(cdx, bytes);
        const std::vector<uint8_t> table = dbftest::ReadFileBytes(path);
        try {
            indextest::OpenTable(path, FileAccessMode::amSharedExisting);
            FAIL() << "opened";
        } catch (const DbfError& e) {
            EXPECT_EQ(e.Kind(), ErrorKind::Unsupported);
            EXPECT_NE(e.Message().find(std::string("nums.cdx is a FoxPro index this program cannot keep up to date: ") +
                                       c.message),
                      std::string::npos)
                << e.Message();
        }
        EXPECT_EQ(dbftest::ReadFileBytes(path), table);
        EXPECT_EQ(dbftest::ReadFileBytes(cdx), bytes);
        // Reading goes on.
        EXPECT_EQ(indextest::OpenTable(path, FileAccessMode::amSharedReadOnly)->CountRecords(), 3600);
    }
}

// Visual FoxPro tags over fields that can be null: the keys computed for
// records appended and edited carry the flag byte before the value (0x80),
// and a null value is the flag 0x00 and zeros, as in the keys FoxPro wrote.
TEST(CdxTableIndex, KeysOfNullableFieldsCarryTheFlagByte)
{
    DBF_NEEDS_REAL_TABLES();
    dbftest::TempDir dir;
    const std::string path =
        CopySample(dir, "testdata/real/javadbf/fixtures/foxpro-xsource", {"payments.dbf", "payments.cdx"});
    const std::string cdx = dir.File("payments.cdx");
    // The keys this engine computes for FoxPro's records are the ones stored.
    ExpectTagsMatchRecords(path, cdx);
    int32_t valued = 0, nulled = 0, edited = 0;
    {
        auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
        const DbfFieldDef* project = table->FindField("PROJECTID");
        const DbfFieldDef& flags = *table->NullFlagsFieldDef();
        const int32_t bit = project->NullPosition();
        ASSERT_GE(bit, 0);
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        table->FetchRecord(1, record.data());
        uint8_t* flagByte = record.data() + flags.FieldOffset() + bit / 8;
        WriteLE32(record.data() + project->FieldOffset(), 4321);
        *flagByte = static_cast<uint8_t>(*flagByte & ~(1 << (bit % 8)));
        WriteLE32(record.data() + table->FindField("PAYMENTID")->FieldOffset(), 9001);
        valued = table->AppendRecord(record.data());
        *flagByte = static_cast<uint8_t>(*flagByte | (1 << (bit % 8)));
        WriteLE32(record.data() + project->FieldOffset(), 0);
        WriteLE32(record.data() + table->FindField("PAYMENTID")->FieldOffset(), 9002);
        nulled = table->AppendRecord(record.data());
        // A stored value becomes null.
        edited = 2;
        std::vector<uint8_t> image(record.size());
        table->BeginRecordEdit(edited, image.data());
        image[static_cast<size_t>(flags.FieldOffset() + bit / 8)] |= static_cast<uint8_t>(1 << (bit % 8));
        table->FinishRecordEdit(edited, image.data());
        table->CloseTable();
    }
    ExpectTagsMatchRecords(path, cdx);
    auto file = CdxFile::Open(cdx);
    const CdxTagInfo* tag = file->FindTag("PROJECTID");
    ASSERT_NE(tag, nullptr);
    ASSERT_TRUE(tag->Nullable());
    ASSERT_EQ(tag->keyLength, 5);
    std::map<uint32_t, std::string> keys;
    for (const Entry& e : Walk(*file, *tag)) keys[e.recNo] = e.key;
    EXPECT_EQ(keys[static_cast<uint32_t>(valued)], "80800010e1");
    EXPECT_EQ(keys[static_cast<uint32_t>(nulled)], "0000000000");
    EXPECT_EQ(keys[static_cast<uint32_t>(edited)], "0000000000");
    // A new tag over a field that can be null is refused, naming the tag,
    // with both files as they were.
    const std::vector<uint8_t> tableBefore = dbftest::ReadFileBytes(path);
    const std::vector<uint8_t> cdxBefore = dbftest::ReadFileBytes(cdx);
    auto table = indextest::OpenTable(path, FileAccessMode::amExclusiveExisting);
    table->CloseTable();
    table->SetIgnoreCdx(true);
    table->OpenTable();
    try {
        CreateCdxTag(*table, {"HOLDER", "CARDHOLDER", "", false, false, false});
        FAIL() << "created";
    } catch (const DbfError& e) {
        EXPECT_NE(e.Message().find("tag HOLDER is on a field that can be null"), std::string::npos) << e.Message();
    }
    table->CloseTable();
    EXPECT_EQ(dbftest::ReadFileBytes(path), tableBefore);
    EXPECT_EQ(dbftest::ReadFileBytes(cdx), cdxBefore);
}
