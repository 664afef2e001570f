/*
 * Stores index definitions: each keeps its index-file name and sort-field text trimmed and
 * upper-cased when set, plus option bits. The collection owns each definition through a unique
 * pointer, so a reference from Add or At stays valid while items are added, until that item is
 * deleted or cleared. The three lookups differ in how names are compared: case-blind, exact, or
 * normalised on both sides.
 */
#include "index/index_defs.h"

#include "platform/ascii.h"
#include "platform/locale_text.h"

#include <cctype>

namespace dbf {

namespace {

// Works on a copy: blanks are trimmed first, then the rest is upper-cased in place by the ANSI
// rules, so "  ab " becomes "AB".
std::string TrimmedUpper(const std::string& value)
{
    std::string text = TrimBlanks(value);
    UpperCaseAnsi(text.data(), text.size());
    return text;
}

// Unequal lengths fail at once; otherwise each byte pair is compared after std::toupper, which
// folds only what the current C locale knows.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

void DbfIndexDef::SetIndexFile(const std::string& value) { indexFile_ = TrimmedUpper(value); }

void DbfIndexDef::SetSortField(const std::string& value) { sortField_ = TrimmedUpper(value); }

void DbfIndexDef::Assign(const DbfIndexDef& source)
{
    indexFile_ = source.indexFile_;
    sortField_ = source.sortField_;
    options_ = source.options_;
}

DbfIndexDef& DbfIndexDefs::Add()
{
    items_.push_back(std::make_unique<DbfIndexDef>());
    return *items_.back();
}

// Stored names are already upper case, but the argument may not be, hence the case-blind compare:
// "orders" finds a stored "ORDERS".
DbfIndexDef* DbfIndexDefs::Find(const std::string& name)
{
    for (auto& item : items_)
        if (SameText(item->IndexFile(), name)) return item.get();
    return nullptr;
}

// A plain == compare: the argument has to be trimmed and upper case already to match a stored
// value.
DbfIndexDef* DbfIndexDefs::FindByIndexFile(const std::string& name)
{
    for (auto& item : items_)
        if (item->IndexFile() == name) return item.get();
    return nullptr;
}

DbfIndexDef* DbfIndexDefs::FindBySortField(const std::string& text)
{
    const std::string wanted = TrimmedUpper(text);
    if (wanted.empty()) return nullptr;
    for (auto& item : items_)
        if (TrimmedUpper(item->SortField()) == wanted) return item.get();
    return nullptr;
}

void DbfIndexDefs::Assign(const DbfIndexDefs& source)
{
    // Without this guard, clearing items_ would empty the source before anything was copied from
    // it.
    if (&source == this) return;
    items_.clear();
    for (const auto& item : source.items_) Add().Assign(*item);
}

void DbfIndexDefs::Delete(int index)
{
    // An index out of range is ignored rather than refused.
    if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

}  // namespace dbf
