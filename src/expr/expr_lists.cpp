/*
 * Stores expression words in vectors of raw pointers whose release goes through the virtual
 * FreeItem: the base deletes, the non-owning lists do nothing, and ExpressList drops a holder
 * count. Sorted lists find keys by a lower-bound binary search; ExpressList sorts by word text
 * ignoring ASCII case and keeps a second sorted list, its alias index, in step on insert and
 * release.
 */
#include "expr/expr_lists.h"

#include "expr/expr_words.h"

namespace dbf {

// Inside this destructor FreeItem resolves to the base version, so each subclass empties itself in
// its own destructor first.
OCollection::~OCollection() { FreeAll(); }

void OCollection::FreeItem(ExprWord* item) { delete item; }

void OCollection::DeleteAndFree(int index)
{
    ExprWord* item = At(index);
    RemoveAt(index);
    FreeItem(item);
}

void OCollection::FreeAll()
{
    std::vector<ExprWord*> items;
    // Swapping first leaves the list empty before any item is released.
    items.swap(items_);
    for (ExprWord* item : items) FreeItem(item);
}

// For keys A, B, B, C and key B: mid 1 matches and sets found, mid 0 is smaller, so index ends at
// 1, the first B.
bool SortedCollection::LowerBound(std::string_view key, int& index) const
{
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareKeys(KeyOfItem(At(mid)), key);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) found = true;
        }
    }
    index = low;
    return found;
}

int SortedCollection::IndexOfItem(const ExprWord* item) const
{
    int index = 0;
    if (!LowerBound(KeyOfItem(item), index)) return -1;
    // Several words may share a key, so the run of equal keys is scanned for this very pointer.
    while (index < Count() && At(index) != item) {
        if (CompareKeys(KeyOfItem(At(index)), KeyOfItem(item)) != 0) return -1;
        ++index;
    }
    return index < Count() ? index : -1;
}

void SortedCollection::InsertItem(ExprWord* item)
{
    int index = 0;
    LowerBound(KeyOfItem(item), index);
    InsertAt(index, item);
}

void SortedCollection::InsertRange(const OCollection& source, int first, int last)
{
    for (int i = first; i <= last; ++i) InsertItem(source.At(i));
}

int CompareIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        // Only a to z fold; bytes above 127 compare unsigned as they are, and a shorter prefix
        // sorts first.
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view ExpressShortList::KeyOfItem(const ExprWord* item) const { return item->AliasName(); }

ExpressList::ExpressList() : aliasIndex_(std::make_unique<ExpressShortList>()) {}

ExpressList::~ExpressList() { FreeAll(); }

std::string_view ExpressList::KeyOfItem(const ExprWord* item) const { return item->WordText(); }

void ExpressList::InsertItem(ExprWord* item)
{
    SortedCollection::InsertItem(item);
    item->AddHolder();
    if (!item->AliasName().empty()) aliasIndex_->InsertItem(item);
}

void ExpressList::FreeItem(ExprWord* item)
{
    if (!item->AliasName().empty()) {
        const int aliasPos = aliasIndex_->IndexOfItem(item);
        // Found by pointer, so another word with the same alias stays indexed.
        if (aliasPos >= 0) aliasIndex_->RemoveAt(aliasPos);
    }
    if (item->DropHolder()) delete item;
}

bool ExpressList::SearchKey(std::string_view key, int& index) const
{
    // When both searches fail, index remains the insertion point for key among the names.
    if (LowerBound(key, index)) return true;
    int aliasPos = 0;
    if (aliasIndex_->SearchKey(key, aliasPos)) {
        const int pos = IndexOfItem(aliasIndex_->At(aliasPos));
        if (pos >= 0) {
            index = pos;
            return true;
        }
    }
    return false;
}

void ExpressList::InsertNew(std::unique_ptr<ExprWord> word) { InsertItem(word.release()); }

}  // namespace dbf
