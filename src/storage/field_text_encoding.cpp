/*
 * Converts text into the bytes of a table's code page for a named field, refusing any character
 * that code page cannot hold. Both entry points first return their input unchanged when it is
 * printable ASCII and every code page involved keeps such text. Otherwise the text is turned into
 * UTF-16, CheckHeld raises DbfError at the first character the target cannot hold, and only then
 * is the text encoded.
 */
#include "storage/field_text_encoding.h"

#include "platform/code_page_coverage.h"
#include "platform/code_pages.h"
#include "platform/exception.h"
#include "storage/dbf_errors.h"

#include <optional>

namespace dbf {

namespace {

// shown renders the refused character for the message, either as UTF-8 or in the source code page;
// shownCodePage is passed to it, and AsUtf8 ignores it.
void CheckHeld(const std::string& fieldName, int codePage, std::u16string_view text,
               std::string (*shown)(int, const std::u16string&), int shownCodePage)
{
    const std::optional<char32_t> missing = FirstCharacterNotHeld(codePage, text);
    if (!missing) return;
    const std::string character = shown(shownCodePage, CharacterUnits(*missing));
    throw DbfError(msg::kCharacterNotHeld, character.c_str(), static_cast<unsigned>(*missing),
                          fieldName.c_str(), codePage);
}

std::string AsUtf8(int, const std::u16string& units)
{
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate followed by a unit joins it into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size()) c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        // One to four bytes by range: U+00E9 becomes C3 A9, and U+1F600 becomes four bytes.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string InCodePage(int codePage, const std::u16string& units) { return EncodeCodePage(codePage, units); }

std::u16string Utf8Units(std::string_view utf8)
{
    // Well-formed input is assumed (the callers check it); a broken
    // sequence gives U+FFFD.
    std::u16string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        // The lead byte fixes the length: 110xxxxx two, 1110xxxx three, 11110xxx four; a stray
        // continuation byte or a sequence cut off by the end gives 0.
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        // The lead byte keeps its low 5, 4 or 3 bits for lengths 2, 3 and 4 (0x3F shifted right by
        // one, two or three).
        char32_t c = length == 1 ? b : b & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
        out += CharacterUnits(c);
        i += static_cast<size_t>(length);
    }
    return out;
}

}  // namespace

std::string Utf8ToFieldText(const std::string& fieldName, int codePage, std::string_view utf8)
{
    // Shortcut: printable ASCII needs neither the check nor the conversion.
    if (IsPrintableAscii(utf8) && KeepsPrintableAscii(codePage)) return std::string(utf8);
    CheckHeld(fieldName, codePage, Utf8Units(utf8), AsUtf8, 0);
    return Utf8ToCodePage(codePage, utf8);
}

std::string TranslateFieldText(const std::string& fieldName, int fromCodePage, int toCodePage, std::string_view bytes)
{
    // The same code page on both sides, or ASCII both keep, needs no translation.
    if (fromCodePage == toCodePage ||
        (IsPrintableAscii(bytes) && KeepsPrintableAscii(fromCodePage) && KeepsPrintableAscii(toCodePage)))
        return std::string(bytes);
    const std::u16string text = DecodeCodePage(fromCodePage, bytes);
    CheckHeld(fieldName, toCodePage, text, InCodePage, fromCodePage);
    return EncodeCodePage(toCodePage, text);
}

}  // namespace dbf
