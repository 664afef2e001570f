#include "storage/dbf_field_text.h"

#include "platform/text_conversion.h"

#include <algorithm>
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

double ParseDecimalText(const char* text, int length)
{
    if (!text || length <= 0) return 0;
    double value = 0;
    return TryTextToFloat(std::string_view(text, static_cast<size_t>(length)), value) ? value : 0;
}

void FormatDecimalText(int width, int decimals, char* destination, double value)
{
    if (width < 1) return;
    char text[kNumberTextCapacity];
    // Up to 18 digits before the point (width of them at most); beyond, the
    // exponent form, sized to the width.
    const int length = std::min(FormatDecimalNumber(text, value, decimals, std::min(width, 18), width), width);
    const size_t pad = static_cast<size_t>(width - length);
    std::memset(destination, ' ', pad);
    std::memcpy(destination + pad, text, static_cast<size_t>(length));
}

}  // namespace dbf
