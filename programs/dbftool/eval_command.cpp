// dbftool eval FILE.dbf "EXPR": the value of an expression, compiled as an
// index key is (text fields raw, blanks kept), for every live record in
// physical order, one JSON value per line.
#include "commands.h"
#include "json_writer.h"
#include "platform/date_time.h"
#include "storage/dbf_cursor.h"
#include "table_access.h"
#include "table_expression.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace dbftool {

namespace {

template <typename T>
T Load(const uint8_t* value)
{
    T result;
    std::memcpy(&result, value, sizeof result);
    return result;
}

// ISO 8601 date and time; null for values no calendar date stands for.
std::string DateTimeJson(dbf::DateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    if (std::isfinite(value)) dbf::DecodeDate(value, year, month, day);
    if (year == 0) return "null";
    dbf::DecodeTime(value, hour, minute, second, msec);
    char buffer[48];
    if (msec != 0)
        std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02dT%02d:%02d:%02d.%03d\"", year, month, day, hour, minute,
                      second, msec);
    else
        std::snprintf(buffer, sizeof buffer, "\"%04d-%02d-%02dT%02d:%02d:%02d\"", year, month, day, hour, minute,
                      second);
    return buffer;
}

std::string ValueJson(const dbf::DbfParser& parser, const uint8_t* value, int codePage)
{
    using K = dbf::ExprValueKind;
    switch (parser.CompiledKind()) {
    case K::vkString: {
        // A lone field is its bytes in the record; a formula's text ends with a zero byte.
        const char* text = reinterpret_cast<const char*>(value);
        const size_t length =
            parser.HoldsFormula() ? std::strlen(text) : static_cast<size_t>(parser.ResultWidth());
        return JsonString(ToUtf8(codePage, std::string_view(text, length)));
    }
    case K::vkInteger: return std::to_string(Load<int32_t>(value));
    case K::vkLargeInt: return std::to_string(Load<int64_t>(value));
    case K::vkFloat: return JsonNumber(Load<double>(value));
    case K::vkBoolean: return value[0] ? "true" : "false";
    case K::vkDateTime: return DateTimeJson(Load<double>(value));
    default: return "null";
    }
}

}  // namespace

int RunEval(const std::vector<std::string>& args, std::ostream& out)
{
    // After "--" every argument is an operand: an expression may begin with "-".
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg[1] == '-') throw UsageError("unknown option " + arg);
        operands.push_back(arg);
    }
    if (operands.size() != 2) throw UsageError("eval needs a table file and an expression");
    if (operands[1].find_first_not_of(" \t") == std::string::npos) throw UsageError("empty expression");

    auto table = OpenTableForReading(operands[0]);
    const int codePage = TextCodePage(*table);
    dbf::DbfParser parser(table.get());
    parser.SetForIndexKey(false);
    parser.SetSuppliesRecNo(true);
    CompileExpression(parser, operands[1], codePage);

    std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()) + 1);
    dbf::DbfCursor cursor(table.get());
    cursor.MoveToStart();
    while (cursor.MoveNext()) {
        std::fill(record.begin(), record.end(), 0);
        if (table->FetchRecord(cursor.CurrentRecord(), record.data()) < table->RecordLength()) break;
        if (record[0] == '*') continue;
        parser.SetRecNo(cursor.CurrentRecord());
        out << ValueJson(parser, parser.EvaluateRecord(record.data()), codePage) << '\n';
    }
    out.flush();
    return 0;
}

}  // namespace dbftool
