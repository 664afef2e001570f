// Appending a Unicode code point to a UTF-8 text, telling well-formed
// UTF-8 from bytes that are not, and finding where a cut text's whole
// characters end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbf {

inline void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Whether the bytes are well-formed UTF-8: no stray or cut sequences, no
// overlong forms, no encoded surrogates, nothing above U+10FFFF.
inline bool IsValidUtf8(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;   // overlong
            if (c == 0xED) high = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;   // overlong
            if (c == 0xF4) high = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (n - i < length) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < low || second > high) return false;
        for (size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The byte count of the leading sequence of UTF-8 length (1 to 4) a byte
// begins; 0 for a continuation byte or one no sequence begins with.
inline size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// The length of text without a character cut off at its end (a writer that
// cut the text to a byte width may have kept only the first bytes of the
// last character); text that ends in a whole character keeps its length.
inline size_t WholeUtf8Length(std::string_view text)
{
    const size_t n = text.size();
    // The last lead byte within the last four bytes.
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(text[n - back]);
        if ((c & 0xC0) == 0x80) continue;
        const size_t length = Utf8SequenceLength(c);
        return length > back ? n - back : n;
    }
    return n;
}

// The position after the last whole character that fits in `limit` bytes.
inline size_t Utf8CutPoint(std::string_view text, size_t limit)
{
    if (text.size() <= limit) return text.size();
    return WholeUtf8Length(text.substr(0, limit));
}

}  // namespace dbf
