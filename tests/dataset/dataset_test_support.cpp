/*
 * Builds tables and reads them back through the engine's own table file rather than through a
 * dataset. CreateTable turns the column list into field definitions and makes an empty file.
 * AppendTexts and AppendRows then open that existing file and append raw records, and FileRecords
 * reads every record's deletion flag and first field. VisibleNumbers, WalkForward and WalkBackward
 * are built on those reads or on an open dataset. Each helper opens and closes its own table, so
 * the calls can follow one another on the same path.
 */
#include "dataset_test_support.h"

#include "index/index_engine.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_field_defs.h"

#include <gtest/gtest.h>

namespace dbftest {

using namespace dbf;

namespace {

TableFormat FormatOf(int level)
{
    // Levels 3, 7 and 25 pick their formats; every other level, 4 included, gives dBase IV.
    switch (level) {
    case 3: return TableFormat::tfDbase3;
    case 7: return TableFormat::tfDbase7;
    case 25: return TableFormat::tfFoxPro;
    default: return TableFormat::tfDbase4;
    }
}

std::string Trimmed(const char* text)
{
    // Only trailing blanks are cut, so a field's leading blanks stay in the text.
    std::string s(text);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

void CreateTable(const std::string& path, int level, std::initializer_list<Column> columns, uint8_t languageId)
{
    DbfFieldDefs defs;
    defs.SetTableFormat(FormatOf(level));
    for (const Column& c : columns) {
        DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(c.name);
        def.SetSize(c.size);
        def.SetPrecision(c.decimals);
        def.SetNativeFieldType(static_cast<uint8_t>(c.letter));
        def.SetSize(c.size);
        def.SetPrecision(c.decimals);
    }
    DbfFile table;
    table.SetPathName(path);
    // amExclusiveNew is the mode that makes the file; OpenTable comes before CreateTable writes
    // the definitions.
    table.SetAccessMode(FileAccessMode::amExclusiveNew);
    table.SetTableFormat(FormatOf(level));
    table.SetLanguageDriverId(languageId);
    table.OpenTable();
    table.CreateTable(defs, 512);
    table.CloseTable();
}

void AppendTexts(const std::string& path, const std::vector<std::string>& texts)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amExclusiveExisting);
    table.OpenTable();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    for (const std::string& text : texts) {
        table.InitializeRecord(record.data());
        // A leading '*' marks the record deleted and is dropped from the value, so "*A" stores "A"
        // deleted. Only field 0 is written; every other field keeps what InitializeRecord put
        // there.
        const bool deleted = !text.empty() && text[0] == '*';
        const std::string value = deleted ? text.substr(1) : text;
        table.WriteFieldValue(0, FieldType::ftString, record.data(), value.c_str());
        if (deleted) record[0] = '*';
        table.AppendRecord(record.data());
    }
    table.CloseTable();
}

std::vector<int32_t> AppendRows(const std::string& path, const std::vector<std::vector<std::string>>& rows)
{
    StartIndexEngine();  // the production index follows
    DbfFile table;
    table.SetPathName(path);
    // Opened shared, unlike the other writers, so the engine can keep the production index up to
    // date while appending.
    table.SetAccessMode(FileAccessMode::amSharedExisting);
    table.OpenTable();
    std::vector<int32_t> numbers;
    const DbfFieldDefs& fields = table.FieldDefinitions();
    for (const std::vector<std::string>& row : rows) {
        // Starting from all blanks leaves the deletion flag at byte 0 as a blank (live), and any
        // field with no text stays blank.
        std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()), ' ');
        // Texts beyond the field count are ignored, and a row shorter than the fields leaves the
        // rest blank.
        for (size_t i = 0; i < row.size() && static_cast<int>(i) < fields.Count(); ++i) {
            const DbfFieldDef& field = fields.FieldAt(static_cast<int>(i));
            std::string value = row[i];
            if (i == 0 && !value.empty() && value[0] == '*') {
                record[0] = '*';
                value.erase(0, 1);
            }
            // A longer text is cut to the field size. 'C' fields are left-aligned and others
            // right-aligned: "1.0" in an N8 field lands at offset 8 - 3 = 5 within the field.
            const size_t size = static_cast<size_t>(field.Size());
            const size_t n = std::min(value.size(), size);
            uint8_t* at = record.data() + field.FieldOffset();
            if (field.NativeFieldType() == 'C') std::copy_n(value.begin(), n, at);
            else std::copy_n(value.begin(), n, at + (size - n));
        }
        numbers.push_back(table.AppendRecord(record.data()));
    }
    table.CloseTable();
    return numbers;
}

std::unique_ptr<DbfDataset> OpenDbf(const std::string& path, bool readOnly)
{
    auto dataSet = std::make_unique<DbfDataset>();
    dataSet->SetTableName(path);
    dataSet->SetReadOnly(readOnly);
    dataSet->Open();
    return dataSet;
}

std::vector<FileRecord> FileRecords(const std::string& path)
{
    DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    std::vector<FileRecord> records;
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    // One byte longer than the first field, and zeroed before each read, so the text always ends
    // in a terminator however short the value.
    std::vector<char> text(static_cast<size_t>(table.FieldDefinitions().FieldAt(0).Size()) + 1);
    const int32_t count = table.CountRecords();
    for (int32_t n = 1; n <= count; ++n) {
        table.FetchRecord(n, record.data());
        text.assign(text.size(), 0);
        table.ReadFieldByIndex(0, FieldType::ftString, text.data(), record.data());
        records.push_back({n, record[0] == '*', Trimmed(text.data())});
    }
    return records;
}

std::vector<int32_t> VisibleNumbers(const std::string& path, bool showDeleted)
{
    std::vector<int32_t> numbers;
    for (const FileRecord& r : FileRecords(path))
        if (showDeleted || !r.deleted) numbers.push_back(r.number);
    return numbers;
}

std::vector<std::string> WalkForward(DataSet& dataSet)
{
    std::vector<std::string> texts;
    dataSet.First();
    while (!dataSet.Eof()) {
        texts.push_back(dataSet.Fields()[0].AsString());
        dataSet.Next();
    }
    return texts;
}

std::vector<std::string> WalkBackward(DataSet& dataSet)
{
    std::vector<std::string> texts;
    dataSet.Last();
    while (!dataSet.Bof()) {
        // Inserting at the front turns the backward walk back into first-to-last order, so its
        // result compares directly with WalkForward's.
        texts.insert(texts.begin(), dataSet.Fields()[0].AsString());
        dataSet.Prior();
    }
    return texts;
}

std::vector<std::string> RecordingLink::Rows()
{
    std::vector<std::string> rows;
    // The active row is put back afterwards, so reading the window leaves the link where it was.
    const int saved = ActiveRecord();
    for (int row = 0; row < RecordCount(); ++row) {
        SetActiveRecord(row);
        rows.push_back(DataSet()->Fields()[0].AsString());
    }
    SetActiveRecord(saved);
    return rows;
}

}  // namespace dbftest
