// dbftool locate FILE.dbf FIELD=VALUE... [--partial] [--ignore-case]: the
// first record (in physical order) whose fields hold the values, as dump
// prints it; exit status 1 when there is none.
#include "commands.h"
#include "dataset_access.h"
#include "dump_records.h"
#include "record_input.h"
#include "table_access.h"

#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "platform/text_conversion.h"

#include <string>
#include <vector>

namespace dbftool {

namespace {

// One FIELD=VALUE argument, split at its first '='; the value may itself contain '=' or be empty.
struct Condition {
    std::string field;
    std::string value;  // UTF-8
};

// The value as the field's kind compares it: text in the program's code
// page (as the dataset's fields give it),
// numbers, days (YYYY-MM-DD), true/false. An empty value of another kind
// than text asks for an empty field.
dbf::Variant FieldValue(dbf::Field& field, const std::string& text)
{
    using dbf::FieldType;
    const FieldType type = field.DataType();
    // Text kinds return before the empty check, so "NAME=" looks for an empty text rather than a
    // default Variant.
    if (type == FieldType::ftString || type == FieldType::ftFixedChar || type == FieldType::ftWideString)
        return dbf::Variant(dbf::Utf8ToCodePage(dbf::AnsiCodePage(), text));
    // Any non-text kind given an empty value yields a default-constructed Variant.
    if (text.empty()) return {};
    switch (type) {
    case FieldType::ftBoolean:
        if (text == "true" || text == "T" || text == "t") return dbf::Variant(true);
        if (text == "false" || text == "F" || text == "f") return dbf::Variant(false);
        throw UsageError("'" + text + "' is not true or false, and field " + field.FieldName() + " is logical");
    case FieldType::ftDate:
    case FieldType::ftDateTime: {
        dbf::DateTime day = 0;
        // ParseDayText drops dashes, so eight digits without separators are accepted as well.
        if (!ParseDayText(text, day)) throw UsageError("'" + text + "' is not a date (YYYY-MM-DD) for field " + field.FieldName());
        return dbf::Variant(dbf::DateValue{day});
    }
    // Every kind not named above is treated as numeric and compared as a double.
    default: {
        double number = 0;
        if (!dbf::TryTextToFloat(text, number))
            throw UsageError("'" + text + "' is not a number, and field " + field.FieldName() + " is numeric");
        return dbf::Variant(number);
    }
    }
}

}  // namespace

int RunLocate(const std::vector<std::string>& args, std::ostream& out)
{
    std::string path;
    std::vector<Condition> conditions;
    dbf::LocateOptions options;
    bool optionsEnded = false;
    // "--" ends option parsing, so a later argument beginning with "--" is taken as a path or a
    // condition.
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--partial") {
            options.Include(dbf::LocateOption::loPartialKey);
        } else if (!optionsEnded && arg == "--ignore-case") {
            options.Include(dbf::LocateOption::loCaseInsensitive);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            const size_t equals = arg.find('=');
            // equals == 0 rejects an empty field name, as in "=x".
            if (equals == std::string::npos || equals == 0) throw UsageError("'" + arg + "' is not FIELD=VALUE");
            conditions.push_back({arg.substr(0, equals), arg.substr(equals + 1)});
        }
    }
    if (path.empty() || conditions.empty()) throw UsageError("locate needs FILE.dbf FIELD=VALUE...");

    dbf::DbfDataset dataSet;
    SetDatasetPath(dataSet, path);
    dataSet.SetReadOnly(true);
    OpenDataset(dataSet);
    // Field names typed in UTF-8 are converted to the table's text code page for the lookup, while
    // FieldValue converts text values to the ANSI code page.
    const int codePage = TextCodePage(*dataSet.TableFile());
    std::string fields;
    std::vector<dbf::Variant> values;
    for (const Condition& condition : conditions) {
        dbf::Field& field = dataSet.FieldByName(dbf::Utf8ToCodePage(codePage, condition.field));
        // Fields are joined with ';' in the order given, matching the order of values.
        fields += (fields.empty() ? "" : ";") + field.FieldName();
        values.push_back(FieldValue(field, condition.value));
    }
    // One condition uses the single-value overload of Locate; several use the overload that takes
    // a vector.
    const bool found = values.size() == 1 ? dataSet.Locate(fields, values[0], options)
                                          : dataSet.Locate(fields, values, options);
    if (!found) {
        std::string asked;
        // The message repeats the conditions as they were typed, in UTF-8.
        for (const Condition& condition : conditions) asked += (asked.empty() ? "" : " ") + condition.field + '=' + condition.value;
        throw InputError("no record with " + asked + " in " + path);
    }
    // After a successful Locate, the active record is the one found, and it is written as one JSON
    // line.
    RecordWriter writer(dataSet, DumpFormat::JsonLines, false);
    writer.WriteActive(out);
    out.flush();
    return 0;
}

}  // namespace dbftool
