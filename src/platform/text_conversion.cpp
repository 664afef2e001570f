/*
 * Parses integers and decimals from text and formats doubles as fixed-point or exponent text
 * without the locale or the heap. Both integer widths share one range-checked accumulator, and
 * float parsing checks the shape by hand before std::from_chars converts. FormatDecimalNumber
 * writes fixed notation when the integer part fits integerDigits and otherwise calls
 * FormatExponent; both pass halfway values through TiesAway first, so ties round away from zero.
 */
#include "platform/text_conversion.h"

#include "platform/error_messages.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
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
    // Reached with no digit left: an empty text, blanks only, a lone sign or a bare prefix such as
    // "$" or "0x" fails here.
    if (i >= text.size()) return false;
    // The negative limit is |min| computed without overflow: for min = -2147483648, -(min + 1) is
    // 2147483647, plus 1 gives 2147483648.
    const uint64_t limit = negative ? static_cast<uint64_t>(-(min + 1)) + 1 : static_cast<uint64_t>(max);
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? HexDigit(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) return false;
        // Tests magnitude * base + d <= limit before computing it, so the unsigned value never
        // wraps: with limit 2147483647 and d = 8, magnitude 214748364 exceeds (2147483647 - 8) /
        // 10 = 214748363, so "2147483648" is refused.
        if (magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // Negating magnitude - 1 and then subtracting 1 turns a magnitude of 2^63 into INT64_MIN
    // without ever forming +2^63 as int64_t.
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
        throw ConvertError(msg::kInvalidInteger, std::string(UpToZero(text)).c_str());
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
    // A digit is needed before or after the point, so "." or "-" alone fails while "5." and ".5"
    // pass the shape check.
    if (digits == 0) return FloatTextResult::BadShape;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t expDigits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++expDigits;
        if (expDigits == 0) return FloatTextResult::BadShape;
    }
    if (i != body.size()) return FloatTextResult::BadShape;
    // The sign is left out because from_chars refuses a leading '+'; it is applied to the result
    // at the end.
    const std::string_view number = body.substr(numberStart);
    double parsed = 0;
    FloatTextResult outcome = FloatTextResult::Ok;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (result.ec == std::errc::result_out_of_range) {
        const size_t mark = number.find_first_of("eE");
        // Out of range with a negative exponent counts as underflow (1e-400 gives 0); anything
        // else as overflow (1e400 gives the largest double).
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

namespace {

// Whether a (finite, positive) lies exactly halfway between two multiples of
// 10^-d: 2 * a * 10^d is an odd integer. With a = M * 2^e, M odd, that needs
// e = -(d + 1) for d >= 0, and e = q - 1 with 5^q dividing M for d = -q.
bool IsTie(double a, int d)
{
    int exponent = 0;
    const double fraction = std::frexp(a, &exponent);
    // The fraction in [0.5, 1) scaled by 2^53 is an exact integer, so a = mantissa * 2^(exponent -
    // 53); dropping trailing zero bits then makes the mantissa odd.
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    if (mantissa == 0) return false;
    int e = exponent - 53;
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    e += zeros;
    // Example: 0.125 is 1 * 2^-3, so with d = 2 the test e == -3 holds, as 0.125 lies halfway
    // between 0.12 and 0.13.
    if (d >= 0) return e == -(d + 1);
    const int q = -d;
    // No q above 22 can tie, since 5^23 exceeds any 53-bit mantissa; the bound also keeps the
    // power loop inside uint64_t.
    if (e != q - 1 || q > 22) return false;
    uint64_t power = 1;
    for (int i = 0; i < q; ++i) power *= 5;
    return mantissa % power == 0;
}

// The correctly rounded text rounds ties to even; a tie is formatted from
// the next double up instead, which rounds it away from zero.
double TiesAway(double a, int d) { return IsTie(a, d) ? std::nextafter(a, HUGE_VAL) : a; }

// The decimal exponent of a's first significant digit (a > 0).
int DecimalExponent(double a)
{
    char buffer[40];
    // Seventeen significant digits in scientific form give the leading digit's exponent; a '+'
    // after 'e' is skipped since from_chars refuses it.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 17);
    const char* e = static_cast<const char*>(std::memchr(buffer, 'e', static_cast<size_t>(result.ptr - buffer)));
    int exponent = 0;
    if (e) std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
    return exponent;
}

int WriteText(char* out, const char* text, int length)
{
    std::memcpy(out, text, static_cast<size_t>(length));
    return length;
}

// d[.ddd]E<exponent> with as many mantissa digits as fit maxLength.
int FormatExponent(char* out, bool negative, double a, int maxLength)
{
    const int estimate = DecimalExponent(a);
    // Tries the most mantissa digits first and keeps the first text that fits: 1.2345e25 with
    // maxLength 6 is too long until two digits give "1.2E25".
    for (int digits = 17; digits >= 1; --digits) {
        char buffer[48];
        // With `digits` significant digits after a leading digit at 10^estimate, the last kept
        // digit sits at 10^-(digits - 1 - estimate).
        const double rounded = TiesAway(a, digits - 1 - estimate);
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::scientific, digits - 1);
        const char* e = static_cast<const char*>(std::memchr(buffer, 'e', static_cast<size_t>(result.ptr - buffer)));
        if (!e) continue;
        int mantissaLength = static_cast<int>(e - buffer);
        if (std::memchr(buffer, '.', static_cast<size_t>(mantissaLength))) {
            while (buffer[mantissaLength - 1] == '0') --mantissaLength;
            if (buffer[mantissaLength - 1] == '.') --mantissaLength;
        }
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), result.ptr, exponent);
        char exponentText[8];
        const int exponentLength =
            static_cast<int>(std::to_chars(exponentText, exponentText + sizeof exponentText, exponent).ptr - exponentText);
        const int length = (negative ? 1 : 0) + mantissaLength + 1 + exponentLength;
        if (length > maxLength) continue;
        int n = 0;
        if (negative) out[n++] = '-';
        n += WriteText(out + n, buffer, mantissaLength);
        out[n++] = 'E';
        n += WriteText(out + n, exponentText, exponentLength);
        return n;
    }
    // Reached when even one digit with its exponent is too long: 1e25 needs "1E25", 4 characters,
    // so maxLength 3 writes "***".
    std::memset(out, '*', static_cast<size_t>(maxLength));
    return maxLength;
}

}  // namespace

int FormatDecimalNumber(char* out, double value, int decimals, int integerDigits, int maxLength)
{
    if (std::isnan(value)) return WriteText(out, "NAN", 3);
    if (std::isinf(value)) return value < 0 ? WriteText(out, "-INF", 4) : WriteText(out, "INF", 3);
    decimals = std::clamp(decimals, 0, 18);
    integerDigits = std::clamp(integerDigits, 1, 18);
    maxLength = std::clamp(maxLength, 1, kNumberTextCapacity - 1);
    const bool negative = value < 0;
    const double a = std::fabs(value);
    // Zero has no significant digit; exponent 0 is below every integerDigits (at least 1), so zero
    // always takes the fixed form.
    const int exponent = a != 0 ? DecimalExponent(a) : 0;
    if (exponent < integerDigits) {
        // Digits past the 18th significant one are written as 0.
        const int kept = std::min(decimals, 17 - exponent);
        char body[kNumberTextCapacity];
        const auto result =
            std::to_chars(body, body + sizeof body, TiesAway(a, kept), std::chars_format::fixed, kept);
        int n = static_cast<int>(result.ptr - body);
        const char* point = static_cast<const char*>(std::memchr(body, '.', static_cast<size_t>(n)));
        const int integerLength = point ? static_cast<int>(point - body) : n;
        // Rounding can carry into one more integer digit: 9.99 at one decimal gives "10.0", too
        // long for integerDigits 1, so the exponent form is written.
        if (result.ec == std::errc() && integerLength <= integerDigits) {
            if (decimals > kept) {
                // With kept 0 to_chars wrote no point, so one is added before the padding zeros:
                // 1e17 with 2 decimals becomes "100000000000000000.00".
                if (kept == 0) body[n++] = '.';
                std::memset(body + n, '0', static_cast<size_t>(decimals - kept));
                n += decimals - kept;
            }
            bool nonZero = false;
            // Only a digit 1 to 9 counts, so -0.001 at two decimals is written "0.00" with no
            // minus sign.
            for (int i = 0; i < n && !nonZero; ++i) nonZero = body[i] >= '1' && body[i] <= '9';
            int length = 0;
            if (negative && nonZero) out[length++] = '-';
            return length + WriteText(out + length, body, n);
        }
    }
    return FormatExponent(out, negative, a, maxLength);
}

}  // namespace dbf
