// Field values as UTF-8: the table's code page converted directly.
#include "dataset/utf8_values.h"

#include "dataset/dbf_dataset.h"
#include "dataset/field.h"
#include "platform/code_pages.h"
#include "storage/code_page_file.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_file.h"
#include "storage/dbf_globals.h"

namespace dbf {

namespace {


// Whether the field keeps text in the table's code page.
bool HoldsText(const Field& field)
{
    switch (field.DataType()) {
    case FieldType::ftString:
    case FieldType::ftFixedChar:
    case FieldType::ftMemo:
    case FieldType::ftFmtMemo:
        return true;
    default:
        return false;
    }
}

// Turns the field's own conversion through the ANSI code page off for good:
// memo fields convert their cached text when it is loaded and when it is
// posted, so it must stay off from then on.
void UseTableBytes(Field& field) { field.SetTransliterate(false); }

}  // namespace

int TextCodePage(const DataSet& dataSet)
{
    const auto* table = dynamic_cast<const DbfDataset*>(&dataSet);
    if (!table || !table->TableFile()) return AnsiCodePage();
    const int codePage = table->TableFile()->EffectiveCodePage();
    if (IsCodePageAvailable(codePage)) return codePage;
    const int fallback = EngineGlobals().FallbackCodePage;
    return IsCodePageAvailable(fallback) ? fallback : AnsiCodePage();
}

int FieldTextCodePage(const DataSet& dataSet)
{
    const auto* table = dynamic_cast<const DbfDataset*>(&dataSet);
    if (table && table->TableFile() && table->TableFile()->EffectiveCodePage() == kUtf8CodePage) return kUtf8CodePage;
    return AnsiCodePage();
}

std::string FieldUtf8(Field& field)
{
    if (!field.DataSet()) return field.AsString();
    const int codePage = HoldsText(field) ? TextCodePage(*field.DataSet()) : AnsiCodePage();
    if (HoldsText(field)) UseTableBytes(field);
    return CodePageToUtf8(codePage, field.AsString());
}

void SetFieldUtf8(Field& field, std::string_view utf8)
{
    if (!HoldsText(field) || !field.DataSet()) {
        field.SetAsString(std::string(utf8));
        return;
    }
    const int codePage = TextCodePage(*field.DataSet());
    const std::string bytes = Utf8ToCodePage(codePage, utf8);
    if (CodePageToUtf8(codePage, bytes) != utf8)
        throw DbfError(msg::kNoPlaceInCodePage, field.FieldName().c_str(), codePage);
    if (!field.IsBlob() && bytes.size() > static_cast<size_t>(field.Size()))
        throw DbfError(msg::kValueTooLong, static_cast<int>(bytes.size()), static_cast<int>(field.Size()));
    UseTableBytes(field);
    field.SetAsString(bytes);
}

}  // namespace dbf
