// Comparing the keys of the selected tag in its order.
#include "index/key_order.h"

#include "index/index_keys.h"

namespace dbf {

void KeyOrder::SetSearchKey(const uint8_t* key)
{
    searchKey_ = key;
    // Only character keys are prepared: the collation decodes the search key once for the
    // comparisons that follow.
    if (kind_ == Kind::Character) collation_.PrepareSearch(key, geometry_.keyLength);
}

int KeyOrder::CompareSearchKey(const uint8_t* stored)
{
    int c;
    switch (kind_) {
    case Kind::Character: c = collation_.CompareSearch(searchKey_, stored, geometry_.keyLength); break;
    case Kind::Double: c = CompareDoubleKeys(searchKey_, stored); break;
    // Bcd, the remaining kind.
    default: c = CompareBcdKeys(searchKey_, stored); break;
    }
    // A descending tag flips the sign, so the same comparisons serve keys stored in falling order.
    return descending_ ? -c : c;
}

int KeyOrder::CompareEntryKeys(const uint8_t* a, const uint8_t* b)
{
    int c;
    switch (kind_) {
    case Kind::Character: c = collation_.CompareStored(a, b, geometry_.keyLength); break;
    case Kind::Double: c = CompareDoubleKeys(a, b); break;
    default: c = CompareBcdKeys(a, b); break;
    }
    return descending_ ? -c : c;
}

const uint8_t* KeyOrder::AsSearchKey(const uint8_t* stored, uint8_t* buffer) const
{
    // Numeric keys are searched as stored, so the buffer is left untouched.
    if (kind_ != Kind::Character) return stored;
    collation_.TranslateKey(stored, buffer, geometry_.keyLength);
    return buffer;
}

}  // namespace dbf
