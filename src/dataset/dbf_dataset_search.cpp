// DbfDataset: the filter expression, FindFirst and its kin, and Locate.
#include "dataset/db_errors.h"
#include "dataset/dbf_dataset.h"
#include "expr/dbf_parser.h"
#include "index/tag_cursor.h"
#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/locale_text.h"
#include "platform/scope_exit.h"
#include "storage/dbf_cursor.h"
#include "storage/dbf_file.h"

#include <cstring>
#include <optional>

namespace dbf {

namespace {

bool SameText(const std::string& a, const std::string& b, bool ignoreCase)
{
    if (!ignoreCase) return a == b;
    return CompareLocaleText(UserDefaultLcid(), true, a, b) == 0;
}

}  // namespace

// --- the filter ---

void DbfDataset::CompileFilter(const std::string& text)
{
    if (text.empty() || !tableFile_) return;
    // Compiled apart, so that a text that fails leaves the filter in force as it was.
    auto parser = std::make_unique<DbfParser>(tableFile_.get());
    parser->SetForIndexKey(false);
    parser->SetRawTextFields(false);
    parser->SetPartialCompare(!FilterOptions().Has(FilterOption::foNoPartialCompare));
    parser->SetIgnoreCase(FilterOptions().Has(FilterOption::foCaseInsensitive));
    parser->SetExpression(text);
    filterParser_ = std::move(parser);
}

void DbfDataset::EvaluateFilter(bool& accept)
{
    if (!Filter().empty() && filterParser_) {
        const uint8_t* value = filterParser_->EvaluateRecord(ActiveRecordData());
        accept = value && value[0] != 0;
    }
    if (accept && OnFilterRecord) OnFilterRecord(*this, accept);
}

// --- FindFirst, FindNext, FindPrior, FindLast ---

void DbfDataset::ReturnCursorToActive()
{
    CursorPosChanged();
    UpdateCursorPos();
}

bool DbfDataset::FindRecord(bool restart, bool goForward)
{
    CheckBrowseMode();
    Fire(BeforeScroll);
    UpdateCursorPos();
    bool found = false;
    findActive_ = true;
    auto settle = [&] {
        findActive_ = false;
        // Not found: the cursor goes back to the record that stays active.
        if (!found) ReturnCursorToActive();
        CursorPosChanged();
        Resync(0);
    };
    try {
        if (cursor_) {
            if (goForward) {
                if (restart) cursor_->MoveToStart();
                found = GetRecord(searchBuffer_.get(), GetMode::gmNext, true) == GetResult::grOK;
            } else {
                if (restart) cursor_->MoveToEnd();
                found = GetRecord(searchBuffer_.get(), GetMode::gmPrior, true) == GetResult::grOK;
            }
        }
    } catch (...) {
        found = false;
        try {
            settle();
        } catch (...) {
            // The search's own error is the one to report.
        }
        throw;
    }
    settle();
    return found;
}

// --- Locate ---

bool DbfDataset::Locate(const std::string& keyFields, const LocateValues& keyValues, LocateOptions options)
{
    Fire(BeforeScroll);
    DisableControls();
    const ScopeExit enable([this] { EnableControls(); });
    const Bookmark back = GetBookmark();
    const bool found = FindMatchingRecord(keyFields, keyValues, options);
    if (found) Fire(AfterScroll);
    else GotoBookmark(back);
    return found;
}

bool DbfDataset::FindMatchingRecord(const std::string& keyFields, const LocateValues& keyValues,
                                    LocateOptions options)
{
    CheckBrowseMode();
    if (const std::optional<bool> sought = SeekMatchingRecord(keyFields, keyValues, options)) return *sought;

    bool result = false;
    CursorPosChanged();
    std::vector<Field*> fields;
    size_t start = 0;
    for (;;) {
        const size_t end = keyFields.find(';', start);
        const std::string name =
            TrimBlanks(std::string_view(keyFields).substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!name.empty()) fields.push_back(&FieldByName(name));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const bool single = !keyValues.IsArray() && fields.size() == 1;
    const bool array = keyValues.IsArray() && keyValues.Count() == static_cast<int>(fields.size()) && !fields.empty();
    if (!single && !array) return false;
    First();
    while (!Eof() && !result) {
        result = true;
        for (size_t i = 0; i < fields.size() && result; ++i)
            result = MatchFieldValue(*fields[i], keyValues[static_cast<int>(i)], i + 1 == fields.size(), options);
        if (!result) Next();
    }
    return result;
}

std::optional<bool> DbfDataset::SeekMatchingRecord(const std::string& keyFields, const LocateValues& keyValues,
                                                   LocateOptions options)
{
    // The selected index is on exactly the one field asked for. Its order
    // is case-sensitive, and under a locale's collation keys that begin
    // alike need not stand together: a seek counts only when it lands on a
    // record that matches, and its "none" is believed only for a whole,
    // case-sensitive text or a number. Everything else is the scan's.
    if (!activeTag_ || activeKeyExpression_ != keyFields) return std::nullopt;
    if (keyValues.IsArray() && keyValues.Count() != 1) return std::nullopt;
    Field* field = FindField(std::string(TrimBlanks(keyFields)));
    if (!field || field->FieldNo() <= 0) return std::nullopt;
    const Variant& value = keyValues[0];
    if (value.IsNull()) return std::nullopt;
    bool believeNone = false;
    switch (field->DataType()) {
    case FieldType::ftString:
        if (activeKeyFormat_.layout != IndexKeyFormat::Layout::Text || options.Has(LocateOption::loCaseInsensitive))
            return std::nullopt;
        believeNone = !options.Has(LocateOption::loPartialKey) && value.Type() == VariantType::varString &&
                      !value.AsString().empty();
        break;
    case FieldType::ftSmallint:
    case FieldType::ftInteger:
    case FieldType::ftLargeint:
    case FieldType::ftFloat: {
        if (!activeKeyFormat_.Numeric()) return std::nullopt;
        const VariantType type = value.Type();
        believeNone = type == VariantType::varInteger || type == VariantType::varInt64 || type == VariantType::varDouble;
        break;
    }
    default: return std::nullopt;
    }
    // Numbers have no partial form: the scan compares them whole.
    const bool nearest = field->DataType() == FieldType::ftString && options.Has(LocateOption::loPartialKey);
    if (SeekValue(value, nearest ? SearchMode::SeekNearest : SearchMode::SeekEqual))
        return MatchFieldValue(*field, value, true, options) ? std::optional<bool>(true) : std::nullopt;
    return believeNone ? std::optional<bool>(false) : std::nullopt;
}

bool DbfDataset::MatchFieldValue(Field& field, const Variant& value, bool isLastKeyField, LocateOptions options)
{
    if (field.DataType() != FieldType::ftString) return field.AsVariant() == value;
    const bool partial = isLastKeyField && options.Has(LocateOption::loPartialKey);
    const bool ignoreCase = options.Has(LocateOption::loCaseInsensitive);
    const std::string valueText = value.AsString();
    const std::string fieldText = field.AsString();
    // With a partial key, an empty value asks for a value that begins with
    // anything: an empty field is no match.
    if (!(partial && valueText.empty()) && SameText(fieldText, valueText, ignoreCase)) return true;
    if (!partial || fieldText.size() <= valueText.size()) return false;
    return valueText.empty() || SameText(fieldText.substr(0, valueText.size()), valueText, ignoreCase);
}

}  // namespace dbf
