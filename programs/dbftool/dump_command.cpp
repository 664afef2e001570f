// dbftool dump FILE.dbf [--format jsonl|csv] [--deleted] [--filter EXPR
// [--ignore-case] [--no-partial]] [--index TAG [--from KEY] [--to KEY]
// [--ndx FILE.ndx]]: the records in physical order, or in a tag's order
// within a key range, read through the dataset.
#include "commands.h"
#include "csv_writer.h"
#include "dump_records.h"
#include "index_access.h"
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

// Writes the records of a tag, in its order within a key range, through the
// dataset's fields; the dataset shows deleted records so that it can stand
// on each one the walk names.
long WriteInIndexOrder(dbf::DbfDataset& dataSet, IndexWalk& walk, const std::vector<dbf::Field*>& fields,
                       const std::vector<std::string>& names, int codePage, DumpFormat format, bool withDeleted,
                       RecordFilter* filter, std::ostream& out)
{
    dbf::DbfFile& table = *dataSet.TableFile();
    std::vector<uint8_t> record(static_cast<size_t>(table.RecordLength()));
    ValueScratch scratch;
    scratch.table = &table;
    std::string line;
    long written = 0;
    int32_t number = 0;
    while (walk.Next(number)) {
        // A record another process is still appending is not there yet.
        if (table.FetchRecord(number, record.data()) < table.RecordLength()) continue;
        const bool deleted = record[0] == '*';
        if ((deleted && !withDeleted) || (filter && !filter->Accepts(record.data()))) continue;
        dataSet.SetRecNo(number);
        if (dataSet.RecNo() != number) continue;
        scratch.record = dataSet.ActiveRecordData();
        const bool* mark = withDeleted ? &deleted : nullptr;
        if (format == DumpFormat::Csv)
            CsvRecord(fields, codePage, mark, scratch, line);
        else
            JsonRecord(fields, names, codePage, mark, scratch, line);
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        ++written;
    }
    return written;
}

std::vector<dbf::Field*> DumpFields(dbf::DbfDataset& dataSet, int codePage, std::vector<std::string>& names)
{
    std::vector<dbf::Field*> fields;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        dbf::Field& field = dataSet.Fields()[i];
        // Text comes as the table holds it and is converted from its code page here.
        field.SetTransliterate(false);
        fields.push_back(&field);
        names.push_back(ToUtf8(codePage, field.FieldName()));
    }
    return fields;
}

}  // namespace

long DumpIndexRange(const std::string& path, const std::vector<std::string>& ndxFiles, const std::string& tag,
                    const std::optional<std::string>& fromText, const std::optional<std::string>& toText,
                    bool nearest, std::ostream& out)
{
    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, path);
    dataSet.SetReadOnly(true);
    dataSet.SetShowDeleted(true);
    OpenDataset(dataSet);
    dbf::DbfFile& table = *dataSet.TableFile();
    OpenNdxFiles(table, ndxFiles);
    dbf::IndexFile& index = SelectTag(table, tag);
    std::optional<std::vector<uint8_t>> from, to;
    if (fromText) from = SearchKey(index, *fromText);
    if (toText) to = SearchKey(index, *toText);
    if (nearest && from) {
        // The first key not below the one given, whichever it is.
        if (!index.SeekKey(from->data(), dbf::SearchMode::SeekNearest)) return 0;
        if (index.CharacterKeys()) index.TranslateKeyText(index.CurrentLeaf()->CurrentKey(), from->data());
        else std::copy_n(index.CurrentLeaf()->CurrentKey(), index.KeyLength(), from->begin());
        to = from;
    }
    const int codePage = TextCodePage(table);
    std::vector<std::string> names;
    const std::vector<dbf::Field*> fields = DumpFields(dataSet, codePage, names);
    for (std::string& name : names) name = JsonString(name);
    IndexWalk walk(index, from, to);
    const long written = WriteInIndexOrder(dataSet, walk, fields, names, codePage, DumpFormat::JsonLines, false, nullptr, out);
    out.flush();
    return written;
}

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

    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, path);
    dataSet.SetReadOnly(true);
    dataSet.SetShowDeleted(withDeleted || indexTag);
    OpenDataset(dataSet);
    dbf::DbfFile& table = *dataSet.TableFile();
    RecordFilter filter(table, filterText.value_or(""), ignoreCase, partialCompare);
    std::optional<IndexWalk> walk;
    if (indexTag) {
        OpenNdxFiles(table, ndxFiles);
        dbf::IndexFile& index = SelectTag(table, *indexTag);
        std::optional<std::vector<uint8_t>> from, to;
        if (fromText) from = SearchKey(index, *fromText);
        if (toText) to = SearchKey(index, *toText);
        walk.emplace(index, from, to);
    }
    if (filterText && !walk) {
        dataSet.OnFilterRecord = [&](dbf::DataSet&, bool& accept) {
            accept = filter.Accepts(dataSet.ActiveRecordData());
        };
        dataSet.SetFiltered(true);
    }
    const int codePage = TextCodePage(table);
    std::vector<std::string> names;
    const std::vector<dbf::Field*> fields = DumpFields(dataSet, codePage, names);

    if (format == DumpFormat::Csv) {
        for (size_t i = 0; i < names.size(); ++i) out << (i ? "," : "") << CsvField(names[i]);
        if (withDeleted) out << (names.empty() ? "" : ",") << "_deleted";
        out << "\r\n";
    } else {
        for (std::string& name : names) name = JsonString(name);
    }

    if (walk) {
        WriteInIndexOrder(dataSet, *walk, fields, names, codePage, format, withDeleted, filterText ? &filter : nullptr, out);
        out.flush();
        return 0;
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
