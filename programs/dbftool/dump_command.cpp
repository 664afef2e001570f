// dbftool dump FILE.dbf [--format jsonl|csv] [--deleted] [--filter EXPR
// [--ignore-case] [--no-partial]]: the records in physical order, read
// through the dataset.
#include "commands.h"
#include "csv_writer.h"
#include "json_writer.h"
#include "dataset_access.h"
#include "table_access.h"
#include "table_expression.h"

#include <optional>
#include <string>
#include <vector>

namespace dbftool {

namespace {

enum class DumpFormat { JsonLines, Csv };

// One record's line, built whole (in a buffer used again for the next one)
// before it is written.
void JsonRecord(const std::vector<dbf::Field*>& fields, const std::vector<std::string>& names, int codePage,
                const bool* deleted, ValueScratch& scratch, std::string& line)
{
    line = '{';
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        line += names[i];
        line += ':';
        AppendFieldValue(*fields[i], codePage, ValueForm::Json, scratch, line);
    }
    if (deleted) {
        if (!fields.empty()) line += ',';
        line += *deleted ? "\"_deleted\":true" : "\"_deleted\":false";
    }
    line += "}\n";
}

void CsvRecord(const std::vector<dbf::Field*>& fields, int codePage, const bool* deleted, ValueScratch& scratch,
               std::string& line)
{
    line.clear();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += ',';
        AppendFieldValue(*fields[i], codePage, ValueForm::Csv, scratch, line);
    }
    if (deleted) {
        if (!fields.empty()) line += ',';
        line += *deleted ? "true" : "false";
    }
    line += "\r\n";
}

}  // namespace

int RunDump(const std::vector<std::string>& args, std::ostream& out)
{
    DumpFormat format = DumpFormat::JsonLines;
    bool withDeleted = false;
    std::string path;
    std::optional<std::string> filterText;
    bool ignoreCase = false;
    bool partialCompare = true;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            if (!path.empty()) throw UsageError("more than one file given");
            path = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--deleted") {
            withDeleted = true;
        } else if (arg == "--filter") {
            if (i + 1 >= args.size()) throw UsageError("--filter needs an expression");
            filterText = args[++i];
        } else if (arg == "--ignore-case") {
            ignoreCase = true;
        } else if (arg == "--no-partial") {
            partialCompare = false;
        } else if (arg == "--format" || arg.rfind("--format=", 0) == 0) {
            std::string value;
            if (arg == "--format") {
                if (i + 1 >= args.size()) throw UsageError("--format needs a value");
                value = args[++i];
            } else {
                value = arg.substr(9);
            }
            if (value == "jsonl")
                format = DumpFormat::JsonLines;
            else if (value == "csv")
                format = DumpFormat::Csv;
            else
                throw UsageError("unknown format " + value);
        } else if (!arg.empty() && arg[0] == '-' && arg != "-") {
            throw UsageError("unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            throw UsageError("more than one file given");
        }
    }
    if (path.empty()) throw UsageError("no table file given");
    if (!filterText && (ignoreCase || !partialCompare)) throw UsageError("--ignore-case and --no-partial need --filter");

    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, path);
    dataSet.SetReadOnly(true);
    dataSet.SetShowDeleted(withDeleted);
    OpenDataset(dataSet);
    dbf::DbfFile& table = *dataSet.TableFile();
    RecordFilter filter(table, filterText.value_or(""), ignoreCase, partialCompare);
    if (filterText) {
        dataSet.OnFilterRecord = [&](dbf::DataSet&, bool& accept) {
            accept = filter.Accepts(dataSet.ActiveRecordData());
        };
        dataSet.SetFiltered(true);
    }
    const int codePage = TextCodePage(table);
    std::vector<dbf::Field*> fields;
    std::vector<std::string> names;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        dbf::Field& field = dataSet.Fields()[i];
        // Text comes as the table holds it and is converted from its code page here.
        field.SetTransliterate(false);
        fields.push_back(&field);
        names.push_back(ToUtf8(codePage, field.FieldName()));
    }

    if (format == DumpFormat::Csv) {
        for (size_t i = 0; i < names.size(); ++i) out << (i ? "," : "") << CsvField(names[i]);
        if (withDeleted) out << (names.empty() ? "" : ",") << "_deleted";
        out << "\r\n";
    } else {
        for (std::string& name : names) name = JsonString(name);
    }

    ValueScratch scratch;
    scratch.table = &table;
    std::string line;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
        scratch.record = dataSet.ActiveRecordData();
        const bool deleted = dataSet.IsDeleted();
        const bool* mark = withDeleted ? &deleted : nullptr;
        if (format == DumpFormat::Csv)
            CsvRecord(fields, codePage, mark, scratch, line);
        else
            JsonRecord(fields, names, codePage, mark, scratch, line);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    out.flush();
    return 0;
}

}  // namespace dbftool
