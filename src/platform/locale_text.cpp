/*
 * Backs the locale text services with ICU and per-thread caches. CodePageText decodes one code
 * page's bytes to UTF-16 and maps case in place. Single-byte pages use 256-entry tables filled
 * once in the constructor, and multi-byte pages go through the converter on every call.
 * CollatorFor keeps an ICU collator per LCID and case setting, with the locale's ANSI code page
 * and a flag for the ASCII shortcut. CompareLocaleText decodes both texts with the code page's
 * CodePageText, then collates them.
 */
#include "platform/locale_text.h"

#include "platform/code_pages.h"
#include "platform/icu_converter.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>
#include <string>

namespace dbf {
namespace {

struct CollatorCloser {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

// Caches keep only a few entries per thread: a process uses one or two locales.
constexpr size_t kCacheLimit = 8;

std::string LocaleNameOf(uint32_t lcid)
{
    char name[ULOC_FULLNAME_CAPACITY] = {0};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLocaleForLCID(lcid, name, sizeof name - 1, &status);
    if (U_FAILURE(status)) return {};
    return name;
}

// Decoding and case mapping of one code page. Converters carry state, so
// each thread keeps its own objects.
class CodePageText {
public:
    // The tables start as identity (Latin-1 decoding, no case change). A code page with its own
    // table then takes that, and one without a converter gets ASCII-only case mapping. A
    // multi-byte one leaves the tables unused, and a single-byte one has every byte decoded and
    // mapped through ICU.
    explicit CodePageText(int codePage) : codePage_(codePage), converter_(OpenCodePageConverter(codePage))
    {
        // With no converter the byte tables serve too, so Decode and MapCase never reach a null
        // converter.
        singleByte_ = !converter_ || ucnv_getMaxCharSize(converter_.get()) == 1;
        for (int b = 0; b < 256; ++b) {
            decode_[b] = static_cast<char16_t>(b);  // Latin-1 when the code page is missing
            upper_[b] = lower_[b] = static_cast<uint8_t>(b);
        }
        // The own table covers only bytes 0x80 to 0xFF; the lower half stays ASCII.
        if (const char16_t* own = OwnCodePageTable(codePage)) {
            for (int b = 0x80; b < 256; ++b) decode_[b] = own[b - 0x80];
            for (int b = 0; b < 256; ++b) {
                upper_[b] = MapOwnByte(own, b, true);
                lower_[b] = MapOwnByte(own, b, false);
            }
            return;
        }
        if (!converter_) {
            for (int b = 'a'; b <= 'z'; ++b) upper_[b] = static_cast<uint8_t>(b - 32);
            for (int b = 'A'; b <= 'Z'; ++b) lower_[b] = static_cast<uint8_t>(b + 32);
            return;
        }
        if (!singleByte_) return;
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            char16_t unit = 0;
            // A byte ICU cannot map keeps its Latin-1 value from the first loop.
            if (DecodeOne(&byte, 1, unit)) decode_[b] = unit;
        }
        for (int b = 0; b < 256; ++b) {
            upper_[b] = MapByte(b, true);
            lower_[b] = MapByte(b, false);
        }
    }

    int CodePage() const { return codePage_; }

    void Decode(std::string_view bytes, std::u16string& out)
    {
        if (singleByte_) {
            out.resize(bytes.size());
            for (size_t i = 0; i < bytes.size(); ++i) out[i] = decode_[static_cast<uint8_t>(bytes[i])];
            return;
        }
        // Room for two UTF-16 units per byte plus two; the count ICU returns then trims the
        // string.
        out.resize(bytes.size() * 2 + 2);
        // The converter is shared by every call on this thread, so state left from an earlier text
        // is cleared first.
        ucnv_resetToUnicode(converter_.get());
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(converter_.get(), reinterpret_cast<UChar*>(out.data()),
                                        static_cast<int32_t>(out.size()), bytes.data(),
                                        static_cast<int32_t>(bytes.size()), &status);
        // An error leaves an empty result rather than a partial one.
        out.resize(U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING ? 0 : static_cast<size_t>(n));
    }

    void MapCase(char* text, size_t length, bool upper)
    {
        if (singleByte_) {
            const uint8_t* table = upper ? upper_ : lower_;
            for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>(table[static_cast<uint8_t>(text[i])]);
            return;
        }
        MapCaseMultiByte(text, length, upper);
    }

private:
    bool DecodeOne(const char* bytes, size_t n, char16_t& unit)
    {
        UChar out[4];
        ucnv_resetToUnicode(converter_.get());
        UErrorCode status = U_ZERO_ERROR;
        const int32_t len = ucnv_toUChars(converter_.get(), out, 4, bytes, static_cast<int32_t>(n), &status);
        // U+FFFD, or U+001A from any byte but 0x1A, is the converter's substitute and counts as no
        // mapping, as does any result other than exactly one unit.
        if (U_FAILURE(status) || len != 1 || out[0] == 0xFFFD || (out[0] == 0x1A && bytes[0] != 0x1A))
            return false;
        unit = out[0];
        return true;
    }

    // Encodes one character; false when the code page lacks it.
    bool EncodeOne(UChar32 c, char* out, int32_t capacity, int32_t& length)
    {
        UChar units[2];
        int32_t count = 0;
        // count ends as 1, or 2 for a character above U+FFFF.
        U16_APPEND_UNSAFE(units, count, c);
        ucnv_resetFromUnicode(converter_.get());
        UErrorCode status = U_ZERO_ERROR;
        length = ucnv_fromUChars(converter_.get(), out, capacity, units, count, &status);
        if (U_FAILURE(status) || length <= 0) return false;
        // A substitution is no mapping: decode it back and compare.
        ucnv_resetToUnicode(converter_.get());
        UChar back[4];
        UErrorCode backStatus = U_ZERO_ERROR;
        const int32_t backLength = ucnv_toUChars(converter_.get(), back, 4, out, length, &backStatus);
        if (U_FAILURE(backStatus) || backLength != count) return false;
        return std::equal(units, units + count, back);
    }

    // ASCII results are their own byte, and others are searched in the upper half. A byte decoding
    // to é maps up to 0x80 + k, where own[k] is É; a character with no byte keeps b.
    uint8_t MapOwnByte(const char16_t* own, int b, bool upper) const
    {
        const UChar32 mapped = upper ? u_toupper(decode_[b]) : u_tolower(decode_[b]);
        if (mapped == decode_[b]) return static_cast<uint8_t>(b);
        if (mapped < 0x80) return static_cast<uint8_t>(mapped);
        for (int k = 0; k < 128; ++k)
            if (own[k] == mapped) return static_cast<uint8_t>(0x80 + k);
        return static_cast<uint8_t>(b);
    }

    uint8_t MapByte(int b, bool upper)
    {
        const UChar32 c = decode_[b];
        // A substitute, or a byte that decodes to ASCII other than itself, is never rewritten.
        if (c == 0xFFFD || (c < 0x80 && c != b)) return static_cast<uint8_t>(b);
        const UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
        if (mapped == c) return static_cast<uint8_t>(b);
        char out[8];
        int32_t length = 0;
        // Only a mapped character that encodes to one byte and decodes back unchanged enters the
        // table.
        if (!EncodeOne(mapped, out, sizeof out, length) || length != 1) return static_cast<uint8_t>(b);
        return static_cast<uint8_t>(out[0]);
    }

    // A character is replaced only when its mapped form encodes to as many bytes as it had, so a
    // two-byte character whose counterpart takes one byte stays unchanged.
    void MapCaseMultiByte(char* text, size_t length, bool upper)
    {
        size_t pos = 0;
        while (pos < length) {
            const char* source = text + pos;
            ucnv_resetToUnicode(converter_.get());
            UErrorCode status = U_ZERO_ERROR;
            const UChar32 c = ucnv_getNextUChar(converter_.get(), &source, text + length, &status);
            size_t charLength = static_cast<size_t>(source - (text + pos));
            // Bytes that do not decode are skipped; advancing at least one byte keeps the loop
            // from stalling on a zero-length step.
            if (U_FAILURE(status) || charLength == 0) {
                pos += charLength == 0 ? 1 : charLength;
                continue;
            }
            const UChar32 mapped = upper ? u_toupper(c) : u_tolower(c);
            if (mapped != c) {
                char out[8];
                int32_t outLength = 0;
                if (EncodeOne(mapped, out, sizeof out, outLength) && static_cast<size_t>(outLength) == charLength)
                    std::copy(out, out + outLength, text + pos);
            }
            pos += charLength;
        }
    }

    int codePage_;
    ConverterPtr converter_;
    bool singleByte_ = true;
    char16_t decode_[256];
    uint8_t upper_[256];
    uint8_t lower_[256];
};

// A per-thread list searched linearly; at eight entries the earliest inserted is destroyed to make
// room, since lookups never reorder the list.
CodePageText& CodePageTextFor(int codePage)
{
    thread_local std::vector<std::unique_ptr<CodePageText>> cache;
    for (auto& entry : cache)
        if (entry->CodePage() == codePage) return *entry;
    if (cache.size() >= kCacheLimit) cache.erase(cache.begin());
    cache.push_back(std::make_unique<CodePageText>(codePage));
    return *cache.back();
}

struct CollatorEntry {
    uint32_t lcid;
    bool ignoreCase;
    int codePage;  // the locale's ANSI code page
    CollatorPtr collator;
    // Distinct texts of printable ASCII never collate equal.
    bool asciiExact;
};

// Keyed by LCID and ignoreCase because the strength differs: secondary drops case differences,
// tertiary keeps them. An LCID with no ICU name gets a collator opened with an empty name, and its
// code pages are looked up as for en_US.
CollatorEntry& CollatorFor(uint32_t lcid, bool ignoreCase)
{
    thread_local std::vector<std::unique_ptr<CollatorEntry>> cache;
    for (auto& entry : cache)
        if (entry->lcid == lcid && entry->ignoreCase == ignoreCase) return *entry;
    const std::string localeName = LocaleNameOf(lcid);
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(localeName.c_str(), &status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        collator.reset(ucol_open("", &status));
    }
    ucol_setStrength(collator.get(), ignoreCase ? UCOL_SECONDARY : UCOL_TERTIARY);
    int ansi = 1252, oem = 850;
    WindowsCodePagesForLocale(localeName.empty() ? std::string("en_US") : localeName, ansi, oem);
    if (cache.size() >= kCacheLimit) cache.erase(cache.begin());
    UErrorCode attributeStatus = U_ZERO_ERROR;
    const bool keepsPunctuation =
        ucol_getAttribute(collator.get(), UCOL_ALTERNATE_HANDLING, &attributeStatus) == UCOL_NON_IGNORABLE;
    // The shortcut needs a case-sensitive collator with non-ignorable alternate handling, so
    // spaces and punctuation weigh like letters; a failed attribute query leaves it off.
    const bool asciiExact = !ignoreCase && keepsPunctuation && U_SUCCESS(attributeStatus);
    cache.push_back(
        std::make_unique<CollatorEntry>(CollatorEntry{lcid, ignoreCase, ansi, std::move(collator), asciiExact}));
    return *cache.back();
}

}  // namespace

int CompareLocaleText(uint32_t lcid, int codePage, bool ignoreCase, std::string_view a, std::string_view b)
{
    CollatorEntry& entry = CollatorFor(lcid, ignoreCase);
    CodePageText& text = CodePageTextFor(codePage);
    // Per-thread buffers spare an allocation on each comparison; ICU's -1, 0 or 1 is returned as
    // it is.
    thread_local std::u16string left, right;
    text.Decode(a, left);
    text.Decode(b, right);
    return ucol_strcoll(entry.collator.get(), reinterpret_cast<const UChar*>(left.data()),
                        static_cast<int32_t>(left.size()), reinterpret_cast<const UChar*>(right.data()),
                        static_cast<int32_t>(right.size()));
}

bool LocaleTextEqual(uint32_t lcid, int codePage, bool ignoreCase, std::string_view a, std::string_view b)
{
    // Identical bytes are equal under any collation. When both texts are printable ASCII, the
    // collation keeps such characters apart and the code page keeps ASCII, differing bytes cannot
    // collate equal, so abc against abd answers false without decoding.
    if (a == b) return true;
    if (IsPrintableAscii(a) && IsPrintableAscii(b) && CollatorFor(lcid, ignoreCase).asciiExact &&
        KeepsPrintableAscii(codePage))
        return false;
    return CompareLocaleText(lcid, codePage, ignoreCase, a, b) == 0;
}

bool AsciiTextsCollateApart(uint32_t lcid, bool ignoreCase) { return CollatorFor(lcid, ignoreCase).asciiExact; }

int CompareLocaleText(uint32_t lcid, bool ignoreCase, std::string_view a, std::string_view b)
{
    return CompareLocaleText(lcid, CollatorFor(lcid, ignoreCase).codePage, ignoreCase, a, b);
}

void UpperCaseText(int codePage, char* text, size_t length) { CodePageTextFor(codePage).MapCase(text, length, true); }
void LowerCaseText(int codePage, char* text, size_t length) { CodePageTextFor(codePage).MapCase(text, length, false); }
void UpperCaseAnsi(char* text, size_t length) { UpperCaseText(AnsiCodePage(), text, length); }
void LowerCaseAnsi(char* text, size_t length) { LowerCaseText(AnsiCodePage(), text, length); }

std::vector<uint32_t> EnumerateInstalledLocales()
{
    std::vector<uint32_t> result;
    const int32_t count = uloc_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        // uloc_getLCID gives 0 for a locale with no LCID; several ICU locales can share one LCID,
        // hence the sort and unique.
        const uint32_t lcid = uloc_getLCID(uloc_getAvailable(i));
        if (lcid != 0) result.push_back(lcid);
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

}  // namespace dbf
