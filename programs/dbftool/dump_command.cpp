// dbftool dump FILE.dbf [--format jsonl|csv] [--deleted] [--filter EXPR
// [--ignore-case] [--no-partial]] [--index TAG [--from KEY] [--to KEY]
// [--ndx FILE.ndx]]: the records in physical order, or in a tag's order
// within a key range, read through the dataset (its index order, key range
// and filter).
#include "commands.h"
#include "csv_writer.h"
#include "dump_records.h"
#include "index_access.h"
#include "json_writer.h"
#include "dataset_access.h"
#include "table_access.h"
#include "table_expression.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace dbftool {

RecordWriter::RecordWriter(dbf::DbfDataset& dataSet, DumpFormat format, bool withDeleted)
    : dataSet_(dataSet), format_(format), withDeleted_(withDeleted), codePage_(TextCodePage(*dataSet.TableFile()))
{
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        dbf::Field& field = dataSet.Fields()[i];
        // Text comes as the table holds it and is converted from its code page here.
        field.SetTransliterate(false);
        fields_.push_back(&field);
        names_.push_back(ToUtf8(codePage_, field.FieldName()));
    }
    if (format_ == DumpFormat::JsonLines) {
        for (std::string& name : names_) name = JsonString(name);
    }
    scratch_.table = dataSet.TableFile();
}

void RecordWriter::WriteHeader(std::ostream& out) const
{
    if (format_ != DumpFormat::Csv) return;
    for (size_t i = 0; i < names_.size(); ++i) out << (i ? "," : "") << CsvField(names_[i]);
    if (withDeleted_) out << (names_.empty() ? "" : ",") << "_deleted";
    out << "\r\n";
}

// One record's line, built whole (in a buffer used again for the next one)
// before it is written.
void RecordWriter::WriteActive(std::ostream& out)
{
    scratch_.record = dataSet_.ActiveRecordData();
    const bool deleted = withDeleted_ && dataSet_.IsDeleted();
    const bool csv = format_ == DumpFormat::Csv;
    line_.clear();
    if (!csv) line_ += '{';
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i) line_ += ',';
        if (!csv) {
            line_ += names_[i];
            line_ += ':';
        }
        AppendFieldValue(*fields_[i], codePage_, csv ? ValueForm::Csv : ValueForm::Json, scratch_, line_);
    }
    if (withDeleted_) {
        if (!fields_.empty()) line_ += ',';
        if (!csv) line_ += "\"_deleted\":";
        line_ += deleted ? "true" : "false";
    }
    line_ += csv ? "\r\n" : "}\n";
    out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

long RecordWriter::WriteAll(std::ostream& out)
{
    long written = 0;
    for (dataSet_.First(); !dataSet_.Eof(); dataSet_.Next()) {
        WriteActive(out);
        ++written;
        // Output that cannot be written ends the work (the tool says so).
        if (!out) return written;
    }
    out.flush();
    return written;
}

void SelectDatasetIndex(dbf::DbfDataset& dataSet, const std::vector<std::string>& ndxFiles, const std::string& tag)
{
    dbf::DbfFile& table = *dataSet.TableFile();
    OpenNdxFiles(table, ndxFiles);
    SelectTag(table, tag);  // the tool's message for a tag that is not there
    dataSet.SetIndexName(tag);
}

long DumpIndexRange(const std::string& path, const std::vector<std::string>& ndxFiles, const std::string& tag,
                    const std::optional<std::string>& fromText, const std::optional<std::string>& toText,
                    bool nearest, std::ostream& out)
{
    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, path);
    dataSet.SetReadOnly(true);
    OpenDataset(dataSet);
    SelectDatasetIndex(dataSet, ndxFiles, tag);
    dbf::IndexFile& index = *dataSet.ActiveIndexFile();
    std::optional<std::vector<uint8_t>> from, to;
    if (fromText) from = SearchKey(index, *fromText);
    if (toText) to = SearchKey(index, *toText);
    if (nearest && from) {
        // The first key not below the one given, whichever it is.
        if (!dataSet.SeekKeyBuffer(from->data(), dbf::SearchMode::SeekNearest)) return 0;
        const uint8_t* key = index.ComputeRecordKey(dataSet.ActiveRecordData());
        std::copy_n(key, index.KeyLength(), from->begin());
        if (index.CharacterKeys()) index.TranslateKeyText(from->data(), from->data());
        to = from;
    }
    dataSet.ApplyKeyRange(from ? from->data() : nullptr, to ? to->data() : nullptr);
    RecordWriter writer(dataSet, DumpFormat::JsonLines, false);
    return writer.WriteAll(out);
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
    dataSet.SetShowDeleted(withDeleted);
    OpenDataset(dataSet);
    if (indexTag) {
        // The tag's order, within the keys given.
        SelectDatasetIndex(dataSet, ndxFiles, *indexTag);
        dbf::IndexFile& index = *dataSet.ActiveIndexFile();
        std::optional<std::vector<uint8_t>> from, to;
        if (fromText) from = SearchKey(index, *fromText);
        if (toText) to = SearchKey(index, *toText);
        dataSet.ApplyKeyRange(from ? from->data() : nullptr, to ? to->data() : nullptr);
    }
    RecordFilter filter(*dataSet.TableFile(), filterText.value_or(""), ignoreCase, partialCompare);
    if (filterText) {
        dataSet.OnFilterRecord = [&](dbf::DataSet&, bool& accept) {
            accept = filter.Accepts(dataSet.ActiveRecordData());
        };
        dataSet.SetFiltered(true);
    }
    RecordWriter writer(dataSet, format, withDeleted);
    writer.WriteHeader(out);
    writer.WriteAll(out);
    return 0;
}

}  // namespace dbftool
