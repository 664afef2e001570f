// dump's two ways through a table give the same bytes: values written from
// the record's bytes (AppendStoredValue) against the same values asked of
// the dataset's fields (AppendFieldValue), and the walk over the table's
// records (WriteTable) against the walk through the dataset (WriteAll), on
// the tables other programs wrote.
#include "dataset_access.h"
#include "dump_records.h"
#include "platform/code_pages.h"
#include "real_tables.h"
#include "table_access.h"
#include "table_expression.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using dbftest::RealTable;
using dbftool::StoredColumn;
using dbftool::ValueForm;

// The tables the engine reads, by their path under testdata/real.
std::vector<std::string> ReadableTables()
{
    std::vector<std::string> tables;
    for (const auto& [name, facts] : dbftest::ExpectedTables().Members())
        if (dbftest::EngineReads(facts)) tables.push_back(name);
    return tables;
}

// Opened as dump opens it; false when the engine refuses the table.
bool OpenAsDump(dbf::DbfDataset& dataSet, const std::string& path, bool withDeleted)
{
    try {
        dbftool::SetDatasetPath(dataSet, path);
        dataSet.SetReadOnly(true);
        dataSet.SetShowDeleted(withDeleted);
        dbftool::OpenDataset(dataSet);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The text a call appends, or the error it raises.
template <typename Append>
std::string Outcome(Append append)
{
    std::string line;
    try {
        append(line);
    } catch (const std::exception& e) {
        return "error: " + std::string(e.what());
    }
    return line;
}

TEST(DbftoolDumpWalk, ValuesFromRecordBytesAreThoseTheFieldsGive)
{
    DBF_NEEDS_REAL_TABLES();
    std::map<StoredColumn::Kind, int> seen;
    for (const std::string& name : ReadableTables()) {
        SCOPED_TRACE(name);
        dbf::DbfDataset dataSet;
        if (!OpenAsDump(dataSet, RealTable(name), true)) continue;
        dbf::DbfFile& table = *dataSet.TableFile();
        const int codePage = dbftool::TextCodePage(table);
        std::vector<StoredColumn> columns;
        for (int i = 0; i < dataSet.FieldCount(); ++i) {
            dataSet.Fields()[i].SetTransliterate(false);
            columns.push_back(dbftool::PlanStoredColumn(table, dataSet.Fields()[i]));
        }
        dbftool::ValueScratch byField, byBytes;
        for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
            const uint8_t* record = dataSet.ActiveRecordData();
            for (int i = 0; i < dataSet.FieldCount(); ++i) {
                if (columns[i].kind == StoredColumn::Kind::None) continue;
                ++seen[columns[i].kind];
                dbf::Field& field = dataSet.Fields()[i];
                for (const ValueForm form : {ValueForm::Csv, ValueForm::Json}) {
                    const std::string expected = Outcome(
                        [&](std::string& line) { AppendFieldValue(field, codePage, form, byField, line); });
                    const std::string got = Outcome([&](std::string& line) {
                        AppendStoredValue(columns[i], table, record, codePage, dbf::KeepsPrintableAscii(codePage), form,
                                          byBytes, line);
                    });
                    ASSERT_EQ(got, expected) << field.FieldName() << " of record " << dataSet.RecNo();
                }
            }
        }
    }
    // Every kind of column was met on the way.
    for (const auto kind : {StoredColumn::Kind::Text, StoredColumn::Kind::Whole, StoredColumn::Kind::Date,
                            StoredColumn::Kind::Memo})
        EXPECT_GT(seen[kind], 0) << static_cast<int>(kind);
}

struct WalkCase {
    dbftool::DumpFormat format;
    bool withDeleted;
    bool withRecNo;
    const char* filter;  // empty: none
    long offset;
    long limit;
};

// The output of a walk, and the error that ended it.
std::string Walk(const std::string& path, const WalkCase& c, bool overTable)
{
    dbf::DbfDataset dataSet;
    if (!OpenAsDump(dataSet, path, c.withDeleted)) return "refused";
    dbftool::DumpLayout layout;
    layout.withRecNo = c.withRecNo;
    // Only the fields read from the record's bytes, so that both walks can go.
    dbf::DbfFile& table = *dataSet.TableFile();
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (dbftool::PlanStoredColumn(table, dataSet.Fields()[i]).kind != StoredColumn::Kind::None)
            layout.fields.push_back(dataSet.Fields()[i].FieldName());
    if (layout.fields.empty()) return "no fields";
    dbftool::RecordFilter filter(table, c.filter, false, true);
    const bool filtered = *c.filter != 0;
    if (overTable) {
        table.SetReadAhead(true);
    } else if (filtered) {
        dataSet.OnFilterRecord = [&](dbf::DataSet&, bool& accept) { accept = filter.Accepts(dataSet.ActiveRecordData()); };
        dataSet.SetFiltered(true);
    }
    dbftool::RecordWriter writer(dataSet, c.format, c.withDeleted, layout);
    EXPECT_TRUE(writer.ReadsRecordBytesOnly());
    std::ostringstream out;
    try {
        if (!overTable) writer.WriteAll(out, c.offset, c.limit);
        else if (filtered) writer.WriteTable(out, [&](const uint8_t* r) { return filter.Accepts(r); }, c.offset, c.limit);
        else writer.WriteTable(out, [](const uint8_t*) { return true; }, c.offset, c.limit);
    } catch (const std::exception& e) {
        out << "\nerror: " << e.what();
    }
    return out.str();
}

TEST(DbftoolDumpWalk, WalkOverTheTableWritesWhatTheDatasetWalkWrites)
{
    DBF_NEEDS_REAL_TABLES();
    const WalkCase cases[] = {
        {dbftool::DumpFormat::Csv, false, false, "", 0, -1},
        {dbftool::DumpFormat::JsonLines, true, true, "", 0, -1},
        {dbftool::DumpFormat::Csv, true, true, "", 2, 3},
        // The filter, then the offset and limit.
        {dbftool::DumpFormat::JsonLines, true, true, ".NOT. DELETED()", 1, 4},
    };
    int compared = 0;
    for (const std::string& name : ReadableTables()) {
        SCOPED_TRACE(name);
        for (const WalkCase& c : cases) {
            const std::string expected = Walk(RealTable(name), c, false);
            ASSERT_EQ(Walk(RealTable(name), c, true), expected)
                << "case " << &c - cases << (c.filter[0] ? std::string(" filter ") + c.filter : "");
            compared += expected != "refused" && expected != "no fields";
        }
    }
    EXPECT_GT(compared, 100);
}

}  // namespace
