#include "storage/dbf_field_text.h"

#include "platform/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace dbf {

int32_t ParseIntegerText(const char* text, int length, int32_t fallback)
{
    if (!text || length <= 0) return fallback;
    int32_t value = 0;
    return TryStrToInt(std::string_view(text, static_cast<size_t>(length)), value) ? value : fallback;
}

int64_t ParseInt64Text(const char* text, int length)
{
    if (!text || length <= 0) return 0;
    int64_t value = 0;
    return TryStrToInt64(std::string_view(text, static_cast<size_t>(length)), value) ? value : 0;
}

namespace {

// Plain decimal text, [sign] digits [. digits], read exactly: the whole part
// with the first decimal digit rounding half away from zero. False when the
// text has another form; `fits` tells whether the result lies in [min, max].
bool ParsePlainDecimal(std::string_view text, int64_t min, int64_t max, int64_t& value, bool& fits)
{
    size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // The magnitude is counted up to 2^63 (min is -2^63 at its lowest); beyond, it no longer fits.
    constexpr uint64_t kLimit = 1ull << 63;
    uint64_t magnitude = 0;
    bool over = false;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        const auto digit = static_cast<uint64_t>(text[i] - '0');
        if (magnitude > (kLimit - digit) / 10) over = true;
        else magnitude = magnitude * 10 + digit;
    }
    bool roundUp = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (i < text.size() && text[i] >= '0' && text[i] <= '9') roundUp = text[i] >= '5';
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++digits;
    }
    if (i != text.size() || digits == 0) return false;
    if (roundUp) {
        if (magnitude >= kLimit) over = true;
        else ++magnitude;
    }
    const uint64_t largest = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    fits = !over && magnitude <= largest;
    if (fits) value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

bool ParseOtherWholeNumberText(const char* text, int length, int64_t min, int64_t max, int64_t& value)
{
    value = 0;
    if (!text || length <= 0) return false;
    std::string_view view(text, static_cast<size_t>(length));
    view = view.substr(0, view.find('\0'));
    while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
    while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
    bool fits = false;
    if (ParsePlainDecimal(view, min, max, value, fits)) {
        if (!fits) value = 0;
        return fits;
    }
    int64_t whole = 0;
    if (TryStrToInt64(view, whole)) {
        if (whole < min || whole > max) return false;
        value = whole;
        return true;
    }
    double number = 0;
    if (!TryTextToFloat(view, number)) return false;
    const double rounded = std::round(number);
    // min is a power of two, so -min is max + 1 exactly; the ends themselves
    // are left out, as a double there may stand for a number beyond them.
    if (!(rounded > static_cast<double>(min) && rounded < -static_cast<double>(min))) return false;
    value = static_cast<int64_t>(rounded);
    return true;
}

bool ParseDecimalText(const char* text, int length, double& value)
{
    value = 0;
    if (!text || length <= 0) return false;
    return TryTextToFloat(std::string_view(text, static_cast<size_t>(length)), value);
}

bool FormatDecimalText(int width, int decimals, char* destination, double value)
{
    if (width < 1) return false;
    char text[kNumberTextCapacity];
    int length = 0;
    if (width > 18 && std::isfinite(value) && std::fabs(value) >= 1e18 && std::fabs(value) < 1e20) {
        // Whole parts of 19 and 20 digits, which the general writer puts in
        // exponent form: doubles that large are whole numbers.
        const auto result = std::to_chars(text, text + 24, value, std::chars_format::fixed, 0);
        length = static_cast<int>(result.ptr - text);
        if (decimals > 0) {
            if (length + 1 + decimals > width) return false;
            text[length++] = '.';
            std::memset(text + length, '0', static_cast<size_t>(decimals));
            length += decimals;
        }
    } else {
        length = FormatDecimalNumber(text, value, decimals, std::min(width, 18), kNumberTextCapacity - 1);
        // The exponent form is written when the whole part needs more digits than the field has.
        if (std::isfinite(value) && std::memchr(text, 'E', static_cast<size_t>(length))) return false;
    }
    // Where the field has no room for them, the zero before the point
    // (".5" reads as "0.5" does), then zeros ending the decimals, then the
    // point, are left out: the number stays the same.
    const int zero = text[0] == '-' ? 1 : 0;
    if (length > width && length - zero > 1 && text[zero] == '0' && text[zero + 1] == '.') {
        std::memmove(text + zero, text + zero + 1, static_cast<size_t>(length - zero - 1));
        --length;
    }
    const bool point = std::memchr(text, '.', static_cast<size_t>(length)) != nullptr;
    while (point && length > width && text[length - 1] == '0') --length;
    if (point && length > width && text[length - 1] == '.') --length;
    if (length > width) return false;
    const size_t pad = static_cast<size_t>(width - length);
    std::memset(destination, ' ', pad);
    std::memcpy(destination + pad, text, static_cast<size_t>(length));
    return true;
}

}  // namespace dbf
