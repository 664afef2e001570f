// dbftool dump FILE.dbf [--format jsonl|csv] [--deleted] [--filter EXPR
// [--ignore-case] [--no-partial]] [--index TAG [--from KEY] [--to KEY]
// [--ndx FILE.ndx]] [--recno] [--fields A,B] [--offset N] [--limit N]
// [--delimiter C] [--crlf] [--no-header]: the records in physical order, or
// in a tag's order within a key range, read through the dataset (its index
// order, key range and filter).
#include "cdx_access.h"
#include "commands.h"
#include "csv_writer.h"
#include "dump_records.h"
#include "index_access.h"
#include "json_writer.h"
#include "dataset_access.h"
#include "table_access.h"
#include "table_expression.h"

#include "platform/ascii.h"
#include "platform/code_pages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace dbftool {

// Resolves the chosen fields once, plans how each value is read, and converts the column names to
// UTF-8. A missing field raises before any output is written.
RecordWriter::RecordWriter(dbf::DbfDataset& dataSet, DumpFormat format, bool withDeleted, const DumpLayout& layout)
    : dataSet_(dataSet),
      format_(format),
      withDeleted_(withDeleted),
      layout_(layout),
      codePage_(TextCodePage(*dataSet.TableFile()))
{
    // Named fields are taken in the order given, so repeating a name writes that column twice.
    std::vector<dbf::Field*> chosen;
    for (const std::string& name : layout_.fields) {
        dbf::Field* field = dataSet.FindField(name);
        if (!field) throw UsageError("the table has no field " + name);
        chosen.push_back(field);
    }
    // With no --fields, all fields are taken in table order.
    if (layout_.fields.empty())
        for (int i = 0; i < dataSet.FieldCount(); ++i) chosen.push_back(&dataSet.Fields()[i]);
    asciiPage_ = dbf::KeepsPrintableAscii(codePage_);
    for (dbf::Field* field : chosen) {
        // Text comes as the table holds it and is converted from its code page here.
        field->SetTransliterate(false);
        // PlanStoredColumn decides whether a value can be read from the record bytes; Kind::None
        // means it is read through the dataset's Field instead.
        columns_.push_back({field, PlanStoredColumn(*dataSet.TableFile(), *field)});
        names_.push_back(ToUtf8(codePage_, field->FieldName()));
    }
    if (format_ == DumpFormat::JsonLines) {
        // For JSON the names are stored as quoted JSON strings, so AppendRecord can append them
        // without further encoding.
        for (std::string& name : names_) name = JsonString(name);
    }
}

namespace {

// A CSV field just appended from `start` on, quoted when it holds a
// delimiter other than the comma (the comma, quotes and line breaks are
// quoted already).
void QuoteForDelimiter(std::string& line, size_t start, char delimiter)
{
    // Only a non-comma delimiter needs this extra quoting, and only when it occurs in the field
    // just appended.
    if (delimiter == ',' || line.find(delimiter, start) == std::string::npos) return;
    // A field that CsvField already quoted starts with '"', and that quoting covers the delimiter
    // too. With ';', a;b becomes "a;b", while a,b;c was already "a,b;c".
    if (line.size() > start && line[start] == '"') return;
    line.insert(start, 1, '"');
    line += '"';
}

}  // namespace

void RecordWriter::WriteHeader(std::ostream& out) const
{
    // Only CSV writes a header line, and --no-header turns it off.
    if (format_ != DumpFormat::Csv || !layout_.header) return;
    std::string line;
    const auto add = [&](const std::string& name) {
        if (!line.empty()) line += layout_.delimiter;
        const size_t start = line.size();
        line += CsvField(name);
        QuoteForDelimiter(line, start, layout_.delimiter);
    };
    // The column order (_recno, the fields, _deleted) matches the order of AppendRecord.
    if (layout_.withRecNo) add("_recno");
    for (const std::string& name : names_) add(name);
    if (withDeleted_) add("_deleted");
    out << line << layout_.lineEnd;
}

// One record's line, built whole (in a buffer used again for the next one)
// before it is written.
void RecordWriter::WriteActive(std::ostream& out)
{
    // Clearing keeps the buffer's capacity for the next record.
    line_.clear();
    AppendActive(line_);
    out.write(line_.data(), static_cast<std::streamsize>(line_.size()));
}

void RecordWriter::AppendActive(std::string& line)
{
    int32_t recNo = 0;
    if (layout_.withRecNo) {
        // The physical record number: the dataset's bookmark.
        const dbf::Bookmark bookmark = dataSet_.GetBookmark();
        // The bookmark's first four bytes are copied into an int32 in host byte order. A shorter
        // bookmark leaves 0.
        if (bookmark.size() >= sizeof recNo) std::memcpy(&recNo, bookmark.data(), sizeof recNo);
    }
    AppendRecord(dataSet_.ActiveRecordData(), recNo, line);
}

bool RecordWriter::ReadsRecordBytesOnly() const
{
    return std::all_of(columns_.begin(), columns_.end(),
                       [](const Column& column) { return column.stored.kind != StoredColumn::Kind::None; });
}

void RecordWriter::AppendRecord(const uint8_t* record, int32_t recNo, std::string& line)
{
    // A null record image is never reported as deleted; the mark is read only with --deleted.
    const bool deleted = withDeleted_ && record && record[0] == '*';
    const bool csv = format_ == DumpFormat::Csv;
    const ValueForm form = csv ? ValueForm::Csv : ValueForm::Json;
    // JSON always separates members with a comma, whatever --delimiter says.
    const char separator = csv ? layout_.delimiter : ',';
    if (!csv) line += '{';
    bool first = true;
    if (layout_.withRecNo) {
        if (!csv) line += "\"_recno\":";
        // The record number is written bare in both formats.
        line += std::to_string(recNo);
        first = false;
    }
    dbf::DbfFile& table = *dataSet_.TableFile();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (!first) line += separator;
        first = false;
        if (!csv) {
            line += names_[i];
            line += ':';
        }
        const size_t start = line.size();
        const Column& column = columns_[i];
        // Without a record image, or for a column planned as Kind::None, the value comes from the
        // dataset's Field.
        if (column.stored.kind != StoredColumn::Kind::None && record)
            AppendStoredValue(column.stored, table, record, codePage_, asciiPage_, form, scratch_, line);
        else
            AppendFieldValue(*column.field, codePage_, form, scratch_, line);
        // Each value is quoted for a non-comma delimiter right after it is appended, using its own
        // start offset.
        if (csv && layout_.delimiter != ',') QuoteForDelimiter(line, start, layout_.delimiter);
    }
    if (withDeleted_) {
        if (!first) line += separator;
        if (!csv) line += "\"_deleted\":";
        // CSV gets the same words true and false as JSON.
        line += deleted ? "true" : "false";
    }
    // CSV ends lines with layout_.lineEnd; JSON lines always end with "\n".
    if (csv) line += layout_.lineEnd;
    else line += "}\n";
}

long RecordWriter::WriteAll(std::ostream& out, long offset, long limit)
{
    bool started = false;
    // The first call moves to First and later calls to Next, so the dataset's index order, key
    // range and filter decide which records come. Every record reached is Chosen; Eof ends the
    // walk.
    const auto advance = [&] {
        if (started) dataSet_.Next();
        else dataSet_.First();
        started = true;
        return dataSet_.Eof() ? WalkStep::End : WalkStep::Chosen;
    };
    return WriteLines(out, offset, limit, advance, [&](std::string& line) { AppendActive(line); });
}

void SelectDatasetIndex(dbf::DbfDataset& dataSet, const std::vector<std::string>& ndxFiles, const std::string& tag)
{
    // The NDX files are opened before SelectTag so their tags can be found. SelectTag raises the
    // tool's own message before the dataset is given the name.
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
    // SearchKey turns the command-line text into key bytes for this index.
    if (fromText) from = SearchKey(index, *fromText);
    if (toText) to = SearchKey(index, *toText);
    // With nearest, the seek finds the first key not below `from`; when there is none, nothing is
    // written and 0 is returned.
    if (nearest && from) {
        // The first key not below the one given, whichever it is.
        if (!dataSet.SeekKeyBuffer(from->data(), dbf::SearchMode::SeekNearest)) return 0;
        const uint8_t* key = index.ComputeRecordKey(dataSet.ActiveRecordData());
        // The found record's key replaces `from` and is copied to `to`, so only records with
        // exactly that key are written and any --to text is overridden. For character keys,
        // TranslateKeyText is applied in place first.
        std::copy_n(key, index.KeyLength(), from->begin());
        if (index.CharacterKeys()) index.TranslateKeyText(from->data(), from->data());
        to = from;
    }
    dataSet.ApplyKeyRange(from ? from->data() : nullptr, to ? to->data() : nullptr);
    // Always JSON lines, with no deletion column and the default layout.
    RecordWriter writer(dataSet, DumpFormat::JsonLines, false);
    return writer.WriteAll(out);
}

namespace {

// `--name VALUE` or `--name=VALUE` at args[i]: takes the value (stepping
// over it) and answers true; false for any other argument.
bool TakeValue(const std::vector<std::string>& args, size_t& i, const std::string& name, std::string& value)
{
    const std::string& arg = args[i];
    // The "--name=VALUE" form; "--fields=" gives an empty value, which the option's own parser
    // then judges.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    // Any other argument leaves `i` unchanged.
    if (arg != name) return false;
    if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
    value = args[++i];
    return true;
}

// A count of records: digits only.
long CountOption(const std::string& name, const std::string& text)
{
    long value = -1;
    // A leading '+' fails from_chars, and "-1" parses but is refused by the `value < 0` test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        throw UsageError(name + " needs a whole number not below 0, not " + text);
    return value;
}

// One character; "\t" and "tab" stand for the tab.
char DelimiterOption(const std::string& text)
{
    // Both the two characters backslash-t and the word "tab" mean a tab.
    if (text == "\\t" || text == "tab") return '\t';
    // A quote or line break as delimiter would clash with CSV quoting, so they are refused.
    if (text.size() != 1 || text[0] == '"' || text[0] == '\r' || text[0] == '\n')
        throw UsageError("--delimiter needs one character other than a quote or a line break, not " + text);
    return text[0];
}

// "A,B,C": the names, blanks around them dropped.
std::vector<std::string> SplitFieldList(const std::string& text)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // When no comma remains, `comma - start` is huge and substr takes the rest. An empty name,
        // as in "A,,B" or "A,", raises.
        std::string name = dbf::TrimBlanks(std::string_view(text).substr(start, comma - start));
        if (name.empty()) throw UsageError("--fields needs field names separated by commas, not " + text);
        names.push_back(std::move(name));
        if (comma == std::string::npos) return names;
        start = comma + 1;
    }
}

}  // namespace

// Parses the options, checks how they depend on each other, then writes the records by one of
// three routes: the CDX route, the direct table walk, or the dataset walk.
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
    DumpLayout layout;
    long offset = 0, limit = -1;
    bool csvOptions = false;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string value;
        // After "--" every argument is taken as the path, even one starting with '-'; a second one
        // raises.
        if (optionsEnded) {
            if (!path.empty()) throw UsageError("more than one file given");
            path = arg;
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--recno") {
            layout.withRecNo = true;
        } else if (TakeValue(args, i, "--fields", value)) {
            layout.fields = SplitFieldList(value);
        } else if (TakeValue(args, i, "--limit", value)) {
            limit = CountOption("--limit", value);
        } else if (TakeValue(args, i, "--offset", value)) {
            offset = CountOption("--offset", value);
        } else if (TakeValue(args, i, "--delimiter", value)) {
            layout.delimiter = DelimiterOption(value);
            csvOptions = true;
        } else if (arg == "--crlf") {
            layout.lineEnd = "\r\n";
            csvOptions = true;
        } else if (arg == "--no-header") {
            layout.header = false;
            csvOptions = true;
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
                // Nine characters is the length of "--format=", so this keeps what follows it.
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
    // The dependency checks run after every argument is read, so the options' order on the command
    // line does not matter.
    if (!filterText && (ignoreCase || !partialCompare)) throw UsageError("--ignore-case and --no-partial need --filter");
    if (!indexTag && (fromText || toText || !ndxFiles.empty())) throw UsageError("--from, --to and --ndx need --index");
    if (csvOptions && format != DumpFormat::Csv) throw UsageError("--delimiter, --crlf and --no-header need --format csv");

    // A tag of the table's CDX, named with no --ndx files, is handed whole to DumpCdxOrder, which
    // gets the range, filter, layout, offset and limit too.
    if (indexTag && ndxFiles.empty() && NamesCdxTag(path, *indexTag)) {
        DumpCdxOrder({path, *indexTag, fromText, toText, false, format, withDeleted, filterText, ignoreCase,
                      partialCompare, layout, offset, limit}, out);
        return 0;
    }
    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, path);
    dataSet.SetReadOnly(true);
    // With --deleted the dataset shows deleted records, so the walk includes them.
    dataSet.SetShowDeleted(withDeleted);
    OpenDataset(dataSet);
    if (indexTag) {
        // The tag's order, within the keys given.
        SelectDatasetIndex(dataSet, ndxFiles, *indexTag);
        dbf::IndexFile& index = *dataSet.ActiveIndexFile();
        std::optional<std::vector<uint8_t>> from, to;
        if (fromText) from = SearchKey(index, *fromText);
        if (toText) to = SearchKey(index, *toText);
        // A missing --from or --to leaves that end of the range open.
        dataSet.ApplyKeyRange(from ? from->data() : nullptr, to ? to->data() : nullptr);
    } else {
        // A walk in the records' own order: they are read a chunk at a time.
        dataSet.TableFile()->SetReadAhead(true);
    }
    // The filter is built with empty text when no --filter is given, but it is used only when one
    // is.
    RecordFilter filter(*dataSet.TableFile(), filterText.value_or(""), ignoreCase, partialCompare);
    if (filterText) {
        // The callback holds `filter` and `dataSet` by reference; both live until RunDump returns.
        dataSet.OnFilterRecord = [&](dbf::DataSet&, bool& accept) {
            accept = filter.Accepts(dataSet.ActiveRecordData());
        };
        dataSet.SetFiltered(true);
    }
    RecordWriter writer(dataSet, format, withDeleted, layout);
    writer.WriteHeader(out);
    // The direct table walk is used only in physical order. WriteTable skips deleted records
    // itself unless --deleted is given, matching SetShowDeleted above.
    if (!indexTag && writer.ReadsRecordBytesOnly()) {
        // Every value comes from the record's bytes: the table is walked
        // without the dataset's work for each record.
        if (filterText)
            writer.WriteTable(out, [&](const uint8_t* record) { return filter.Accepts(record); }, offset, limit);
        else
            writer.WriteTable(out, [](const uint8_t*) { return true; }, offset, limit);
        return 0;
    }
    // The count returned is not used; the command ends with 0.
    writer.WriteAll(out, offset, limit);
    return 0;
}

}  // namespace dbftool
