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
