/*
 * Logical values are stored in two bytes, where any nonzero value reads as true. Text is parsed by
 * matching a leading part of True or False, and a blank text clears the field.
 */
#include "dataset/boolean_field.h"

#include "dataset/db_errors.h"
#include "platform/ascii.h"

namespace dbf {

namespace {

constexpr const char* kTrueText = "True";
constexpr const char* kFalseText = "False";

// Whether text is a leading part of word, ASCII case ignored.
bool IsPrefixOf(const std::string& text, const char* word)
{
    size_t i = 0;
    for (; i < text.size() && word[i]; ++i) {
        if (AsciiUpper(text[i]) != AsciiUpper(word[i])) return false;
    }
    // Example: "t" and "TR" match "True", but "Truex" does not: the loop stops at the word's end
    // with text left over.
    return i == text.size();
}

}  // namespace

bool BooleanField::GetValue(bool& value) const
{
    uint16_t data = 0;
    if (!GetData(&data)) return false;
    value = data != 0;
    return true;
}

std::string BooleanField::AsString() const
{
    bool value = false;
    if (!GetValue(value)) return {};
    return value ? kTrueText : kFalseText;
}

void BooleanField::SetAsString(const std::string& value)
{
    const size_t start = value.find_first_not_of(" \t");
    if (start == std::string::npos) {
        Clear();
        return;
    }
    // Spaces and tabs are trimmed at both ends, so "  fa " parses as false.
    const std::string text = value.substr(start, value.find_last_not_of(" \t") - start + 1);
    if (IsPrefixOf(text, kFalseText)) SetAsBoolean(false);
    else if (IsPrefixOf(text, kTrueText)) SetAsBoolean(true);
    else DatabaseErrorIn(DataSet(), dbmsg::kInvalidBoolValue, value.c_str(), DisplayName().c_str());
}

bool BooleanField::AsBoolean() const
{
    bool value = false;
    // A null field reads as false here.
    GetValue(value);
    return value;
}

void BooleanField::SetAsBoolean(bool value)
{
    const uint16_t data = value ? 1 : 0;
    SetData(&data);
}

Variant BooleanField::AsVariant() const
{
    bool value = false;
    if (!GetValue(value)) return {};
    return Variant(value);
}

void BooleanField::SetAsVariant(const Variant& value)
{
    if (value.IsNull()) Clear();
    else SetAsBoolean(value.AsBoolean());
}

}  // namespace dbf
