// dbftool reading FoxPro compound indexes: index list and info show the
// tags, dump --index and seek go in a tag's order (as Perl's XBase::Index
// walks it), index check finds damaged and stale files; nothing is written.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::ToolRun;

namespace {

// Paths are relative to the testdata folder under the shared directory.
std::string Sample(const std::string& relative) { return dbftest::SharedDir() + "/testdata/" + relative; }

// Reads one JSON object per non-blank line and takes one field from each. A null becomes "null", a
// boolean becomes "true" or "false", and anything else goes through Text(). The result can then be
// compared as strings with a list of record numbers or values.
std::vector<std::string> Column(const std::string& jsonLines, const char* field)
{
    std::vector<std::string> values;
    std::istringstream in(jsonLines);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const Json object = Json::Parse(line);
        const Json& value = object[field];
        values.push_back(value.IsNull() ? "null" : value.kind() == Json::Kind::Boolean ? (value.Bool() ? "true" : "false")
                                                                                   : value.Text());
    }
    return values;
}

// Fails the test on a non-zero status and prints stderr, but still returns the run, so callers can
// go on to check its output.
ToolRun Ok(const std::vector<std::string>& args)
{
    ToolRun run = Dbftool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

// The record numbers of a tag in Perl's walk.
std::vector<std::string> PerlRecords(const std::string& cdx, const std::string& tag)
{
    // The script prints a "TAG name" line before each tag's entries. Each entry line ends in a
    // record number after its last space. inTag is reset at every header, so only the asked tag's
    // numbers are kept; an entry line "... 17" gives "17".
    const ToolRun run = dbftest::Shell("/usr/bin/perl " + dbftest::Quote(Sample("cdx/perl-walk.pl")) + " " +
                                       dbftest::Quote(cdx));
    std::vector<std::string> numbers;
    std::istringstream in(run.out);
    std::string line;
    bool inTag = false;
    while (std::getline(in, line)) {
        // rfind with position 0 only matches at the start, so this is a prefix test.
        if (line.rfind("TAG ", 0) == 0) inTag = line.substr(4) == tag;
        else if (inTag) numbers.push_back(line.substr(line.rfind(' ') + 1));
    }
    return numbers;
}

}  // namespace

TEST(DbftoolCdxTags, IndexListShowsEveryTagWithItsOptions)
{
    DBF_NEEDS_REAL_TABLES();
    const ToolRun text = Ok({"index", "list", Sample("real/perl-dbd-xbase/rooms.dbf")});
    EXPECT_NE(text.out.find("AUDIO      rooms.cdx    C        10 ascending  duplicates        13  roomname FOR "
                            "TRIM(UPPER(facility))==\"AUDIO\"\n"),
              std::string::npos)
        << text.out;
    struct Case {
        const char* table;
        const char* tag;
        const char* type;
        int keys;
        const char* forText;  // null: none
        bool unique, candidate, nullable, descending;
    };
    // Each row names one tag of a table. The JSON list is searched by tag name, so the order of
    // tags in the list is not checked.
    const Case cases[] = {
        {"real/ruby-dbf/foxprodb/setup.dbf", "KEY_NAME", "C", 3, nullptr, false, true, false, false},
        {"real/perl-dbd-xbase/rooms.dbf", "FILM", "C", 6, "TRIM(UPPER(facility))==\"FILM\"", false, false, false,
         false},
        {"real/javadbf/fixtures/foxpro-xsource/payments.dbf", "PROJECTID", "I", 5, nullptr, false, false, true, false},
        {"cdx/harbour/nums.dbf", "NAMEDESC", "C", 3600, nullptr, false, false, false, true},
        {"cdx/harbour/nums.dbf", "NAMEUNIQ", "C", 708, nullptr, true, false, false, false},
        {"cdx/harbour/nums.dbf", "BDATE", "D", 3600, nullptr, false, false, false, false},
        {"cdx/harbour/nums.dbf", "FLAG", "L", 3600, nullptr, false, false, false, false},
        {"cdx/harbour/nums.dbf", "IDPOS", "N", 2089, "VAL > 0", false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.tag);
        const Json list = Json::Parse(Ok({"index", "list", "--json", Sample(c.table)}).out);
        const Json* found = nullptr;
        // If two items share a name, the last one wins; ASSERT_NE ends the case when no item has
        // the name.
        for (const Json& tag : list.Items())
            if (tag["tag"].Text() == c.tag) found = &tag;
        ASSERT_NE(found, nullptr);
        const Json& tag = *found;
        EXPECT_EQ(tag["type"].Text(), c.type);
        EXPECT_EQ(tag["keys"].Number(), c.keys);
        EXPECT_EQ(tag["for"].IsNull(), c.forText == nullptr);
        if (c.forText) {
            EXPECT_EQ(tag["for"].Text(), c.forText);
        }
        EXPECT_EQ(tag["unique"].Bool(), c.unique);
        EXPECT_EQ(tag["candidate"].Bool(), c.candidate);
        EXPECT_EQ(tag["nullable"].Bool(), c.nullable);
        EXPECT_EQ(tag["descending"].Bool(), c.descending);
        // No listed tag carries a collation; every case expects null.
        EXPECT_TRUE(tag["collation"].IsNull());
    }
}

TEST(DbftoolCdxTags, InfoNamesTheTags)
{
    DBF_NEEDS_REAL_TABLES();
    const std::string table = Sample("real/go-dbase/database/EXPENSES.DBC");
    // The text form and the JSON form list the same two tags, with OBJECTTYPE second.
    EXPECT_NE(Ok({"info", table}).out.find("FoxPro tags:      OBJECTNAME, OBJECTTYPE\n"), std::string::npos);
    const Json info = Json::Parse(Ok({"info", "--json", table}).out);
    EXPECT_EQ(info["cdx_tags"].Items().size(), 2u);
    EXPECT_EQ(info["cdx_tags"].Items()[1].Text(), "OBJECTTYPE");
    // A .cdx the header does not announce is no structural index.
    EXPECT_FALSE(Json::Parse(Ok({"info", "--json", Sample("cdx/codebase/examples_DATA_INVENT.DBF")}).out).Has("cdx_tags"));
}

TEST(DbftoolCdxTags, DumpGoesInTheTagsOrderWithinTheKeysGiven)
{
    DBF_NEEDS_REAL_TABLES();
    const std::string nums = Sample("cdx/harbour/nums.dbf");
    // Every record in the order Perl walks the tag; a descending tag from the end.
    const std::vector<std::string> perl = PerlRecords(Sample("cdx/harbour/nums.cdx"), "NAME");
    // --deleted keeps deleted records, so all 3600 records appear, as they do in Perl's walk.
    ASSERT_EQ(perl.size(), 3600u);
    EXPECT_EQ(Column(Ok({"dump", "--index", "NAME", "--deleted", "--recno", "--fields", "ID", nums}).out, "_recno"),
              perl);
    std::vector<std::string> descending =
        Column(Ok({"dump", "--index", "NAMEDESC", "--deleted", "--recno", "--fields", "ID", nums}).out, "_recno");
    // The NAMEDESC dump, read backwards, must match Perl's walk of NAMEDESC, which goes from the
    // end of that tag.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, PerlRecords(Sample("cdx/harbour/nums.cdx"), "NAMEDESC"));
    std::vector<std::string> ascendingNames = Column(Ok({"dump", "--index", "NAME", "--deleted", nums}).out, "NAME");
    std::vector<std::string> descendingNames =
        Column(Ok({"dump", "--index", "NAMEDESC", "--deleted", nums}).out, "NAME");
    std::reverse(descendingNames.begin(), descendingNames.end());
    // Only NAME values are compared between the two tags, not record numbers, so the check holds
    // whatever order records with equal names take.
    EXPECT_EQ(descendingNames, ascendingNames);

    struct Case {
        std::vector<std::string> args;
        const char* field;
        std::vector<std::string> values;
    };
    const std::string small = Sample("cdx/harbour/small.dbf");
    // --from and --to keep both end keys. The tag name is matched regardless of case ("amount").
    // --from 2 starts at the first key not below 2, which here is 100. --offset 1 skips the first
    // entry in the tag's order.
    const Case cases[] = {
        // Numbers, negative ones first; both ends kept.
        {{"dump", "--index", "AMOUNT", small}, "AMOUNT", {"-2.25", "-0.5", "0", "1.5", "100"}},
        {{"dump", "--index", "AMOUNT", "--from", "-0.5", "--to", "1.5", small}, "AMOUNT", {"-0.5", "0", "1.5"}},
        {{"dump", "--index", "amount", "--from", "2", small}, "AMOUNT", {"100"}},
        // Dates as days; offset and limit in the tag's order.
        {{"dump", "--index", "BDATE", "--from", "2000-01-01", "--limit", "2", "--fields", "BDATE", nums},
         "BDATE",
         {"2000-01-01", "2000-01-02"}},
        {{"dump", "--index", "KEY_NAME", "--offset", "1", Sample("real/ruby-dbf/foxprodb/setup.dbf")},
         "KEY_NAME",
         {"CONTACTS", "CONTACT_TYPES"}},
        // A filter on top of the order.
        {{"dump", "--index", "AMOUNT", "--filter", "AMOUNT > 0", small}, "AMOUNT", {"1.5", "100"}},
    };
    for (const Case& c : cases) {
        // args[2] is the tag name in every case, and it tells the cases apart in failure output.
        SCOPED_TRACE(c.args[2]);
        EXPECT_EQ(Column(Ok(c.args).out, c.field), c.values);
    }
}

TEST(DbftoolCdxTags, SeekFindsKeysExactlyOrTheNearestAfter)
{
    DBF_NEEDS_REAL_TABLES();
    const std::string setup = Sample("real/ruby-dbf/foxprodb/setup.dbf");
    // CONTACTS is an exact key. CONTACTZ is not a key: it fails with status 1 and empty stdout,
    // and --nearest gives the next key after it, CONTACT_TYPES.
    EXPECT_EQ(Column(Ok({"seek", setup, "KEY_NAME", "CONTACTS"}).out, "VALUE"), std::vector<std::string>{"8"});
    const ToolRun missing = Dbftool({"seek", setup, "KEY_NAME", "CONTACTZ"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("no record with key CONTACTZ in tag KEY_NAME"), std::string::npos) << missing.err;
    EXPECT_EQ(Column(Ok({"seek", "--nearest", setup, "KEY_NAME", "CONTACTZ"}).out, "KEY_NAME"),
              std::vector<std::string>{"CONTACT_TYPES"});
    // Integer keys and nullable integer keys.
    const std::string payments = Sample("real/javadbf/fixtures/foxpro-xsource/payments.dbf");
    EXPECT_EQ(Column(Ok({"seek", payments, "PRIMARYKEY", "3"}).out, "PAYMENTID"), std::vector<std::string>{"3"});
    // PROJECTID can repeat, so the seek must return as many records as the filter PROJECTID = 2
    // finds.
    EXPECT_EQ(Column(Ok({"seek", payments, "PROJECTID", "2"}).out, "PROJECTID").size(),
              Column(Ok({"dump", "--filter", "PROJECTID = 2", payments}).out, "PROJECTID").size());
    const ToolRun notNumber = Dbftool({"seek", payments, "PRIMARYKEY", "x"});
    // A key that cannot be read as a number ends with status 2, apart from the status 1 of a key
    // that is not found.
    EXPECT_EQ(notNumber.status, 2);
    EXPECT_NE(notNumber.err.find("is not a number"), std::string::npos) << notNumber.err;
}

TEST(DbftoolCdxTags, IndexCheckReportsSoundStaleAndDamagedFiles)
{
    DBF_NEEDS_REAL_TABLES();
    const ToolRun sound = Ok({"index", "check", Sample("cdx/harbour/nums.dbf")});
    EXPECT_NE(sound.out.find("NAMEUNIQ: 708 keys, sound\n"), std::string::npos) << sound.out;
    EXPECT_NE(sound.out.find("IDPOS: 2089 keys, sound\n"), std::string::npos) << sound.out;

    // A file with 1 key for 9 records.
    const ToolRun stale = Dbftool({"index", "check", Sample("real/php-xbase/foxpro/issue115.dbf")});
    // The index holds 1 key for 9 records. The check fails and names record 2 as the first one
    // missing.
    EXPECT_EQ(stale.status, 1);
    EXPECT_NE(stale.out.find("COD: stale, 1 keys\n  record 2 (key '0002') is missing\n"), std::string::npos)
        << stale.out;
    // One beside a table whose header does not announce it.
    const ToolRun unannounced = Dbftool({"index", "check", Sample("cdx/codebase/examples_DATA_INVENT.DBF")});
    EXPECT_EQ(unannounced.status, 1);
    EXPECT_NE(unannounced.out.find("examples_DATA_INVENT.CDX: not announced by the table's header"), std::string::npos)
        << unannounced.out;
    // Entry 3 points at record 5 while the table has 4 records, and this is reported as well as
    // the header not announcing the file.
    EXPECT_NE(unannounced.out.find("  entry 3 points at record 5; the table has 4\n"), std::string::npos)
        << unannounced.out;

    // A damaged copy: reported, the command fails, nothing changes.
    dbftest::TempDir dir;
    const std::string table = dir.File("setup.dbf"), cdx = dir.File("setup.CDX");
    dbftest::WriteFileBytes(table, dbftest::ReadFileBytes(Sample("real/ruby-dbf/foxprodb/setup.dbf")));
    std::vector<uint8_t> bytes = dbftest::ReadFileBytes(Sample("real/ruby-dbf/foxprodb/setup.CDX"));
    // 0xA00 is 2560, the page offset the damage message below names.
    bytes[0xA00 + 23] = 9;  // entry width of the KEY_NAME leaf
    dbftest::WriteFileBytes(cdx, bytes);
    const std::vector<uint8_t> tableBefore = dbftest::ReadFileBytes(table);
    const ToolRun damaged = Dbftool({"index", "check", table});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("KEY_NAME: damaged, 0 keys\n  Index file \"setup.CDX\" is damaged: in the page at offset "
                               "2560 of tag KEY_NAME, a leaf gives its entries a layout that cannot be"),
              std::string::npos)
        << damaged.out;
    // Dumping through the damaged tag fails too, with status 1 and the same damage text.
    const ToolRun dump = Dbftool({"dump", "--index", "KEY_NAME", table});
    EXPECT_EQ(dump.status, 1);
    EXPECT_NE(dump.err.find("is damaged"), std::string::npos) << dump.err;
    // Neither the check nor the dump writes: the table and the damaged index keep their bytes.
    EXPECT_EQ(dbftest::ReadFileBytes(table), tableBefore);
    EXPECT_EQ(dbftest::ReadFileBytes(cdx), bytes);
}
