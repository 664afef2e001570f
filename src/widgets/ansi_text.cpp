/*
 * Converts text between Qt's Unicode strings and the framework's bytes: either the system ANSI
 * code page, or the code page the field's dataset reports (ANSI when the field has no dataset). An
 * empty input returns empty without calling the code-page conversions.
 */
#include "widgets/ansi_text.h"

#include "dataset/field.h"
#include "dataset/utf8_values.h"
#include "platform/code_pages.h"

namespace dbfui {

QString FromAnsi(std::string_view text)
{
    if (text.empty()) return {};
    return QString::fromStdU16String(dbf::DecodeCodePage(dbf::AnsiCodePage(), text));
}

std::string ToAnsi(const QString& text)
{
    if (text.isEmpty()) return {};
    const std::u16string wide = text.toStdU16String();
    return dbf::EncodeCodePage(dbf::AnsiCodePage(), wide);
}

namespace {

int FieldCodePage(const dbf::Field& field)
{
    return field.DataSet() ? dbf::FieldTextCodePage(*field.DataSet()) : dbf::AnsiCodePage();
}

}  // namespace

QString FromFieldText(const dbf::Field& field, std::string_view text)
{
    if (text.empty()) return {};
    return QString::fromStdU16String(dbf::DecodeCodePage(FieldCodePage(field), text));
}

std::string ToFieldText(const dbf::Field& field, const QString& text)
{
    if (text.isEmpty()) return {};
    return dbf::EncodeCodePage(FieldCodePage(field), text.toStdU16String());
}

QString FromStoredLineBreaks(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

QString ToStoredLineBreaks(const QString& text)
{
    // Normalising first keeps existing CR LF pairs from being doubled: "a\r\nb" becomes "a\nb",
    // then "a\r\nb" again, not "a\r\r\nb".
    QString stored = FromStoredLineBreaks(text);
    stored.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return stored;
}

}  // namespace dbfui
