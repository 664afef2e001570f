#include "platform/text_conversion.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace dbf {
namespace {

std::string_view UpToZero(std::string_view text)
{
    const size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a signed integer into [min, max]; the magnitude is accumulated as
// unsigned so that the most negative value is representable.
bool ParseInteger(std::string_view text, int64_t min, int64_t max, int64_t& value)
{
    text = UpToZero(text);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= text.size()) return false;
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    if (negative)
        value = magnitude == 0 ? 0 : -static_cast<int64_t>(magnitude - 1) - 1;
    else
        value = static_cast<int64_t>(magnitude);
    return true;
}

}  // namespace

bool TryStrToInt(std::string_view text, int32_t& value)
{
    int64_t v = 0;
    if (!ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view text, int64_t& value)
{
    return ParseInteger(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), value);
}

int32_t StrToInt(std::string_view text)
{
    int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw ConvertError(Format("'%s' is not a valid integer value", std::string(UpToZero(text)).c_str()));
    return value;
}

FloatTextResult ParseFloatText(std::string_view body, double& value)
{
    // Check the shape first: from_chars would also take "inf", "nan" and hex.
    size_t i = 0;
    bool negative = false;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
        negative = body[i] == '-';
        ++i;
    }
    const size_t numberStart = i;
    size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return FloatTextResult::BadShape;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return FloatTextResult::BadShape;
    }
    if (i != body.size()) return FloatTextResult::BadShape;
    const std::string_view number = body.substr(numberStart);
    double parsed = 0;
    FloatTextResult outcome = FloatTextResult::Ok;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        const size_t mark = number.find_first_of("eE");
        const bool tiny = mark != std::string_view::npos && mark + 1 < number.size() && number[mark + 1] == '-';
        parsed = tiny ? 0.0 : std::numeric_limits<double>::max();
        outcome = FloatTextResult::OutOfRange;
    } else if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
        return FloatTextResult::BadShape;
    }
    value = negative ? -parsed : parsed;
    return outcome;
}

bool TryTextToFloat(std::string_view text, double& value)
{
    text = UpToZero(text);
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    // Underflow reads as 0, overflow as the largest magnitude.
    return ParseFloatText(text.substr(begin, end - begin), value) != FloatTextResult::BadShape;
}

std::string FloatToTextFixed(double value, int precision, int digits)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    if (digits < 0) digits = 0;
    if (digits > 18) digits = 18;
    char buffer[512];
    // Round to the wanted number of significant digits to learn the exponent.
    std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    const char* e = std::strchr(buffer, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    if (value != 0 && exponent + 1 > precision) {
        // Too many integer digits: general scientific form, e.g. "1.5E25".
        std::string mantissa(buffer, e ? static_cast<size_t>(e - buffer) : std::strlen(buffer));
        if (mantissa.find('.') != std::string::npos) {
            while (!mantissa.empty() && mantissa.back() == '0') mantissa.pop_back();
            if (!mantissa.empty() && mantissa.back() == '.') mantissa.pop_back();
        }
        return std::string(value < 0 ? "-" : "") + mantissa + "E" + std::to_string(exponent);
    }
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, std::fabs(value));
    std::string text(buffer);
    bool allZero = true;
    for (char c : text)
        if (c >= '1' && c <= '9') allZero = false;
    if (value < 0 && !allZero) text.insert(text.begin(), '-');
    return text;
}

}  // namespace dbf
