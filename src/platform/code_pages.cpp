/*
 * Converts text between code pages and UTF-16 or UTF-8 through ICU converters set up like Windows
 * conversion: best-fit fallbacks, and "?" for characters a page lacks. Code pages 620 and 895 use
 * tables built here. Each thread caches up to eight converters, and each converter is probed once
 * for whether it rotates the control bytes 0x1A, 0x1C and 0x7F; decoding and encoding then undo
 * that rotation so those bytes round-trip as themselves. The system locale's LCID and ANSI and OEM
 * code pages are derived once per process from LC_ALL, LC_CTYPE or LANG.
 */
#include "platform/code_pages.h"

#include "platform/icu_converter.h"
#include "platform/utf8.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace dbf {
namespace {

// The converter WideCharToMultiByte stands for: best-fit (fallback) mappings,
// and "?" for characters the code page lacks.
ConverterPtr OpenConverter(int codePage)
{
    // Null for 620, 895, nonpositive and unknown pages; the setup below applies only to an opened
    // converter.
    ConverterPtr c = OpenCodePageConverter(codePage);
    if (c) {
        // With fallback on, a character that has no exact mapping takes its best-fit byte instead
        // of the substitute.
        ucnv_setFallback(c.get(), true);
        UErrorCode substStatus = U_ZERO_ERROR;
        ucnv_setSubstChars(c.get(), "?", 1, &substStatus);
    }
    return c;
}

// The control bytes 0x1A, 0x1C and 0x7F. ICU's tables of the IBM (DOS) code
// pages rotate them (0x1A to U+001C, 0x1C to U+007F, 0x7F to U+001A), as IBM
// does; Windows maps them to themselves in every code page, and so do tables
// written there (binary and picture fields hold them as they are).
constexpr char kControlBytes[3] = {0x1A, 0x1C, 0x7F};

// One per code page in a thread's cache; a null converter is kept too, so an unavailable page is
// not opened again on each call.
struct CachedEntry {
    int codePage;
    ConverterPtr converter;
    // What the converter makes of kControlBytes; all zero when it keeps them.
    char16_t controls[3] = {};
};

void FindControlRotation(CachedEntry& entry)
{
    if (!entry.converter) return;
    UChar out[4] = {};
    UErrorCode status = U_ZERO_ERROR;
    // Decodes the three bytes in one call, then resets so the probe leaves no state behind for the
    // first real conversion.
    const int32_t n = ucnv_toUChars(entry.converter.get(), out, 4, kControlBytes, 3, &status);
    ucnv_reset(entry.converter.get());
    // On failure or any count but three, controls stay zero and the bytes are treated as kept.
    if (U_FAILURE(status) || n != 3) return;
    bool kept = true;
    for (int k = 0; k < 3; ++k) kept = kept && out[k] == static_cast<char16_t>(kControlBytes[k]);
    // Only a reordering of the three is undone.
    for (int k = 0; k < 3 && !kept; ++k)
        if (out[k] != 0x1A && out[k] != 0x1C && out[k] != 0x7F) return;
    if (kept) return;
    // In the IBM example controls becomes {0x1C, 0x7F, 0x1A}; controls[0] is then nonzero, which
    // is what marks a rotation.
    for (int k = 0; k < 3; ++k) entry.controls[k] = out[k];
}

// Opening a converter for each conversion costs more than the conversion on
// the paths that translate every record; each thread keeps the few it uses.
CachedEntry& CachedConverter(int codePage)
{
    constexpr size_t kCacheLimit = 8;
    // Per thread, so no converter is shared between threads and no lock is needed.
    thread_local std::vector<CachedEntry> cache;
    for (CachedEntry& entry : cache) {
        if (entry.codePage != codePage) continue;
        // Clears anything left by an earlier conversion, such as a partial multi-byte sequence.
        if (entry.converter) ucnv_reset(entry.converter.get());
        return entry;
    }
    // Lookup never reorders, so the entry opened first is dropped first. Because erase and
    // push_back move elements, a returned reference stays valid only until the next call on the
    // same thread.
    if (cache.size() >= kCacheLimit) cache.erase(cache.begin());
    cache.push_back({codePage, OpenConverter(codePage)});
    // The probe runs once, when the converter is opened.
    FindControlRotation(cache.back());
    return cache.back();
}

// Decoded text: the units the converter made of the control bytes back to
// the bytes' own values.
void KeepControlsDecoded(const CachedEntry& entry, std::u16string& text)
{
    // Zero means the probe found no rotation.
    if (entry.controls[0] == 0) return;
    for (char16_t& c : text) {
        if (c != 0x1A && c != 0x1C && c != 0x7F) continue;
        // Maps each unit back through the probe result: with {0x1C, 0x7F, 0x1A}, U+001C (decoded
        // from byte 0x1A) becomes 0x1A and U+007F becomes 0x1C. The break keeps a unit from being
        // remapped twice.
        for (int k = 0; k < 3; ++k)
            if (c == entry.controls[k]) {
                c = static_cast<char16_t>(kControlBytes[k]);
                break;
            }
    }
}

// Text to encode: each control character as the unit the converter turns into its byte.
std::u16string_view KeepControlsEncoded(const CachedEntry& entry, std::u16string_view text, std::u16string& scratch)
{
    // The original view is returned without a copy when there is no rotation or no control
    // character.
    if (entry.controls[0] == 0) return text;
    bool any = false;
    for (const char16_t c : text) any = any || c == 0x1A || c == 0x1C || c == 0x7F;
    if (!any) return text;
    // The caller owns scratch, so the returned view stays valid for as long as the caller keeps
    // scratch unchanged.
    scratch.assign(text);
    for (char16_t& c : scratch) {
        for (int k = 0; k < 3; ++k)
            if (c == static_cast<char16_t>(kControlBytes[k])) {
                // In the IBM example U+001A becomes U+001C, which the converter encodes as byte
                // 0x1A.
                c = entry.controls[k];
                break;
            }
    }
    return scratch;
}

// Bytes 0x80-0xAF of the two code pages; the rest of the upper half is code page 437's.
constexpr char16_t kMazovia[48] = {
    u'Ç', u'ü', u'é', u'â', u'ä', u'à', u'ą', u'ç', u'ê', u'ë', u'è', u'ï', u'î', u'ć', u'Ä', u'Ą',
    u'Ę', u'ę', u'ł', u'ô', u'ö', u'Ć', u'û', u'ù', u'Ś', u'Ö', u'Ü', u'¢', u'Ł', u'¥', u'ś', u'ƒ',
    u'Ź', u'Ż', u'ó', u'Ó', u'ń', u'Ń', u'ź', u'ż', u'¿', u'⌐', u'¬', u'½', u'¼', u'¡', u'«', u'»'};
constexpr char16_t kKamenicky[48] = {
    u'Č', u'ü', u'é', u'ď', u'ä', u'Ď', u'Ť', u'č', u'ě', u'Ě', u'Ĺ', u'Í', u'ľ', u'ĺ', u'Ä', u'Á',
    u'É', u'ž', u'Ž', u'ô', u'ö', u'Ó', u'ů', u'Ú', u'ý', u'Ö', u'Ü', u'Š', u'Ľ', u'Ý', u'Ř', u'ť',
    u'á', u'í', u'ó', u'ú', u'ň', u'Ň', u'Ů', u'Ô', u'š', u'ř', u'ŕ', u'Ŕ', u'¼', u'§', u'«', u'»'};

struct OwnTable {
    char16_t upper[128];
};

// Bytes 0x80-0xAF come from the given 48 units, and 0xB0-0xFF are decoded one at a time through
// code page 437. A byte stays '?' when 437 cannot be opened or when it does not decode to a single
// unit.
OwnTable MakeOwnTable(const char16_t (&high)[48])
{
    OwnTable table{};
    const ConverterPtr cp437 = OpenCodePageConverter(437);
    for (int b = 0x80; b < 0x100; ++b) {
        char16_t unit = u'?';
        if (b < 0xB0) {
            unit = high[b - 0x80];
        } else if (cp437) {
            const char byte = static_cast<char>(b);
            UChar out[2];
            UErrorCode status = U_ZERO_ERROR;
            if (ucnv_toUChars(cp437.get(), out, 2, &byte, 1, &status) == 1 && U_SUCCESS(status)) unit = out[0];
        }
        table.upper[b - 0x80] = unit;
    }
    return table;
}

// One unit per byte, with bytes below 0x80 taken as they are.
std::u16string DecodeOwn(const char16_t* table, std::string_view bytes)
{
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        out[i] = b < 0x80 ? static_cast<char16_t>(b) : table[b - 0x80];
    }
    return out;
}

// One byte per unit. A linear search over the 128 upper entries takes the first match, and a unit
// with no entry stays '?'; a surrogate pair gives two '?'. There is no best-fit mapping here.
std::string EncodeOwn(const char16_t* table, std::u16string_view text)
{
    std::string out(text.size(), '?');
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out[i] = static_cast<char>(c);
            continue;
        }
        for (int k = 0; k < 128; ++k)
            if (table[k] == c) {
                out[i] = static_cast<char>(0x80 + k);
                break;
            }
    }
    return out;
}

// Keeps only the part before the first '.' or '@': "de_DE.UTF-8@euro" gives "de_DE".
std::string StripLocale(const char* value)
{
    std::string s(value);
    const auto cut = s.find_first_of(".@");
    if (cut != std::string::npos) s.resize(cut);
    return s;
}

}  // namespace

ConverterPtr OpenCodePageConverter(int codePage)
{
    if (codePage <= 0) return nullptr;
    // 620 (Mazovia) and 895 (Kamenicky) have no converter; refuse aliases ICU
    // might map to something else.
    if (codePage == 620 || codePage == 895) return nullptr;
    // ISO 8859 parts under their own names: ICU knows 28591 by no number.
    std::string iso;
    // 28592 gives "iso-8859-2"; other numbers leave iso empty.
    if (codePage >= 28591 && codePage <= 28599) iso = "iso-8859-" + std::to_string(codePage - 28590);
    if (codePage == 28603) iso = "iso-8859-13";
    if (codePage == 28605) iso = "iso-8859-15";
    // Names are tried in order and the first that ICU opens wins; for 437, "windows-437" is tried
    // before "ibm-437", and an empty iso name is skipped.
    const std::string names[] = {"windows-" + std::to_string(codePage), "ibm-" + std::to_string(codePage),
                                 "cp" + std::to_string(codePage), iso};
    for (const auto& name : names) {
        if (name.empty()) continue;
        UErrorCode status = U_ZERO_ERROR;
        UConverter* c = ucnv_open(name.c_str(), &status);
        if (U_SUCCESS(status) && c) return ConverterPtr(c);
        if (c) ucnv_close(c);
    }
    return nullptr;
}

void WindowsCodePagesForLocale(const std::string& localeName, int& ansi, int& oem)
{
    char lang[16] = {0};
    char country[16] = {0};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(localeName.c_str(), lang, sizeof lang, &status);
    // ICU functions do nothing when given a failure status, so the status left by the previous
    // call is cleared.
    status = U_ZERO_ERROR;
    uloc_getCountry(localeName.c_str(), country, sizeof country, &status);
    const std::string l(lang), c(country);

    struct Row { const char* langs; int ansi; int oem; };
    // Codes are set off by spaces so that only whole language codes match.
    static const Row rows[] = {
        {" cs pl hu sk sl hr ro sq bs ", 1250, 852},
        {" ru uk be bg mk kk ky tt mn ", 1251, 866},
        {" el ", 1253, 737},
        {" tr az uz ", 1254, 857},
        {" he iw ", 1255, 862},
        {" ar fa ur ", 1256, 720},
        {" et lv lt ", 1257, 775},
        {" vi ", 1258, 1258},
        {" th ", 874, 874},
        {" ja ", 932, 932},
        {" ko ", 949, 949},
    };
    // Languages not listed get 1252 and 850.
    ansi = 1252;
    oem = 850;
    // "pl_PL" gives the key " pl ", found in the first row, which gives 1250 and 852. An empty
    // language gives two spaces, which no row contains.
    const std::string key = " " + l + " ";
    for (const auto& row : rows) {
        if (std::strstr(row.langs, key.c_str())) {
            ansi = row.ansi;
            oem = row.oem;
            return;
        }
    }
    // The script is looked for in the full locale name, since the language code alone does not
    // carry it.
    if (l == "sr") {  // Serbian: Cyrillic unless the Latin script is named
        const bool latin = localeName.find("Latn") != std::string::npos ||
                           localeName.find("latin") != std::string::npos;
        ansi = latin ? 1250 : 1251;
        oem = latin ? 852 : 855;
        return;
    }
    if (l == "zh") {
        const bool traditional = c == "TW" || c == "HK" || c == "MO";
        ansi = oem = traditional ? 950 : 936;
        return;
    }
    // Only "en" with US or with no country gets OEM 437; "en_GB" keeps 850.
    if (l == "en" && (c == "US" || c.empty())) oem = 437;
}

SystemLocaleSettings DeriveLocaleSettings(const char* lcAll, const char* lcCtype, const char* lang)
{
    SystemLocaleSettings settings;
    const char* chosen = nullptr;
    // Takes the first non-empty value, with LC_ALL before LC_CTYPE before LANG.
    for (const char* v : {lcAll, lcCtype, lang}) {
        if (v && *v) {
            chosen = v;
            break;
        }
    }
    if (!chosen) return settings;
    std::string name = StripLocale(chosen);
    // C, POSIX and empty names leave the settings at their defaults.
    if (name.empty() || name == "C" || name == "POSIX") return settings;

    const uint32_t lcid = uloc_getLCID(name.c_str());
    // uloc_getLCID gives 0 for a name it has no LCID for, and the defaults are then kept.
    if (lcid == 0) return settings;
    settings.lcid = lcid;
    settings.localeName = name;
    WindowsCodePagesForLocale(name, settings.ansiCodePage, settings.oemCodePage);
    return settings;
}

const SystemLocaleSettings& SystemLocale()
{
    // Computed on the first call only; later changes to the environment are not seen.
    static const SystemLocaleSettings settings =
        DeriveLocaleSettings(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
    return settings;
}

int AnsiCodePage() { return SystemLocale().ansiCodePage; }
int OemCodePage() { return SystemLocale().oemCodePage; }
uint32_t UserDefaultLcid() { return SystemLocale().lcid; }

const char16_t* OwnCodePageTable(int codePage)
{
    // Both tables are built on the first call, whichever page is asked for.
    static const OwnTable mazovia = MakeOwnTable(kMazovia);
    static const OwnTable kamenicky = MakeOwnTable(kKamenicky);
    if (codePage == 620) return mazovia.upper;
    if (codePage == 895) return kamenicky.upper;
    return nullptr;
}

bool IsCodePageAvailable(int codePage)
{
    // Opens a converter each time it is called and discards it, without going through the cache.
    return OwnCodePageTable(codePage) != nullptr || OpenCodePageConverter(codePage) != nullptr;
}

std::vector<int> EnumerateInstalledCodePages()
{
    // The code pages a Windows system lists as installed, as far as ICU has them.
    static const int candidates[] = {
        37,    437,   500,   620,   708,   720,   737,   775,   850,   852,   855,   857,   858,
        860,   861,   862,   863,   864,   865,   866,   867,   868,   869,   870,   874,   895,
        875,   932,   936,   949,   950,   1026,  1047,  1140,  1141,  1142,  1143,  1144,
        1145,  1146,  1147,  1148,  1149,  1250,  1251,  1252,  1253,  1254,  1255,  1256,
        1257,  1258,  1361,  10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, 10008,
        10010, 10017, 10021, 10029, 10079, 10081, 10082, 20127, 20866, 21866, 28591, 28592,
        28593, 28594, 28595, 28596, 28597, 28598, 28599, 28603, 28605, 65001};
    std::vector<int> result;
    for (int cp : candidates) {
        if (IsCodePageAvailable(cp)) result.push_back(cp);
    }
    return result;
}

std::u16string DecodeCodePage(int codePage, std::string_view bytes)
{
    std::u16string out;
    // Empty input returns before any converter is looked up.
    if (bytes.empty()) return out;
    if (const char16_t* own = OwnCodePageTable(codePage)) return DecodeOwn(own, bytes);
    // A UTF-8 text cut inside its last character reads as the characters
    // before the cut, not as a replacement character.
    if (codePage == 65001) bytes = bytes.substr(0, WholeUtf8Length(bytes));
    const CachedEntry& entry = CachedConverter(codePage);
    UConverter* cnv = entry.converter.get();
    if (!cnv) return out;
    // Room for two units per byte plus slack; the result is cut down to the count ucnv_toUChars
    // reports.
    out.resize(bytes.size() * 2 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out.data()),
                                    static_cast<int32_t>(out.size()), bytes.data(),
                                    static_cast<int32_t>(bytes.size()), &status);
    // An error gives an empty string rather than a partial one; the not-terminated warning only
    // means the output has no room for a NUL.
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<size_t>(n));
    // Undoes the control rotation after ICU has decoded the bytes.
    KeepControlsDecoded(entry, out);
    return out;
}

std::string EncodeCodePage(int codePage, std::u16string_view text)
{
    std::string out;
    if (text.empty()) return out;
    if (const char16_t* own = OwnCodePageTable(codePage)) return EncodeOwn(own, text);
    const CachedEntry& entry = CachedConverter(codePage);
    UConverter* cnv = entry.converter.get();
    if (!cnv) return out;
    std::u16string scratch;
    text = KeepControlsEncoded(entry, text, scratch);
    // Four bytes per unit plus slack for multi-byte pages.
    out.resize(text.size() * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                      reinterpret_cast<const UChar*>(text.data()),
                                      static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string ConvertCodePage(int fromCodePage, int toCodePage, std::string_view bytes)
{
    // The same page returns the bytes untouched, so bytes the page lacks pass through unchanged.
    if (fromCodePage == toCodePage) return std::string(bytes);
    // Goes through UTF-16, so characters the target lacks become their best-fit byte or '?'.
    return EncodeCodePage(toCodePage, DecodeCodePage(fromCodePage, bytes));
}

bool KeepsPrintableAscii(int codePage)
{
    // Lists pages, by number and range, whose bytes 0x20-0x7E are the ASCII characters; a page
    // such as 37 falls in no range and gives false.
    if (codePage == 437 || codePage == 620 || codePage == 895 || codePage == 874 || codePage == 20127 ||
        codePage == 20866 || codePage == 21866 || codePage == 65001)
        return true;
    if (codePage >= 708 && codePage <= 869) return true;          // OEM pages
    if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) return true;  // lead bytes >= 0x81
    if (codePage >= 1250 && codePage <= 1258) return true;        // ANSI pages
    if (codePage >= 10000 && codePage <= 10082) return true;      // Mac pages
    return codePage >= 28591 && codePage <= 28605;                // ISO 8859
}

bool IsPrintableAscii(std::string_view bytes)
{
    // Bytes 0x80 and above fail whether char is signed (they are negative) or unsigned (they are
    // above 0x7E).
    for (const char c : bytes)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string CodePageToUtf8(int codePage, std::string_view bytes)
{
    std::string out;
    icu::UnicodeString u;
    // An unavailable page or a failed conversion yields an empty UTF-8 string.
    const std::u16string wide = DecodeCodePage(codePage, bytes);
    u.setTo(reinterpret_cast<const UChar*>(wide.data()), static_cast<int32_t>(wide.size()));
    u.toUTF8String(out);
    return out;
}

std::string Utf8ToCodePage(int codePage, std::string_view utf8)
{
    // ICU's fromUTF8 turns invalid UTF-8 sequences into U+FFFD before encoding.
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return EncodeCodePage(codePage, std::u16string_view(reinterpret_cast<const char16_t*>(u.getBuffer()),
                                                        static_cast<size_t>(u.length())));
}

}  // namespace dbf
