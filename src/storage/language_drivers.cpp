/*
 * Maps one-byte language driver ids to a code page, a locale and a name suffix, and maps back from
 * a code page and locale, or from a driver name, to an id. A 256-entry table is built once from a
 * sparse row list, and every lookup reads it. Searches walk all ids in ascending order and keep
 * the last match in the dBase range and the last in the FoxPro range separately. A preference flag
 * then picks between the two. Names take the form "DB"+code page+suffix or "FOX"+suffix+code page,
 * with 1252 written as "WIN"; after ASCII upper-casing they are parsed at the same character
 * positions.
 */
#include "storage/language_drivers.h"

#include "platform/text_conversion.h"

#include <array>

namespace dbf {
namespace {

// Missing marks id 0 and every unlisted id, Empty marks the rows with a "" suffix, and Special
// marks the single row whose dBase name is kSpecialName.
enum class SuffixKind : uint8_t { Missing, Empty, Text, Special };

struct DriverRow {
    uint8_t id;
    int codePage;
    uint32_t locale;
    const char* suffix;  // null for the special entry and for "none"
    SuffixKind kind;
};

// Short alias that keeps the rows below on few lines.
constexpr SuffixKind T = SuffixKind::Text;

// clang-format off
constexpr DriverRow kRows[] = {
    {0x00, 0,     0x10000, nullptr, SuffixKind::Missing},
    {0x01, 437,   0x0409, "US0", T}, {0x02, 850,   0x0809, "UK0", T}, {0x03, 1252,  0x0809, "UK0", T},
    {0x04, 10000, 0x0809, "UK0", T}, {0x08, 865,   0x0406, "DA0", T}, {0x09, 437,   0x0413, "NL0", T},
    {0x0A, 850,   0x0413, "NL0", T}, {0x0B, 437,   0x040B, "FI0", T}, {0x0C, 850,   0x040B, "FI0", T},
    {0x0D, 437,   0x040C, "FR0", T}, {0x0E, 850,   0x040C, "FR0", T}, {0x0F, 437,   0x0407, "DE0", T},
    {0x10, 850,   0x0407, "DE0", T}, {0x11, 437,   0x0410, "IT0", T}, {0x12, 850,   0x0410, "IT1", T},
    {0x13, 932,   0x0411, "JP0", T}, {0x14, 850,   0x040A, "ES0", T}, {0x15, 437,   0x041D, "SV0", T},
    {0x16, 850,   0x041D, "SV1", T}, {0x17, 865,   0x0414, "NO0", T}, {0x18, 437,   0x040A, "ES1", T},
    {0x19, 437,   0x0809, "UK0", T}, {0x1A, 850,   0x0809, "UK0", T}, {0x1B, 437,   0x0409, "US0", T},
    {0x1C, 863,   0x0C0C, "CF1", T}, {0x1D, 850,   0x0C0C, "CF1", T}, {0x1F, 852,   0x0405, "CZ0", T},
    {0x20, 867,   0x0405, "CZ0", T}, {0x22, 852,   0x040E, "HDC", T}, {0x23, 852,   0x0415, "PO0", T},
    {0x24, 860,   0x0416, "PT0", T}, {0x25, 850,   0x0416, "PT0", T}, {0x26, 866,   0x0419, "RU0", T},
    {0x37, 850,   0x0409, "US0", T}, {0x4D, 936,   0x0804, "CN0", T}, {0x4E, 949,   0x0412, "KO0", T},
    {0x4F, 950,   0x0404, "TW0", T}, {0x50, 874,   0x041E, "TH0", T}, {0x56, 932,   0x0411, "JP1", T},
    {0x57, 1252,  0x0000, "US0", T}, {0x58, 1252,  0x0809, "WE0", T}, {0x59, 1252,  0x040A, "ES0", T},
    {0x5E, 437,   0x0407, "DE", T},  {0x5F, 437,   0x0414, "NO", T},  {0x60, 850,   0x0414, "NO", T},
    {0x61, 1252,  0x0407, "DE", T},  {0x62, 1252,  0x0414, "NO", T},  {0x64, 852,   0x0405, "CZ0", T},
    {0x65, 866,   0x0419, "RU0", T}, {0x66, 865,   0x0414, "NO", T},  {0x67, 861,   0x040F, "IC0", T},
    {0x68, 895,   0x0405, "CZ0", T}, {0x69, 620,   0x0415, "PO1", T}, {0x6A, 737,   0x0408, "GR0", T},
    {0x6B, 857,   0x041F, "TR0", T}, {0x78, 950,   0x0C04, "CH0", T}, {0x79, 949,   0x0412, "KO0", T},
    {0x7A, 936,   0x21004, "CS0", T}, {0x7B, 932,  0x0411, "JP0", T}, {0x7C, 874,   0x041E, "TH0", T},
    {0x7D, 1255,  0x040D, "REW", T}, {0x7E, 1256,  0x0401, "AR0", T}, {0x85, 862,   0x040D, "REW", T},
    {0x86, 437,   0x0408, "GR0", T}, {0x87, 852,   0x041B, "SL0", T}, {0x88, 857,   0x041F, "TR0", T},
    {0x8E, 868,   0x0402, nullptr, SuffixKind::Special},
    {0x96, 10007, 0x0419, "RU0", T}, {0x97, 10029, 0x0405, "CZ0", T}, {0x98, 10006, 0x0408, "GR0", T},
    {0x9B, 1250,  0x0405, "", SuffixKind::Empty}, {0x9C, 850, 0x0405, "", SuffixKind::Empty},
    {0xC8, 1250,  0x0405, "CZ0", T}, {0xC9, 1251,  0x0419, "RU0", T}, {0xCA, 1254,  0x041F, "TR0", T},
    {0xCB, 1253,  0x0408, "GR0", T},
};
// clang-format on

constexpr const char* kSpecialName = "BGDB868";

struct DriverEntry {
    bool listed = false;
    int codePage = 0;
    uint32_t locale = 0;
    SuffixKind kind = SuffixKind::Missing;
    const char* suffix = nullptr;
};

// Built on the first call as a function-local static. Ids absent from kRows keep the defaults: not
// listed, code page 0, locale 0, Missing.
const std::array<DriverEntry, 256>& Table()
{
    static const std::array<DriverEntry, 256> table = [] {
        std::array<DriverEntry, 256> t{};
        // A later row with the same id would replace an earlier one.
        for (const DriverRow& row : kRows) t[row.id] = {true, row.codePage, row.locale, row.kind, row.suffix};
        return t;
    }();
    return table;
}

// The two ranges do not overlap, so a matching id counts toward at most one of them; id 0 lies in
// neither.
bool InDbaseRange(int id) { return id >= 0x05 && id <= 0x5D; }
bool InFoxProRange(int id) { return (id >= 0x01 && id <= 0x04) || id >= 0x5E; }

// The code-page part of a name: "WIN" is 1252, "REW" 1255, else a number.
bool CodePageFromPart(std::string_view part, int& codePage)
{
    if (part == "WIN") {
        codePage = 1252;
        return true;
    }
    if (part == "REW") {
        codePage = 1255;
        return true;
    }
    int32_t value = 0;
    if (!TryStrToInt(part, value)) return false;
    codePage = value;
    return true;
}

// Characters `first`..`first + count - 1` (counted from 1), as far as the text has them.
std::string_view Chars(std::string_view text, size_t first, size_t count)
{
    // Guards substr, which throws when its start is past the end. Example: Chars("DB852HDC", 3, 3)
    // gives "852", while a two-character text gives "" for first 6.
    if (text.size() < first) return {};
    return text.substr(first - 1, count);
}

std::string_view UpToZero(std::string_view text)
{
    // Text after the first NUL is ignored.
    const size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

// Unlisted ids read the default entry, so they give 0.
int LanguageCodePage(uint8_t id) { return Table()[id].codePage; }

uint32_t LanguageLocale(uint8_t id) { return Table()[id].locale; }

bool LanguageNameSuffixKey(uint8_t id, uint32_t& key)
{
    const DriverEntry& e = Table()[id];
    // Empty-kind ids pass this check and pack "" to key 0.
    if (!e.listed || e.kind == SuffixKind::Missing || e.kind == SuffixKind::Special) return false;
    // Example: "UK0" packs to 0x304B55, with 'U' (0x55) in the lowest byte.
    key = PackSuffixKey(e.suffix);
    return true;
}

std::string LanguageNameSuffix(uint8_t id)
{
    const DriverEntry& e = Table()[id];
    // Special and Missing entries hold null and give "".
    return e.suffix ? e.suffix : "";
}

uint32_t PackSuffixKey(std::string_view text)
{
    uint32_t key = 0;
    // Only the first three characters count, so a two-letter suffix such as "DE" packs to 0x4544.
    for (size_t i = 0; i < text.size() && i < 3; ++i)
        key |= static_cast<uint32_t>(static_cast<uint8_t>(text[i])) << (8 * i);
    return key;
}

uint8_t FindLanguageDriver(int codePage, uint32_t key, LanguageColumn column, bool preferFoxPro)
{
    const auto& table = Table();
    int dbaseMatch = 0;
    int foxMatch = 0;
    // Because ids are scanned in ascending order, a later id in the same range replaces an earlier
    // match.
    for (int id = 0; id < 256; ++id) {
        const DriverEntry& e = table[static_cast<size_t>(id)];
        if (!e.listed) continue;
        // A codePage of 0 accepts every code page.
        if (codePage != 0 && e.codePage != codePage) continue;
        bool matches = false;
        if (column == LanguageColumn::Locale) {
            matches = e.locale == key;
        } else {
            uint32_t suffixKey = 0;
            matches = LanguageNameSuffixKey(static_cast<uint8_t>(id), suffixKey) && suffixKey == key;
        }
        if (!matches) continue;
        if (InDbaseRange(id)) dbaseMatch = id;
        if (InFoxProRange(id)) foxMatch = id;
    }
    // Example: code page 437 with locale 0x0407 matches 0x0F (dBase) and 0x5E (FoxPro). This gives
    // 0x0F, or 0x5E when preferFoxPro is set. A FoxPro-only match is returned whatever the flag.
    if (dbaseMatch != 0 && !(preferFoxPro && foxMatch != 0)) return static_cast<uint8_t>(dbaseMatch);
    return static_cast<uint8_t>(foxMatch);
}

uint8_t LanguageIdFor(int codePage, uint32_t locale, bool preferFoxPro)
{
    // Only the low 16 bits are compared, so rows with locales of 0x10000 and above (id 0 and 0x7A)
    // never match.
    const uint32_t key = locale & 0xFFFFu;
    const uint8_t id = FindLanguageDriver(codePage, key, LanguageColumn::Locale, preferFoxPro);
    // A second search over all code pages runs only when the first finds nothing.
    return id != 0 ? id : FindLanguageDriver(0, key, LanguageColumn::Locale, preferFoxPro);
}

std::string BuildLanguageDriverName(int codePage, uint32_t locale, bool foxPro)
{
    const uint8_t id = LanguageIdFor(codePage, locale, foxPro);
    const DriverEntry& e = Table()[id];
    // Example: 1252 with locale 0x0809 matches 0x03 and 0x58, both in the dBase range. The later
    // one, 0x58, wins and gives "DBWINWE0".
    if (id == 0 || e.kind == SuffixKind::Missing) return {};
    // The requested code page is written, which can differ from the entry's when the fallback
    // search found the id.
    const std::string cpText = codePage == 1252 ? "WIN" : std::to_string(codePage);
    const std::string suffix = e.suffix ? e.suffix : "";
    if (foxPro) return "FOX" + suffix + cpText;
    // Tested after the FoxPro case, so a FoxPro name for that id is still built from its parts.
    if (e.kind == SuffixKind::Special) return kSpecialName;
    return "DB" + cpText + suffix;
}

// Language driver names are read without regard to ASCII case: BDE writes
// "db852hdc" where others write "DB852HDC".
static std::string UpperAsciiName(std::string_view name)
{
    // Only a-z are raised; other bytes are kept as they are.
    std::string upper(UpToZero(name));
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

uint8_t LanguageIdFromName(std::string_view rawName)
{
    const std::string upper = UpperAsciiName(rawName);
    const std::string_view name = upper;
    const bool foxForm = name.substr(0, 3) == "FOX";
    // Example: "FOXDEWIN" gives code-page part "WIN" (characters 6-8) and key part "DE" (4-5).
    // "DB852HDC" gives "852" and "HDC", which find id 0x22.
    const std::string_view cpPart = foxForm ? Chars(name, 6, 3) : Chars(name, 3, 3);
    const std::string_view keyPart = foxForm ? Chars(name, 4, 2) : Chars(name, 6, 3);
    int codePage = 0;
    // A code-page part that is no number (an empty name, "DB" followed by
    // HEBREW, or "DB0" as written for a table whose code page matched no
    // driver) names no driver: the table is then read with the fallback
    // code page rather than refused.
    if (!CodePageFromPart(cpPart, codePage)) return 0;
    // The FOX form prefers FoxPro-range ids among equal matches.
    return FindLanguageDriver(codePage, PackSuffixKey(keyPart), LanguageColumn::NameSuffix, foxForm);
}

int CodePageFromLanguageName(std::string_view rawName)
{
    const std::string upper = UpperAsciiName(rawName);
    const std::string_view name = upper;
    if (name.substr(0, 2) == "DB") {
        const std::string_view rest = name.substr(2);
        // "WIN" and "HEBREW" are checked before digits, since they would fail TryStrToInt.
        if (rest.substr(0, 3) == "WIN") return 1252;
        if (rest.substr(0, 6) == "HEBREW") return 1255;
        int32_t value = 0;
        if (!TryStrToInt(rest.substr(0, 3), value)) return 0;
        // A fourth digit extends the number: "DB1251..." reads "125", then '1', giving 1251.
        // "DB852HDC" stops at 'H' and gives 852.
        if (rest.size() > 3 && rest[3] >= '0' && rest[3] <= '9') value = value * 10 + (rest[3] - '0');
        return value;
    }
    if (name.substr(0, 3) == "FOX") {
        // In the FOX form, the code page always sits at characters 6-8.
        const std::string_view part = Chars(name, 6, 3);
        if (part == "WIN") return 1252;
        int32_t value = 0;
        return TryStrToInt(part, value) ? value : 0;
    }
    // A name with neither prefix states no code page.
    return 0;
}

}  // namespace dbf
