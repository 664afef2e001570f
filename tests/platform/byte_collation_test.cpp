// The byte tables of a locale's collation answer as the collator does, for
// every language driver's pairing of locale and code page the tables can
// express; pairings they cannot express (upper case first, backwards
// accents, combining marks) get no tables.
#include "platform/byte_collation.h"
#include "platform/code_pages.h"
#include "platform/locale_collator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace dbf;

namespace {

struct TableCase {
    uint32_t lcid;
    int codePage;      // the locale's ANSI code page: what the collation compares
    int storedPage;    // the table's code page, translated into it
    bool tables;       // whether the tables can express the collation
};

void CharactersOf(int codePage, char16_t* characters)
{
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::u16string unit = DecodeCodePage(codePage, std::string_view(&c, 1));
        characters[b] = unit.size() == 1 ? unit[0] : static_cast<char16_t>(b);
    }
}

// Texts that meet the hard cases often: letters of every kind, the bytes
// that begin or continue contractions, equal texts differing in one byte.
std::vector<uint8_t> RandomText(std::mt19937& random, size_t length)
{
    static const char common[] = "aAcChHlLsSzZdDgGnNtTyY \xB7\xE5\xC5\xDF\xE6\xF6\xFC-'0";
    std::vector<uint8_t> text(length);
    for (auto& b : text)
        b = random() % 3 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(common[random() % (sizeof common - 1)]);
    return text;
}

}  // namespace

class ByteTables : public testing::TestWithParam<TableCase> {};

TEST_P(ByteTables, CompareAsTheCollatorDoes)
{
    const TableCase& c = GetParam();
    LocaleCollator collator(c.lcid);
    char16_t characters[256];
    CharactersOf(c.codePage, characters);
    std::unique_ptr<ByteCollation> tables = ByteCollation::Build(collator, characters);
    ASSERT_EQ(tables != nullptr, c.tables);
    if (!tables) return;
    // Stored texts come in the table's code page.
    uint8_t map[256];
    char16_t stored[256];
    CharactersOf(c.storedPage, stored);
    for (int b = 0; b < 256; ++b) {
        const std::string back = EncodeCodePage(c.codePage, std::u16string(1, stored[b]));
        map[b] = back.size() == 1 ? static_cast<uint8_t>(back[0]) : static_cast<uint8_t>(b);
    }
    tables->SetStoredMap(map);

    auto text = [](const std::vector<uint8_t>& bytes, const uint8_t* through, const char16_t* units) {
        std::u16string t;
        for (const uint8_t b : bytes) t += units[through ? through[b] : b];
        return t;
    };
    std::mt19937 random(c.lcid * 31 + static_cast<unsigned>(c.storedPage));
    std::string keyA, keyB;
    for (int i = 0; i < 60000; ++i) {
        const size_t length = 1 + random() % 12;
        std::vector<uint8_t> a = RandomText(random, length);
        std::vector<uint8_t> b = a;
        for (int changes = 1 + static_cast<int>(random() % 2); changes > 0; --changes)
            b[random() % length] = RandomText(random, 1)[0];
        const bool aStored = random() % 2 == 0;
        const bool bStored = random() % 2 == 0;
        const int expected = collator.Compare(text(a, aStored ? map : nullptr, characters),
                                              text(b, bStored ? map : nullptr, characters));
        const int32_t n = static_cast<int32_t>(length);
        ASSERT_EQ(tables->Compare(a.data(), aStored, b.data(), bStored, n), expected)
            << "texts " << testing::PrintToString(a) << " and " << testing::PrintToString(b);
        if (aStored && bStored) {
            tables->SortKey(a.data(), true, n, keyA);
            tables->SortKey(b.data(), true, n, keyB);
            const int order = keyA.compare(keyB);
            ASSERT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    LanguageDrivers, ByteTables,
    testing::Values(TableCase{0x0809, 1252, 1252, true},   // English: the contraction L + middle dot
                    TableCase{0x0407, 1252, 850, true},    // German, an OEM table translated
                    TableCase{0x040A, 1252, 437, true},    // Spanish
                    TableCase{0x0414, 1252, 865, true},    // Norwegian: aa is a letter of its own
                    TableCase{0x0405, 1250, 852, true},    // Czech: ch
                    TableCase{0x040E, 1250, 1250, true},   // Hungarian: cs, dzs, ccs ...
                    TableCase{0x0419, 1251, 866, true},    // Russian: Cyrillic before Latin
                    TableCase{0x0408, 1253, 737, true},    // Greek: Greek before Latin
                    TableCase{0x041F, 1254, 857, true},    // Turkish: dotted and dotless i
                    TableCase{0x0406, 1252, 865, false},   // Danish: upper case first
                    TableCase{0x0C0C, 1252, 863, false},   // Canadian French: accents compared backwards
                    TableCase{0x040D, 1255, 862, false},   // Hebrew: combining points
                    TableCase{0x041E, 874, 874, false}));  // Thai: combining vowels and tone marks
