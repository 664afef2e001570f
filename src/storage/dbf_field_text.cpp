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

bool ParseOtherWholeNumberText(const char* text, int length, int64_t min, int64_t max, int64_t& value)
{
    value = 0;
    if (!text || length <= 0) return true;
    const std::string_view view(text, static_cast<size_t>(length));
    int64_t whole = 0;
    if (TryStrToInt64(view, whole)) {
        if (whole < min || whole > max) return false;
        value = whole;
        return true;
    }
    double number = 0;
    if (!TryTextToFloat(view, number)) return true;
    const double rounded = std::round(number);
    // min is a power of two, so -min is max + 1 exactly.
    if (!(rounded >= static_cast<double>(min) && rounded < -static_cast<double>(min))) return false;
    value = static_cast<int64_t>(rounded);
    return true;
}

double ParseDecimalText(const char* text, int length)
{
    if (!text || length <= 0) return 0;
    double value = 0;
    return TryTextToFloat(std::string_view(text, static_cast<size_t>(length)), value) ? value : 0;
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
