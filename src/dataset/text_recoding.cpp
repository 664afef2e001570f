#include "dataset/text_recoding.h"

#include "platform/code_pages.h"
#include "platform/error_messages.h"
#include "platform/exception.h"
#include "platform/utf8.h"

namespace dbf {

namespace {


// The character that starts at text[at] (a surrogate pair taken whole) in UTF-8.
std::string CharacterAt(std::u16string_view text, size_t at)
{
    uint32_t c = text[at];
    if (c >= 0xD800 && c < 0xDC00 && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] < 0xE000)
        c = 0x10000 + ((c - 0xD800) << 10) + (text[at + 1] - 0xDC00u);
    std::string out;
    AppendUtf8(out, c);
    return out;
}

}  // namespace

TextRecoder::TextRecoder(int fromCodePage, int toCodePage)
    : from_(fromCodePage), to_(toCodePage), usable_(IsCodePageAvailable(fromCodePage) && IsCodePageAvailable(toCodePage))
{
}

std::string TextRecoder::Recode(std::string_view bytes, const std::string& fieldName) const
{
    if (Same() || (IsPrintableAscii(bytes) && KeepsPrintableAscii(from_) && KeepsPrintableAscii(to_)))
        return std::string(bytes);
    const std::u16string text = DecodeCodePage(from_, bytes);
    std::string converted = EncodeCodePage(to_, text);
    // A character the target lacks comes back as another one (a best fit
    // or the substitute): the first place where the round trip differs.
    const std::u16string back = DecodeCodePage(to_, converted);
    if (back != text) {
        size_t at = 0;
        while (at < text.size() && at < back.size() && text[at] == back[at]) ++at;
        if (at >= text.size()) at = text.size() - 1;
        throw DatabaseError(msg::kNoSuchCharacter, fieldName.c_str(), CharacterAt(text, at).c_str(), to_);
    }
    return converted;
}

}  // namespace dbf
