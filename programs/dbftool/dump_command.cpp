// dbftool dump FILE.dbf [--format jsonl|csv] [--deleted] [--filter EXPR
// [--ignore-case] [--no-partial]] [--index TAG [--from KEY] [--to KEY]
// [--ndx FILE.ndx]]: the records in physical order, or in a tag's order
// within a key range.
#include "commands.h"
#include "csv_writer.h"
#include "dump_records.h"
#include "index_access.h"
#include "json_writer.h"
#include "storage/dbf_cursor.h"
#include "table_access.h"
#include "table_expression.h"

#include <optional>
#include <vector>

namespace dbftool {

namespace {

enum class DumpFormat { JsonLines, Csv };

void WriteJsonRecord(const dbf::DbfFile& table, const std::vector<std::string>& names, const uint8_t* record,
                     int codePage, bool withDeleted, std::ostream& out)
{
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    out << '{';
    for (int i = 0; i < fields.Count(); ++i) {
        const Cell cell = ReadCell(table, fields.FieldAt(i), record, codePage);
        if (i) out << ',';
        out << names[static_cast<size_t>(i)] << ':';
        switch (cell.kind) {
        case Cell::Kind::Null: out << "null"; break;
        case Cell::Kind::Boolean:
        case Cell::Kind::Number: out << cell.text; break;
        case Cell::Kind::Text: out << JsonString(cell.text); break;
        }
    }
    if (withDeleted) out << (fields.Count() ? "," : "") << "\"_deleted\":" << (record[0] == '*' ? "true" : "false");
    out << "}\n";
}

void WriteCsvRecord(const dbf::DbfFile& table, const uint8_t* record, int codePage, bool withDeleted,
                    std::ostream& out)
{
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    for (int i = 0; i < fields.Count(); ++i) {
        const Cell cell = ReadCell(table, fields.FieldAt(i), record, codePage);
        if (i) out << ',';
        if (cell.kind != Cell::Kind::Null) out << CsvField(cell.text);
    }
    if (withDeleted) out << (fields.Count() ? "," : "") << (record[0] == '*' ? "true" : "false");
    out << "\r\n";
}

}  // namespace

int RunDump(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    std::optional<std::string> indexTag, fromText, toText;
    DumpFormat format = DumpFormat::JsonLines;
    bool withDeleted = false;
    std::string path;
    std::optional<std::string> filterText;
    bool ignoreCase = false;
    bool partialCompare = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--deleted") {
            withDeleted = true;
        } else if (arg == "--filter") {
            if (i + 1 >= args.size()) throw UsageError("--filter needs an expression");
            filterText = args[++i];
        } else if (arg == "--index" || arg == "--from" || arg == "--to") {
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            (arg == "--index" ? indexTag : arg == "--from" ? fromText : toText) = args[++i];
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
    if (!indexTag && (fromText || toText || !ndxFiles.empty())) throw UsageError("--from, --to and --ndx need --index");

    auto table = OpenTableForReading(path);
    std::optional<IndexWalk> walk;
    if (indexTag) {
        OpenNdxFiles(*table, ndxFiles);
        dbf::IndexFile& index = SelectTag(*table, *indexTag);
        std::optional<std::vector<uint8_t>> from, to;
        if (fromText) from = SearchKey(index, *fromText);
        if (toText) to = SearchKey(index, *toText);
        walk.emplace(index, from, to);
    }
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
    dbf::DbfCursor cursor(table.get());
    cursor.MoveToStart();
    int32_t number = 0;
    while (walk ? walk->Next(number) : cursor.MoveNext()) {
        if (!walk) number = cursor.CurrentRecord();
        std::fill(record.begin(), record.end(), 0);
        // In a tag's order a record may still be on its way (another process
        // appends it): it is not there yet.
        if (table->FetchRecord(number, record.data()) < table->RecordLength()) {
            if (walk) continue;
            break;
        }
        if (!withDeleted && record[0] == '*') continue;
        if (!filter.Accepts(record.data())) continue;
        if (format == DumpFormat::Csv)
            WriteCsvRecord(*table, record.data(), codePage, withDeleted, out);
        else
            WriteJsonRecord(*table, names, record.data(), codePage, withDeleted, out);
    }
    out.flush();
    return 0;
}

}  // namespace dbftool

namespace dbftool {

long DumpIndexRange(dbf::DbfFile& table, dbf::IndexFile& index, const std::optional<std::vector<uint8_t>>& from,
                    const std::optional<std::vector<uint8_t>>& to, std::ostream& out)
{
    const int codePage = TextCodePage(table);
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    std::vector<std::string> names;
    for (int i = 0; i < fields.Count(); ++i) names.push_back(JsonString(ToUtf8(codePage, fields.FieldAt(i).FieldName())));
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    IndexWalk walk(index, from, to);
    int32_t number = 0;
    long written = 0;
    while (walk.Next(number)) {
        if (table.FetchRecord(number, record.data()) < table.RecordLength() || record[0] == '*') continue;
        WriteJsonRecord(table, names, record.data(), codePage, false, out);
        ++written;
    }
    out.flush();
    return written;
}

}  // namespace dbftool
