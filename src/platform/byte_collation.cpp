#include "platform/byte_collation.h"

#include "platform/locale_collator.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/unorm2.h>
#include <unicode/uset.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <string>

namespace dbf {

namespace {

// An element as ICU weighs it: primary up to 32 bits, secondary and tertiary
// 16 bits (case bits removed: they count only with upper or lower case first).
struct RawElement {
    uint32_t primary = 0;
    uint16_t secondary = 0;
    uint16_t tertiary = 0;
};

// The elements of a text; firstEnd receives how many characters of it the
// first element stands for (the whole text for a contraction).
bool ElementsOf(const UCollator* collator, const std::u16string& text, std::vector<RawElement>& out,
                int32_t* firstEnd = nullptr)
{
    out.clear();
    if (firstEnd) *firstEnd = 0;
    UErrorCode status = U_ZERO_ERROR;
    UCollationElements* elements =
        ucol_openElements(collator, reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) || !elements) return false;
    std::vector<uint32_t> halves;
    for (;;) {
        const int32_t ce = ucol_next(elements, &status);
        if (U_FAILURE(status) || ce == UCOL_NULLORDER) break;
        if (halves.empty() && firstEnd) *firstEnd = ucol_getOffset(elements);
        halves.push_back(static_cast<uint32_t>(ce));
    }
    ucol_closeElements(elements);
    if (U_FAILURE(status)) return false;
    // The iterator hands out each element in one or two 32-bit halves; a
    // second half carries the low bytes and is marked by 0xC0 in its low byte.
    for (size_t i = 0; i < halves.size(); ++i) {
        const uint32_t high = halves[i];
        uint32_t low = 0;
        if (i + 1 < halves.size() && (halves[i + 1] & 0xC0) == 0xC0) low = halves[++i];
        RawElement e;
        e.primary = (high & 0xFFFF0000u) | (low >> 16);
        e.secondary = static_cast<uint16_t>((((high >> 8) & 0xFF) << 8) | ((low >> 8) & 0xFF));
        e.tertiary = static_cast<uint16_t>(((high & 0x3F) << 8) | (low & 0x3F));
        if (e.primary != 0 || e.secondary != 0 || e.tertiary != 0) out.push_back(e);
    }
    return true;
}

struct SetCloser {
    void operator()(USet* set) const { uset_close(set); }
};
using SetHolder = std::unique_ptr<USet, SetCloser>;

// The strings of a set (its code points alone are not contractions).
std::vector<std::u16string> StringsOf(const USet* set)
{
    std::vector<std::u16string> strings;
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UChar buffer[64];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = uset_getItem(set, i, &start, &end, buffer, 64, &status);
        if (U_SUCCESS(status) && length > 0) strings.emplace_back(reinterpret_cast<const char16_t*>(buffer), length);
    }
    return strings;
}

bool PlainSettings(const UCollator* collator)
{
    auto value = [collator](UColAttribute attribute) {
        UErrorCode status = U_ZERO_ERROR;
        const UColAttributeValue v = ucol_getAttribute(collator, attribute, &status);
        return U_FAILURE(status) ? UCOL_DEFAULT : v;
    };
    return value(UCOL_STRENGTH) == UCOL_TERTIARY && value(UCOL_FRENCH_COLLATION) == UCOL_OFF &&
           value(UCOL_ALTERNATE_HANDLING) == UCOL_NON_IGNORABLE && value(UCOL_CASE_FIRST) == UCOL_OFF &&
           value(UCOL_CASE_LEVEL) == UCOL_OFF && value(UCOL_NUMERIC_COLLATION) == UCOL_OFF;
}

// A character whose elements may depend on the characters around it.
bool CombinesWithNeighbours(char16_t c)
{
    return U16_IS_SURROGATE(c) || u_getCombiningClass(c) != 0 ||
           u_getIntPropertyValue(c, UCHAR_LEAD_CANONICAL_COMBINING_CLASS) != 0;
}

}  // namespace

class ByteCollation::Cursor {
public:
    Cursor(const ByteCollation& owner, const uint8_t* text, bool stored, int32_t length, int32_t start, int level)
        : owner_(owner), text_(text), map_(stored ? owner.storedMap_.data() : nullptr), length_(length), pos_(start),
          level_(level)
    {
    }

    // The next weight of the level that is not zero.
    bool Next(uint16_t& weight)
    {
        for (;;) {
            while (left_ == 0) {
                if (pos_ >= length_) return false;
                Load();
            }
            weight = element_->weight[level_];
            ++element_;
            --left_;
            if (weight != 0) return true;
        }
    }

private:
    uint8_t At(int32_t i) const { return map_ ? map_[text_[i]] : text_[i]; }

    void Load()
    {
        const uint8_t c = At(pos_);
        for (const Contraction& k : owner_.prefixed_[c]) {
            // The bytes before this one, in the text as it stands.
            const int32_t n = static_cast<int32_t>(k.bytes.size()) - 1;
            if (n > pos_) continue;
            bool match = true;
            for (int32_t j = 0; j < n && match; ++j) match = At(pos_ - n + j) == k.bytes[static_cast<size_t>(j)];
            if (!match) continue;
            element_ = owner_.pool_.data() + k.first;
            left_ = k.count;
            pos_ += 1;
            return;
        }
        for (const Contraction& k : owner_.contractions_[c]) {
            const int32_t n = static_cast<int32_t>(k.bytes.size());
            if (n > length_ - pos_) continue;
            bool match = true;
            for (int32_t j = 1; j < n && match; ++j) match = At(pos_ + j) == k.bytes[static_cast<size_t>(j)];
            if (!match) continue;
            element_ = owner_.pool_.data() + k.first;
            left_ = k.count;
            pos_ += n;
            return;
        }
        element_ = owner_.pool_.data() + owner_.first_[c];
        left_ = owner_.count_[c];
        pos_ += 1;
    }

    const ByteCollation& owner_;
    const uint8_t* text_;
    const uint8_t* map_;
    int32_t length_;
    int32_t pos_;
    int level_;
    const Element* element_ = nullptr;
    uint32_t left_ = 0;
};

std::unique_ptr<ByteCollation> ByteCollation::Build(const LocaleCollator& localeCollator, const char16_t* characters)
{
    const UCollator* collator = localeCollator.collator_;
    if (!collator || !PlainSettings(collator)) return nullptr;
    std::map<char16_t, std::vector<uint8_t>> bytesOf;
    for (int b = 0; b < 256; ++b) {
        if (CombinesWithNeighbours(characters[b])) return nullptr;
        bytesOf[characters[b]].push_back(static_cast<uint8_t>(b));
    }

    // Elements of every byte's character.
    std::array<std::vector<RawElement>, 256> byteElements;
    for (int b = 0; b < 256; ++b)
        if (!ElementsOf(collator, std::u16string(1, characters[b]), byteElements[static_cast<size_t>(b)])) return nullptr;

    // Contractions made only of the code page's characters, and rules that
    // give a character other elements right after certain characters (a
    // prefix, such as a middle dot after L). The collator lists both kinds
    // as strings; the first element of a contraction stands for all of it.
    SetHolder contractionSet(uset_openEmpty());
    UErrorCode status = U_ZERO_ERROR;
    ucol_getContractionsAndExpansions(collator, contractionSet.get(), nullptr, true, &status);
    if (U_FAILURE(status)) return nullptr;
    auto inCodePage = [&bytesOf](const std::u16string& text) {
        return std::all_of(text.begin(), text.end(), [&](char16_t c) { return bytesOf.count(c) != 0; });
    };
    // Every spelling of a text in bytes (a character some bytes share has several).
    auto spellingsOf = [&bytesOf](const std::u16string& text, std::vector<std::vector<uint8_t>>& spellings) {
        spellings.assign(1, {});
        for (const char16_t c : text) {
            std::vector<std::vector<uint8_t>> longer;
            for (const auto& s : spellings)
                for (const uint8_t b : bytesOf[c]) {
                    longer.push_back(s);
                    longer.back().push_back(b);
                }
            spellings.swap(longer);
            if (spellings.size() > 64) return false;
        }
        return true;
    };
    struct RawContraction {
        std::u16string text;
        std::vector<uint8_t> bytes;       // a contraction, or a prefix followed by its character
        std::vector<RawElement> elements;  // for a prefix rule: the character's own, after the prefix
        bool prefix = false;
    };
    std::vector<RawContraction> contractions;
    std::u16string starters;
    std::vector<std::vector<uint8_t>> spellings;
    for (const std::u16string& text : StringsOf(contractionSet.get())) {
        if (text.size() < 2 || !inCodePage(text)) continue;
        std::vector<RawElement> elements;
        int32_t firstEnd = 0;
        if (!ElementsOf(collator, text, elements, &firstEnd)) return nullptr;
        const bool prefix = !elements.empty() && firstEnd < static_cast<int32_t>(text.size());
        if (prefix) {
            // The text's elements are the prefix's own, then the character's in that context.
            std::vector<RawElement> before;
            if (!ElementsOf(collator, text.substr(0, text.size() - 1), before) || before.size() > elements.size())
                return nullptr;
            for (size_t i = 0; i < before.size(); ++i)
                if (before[i].primary != elements[i].primary || before[i].secondary != elements[i].secondary ||
                    before[i].tertiary != elements[i].tertiary)
                    return nullptr;
            elements.erase(elements.begin(), elements.begin() + static_cast<ptrdiff_t>(before.size()));
        } else {
            starters += text[0];
        }
        if (!spellingsOf(text, spellings)) return nullptr;
        for (auto& bytes : spellings) contractions.push_back({text, std::move(bytes), elements, prefix});
    }
    // A character that both begins a contraction and has a prefix rule is not modelled.
    for (const RawContraction& k : contractions)
        if (k.prefix && starters.find(k.text.back()) != std::u16string::npos) return nullptr;

    // Primary weights become ranks. Script reordering (Cyrillic before Latin,
    // say) moves whole groups of primaries that the elements do not show:
    // the groups are put in order by comparing a text that starts with each.
    std::vector<uint32_t> primaries;
    auto notePrimaries = [&primaries](const std::vector<RawElement>& elements) {
        for (const RawElement& e : elements)
            if (e.primary != 0) primaries.push_back(e.primary);
    };
    for (const auto& elements : byteElements) notePrimaries(elements);
    for (const auto& k : contractions) notePrimaries(k.elements);
    std::sort(primaries.begin(), primaries.end());
    primaries.erase(std::unique(primaries.begin(), primaries.end()), primaries.end());
    std::map<uint32_t, uint32_t> groupOrder;  // group (primary >> 16) -> its place
    int32_t codes[64];
    status = U_ZERO_ERROR;
    const int32_t reorderCodes = ucol_getReorderCodes(collator, codes, 64, &status);
    if (U_FAILURE(status)) return nullptr;
    if (reorderCodes > 0) {
        std::map<uint32_t, std::u16string> starters;
        auto offer = [&starters](const std::vector<RawElement>& elements, const std::u16string& text) {
            for (const RawElement& e : elements) {
                if (e.primary == 0) continue;
                starters.emplace(e.primary >> 16, text);
                return;
            }
        };
        for (int b = 0; b < 256; ++b)
            offer(byteElements[static_cast<size_t>(b)], std::u16string(1, characters[b]));
        for (const auto& k : contractions)
            if (!k.prefix) offer(k.elements, k.text);
        // Groups met only inside expansions: the characters they expand to.
        status = U_ZERO_ERROR;
        const UNormalizer2* nfkd = unorm2_getNFKDInstance(&status);
        if (U_FAILURE(status)) return nullptr;
        std::vector<RawElement> elements;
        for (int b = 0; b < 256; ++b) {
            UChar parts[32];
            status = U_ZERO_ERROR;
            const int32_t n = unorm2_getDecomposition(nfkd, characters[b], parts, 32, &status);
            for (int32_t i = 0; U_SUCCESS(status) && i < n; ++i) {
                const std::u16string part(1, static_cast<char16_t>(parts[i]));
                if (ElementsOf(collator, part, elements)) offer(elements, part);
            }
        }
        std::vector<uint32_t> groups;
        for (const uint32_t p : primaries) {
            if (!starters.count(p >> 16)) return nullptr;
            if (groups.empty() || groups.back() != (p >> 16)) groups.push_back(p >> 16);
        }
        // Texts whose first primaries lie in different groups compare as those primaries.
        std::stable_sort(groups.begin(), groups.end(), [&](uint32_t x, uint32_t y) {
            const std::u16string& a = starters[x];
            const std::u16string& b = starters[y];
            return localeCollator.Compare(a, b) < 0;
        });
        for (size_t i = 0; i < groups.size(); ++i) groupOrder[groups[i]] = static_cast<uint32_t>(i);
        std::stable_sort(primaries.begin(), primaries.end(), [&](uint32_t x, uint32_t y) {
            const uint32_t gx = groupOrder[x >> 16];
            const uint32_t gy = groupOrder[y >> 16];
            return gx != gy ? gx < gy : x < y;
        });
    }
    if (primaries.size() >= 0xFFFF) return nullptr;
    std::map<uint32_t, uint16_t> rank;
    for (size_t i = 0; i < primaries.size(); ++i) rank[primaries[i]] = static_cast<uint16_t>(i + 1);
    // Secondary and tertiary weights become ranks too: few, they make short sort keys.
    std::array<std::map<uint16_t, uint16_t>, 3> lowerRanks;
    auto noteLower = [&lowerRanks](const std::vector<RawElement>& elements) {
        for (const RawElement& e : elements) {
            if (e.secondary != 0) lowerRanks[1][e.secondary] = 0;
            if (e.tertiary != 0) lowerRanks[2][e.tertiary] = 0;
        }
    };
    for (const auto& elements : byteElements) noteLower(elements);
    for (const auto& k : contractions) noteLower(k.elements);
    for (int level = 1; level < 3; ++level) {
        uint16_t next = 0;
        for (auto& [weight, place] : lowerRanks[static_cast<size_t>(level)]) place = ++next;
    }

    std::unique_ptr<ByteCollation> result(new ByteCollation());
    ByteCollation& c = *result;
    auto store = [&](const std::vector<RawElement>& elements) {
        const uint32_t first = static_cast<uint32_t>(c.pool_.size());
        c.mostElements_ = std::max(c.mostElements_, elements.size());
        for (const RawElement& e : elements)
            c.pool_.push_back(Element{{e.primary != 0 ? rank[e.primary] : uint16_t{0},
                                       e.secondary != 0 ? lowerRanks[1][e.secondary] : uint16_t{0},
                                       e.tertiary != 0 ? lowerRanks[2][e.tertiary] : uint16_t{0}}});
        return first;
    };
    std::array<bool, 256> follower{};
    for (int b = 0; b < 256; ++b) {
        const auto& elements = byteElements[static_cast<size_t>(b)];
        if (elements.size() > 255) return nullptr;
        c.first_[static_cast<size_t>(b)] = store(elements);
        c.count_[static_cast<size_t>(b)] = static_cast<uint8_t>(elements.size());
    }
    for (auto& k : contractions) {
        Contraction stored;
        stored.first = store(k.elements);
        stored.count = static_cast<uint32_t>(k.elements.size());
        stored.bytes = k.bytes;
        if (k.prefix) {
            // Found by the character, looking back at the bytes before it.
            follower[k.bytes.back()] = true;
            c.prefixed_[k.bytes.back()].push_back(std::move(stored));
            continue;
        }
        for (size_t i = 1; i < k.bytes.size(); ++i) follower[k.bytes[i]] = true;
        c.backUp_ = std::max(c.backUp_, static_cast<int32_t>(k.bytes.size()) - 1);
        c.contractions_[k.bytes[0]].push_back(std::move(stored));
    }
    for (auto* lists : {&c.contractions_, &c.prefixed_})
        for (auto& list : *lists)
            std::stable_sort(list.begin(), list.end(),
                             [](const Contraction& x, const Contraction& y) { return x.bytes.size() > y.bytes.size(); });
    for (int b = 0; b < 256; ++b) {
        const size_t i = static_cast<size_t>(b);
        const uint32_t starter = c.contractions_[i].empty() ? 0 : kStarter;
        for (int level = 0; level < 3; ++level) {
            // A byte of one weight at this level (an accented letter has one
            // primary, and a second secondary for its accent) compares by it.
            uint32_t weight = 0;
            int weights = 0;
            for (uint32_t e = 0; e < c.count_[i]; ++e) {
                const uint16_t w = c.pool_[c.first_[i] + e].weight[level];
                if (w != 0) {
                    weight = w;
                    ++weights;
                }
            }
            c.fast_[static_cast<size_t>(level)][i] = weights == 1 && !follower[i] ? (weight << 2 | starter) : kSpecial;
        }
    }
    c.wide_[0] = primaries.size() > 255;
    c.wide_[1] = lowerRanks[1].size() > 255;
    c.wide_[2] = lowerRanks[2].size() > 255;
    std::array<uint8_t, 256> identity;
    std::iota(identity.begin(), identity.end(), uint8_t{0});
    c.SetStoredMap(identity.data());

    // The tables must answer as the collator does: every character alone and
    // beside a letter, and every contraction, put in order by the tables,
    // must be in order for the collator too, pair by pair.
    int32_t width = 2;
    for (const auto& k : contractions) width = std::max(width, static_cast<int32_t>(k.bytes.size()) + 1);
    std::vector<std::vector<uint8_t>> probes;
    for (int b = 0; b < 256; ++b) {
        std::vector<uint8_t> alone(static_cast<size_t>(width), ' ');
        alone[0] = static_cast<uint8_t>(b);
        probes.push_back(alone);
        std::vector<uint8_t> after(static_cast<size_t>(width), ' ');
        after[0] = 'a';
        after[1] = static_cast<uint8_t>(b);
        probes.push_back(after);
    }
    for (const auto& k : contractions) {
        std::vector<uint8_t> probe(static_cast<size_t>(width), ' ');
        std::copy(k.bytes.begin(), k.bytes.end(), probe.begin());
        probes.push_back(probe);
    }
    std::stable_sort(probes.begin(), probes.end(), [&](const auto& x, const auto& y) {
        return c.Compare(x.data(), false, y.data(), false, width) < 0;
    });
    auto text = [&](const std::vector<uint8_t>& probe) {
        std::u16string t;
        for (const uint8_t b : probe) t += characters[b];
        return t;
    };
    for (size_t i = 1; i < probes.size(); ++i) {
        const int mine = c.Compare(probes[i - 1].data(), false, probes[i].data(), false, width);
        if (localeCollator.Compare(text(probes[i - 1]), text(probes[i])) != mine) return nullptr;
    }
    return result;
}

void ByteCollation::SetStoredMap(const uint8_t* map)
{
    for (int level = 0; level < 3; ++level)
        for (int b = 0; b < 256; ++b)
            storedFast_[static_cast<size_t>(level)][static_cast<size_t>(b)] =
                fast_[static_cast<size_t>(level)][map[b]];
    std::copy(map, map + 256, storedMap_.begin());
}

int ByteCollation::Compare(const uint8_t* a, bool aStored, const uint8_t* b, bool bStored, int32_t length) const
{
    for (int level = 0; level < 3; ++level) {
        if (level == 1 && SameBytes(a, aStored, b, bStored, length)) return 0;
        const uint32_t* fa = (aStored ? storedFast_ : fast_)[static_cast<size_t>(level)].data();
        const uint32_t* fb = (bStored ? storedFast_ : fast_)[static_cast<size_t>(level)].data();
        int32_t i = 0;
        for (; i < length; ++i) {
            const uint32_t x = fa[a[i]];
            const uint32_t y = fb[b[i]];
            if ((x | y) & kSpecial) break;
            if (x != y) {
                // The first byte of a contraction decides only once the
                // bytes after it are known.
                if ((x | y) & kStarter) break;
                return x < y ? -1 : 1;
            }
        }
        if (i < length) {
            // Each byte before i was one element on both sides, the same
            // one: the rest compares from where a contraction could start.
            const int c = CompareFrom(level, a, aStored, b, bStored, length, std::max(0, i - backUp_));
            if (c != 0) return c;
        }
    }
    return 0;
}

bool ByteCollation::SameBytes(const uint8_t* a, bool aStored, const uint8_t* b, bool bStored, int32_t length) const
{
    if (aStored == bStored) return std::memcmp(a, b, static_cast<size_t>(std::max(length, 0))) == 0;
    const uint8_t* stored = aStored ? a : b;
    const uint8_t* other = aStored ? b : a;
    for (int32_t i = 0; i < length; ++i)
        if (storedMap_[stored[i]] != other[i]) return false;
    return true;
}

int ByteCollation::CompareFrom(int level, const uint8_t* a, bool aStored, const uint8_t* b, bool bStored,
                               int32_t length, int32_t start) const
{
    Cursor x(*this, a, aStored, length, start, level);
    Cursor y(*this, b, bStored, length, start, level);
    for (;;) {
        uint16_t wx = 0;
        uint16_t wy = 0;
        const bool hx = x.Next(wx);
        const bool hy = y.Next(wy);
        if (!hx || !hy) return hx == hy ? 0 : hx ? 1 : -1;
        if (wx != wy) return wx < wy ? -1 : 1;
    }
}

void ByteCollation::SortKey(const uint8_t* text, bool stored, int32_t length, std::string& out) const
{
    // A weight in one byte (two where a level has more than 255 of them),
    // a zero between levels: a text whose weights run out first sorts first.
    out.resize(4 + 6 * static_cast<size_t>(std::max(length, 0)) * mostElements_);
    char* at = out.data();
    for (int level = 0; level < 3; ++level) {
        const bool wide = wide_[static_cast<size_t>(level)];
        if (level > 0) {
            *at++ = 0;
            if (wide) *at++ = 0;
        }
        auto put = [&at, wide](uint32_t weight) {
            if (wide) *at++ = static_cast<char>(weight >> 8);
            *at++ = static_cast<char>(weight & 0xFF);
        };
        const uint32_t* fast = (stored ? storedFast_ : fast_)[static_cast<size_t>(level)].data();
        int32_t i = 0;
        while (i < length && !(fast[text[i]] & kSpecial)) put(fast[text[i++]] >> 2);
        if (i == length) continue;
        // From where a contraction may begin, element by element; the bytes
        // before it gave their single weights already.
        const int32_t start = std::max(0, i - backUp_);
        at -= (wide ? 2 : 1) * (i - start);
        Cursor cursor(*this, text, stored, length, start, level);
        uint16_t weight = 0;
        while (cursor.Next(weight)) put(weight);
    }
    out.resize(static_cast<size_t>(at - out.data()));
}

}  // namespace dbf
