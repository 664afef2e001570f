// Text at the boundary between the widgets and the dataset framework: the
// framework's texts are in the system's ANSI code page (fields translate
// between it and the table's own code page), Qt's are Unicode.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace dbf {
class Field;
}

namespace dbfui {

// ANSI bytes as Unicode.
QString FromAnsi(std::string_view text);
// Unicode as ANSI bytes; a character the code page lacks becomes its
// best-fit or substitution character.
std::string ToAnsi(const QString& text);

// Text of a field of the framework: in the ANSI code page, or in UTF-8 when
// the field's dataset hands its UTF-8 table's text over as it is.
QString FromFieldText(const dbf::Field& field, std::string_view text);
std::string ToFieldText(const dbf::Field& field, const QString& text);

// Memo line breaks: the tables keep CR LF, the text widgets LF.
QString FromStoredLineBreaks(const QString& text);
QString ToStoredLineBreaks(const QString& text);

}  // namespace dbfui
