#include "platform/code_page_coverage.h"

#include "platform/code_pages.h"

namespace dbf {

std::u16string CharacterUnits(char32_t character)
{
    if (character < 0x10000) return std::u16string(1, static_cast<char16_t>(character));
    const char32_t v = character - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

std::optional<char32_t> FirstCharacterNotHeld(int codePage, std::u16string_view text)
{
    if (text.empty()) return std::nullopt;
    // The usual case, every character held, costs one conversion each way.
    if (DecodeCodePage(codePage, EncodeCodePage(codePage, text)) == text) return std::nullopt;
    if (!IsCodePageAvailable(codePage)) return std::nullopt;
    char32_t first = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t character = text[i];
        size_t units = 1;
        if (character >= 0xD800 && character < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            character = 0x10000 + ((character - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            units = 2;
        }
        if (i == 0) first = character;
        const std::u16string_view one = text.substr(i, units);
        if (DecodeCodePage(codePage, EncodeCodePage(codePage, one)) != one) return character;
        i += units;
    }
    // Each character alone is held, only not together (a shifting code
    // page): the text as a whole is not.
    return first;
}

}  // namespace dbf
