// A locale's collation over the 256 characters of a single-byte code page,
// held as tables: each byte stands for the collation elements ICU gives its
// character, contractions (sequences with elements of their own, such as
// "ch" in Czech) are matched longest first, and texts compare level by
// level as the collator compares them (tertiary strength), without a call
// into ICU. Built only where that model is exact; elsewhere the collator
// itself is used.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dbf {

class LocaleCollator;

class ByteCollation {
public:
    // characters: the 256 characters the code page's bytes stand for. Null
    // when the collation depends on more than those characters in turn:
    // combining marks, prefix rules, backwards accents, upper case first,
    // shifted punctuation, numeric order, or elements the checks against
    // the collator disagree with.
    static std::unique_ptr<ByteCollation> Build(const LocaleCollator& collator, const char16_t* characters);

    // Texts of a second code page ("stored" texts) are compared through a
    // map of their bytes into this code page; without one they are in it.
    void SetStoredMap(const uint8_t* map);

    // -1, 0 or 1; either side in this code page or a stored text.
    int Compare(const uint8_t* a, bool aStored, const uint8_t* b, bool bStored, int32_t length) const;
    // Bytes whose byte-wise order is the order Compare gives.
    void SortKey(const uint8_t* text, bool stored, int32_t length, std::string& out) const;

    // One collation element: primary (a rank), secondary and tertiary weight.
    struct Element {
        uint16_t weight[3];
    };
    struct Contraction {
        std::vector<uint8_t> bytes;  // in this code page: the contraction, or a prefix and its byte
        uint32_t first = 0;          // its elements in the pool
        uint32_t count = 0;
    };

private:
    ByteCollation() = default;
    // Texts of equal bytes (in this code page) are equal at every level.
    bool SameBytes(const uint8_t* a, bool aStored, const uint8_t* b, bool bStored, int32_t length) const;
    int CompareFrom(int level, const uint8_t* a, bool aStored, const uint8_t* b, bool bStored, int32_t length,
                    int32_t start) const;
    class Cursor;

    static constexpr uint32_t kSpecial = 1;
    static constexpr uint32_t kStarter = 2;
    // Per level and byte of this code page: weight << 2 for a byte that is
    // one element of its own (with all three weights), plus kStarter when a
    // contraction begins with it; kSpecial otherwise (no element, several,
    // or part of a contraction after its first byte).
    std::array<std::array<uint32_t, 256>, 3> fast_{};
    std::array<std::array<uint32_t, 256>, 3> storedFast_{};
    std::array<uint8_t, 256> storedMap_{};
    std::array<uint32_t, 256> first_{};  // elements of each byte in the pool
    std::array<uint8_t, 256> count_{};
    std::array<std::vector<Contraction>, 256> contractions_;  // by first byte, longest first
    // Elements a byte takes right after certain bytes, by that byte, longest prefix first.
    std::array<std::vector<Contraction>, 256> prefixed_;
    std::vector<Element> pool_;
    size_t mostElements_ = 1;
    std::array<bool, 3> wide_{};  // a level's weights take two bytes in sort keys  // the most elements a byte, contraction or prefix rule gives
    // How far before the first special byte a contraction may begin.
    int32_t backUp_ = 0;
};

}  // namespace dbf
