// Helpers of the dataset tests: tables made through the engine, datasets
// opened on them, what the file holds read back through the engine, and a
// data link that records what it is told.
#pragma once

#include "dataset/data_link.h"
#include "dataset/data_source.h"
#include "dataset/dbf_dataset.h"
#include "error_kinds.h"
#include "storage/dbf_file.h"
#include "test_support.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace dbftest {

struct Column {
    const char* name;
    char letter;
    int size;
    int decimals;
};

// The message of what f throws, or "no error".
template <typename F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

// A new empty table at the level (3, 4, 7, 25) with the columns.
void CreateTable(const std::string& path, int level, std::initializer_list<Column> columns, uint8_t languageId = 0);

// Appends records through the engine: each a list of texts for the leading
// character fields; a text starting with '*' makes a deleted record.
void AppendTexts(const std::string& path, const std::vector<std::string>& texts);

// Appends records through the engine, one text per field: character fields
// left-aligned, the others right-aligned; a first text starting with '*'
// makes a deleted record. Returns the numbers of the new records.
std::vector<int32_t> AppendRows(const std::string& path, const std::vector<std::vector<std::string>>& rows);

// A dataset on the table, opened.
std::unique_ptr<dbf::DbfDataset> OpenDbf(const std::string& path, bool readOnly = false);

// What the file holds, read through the engine.
struct FileRecord {
    int32_t number = 0;
    bool deleted = false;
    std::string text;  // the first field, trimmed
};
std::vector<FileRecord> FileRecords(const std::string& path);
// The numbers of the records a dataset shows (all with showDeleted).
std::vector<int32_t> VisibleNumbers(const std::string& path, bool showDeleted);

// Every record the dataset shows, first to last, as the first field's text.
std::vector<std::string> WalkForward(dbf::DataSet& dataSet);
std::vector<std::string> WalkBackward(dbf::DataSet& dataSet);

// A data link that records its notifications and reads the rows it shows.
class RecordingLink : public dbf::DataLink {
public:
    std::vector<std::string> events;
    // The first field of every row of the window, without moving the dataset.
    std::vector<std::string> Rows();

protected:
    void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { events.push_back("changed"); }
    void DataSetScrolled(int distance) override { events.push_back("scrolled " + std::to_string(distance)); }
    void RecordChanged(dbf::Field* field) override
    {
        events.push_back(field ? "record " + field->FieldName() : "record");
    }
    void EditingChanged() override { events.push_back(Editing() ? "editing" : "browsing"); }
    void LayoutChanged() override { events.push_back("layout"); }
    void UpdateData() override { events.push_back("update"); }
};

}  // namespace dbftest
