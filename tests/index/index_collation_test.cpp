// Character keys under a table's language driver collate as ICU collates
// the locale's text; without a locale (NDX files) byte by byte.
#include "index/index_check.h"
#include "index_fixture.h"
#include "platform/code_pages.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <unicode/ucol.h>

#include <algorithm>

using namespace dbf;
using namespace indextest;

namespace {

// The order ICU gives the texts for a locale, compared as the keys are
// stored: blank-padded to the field width.
std::vector<std::string> IcuOrder(const char* locale, int codePage, std::vector<std::string> utf8, size_t width)
{
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    EXPECT_TRUE(U_SUCCESS(status));
    auto padded = [width, codePage](const std::string& text) {
        std::u16string units;
        for (const char16_t c : DecodeCodePage(codePage, Utf8ToCodePage(codePage, text))) units += c;
        while (units.size() < width) units += u' ';
        return units;
    };
    std::stable_sort(utf8.begin(), utf8.end(), [&](const std::string& a, const std::string& b) {
        const std::u16string x = padded(a), y = padded(b);
        return ucol_strcoll(collator, reinterpret_cast<const UChar*>(x.data()), static_cast<int32_t>(x.size()),
                            reinterpret_cast<const UChar*>(y.data()), static_cast<int32_t>(y.size())) == UCOL_LESS;
    });
    ucol_close(collator);
    return utf8;
}

struct CollationCase {
    const char* name;
    uint8_t languageId;  // dBase IV header byte 29
    int codePage;
    int collationCodePage;
    const char* icuLocale;
    std::vector<std::string> words;
};

}  // namespace

class Collation : public testing::TestWithParam<CollationCase> {};

TEST_P(Collation, TagsWalkInTheLocalesOrder)
{
    const CollationCase& c = GetParam();
    dbftest::TempDir dir;
    const std::string path = dir.File("words.dbf");
    const int width = 12;
    CreateTable(path, TableFormat::tfDbase4, {{"WORD", 'C', width}}, c.languageId);
    auto table = OpenTable(path);
    ASSERT_EQ(table->EffectiveCodePage(), c.codePage);
    // Half the words are there when the tag is filled, half arrive one by one.
    const size_t half = c.words.size() / 2;
    for (size_t i = 0; i < half; ++i) Append(*table, {Utf8ToCodePage(c.codePage, c.words[i])});
    IndexFile& index = CreateIndex(*table, "WORD", "WORD");
    IndexFile& ndx = CreateIndex(*table, dir.File("word.ndx"), "WORD");
    for (size_t i = half; i < c.words.size(); ++i) Append(*table, {Utf8ToCodePage(c.codePage, c.words[i])});

    auto words = [&](IndexFile& file) {
        std::vector<std::string> result;
        std::vector<uint8_t> record(static_cast<size_t>(table->RecordLength()));
        for (const int32_t recNo : Walk(file)) {
            table->FetchRecord(recNo, record.data());
            std::string text(reinterpret_cast<const char*>(record.data()) + 1, width);
            text.erase(text.find_last_not_of(' ') + 1);
            result.push_back(CodePageToUtf8(c.codePage, text));
        }
        return result;
    };
    index.SelectTagByName("WORD");
    // The locale's ANSI code page: the OEM tables' keys are compared translated.
    EXPECT_EQ(index.CollationCodePage(), c.collationCodePage);
    EXPECT_EQ(words(index), IcuOrder(c.icuLocale, c.codePage, c.words, width));
    // NDX files know no locale: bytes in the table's code page.
    std::vector<std::string> bytewise = c.words;
    std::stable_sort(bytewise.begin(), bytewise.end(), [&](const std::string& a, const std::string& b) {
        return Utf8ToCodePage(c.codePage, a) < Utf8ToCodePage(c.codePage, b);
    });
    EXPECT_EQ(words(ndx), bytewise);
    for (const IndexCheckResult& result : CheckIndexFile(*table, index))
        EXPECT_TRUE(result.problems.empty()) << result.problems.front();

    // Searching takes keys in the collation code page.
    const std::string last = IcuOrder(c.icuLocale, c.codePage, c.words, width).back();
    const std::vector<uint8_t> key = TextKey(index, Utf8ToCodePage(c.collationCodePage, last));
    ASSERT_TRUE(index.Cursor().SeekKey(key.data(), SearchMode::SeekEqual));
    EXPECT_FALSE(index.Cursor().GoNext());
}

INSTANTIATE_TEST_SUITE_P(
    Locales, Collation,
    testing::Values(
        CollationCase{"German1252", 0x61, 1252, 1252, "de_DE",
                      {"Zürich", "Zebra", "Äpfel", "Apfel", "apfel", "Öl", "Ol", "Ostern", "Straße", "Strasse",
                       "résumé", "resume", "Éclair", "eclair", "Müller", "Mueller", "muller", "Zz", "zahl", "Ähre"}},
        CollationCase{"Russian1251", 0xC9, 1251, 1251, "ru_RU",
                      {"Ёлка", "Елка", "ель", "Жук", "жук", "Яблоко", "арбуз", "Арбуз", "Щука", "юла", "Эхо", "ёж",
                       "Zebra", "apple"}},
        CollationCase{"Russian866", 0x26, 866, 1251, "ru_RU", {"Ёлка", "Елка", "ель", "Жук", "жук", "Яблоко", "арбуз", "Щука"}},
        CollationCase{"Czech1250", 0xC8, 1250, 1250, "cs_CZ",
                      {"chléb", "hrad", "cibule", "čaj", "Čech", "zámek", "žába", "řeka", "rum", "Chrudim", "ílovec",
                       "Ivan", "šál", "sál", "ťuk", "tuk"}}),
    [](const testing::TestParamInfo<CollationCase>& info) { return info.param.name; });
