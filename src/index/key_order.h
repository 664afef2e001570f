// The order of the selected tag's keys: character keys in the file's
// collation, numeric keys as doubles (NDX files, MDX date tags) or as
// decimal keys (other MDX numbers), each reversed in a descending tag. A
// search key is set once and compared with many stored keys.
#pragma once

#include "index/key_collation.h"
#include "index/tag_tree.h"

#include <cstdint>

namespace dbf {

class KeyOrder {
public:
    enum class Kind : uint8_t { Character, Double, Bcd };

    // The collation and the geometry are the file's; the key length is the
    // selected tag's as the geometry holds it at each comparison.
    KeyOrder(KeyCollation& collation, const TagGeometry& geometry) : collation_(collation), geometry_(geometry) {}
    KeyOrder(const KeyOrder&) = delete;
    KeyOrder& operator=(const KeyOrder&) = delete;

    // The order of the tag selected now.
    void Select(Kind kind, bool descending)
    {
        kind_ = kind;
        descending_ = descending;
    }
    Kind KeyKind() const { return kind_; }
    bool Descending() const { return descending_; }

    // Search keys come in the collation code page (see AsSearchKey); the key
    // must stay in place while it is compared.
    void SetSearchKey(const uint8_t* key);
    void ForgetSearchKey() { searchKey_ = nullptr; }
    // The search key against a stored key, and two stored keys: negative
    // when the first comes first in the tag.
    int CompareSearchKey(const uint8_t* stored);
    int CompareEntryKeys(const uint8_t* a, const uint8_t* b);

    // A stored key in the form searches take: a character key translated
    // into buffer (which may be stored itself), any other key as it is.
    const uint8_t* AsSearchKey(const uint8_t* stored, uint8_t* buffer) const;

private:
    KeyCollation& collation_;
    const TagGeometry& geometry_;
    Kind kind_ = Kind::Character;
    bool descending_ = false;
    const uint8_t* searchKey_ = nullptr;
};

}  // namespace dbf
