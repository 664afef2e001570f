// Tables FoxPro keeps a compound index (.cdx) for: appends and deletions
// keep it up to date; a .cdx this program cannot keep refuses writing unless
// asked for with --ignore-cdx; reading goes on as before, and info names the
// .cdx.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::RealTable;
using dbftest::ToolRun;

namespace {

struct CdxCase {
    const char* folder;
    const char* table;
    std::vector<const char*> siblings;  // the .cdx first
};

// A copy of the table and its files in dir; returns the table's path.
std::string CopyCase(const dbftest::TempDir& dir, const CdxCase& c)
{
    const std::string folder = std::string(c.folder) + "/";
    dbftest::WriteFileBytes(dir.File(c.table), dbftest::ReadFileBytes(RealTable(folder + c.table)));
    for (const char* name : c.siblings)
        dbftest::WriteFileBytes(dir.File(name), dbftest::ReadFileBytes(RealTable(folder + name)));
    return dir.File(c.table);
}

int RecordCount(const std::string& path)
{
    const ToolRun info = Dbftool({"info", "--json", path});
    EXPECT_EQ(info.status, 0) << info.err;
    return static_cast<int>(Json::Parse(info.out)["records"].Number());
}

}  // namespace

TEST(DbftoolCdx, AppendAndDeleteKeepTheCdxUpToDate)
{
    const CdxCase cases[] = {
        // Visual FoxPro, with its memo file; the .CDX in upper case.
        {"go-dbase/database", "employees.dbf", {"employees.CDX", "employees.FPT"}},
        // Keys of nullable fields and a candidate tag.
        {"javadbf/fixtures/foxpro-xsource", "payments.dbf", {"payments.cdx"}},
        {"ruby-dbf/foxprodb", "calls.dbf", {"calls.CDX"}},
    };
    for (const CdxCase& c : cases) {
        SCOPED_TRACE(c.table);
        dbftest::TempDir dir;
        const std::string path = CopyCase(dir, c);
        const std::string cdx = dir.File(c.siblings.front());
        const std::vector<uint8_t> tableBefore = dbftest::ReadFileBytes(path);
        const int records = RecordCount(path);

        const ToolRun appended = Dbftool({"append", path}, "{}\n");
        EXPECT_EQ(appended.status, 0) << appended.err;
        const ToolRun deleted = Dbftool({"delete", path, "1"});
        EXPECT_EQ(deleted.status, 0) << deleted.err;
        EXPECT_EQ(RecordCount(path), records + 1);
        EXPECT_EQ(dbftest::ReadFileBytes(path)[28], tableBefore[28]);
        // Every tag holds what the records ask for.
        const ToolRun check = Dbftool({"index", "check", path});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        std::istringstream lines(check.out);
        int tags = 0;
        for (std::string line; std::getline(lines, line); ++tags)
            EXPECT_NE(line.find(std::to_string(records + 1) + " keys, sound"), std::string::npos) << line;
        EXPECT_GT(tags, 0);

        const ToolRun info = Dbftool({"info", path});
        EXPECT_NE(info.out.find("FoxPro index:     " + std::string(c.siblings.front()) + "\n"), std::string::npos)
            << info.out;
        EXPECT_EQ(Json::Parse(Dbftool({"info", "--json", path}).out)["cdx"].Text(), c.siblings.front());
    }
}

TEST(DbftoolCdx, WritingIsRefusedWhenTheCdxCannotBeKeptUnlessItIsIgnored)
{
    // A stale file: one key for a table of nine records.
    const CdxCase c{"php-xbase/foxpro", "issue115.dbf", {"issue115.cdx"}};
    dbftest::TempDir dir;
    const std::string path = CopyCase(dir, c);
    const std::string cdx = dir.File(c.siblings.front());
    const std::vector<uint8_t> tableBefore = dbftest::ReadFileBytes(path);
    const std::vector<uint8_t> cdxBefore = dbftest::ReadFileBytes(cdx);
    const int records = RecordCount(path);

    const ToolRun refused = Dbftool({"append", path}, "{}\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("dbftool: " + path + ": issue115.cdx is a FoxPro index this program cannot keep up to "
                                "date: tag COD lacks the keys this program computes",
                                0),
              0u)
        << refused.err;
    const ToolRun deleted = Dbftool({"delete", path, "1"});
    EXPECT_EQ(deleted.status, 1);
    EXPECT_EQ(dbftest::ReadFileBytes(path), tableBefore);
    EXPECT_EQ(Dbftool({"dump", path}).status, 0);

    // Asked for, the record goes in; the .cdx and its header flag stay.
    const ToolRun appended = Dbftool({"append", "--ignore-cdx", path}, "{}\n");
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(RecordCount(path), records + 1);
    EXPECT_EQ(dbftest::ReadFileBytes(path)[28], tableBefore[28]);
    EXPECT_EQ(dbftest::ReadFileBytes(cdx), cdxBefore);
}

TEST(DbftoolCdx, IndexCreateAndDropWorkOnTheCdxTags)
{
    const CdxCase c{"ruby-dbf/foxprodb", "calls.dbf", {"calls.CDX"}};
    dbftest::TempDir dir;
    const std::string path = CopyCase(dir, c);
    const std::string cdx = dir.File("calls.CDX");
    ASSERT_EQ(Dbftool({"index", "create", path, "cdesc", "contact_id", "--descending"}).status, 0);
    ASSERT_EQ(Dbftool({"index", "create", path, "CID", "call_id", "--distinct"}).status, 0);
    // A tag name taken, and an expression that cannot be computed here.
    EXPECT_EQ(Dbftool({"index", "create", path, "CID", "call_id"}).status, 1);
    const ToolRun bad = Dbftool({"index", "create", path, "BAD", "NOSUCH(call_id)"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("tag BAD cannot be computed here"), std::string::npos) << bad.err;
    const ToolRun list = Dbftool({"index", "list", path});
    EXPECT_NE(list.out.find("CDESC      calls.CDX    I         4 descending duplicates        16  contact_id"),
              std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("CID        calls.CDX    I         4 ascending  candidate         16  call_id"),
              std::string::npos)
        << list.out;
    // The new candidate tag refuses a repeated key; a new one goes in everywhere.
    EXPECT_EQ(Dbftool({"append", path}, "{\"CALL_ID\": 1}\n").status, 1);
    EXPECT_EQ(Dbftool({"append", path}, "{\"CALL_ID\": 99, \"CONTACT_ID\": 2}\n").status, 0);
    const ToolRun check = Dbftool({"index", "check", path});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "CALL_ID: 17 keys, sound\nCDESC: 17 keys, sound\nCID: 17 keys, sound\nCONTACT_ID: 17 keys, sound\n");
    for (const char* tag : {"CDESC", "CID", "CALL_ID", "CONTACT_ID"})
        EXPECT_EQ(Dbftool({"index", "drop", path, tag}).status, 0) << tag;
    // The last tag took the file and the table's flag along.
    EXPECT_FALSE(std::filesystem::exists(cdx));
    EXPECT_EQ(dbftest::ReadFileBytes(path)[28] & 1, 0);
    EXPECT_EQ(Dbftool({"index", "drop", path, "CID"}).status, 1);
    EXPECT_EQ(RecordCount(path), 17);
}

TEST(DbftoolCdx, TablesWithoutCdxSayNothingOfOne)
{
    const ToolRun info = Dbftool({"info", "--json", RealTable("ruby-dbf/dbase_f5.dbf")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Json::Parse(info.out)["cdx"].IsNull());
    EXPECT_EQ(Dbftool({"info", RealTable("ruby-dbf/dbase_f5.dbf")}).out.find("FoxPro index"), std::string::npos);
}
