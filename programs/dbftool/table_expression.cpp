/*
 * Compiles a command-line expression for a table-bound parser and uses it to filter records. The
 * UTF-8 text is converted into the parser's code page before compiling, and any error message is
 * converted back. RecordFilter sets the parser's options before compiling, then Accepts evaluates
 * each record. A blank text is never compiled and passes every record.
 */
#include "table_expression.h"

#include "expr/parser_exception.h"
#include "platform/code_pages.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"

namespace dbftool {

void CompileExpression(dbf::DbfParser& parser, const std::string& utf8Text, int codePage)
{
    try {
        parser.SetExpression(dbf::Utf8ToCodePage(codePage, utf8Text));
    } catch (const dbf::DbfError& e) {
        // Both kinds of error are rethrown with their kind unchanged, so callers see the same
        // error in the same encoding as the typed text.
        throw dbf::DbfError(dbf::CodePageToUtf8(codePage, e.Message()), e.Kind());
    } catch (const dbf::ParserException& e) {
        throw dbf::ParserException(dbf::CodePageToUtf8(codePage, e.Message()), e.Kind());
    }
}

RecordFilter::RecordFilter(dbf::DbfFile& table, const std::string& utf8Text, bool ignoreCase, bool partialCompare)
    : parser_(&table), active_(utf8Text.find_first_not_of(" \t") != std::string::npos)
{
    parser_.SetForIndexKey(false);
    parser_.SetRawTextFields(false);
    parser_.SetPartialCompare(partialCompare);
    parser_.SetIgnoreCase(ignoreCase);
    // A UTF-8 table's text is compared as it is stored, not in the ANSI code page.
    const int codePage = table.EffectiveCodePage() == dbf::kUtf8CodePage ? dbf::kUtf8CodePage : dbf::AnsiCodePage();
    // active_ was set in the initializer from whether the text has any character other than space
    // or tab.
    if (active_) CompileExpression(parser_, utf8Text, codePage);
}

bool RecordFilter::Accepts(const uint8_t* record)
{
    if (!active_) return true;
    const uint8_t* value = parser_.EvaluateRecord(record);
    // A null result or a zero first byte rejects the record.
    return value && value[0] != 0;
}

}  // namespace dbftool
