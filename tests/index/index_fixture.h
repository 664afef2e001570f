// Tables with index files for the index tests: created on disk through the
// engine, filled with records given as field texts, and the walks of a tag.
#pragma once

#include "index/index_engine.h"
#include "index/index_file.h"
#include "index/table_indexes.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_field_defs.h"
#include "storage/dbf_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace indextest {

struct Field {
    const char* name;
    char letter;
    int size;
    int decimals = 0;
};

inline void CreateTable(const std::string& path, dbf::TableFormat format, const std::vector<Field>& fields,
                        uint8_t languageId = 0)
{
    dbf::DbfFieldDefs defs;
    defs.SetTableFormat(format);
    for (const Field& f : fields) {
        dbf::DbfFieldDef& def = defs.AddFieldDef();
        def.SetFieldName(f.name);
        def.SetSize(f.size);
        def.SetPrecision(f.decimals);
        def.SetNativeFieldType(static_cast<uint8_t>(f.letter));
    }
    dbf::DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(dbf::FileAccessMode::amExclusiveNew);
    table.SetTableFormat(format);
    table.SetLanguageDriverId(languageId);
    table.OpenTable();
    table.CreateTable(defs, 512);
    table.CloseTable();
}

inline std::unique_ptr<dbf::DbfFile> OpenTable(const std::string& path,
                                               dbf::FileAccessMode mode = dbf::FileAccessMode::amExclusiveExisting)
{
    dbf::StartIndexEngine();
    auto table = std::make_unique<dbf::DbfFile>();
    table->SetPathName(path);
    table->SetAccessMode(mode);
    table->OpenTable();
    return table;
}

// A record image from one text per field: C left-aligned, others right-aligned.
inline std::vector<uint8_t> Record(const dbf::DbfFile& table, const std::vector<std::string>& values)
{
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()), ' ');
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    for (size_t i = 0; i < values.size() && static_cast<int>(i) < fields.Count(); ++i) {
        const dbf::DbfFieldDef& field = fields.FieldAt(static_cast<int>(i));
        const std::string& v = values[i];
        const size_t size = static_cast<size_t>(field.Size());
        const size_t n = std::min(v.size(), size);
        uint8_t* at = record.data() + field.FieldOffset();
        if (field.NativeFieldType() == 'C') std::copy(v.begin(), v.begin() + static_cast<ptrdiff_t>(n), at);
        else std::copy(v.begin(), v.begin() + static_cast<ptrdiff_t>(n), at + (size - n));
    }
    return record;
}

inline int32_t Append(dbf::DbfFile& table, const std::vector<std::string>& values)
{
    std::vector<uint8_t> record = Record(table, values);
    return table.AppendRecord(record.data());
}

// Creates a tag (or NDX file) through the table, raising what creation swallowed.
inline dbf::IndexFile& CreateIndex(dbf::DbfFile& table, const std::string& name, const std::string& expression,
                                   dbf::IndexOptions options = {})
{
    std::string error;
    dbf::OpenOrCreateIndex(table, name, expression, options, true, &error);
    if (!error.empty()) throw dbf::DbfError(error);
    dbf::IndexFile* index = dbf::FindIndexFile(table, name);
    if (!index) throw dbf::DbfError("index " + name + " was not created");
    index->SelectTagByName(name);
    return *index;
}

// Record numbers of the selected tag, first to last (or last to first).
inline std::vector<int32_t> Walk(dbf::IndexFile& index, bool backwards = false)
{
    std::vector<int32_t> numbers;
    if (backwards) {
        index.Cursor().GoEnd();
        while (index.Cursor().GoPrior()) numbers.push_back(index.Cursor().CurrentRecNo());
    } else {
        index.Cursor().GoStart();
        while (index.Cursor().GoNext()) numbers.push_back(index.Cursor().CurrentRecNo());
    }
    return numbers;
}

// A character search key: the text cut or blank-padded to the key length.
inline std::vector<uint8_t> TextKey(const dbf::IndexFile& index, const std::string& text)
{
    std::vector<uint8_t> key(static_cast<size_t>(index.KeyLength()), ' ');
    std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(std::min(text.size(), key.size())), key.begin());
    return key;
}

}  // namespace indextest
