// Tables FoxPro keeps a compound index (.cdx) for: this program cannot keep
// it up to date, so writing is refused unless asked for with --ignore-cdx;
// reading goes on as before, and info names the .cdx.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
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

TEST(DbftoolCdx, WritingIsRefusedUnlessTheCdxIsIgnored)
{
    const CdxCase cases[] = {
        // dBase III level with header byte 28 set for the .cdx.
        {"perl-dbd-xbase", "rooms.dbf", {"rooms.cdx"}},
        // Visual FoxPro, with its memo file; the .CDX in upper case.
        {"go-dbase/database", "employees.dbf", {"employees.CDX", "employees.FPT"}},
        {"javadbf/fixtures/foxpro-xsource", "payments.dbf", {"payments.cdx"}},
        // A database container: its compound index is a .dcx.
        {"go-dbase/database", "EXPENSES.DBC", {"EXPENSES.DCX", "EXPENSES.DCT"}},
    };
    for (const CdxCase& c : cases) {
        SCOPED_TRACE(c.table);
        dbftest::TempDir dir;
        const std::string path = CopyCase(dir, c);
        const std::string cdx = dir.File(c.siblings.front());
        const std::vector<uint8_t> tableBefore = dbftest::ReadFileBytes(path);
        const std::vector<uint8_t> cdxBefore = dbftest::ReadFileBytes(cdx);
        const int records = RecordCount(path);

        const ToolRun refused = Dbftool({"append", path}, "{}\n");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.err,
                  "dbftool: " + path + ": " + c.siblings.front() + " is a FoxPro index this program cannot keep up to date.\n");
        const ToolRun deleted = Dbftool({"delete", path, "1"});
        EXPECT_EQ(deleted.status, 1);
        EXPECT_NE(deleted.err.find(c.siblings.front()), std::string::npos) << deleted.err;
        EXPECT_EQ(dbftest::ReadFileBytes(path), tableBefore);

        // Reading as before; info names the .cdx.
        EXPECT_EQ(Dbftool({"dump", path}).status, 0);
        const ToolRun info = Dbftool({"info", path});
        EXPECT_NE(info.out.find("FoxPro index:     " + std::string(c.siblings.front()) +
                                " (not kept up to date by this program)"),
                  std::string::npos)
            << info.out;
        EXPECT_EQ(Json::Parse(Dbftool({"info", "--json", path}).out)["cdx"].Text(), c.siblings.front());

        // Asked for, the record goes in; the .cdx and its header flag stay.
        const ToolRun appended = Dbftool({"append", "--ignore-cdx", path}, "{}\n");
        EXPECT_EQ(appended.status, 0) << appended.err;
        EXPECT_EQ(RecordCount(path), records + 1);
        EXPECT_EQ(dbftest::ReadFileBytes(path)[28], tableBefore[28]);
        EXPECT_EQ(dbftest::ReadFileBytes(cdx), cdxBefore);
    }
}

TEST(DbftoolCdx, TablesWithoutCdxSayNothingOfOne)
{
    const ToolRun info = Dbftool({"info", "--json", RealTable("ruby-dbf/dbase_f5.dbf")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Json::Parse(info.out)["cdx"].IsNull());
    EXPECT_EQ(Dbftool({"info", RealTable("ruby-dbf/dbase_f5.dbf")}).out.find("FoxPro index"), std::string::npos);
}
