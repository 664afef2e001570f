// The code-page file beside a table (TABLE.cpg, any letter case): one label
// naming the encoding of the table's text, as shapefile programs write it
// ("UTF-8", "1252", "CP1251", "ANSI 1250", "88591", "ISO-8859-7", "LDID/87").
// It decides over the language driver byte when it names a code page.
#pragma once

#include <string>
#include <string_view>

namespace dbf {

// The code page that UTF-8 has among Windows' code page numbers.
inline constexpr int kUtf8CodePage = 65001;

// The code page a label names, or 0 when it names none this engine knows.
// Blanks and line breaks around the label are not part of it; letter case
// does not count.
int CodePageFromLabel(std::string_view label);

// The label written for a code page in a new code-page file ("UTF-8" for
// UTF-8, the bare number otherwise, as GDAL writes them).
std::string LabelForCodePage(int codePage);

struct CodePageFileInfo {
    bool present = false;  // a file is there (even one whose label means nothing)
    std::string label;     // its text, blanks and line breaks around it removed
    int codePage = 0;      // 0 when the label names no known code page
};

// The existing code-page file of a table (any letter case of ".cpg"), or
// the path it would have ("NAME.cpg") when there is none.
std::string CodePageFilePath(const std::string& tablePath);

// Reads the code-page file beside the table. Only a short prefix of the file
// is read: a label is a few characters, so a large or binary file gives a
// label that names nothing.
CodePageFileInfo ReadCodePageFile(const std::string& tablePath);

// Writes label (and a line break) as the table's code-page file. Raises
// FileOpenError / DbfWriteError when the file cannot be written.
void WriteCodePageFile(const std::string& tablePath, const std::string& label);

// Removes the table's code-page file, if there is one.
void RemoveCodePageFile(const std::string& tablePath);

// After a table file was copied as it is: the target table gets the source's
// code-page file, or loses a stale one of its own when the source has none.
void CopyCodePageFile(const std::string& sourceTable, const std::string& targetTable);

}  // namespace dbf
