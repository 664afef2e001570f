// Expressions over a table given on the command line: compiling UTF-8 text
// for a table-bound parser, and the record filter of the dump command.
#pragma once

#include "expr/dbf_parser.h"

#include <cstdint>
#include <string>

namespace dbftool {

// Compiles command-line text (UTF-8) in the code page the parser's text is
// in; the messages of errors it raises come back as UTF-8.
void CompileExpression(dbf::DbfParser& parser, const std::string& utf8Text, int codePage);

// Keeps the records for which a filter expression holds, compiled as a
// dataset compiles its filter: text fields trimmed and in the ANSI code page,
// "=" with the star pattern unless partial comparison is off, and case
// sensitive unless asked otherwise. An empty or blank text keeps every record.
class RecordFilter {
public:
    RecordFilter(dbf::DbfFile& table, const std::string& utf8Text, bool ignoreCase, bool partialCompare);
    // The first byte of the value is the truth value.
    bool Accepts(const uint8_t* record);

private:
    dbf::DbfParser parser_;
    bool active_;
};

}  // namespace dbftool
