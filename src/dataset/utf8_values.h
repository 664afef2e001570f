// Field values as UTF-8, for programs whose text is UTF-8: text is converted
// straight between UTF-8 and the table's code page, without the detour
// through the system's ANSI code page that the fields' own AsString and
// SetAsString take. Both switch that detour off for the field they are given
// (its Transliterate), for good: from then on the field's AsString gives the
// table's own bytes. Use them for a text field from its first access on.
#pragma once

#include <string>
#include <string_view>

namespace dbf {

class DataSet;
class Field;

/// The code page a dataset's text is stored in: for a DbfDataset the open
/// table's code page (the engine's fallback code page when that one cannot
/// be converted here), for other datasets the ANSI code page.
int TextCodePage(const DataSet& dataSet);

/// The code page of the text a dataset's fields give and take through
/// AsString and SetAsString: UTF-8 for a DbfDataset whose table is UTF-8
/// (no ANSI code page holds its text, so it passes as it is), else the
/// system's ANSI code page.
int FieldTextCodePage(const DataSet& dataSet);

/// The field's value in the active record as UTF-8 text. Character and memo
/// fields are converted from the table's code page; other fields give the
/// text of AsString (digits, dates, T/F). A null value gives "".
std::string FieldUtf8(Field& field);

/// Writes UTF-8 text into the field of the record being edited (the dataset
/// must be in Edit or Insert state). Character and memo fields store it in
/// the table's code page; other fields take it as SetAsString does.
/// Raises DbfError, and leaves the field as it was, when the code page has
/// no character for part of the text ("Text for field \"%s\" holds
/// characters that code page %d has no place for.") or when the text is
/// longer than a character field ("Value is too long: %d characters (it
/// can't be more than %d).").
void SetFieldUtf8(Field& field, std::string_view utf8);

}  // namespace dbf
