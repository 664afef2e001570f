// dbftool dump FILE.dbf [--format jsonl|csv] [--deleted] [--filter EXPR
// [--ignore-case] [--no-partial]]: the records in physical order.
#include "commands.h"
#include "csv_writer.h"
#include "json_writer.h"
#include "storage/dbf_cursor.h"
#include "table_access.h"
#include "table_expression.h"

#include <optional>
#include <vector>

namespace dbftool {

namespace {

enum class DumpFormat { JsonLines, Csv };

// Each record's line is composed whole before it is written: a value that
// cannot be converted ends the run before its line starts.
void JsonRecordLine(const dbf::DbfFile& table, const std::vector<std::string>& names, const uint8_t* record,
                    int codePage, bool withDeleted, std::string& line)
{
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    line = '{';
    for (int i = 0; i < fields.Count(); ++i) {
        const Cell cell = ReadCell(table, fields.FieldAt(i), record, codePage);
        if (i) line += ',';
        line += names[static_cast<size_t>(i)];
        line += ':';
        switch (cell.kind) {
        case Cell::Kind::Null: line += "null"; break;
        case Cell::Kind::Boolean:
        case Cell::Kind::Number: line += cell.text; break;
        case Cell::Kind::Text: line += JsonString(cell.text); break;
        }
    }
    if (withDeleted) {
        if (fields.Count()) line += ',';
        line += record[0] == '*' ? "\"_deleted\":true" : "\"_deleted\":false";
    }
    line += "}\n";
}

void CsvRecordLine(const dbf::DbfFile& table, const uint8_t* record, int codePage, bool withDeleted,
                   std::string& line)
{
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    line.clear();
    for (int i = 0; i < fields.Count(); ++i) {
        const Cell cell = ReadCell(table, fields.FieldAt(i), record, codePage);
        if (i) line += ',';
        if (cell.kind != Cell::Kind::Null) line += CsvField(cell.text);
    }
    if (withDeleted) {
        if (fields.Count()) line += ',';
        line += record[0] == '*' ? "true" : "false";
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

    auto table = OpenTableForReading(path);
    RecordFilter filter(*table, filterText.value_or(""), ignoreCase, partialCompare);
    const int codePage = TextCodePage(*table);
    const dbf::DbfFieldDefs& fields = table->FieldDefinitions();
    std::vector<std::string> names;
    for (int i = 0; i < fields.Count(); ++i) names.push_back(ToUtf8(codePage, fields.FieldAt(i).FieldName()));

    if (format == DumpFormat::Csv) {
        for (size_t i = 0; i < names.size(); ++i) out << (i ? "," : "") << CsvField(names[i]);
        if (withDeleted) out << (names.empty() ? "" : ",") << "_deleted";
        out << "\r\n";
    } else {
        for (std::string& name : names) name = JsonString(name);
    }

    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
    std::string line;
    dbf::DbfCursor cursor(table.get());
    cursor.MoveToStart();
    while (cursor.MoveNext()) {
        std::fill(record.begin(), record.end(), 0);
        if (table->FetchRecord(cursor.CurrentRecord(), record.data()) < table->RecordLength()) break;
        if (!withDeleted && record[0] == '*') continue;
        if (!filter.Accepts(record.data())) continue;
        if (format == DumpFormat::Csv)
            CsvRecordLine(*table, record.data(), codePage, withDeleted, line);
        else
            JsonRecordLine(*table, names, record.data(), codePage, withDeleted, line);
        out << line;
    }
    out.flush();
    return 0;
}

}  // namespace dbftool
