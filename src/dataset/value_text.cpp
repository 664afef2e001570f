/*
 * Turns numbers, money amounts, dates and times into text and back, with "." as the decimal point
 * and ISO dates regardless of locale. Each parser trims blanks and tabs, then reads digits by
 * hand; ParseWhole accepts a date or time only when its reader consumes the whole trimmed text,
 * and it writes the result only on success. Doubles are formatted with std::to_chars. Currency, an
 * int64 scaled by 10,000, is printed and parsed with integer arithmetic, with a double route for
 * forms such as exponents. Dates and times are split and built with DecodeDate/DecodeTime and
 * TryEncodeDate/TryEncodeTime.
 */
#include "dataset/value_text.h"

#include "platform/text_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace dbf {

namespace {

// Only spaces and tabs are removed, not other whitespace, so "12\n" fails every parser.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Reads 1..maxDigits decimal digits at pos.
bool ReadDigits(std::string_view text, size_t& pos, int maxDigits, int& value)
{
    // Stops after maxDigits even if more digits follow, leaving pos on the next digit. value is
    // reset to 0 even when no digit is found and the function returns false.
    int count = 0;
    value = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    return count > 0;
}

bool ParseDate(std::string_view text, size_t& pos, DateTime& value)
{
    int year = 0, month = 0, day = 0;
    const size_t start = pos;
    // Reads up to 8 digits first. "20240301" yields exactly 8 digits with no '-' after them, so it
    // splits into day 1, month 3, year 2024. "2024-03-01" stops after 4 digits, so pos is rewound
    // and the dashed form is read.
    if (!ReadDigits(text, pos, 8, year)) return false;
    if (pos - start == 8 && (pos >= text.size() || text[pos] != '-')) {
        // YYYYMMDD
        day = year % 100;
        month = year / 100 % 100;
        year /= 10000;
    } else {
        pos = start;
        if (!ReadDigits(text, pos, 4, year) || pos >= text.size() || text[pos] != '-') return false;
        ++pos;
        if (!ReadDigits(text, pos, 2, month) || pos >= text.size() || text[pos] != '-') return false;
        ++pos;
        if (!ReadDigits(text, pos, 2, day)) return false;
    }
    // Success depends only on TryEncodeDate accepting the three numbers.
    return TryEncodeDate(year, month, day, value);
}

bool ParseTime(std::string_view text, size_t& pos, DateTime& value)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    // Hour and minute are required. Seconds are optional, and a fraction is read only after
    // seconds.
    if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos] != ':') return false;
    ++pos;
    if (!ReadDigits(text, pos, 2, minute)) return false;
    if (pos < text.size() && text[pos] == ':') {
        ++pos;
        if (!ReadDigits(text, pos, 2, second)) return false;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const size_t start = pos;
            if (!ReadDigits(text, pos, 3, msec)) return false;
            // Scales the fraction to milliseconds by the digits it had: ".5" becomes 500 and ".05"
            // becomes 50. A fourth fraction digit stays unread, so ParseWhole then rejects the
            // text.
            for (size_t n = pos - start; n < 3; ++n) msec *= 10;
        }
    }
    return TryEncodeTime(hour, minute, second, msec, value);
}

// Parses the whole trimmed text with one of the readers above; value is left as it was on failure.
bool ParseWhole(std::string_view text, bool (*parse)(std::string_view, size_t&, DateTime&), DateTime& value)
{
    text = Trim(text);
    size_t pos = 0;
    DateTime parsed = 0;
    // Parses into a local, so a failure or trailing text leaves the caller's value untouched.
    if (!parse(text, pos, parsed) || pos != text.size()) return false;
    value = parsed;
    return true;
}

}  // namespace

Currency Currency::FromDouble(double value)
{
    // Rounds to the nearest 1/10000, with halves going away from zero: 1.23456 gives 12345.6, then
    // 12346. NaN gives zero, and values beyond the int64 range saturate at its ends.
    const double scaled = std::round(value * 10000.0);
    if (std::isnan(scaled)) return {};
    if (scaled >= 9223372036854775807.0) return {std::numeric_limits<int64_t>::max()};
    if (scaled <= -9223372036854775808.0) return {std::numeric_limits<int64_t>::min()};
    return {static_cast<int64_t>(scaled)};
}

std::string FloatToStr(double value, int precision)
{
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    char buffer[64];
    // The precision is clamped to 2..15 significant digits. The general format switches to
    // exponent form per printf %g rules.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, std::clamp(precision, 2, 15));
    std::string text(buffer, result.ptr);
    const size_t e = text.find('e');
    if (e == std::string::npos) return text;
    // "1.5e+20" -> "1.5E20", "1e-05" -> "1E-5".
    std::string exponent = text.substr(e + 1);
    std::string sign;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        if (exponent[0] == '-') sign = "-";
        exponent.erase(0, 1);
    }
    while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
    return text.substr(0, e) + "E" + sign + exponent;
}

std::string FloatToStrFixed(double value, int decimals)
{
    // Infinities and NaN get the general text. If the fixed text does not fit the 400-byte buffer
    // (a huge value with many decimals), to_chars reports an error and the general form is
    // returned instead.
    if (!std::isfinite(value)) return FloatToStr(value);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return FloatToStr(value);
    return std::string(buffer, result.ptr);
}

std::string CurrToStr(Currency value)
{
    const bool negative = value.scaled < 0;
    // Negating in unsigned arithmetic keeps INT64_MIN from overflowing. For example, -125000 gives
    // magnitude 125000, which prints as "-12" plus the fraction "5".
    const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value.scaled) : static_cast<uint64_t>(value.scaled);
    std::string text = negative ? "-" : "";
    text += std::to_string(magnitude / 10000);
    std::string fraction = std::to_string(magnitude % 10000);
    // Pads the remainder to 4 digits before the zeros are trimmed: 120005 has remainder 5, giving
    // "0005" and the text "12.0005".
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

namespace {

// Writes value as exactly `width` digits (zeros in front), or more when it needs them.
void AppendDigits(std::string& text, int value, int width)
{
    char digits[12];
    int n = 0;
    // The buffer holds the up to 10 digits of an unsigned 32-bit value. The sign comes before the
    // padding, so -5 at width 4 gives "-0005".
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) text += '-';
    for (int i = n; i < width; ++i) text += '0';
    while (n > 0) text += digits[--n];
}

}  // namespace

std::string DateToStr(DateTime value)
{
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    std::string text;
    text.reserve(10);
    // Years past 9999 get more than 4 digits rather than being cut.
    AppendDigits(text, year, 4);
    text += '-';
    AppendDigits(text, month, 2);
    text += '-';
    AppendDigits(text, day, 2);
    return text;
}

std::string TimeToStr(DateTime value)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    // Milliseconds are decoded but not printed.
    DecodeTime(value, hour, minute, second, msec);
    std::string text;
    text.reserve(8);
    AppendDigits(text, hour, 2);
    text += ':';
    AppendDigits(text, minute, 2);
    text += ':';
    AppendDigits(text, second, 2);
    return text;
}

std::string DateTimeToStr(DateTime value)
{
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(value, hour, minute, second, msec);
    // Milliseconds count toward "not midnight", but TimeToStr drops them. A value at 00:00:00.500
    // therefore prints as the date followed by "00:00:00".
    if (hour == 0 && minute == 0 && second == 0 && msec == 0) return DateToStr(value);
    return DateToStr(value) + " " + TimeToStr(value);
}

bool TryStrToFloat(std::string_view text, double& value)
{
    text = Trim(text);
    // Text that is empty after trimming is rejected before reaching TryTextToFloat.
    if (text.empty()) return false;
    return TryTextToFloat(text, value);
}

bool TryStrToCurr(std::string_view text, Currency& value)
{
    text = Trim(text);
    size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    uint64_t units = 0;
    int digits = 0;
    bool exact = true;
    // digits counts both integer and fraction digits, so ".5" and "5." are both accepted, while a
    // lone sign is not. Once the integer part has grown past 922337203685477, any further digit
    // clears exact.
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
        if (units > 922337203685477ull) exact = false;
        units = units * 10 + static_cast<uint64_t>(text[pos] - '0');
    }
    uint64_t fraction = 0;
    int fractionDigits = 0;
    bool roundUp = false;
    if (pos < text.size() && text[pos] == '.') {
        for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++digits) {
            // The first four fraction digits are kept, the fifth decides rounding, and later ones
            // are ignored. "1.23456" keeps 2345, and the '6' rounds it up.
            if (fractionDigits < 4) {
                fraction = fraction * 10 + static_cast<uint64_t>(text[pos] - '0');
                ++fractionDigits;
            } else if (fractionDigits == 4) {
                roundUp = text[pos] >= '5';
                ++fractionDigits;
            }
        }
    }
    if (digits > 0 && pos == text.size() && exact) {
        // Scales a short fraction to four places: "1.5" has fraction 5 after 1 digit, which
        // becomes 5000. The total is then 1*10000 + 5000 = 15000.
        for (int i = std::min(fractionDigits, 4); i < 4; ++i) fraction *= 10;
        const uint64_t magnitude = units * 10000 + fraction + (roundUp ? 1 : 0);
        // A negative amount may reach 2^63, because INT64_MIN has no positive counterpart.
        // Computing 0 - magnitude then yields exactly INT64_MIN.
        const uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
        if (magnitude <= limit) {
            value.scaled = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
            return true;
        }
        return false;
    }
    // Exponent forms and the like go through the double.
    double number = 0;
    // Exponent forms such as "1.5E3" land here and give 1500, which is scaled to 15000000.
    // Magnitudes of 922337203685477 or more are refused.
    if (!TryStrToFloat(text, number) || std::fabs(number) >= 922337203685477.0) return false;
    value = Currency::FromDouble(number);
    return true;
}

bool TryStrToDate(std::string_view text, DateTime& value)
{
    return ParseWhole(text, ParseDate, value);
}

bool TryStrToTime(std::string_view text, DateTime& value)
{
    return ParseWhole(text, ParseTime, value);
}

bool TryStrToDateTime(std::string_view text, DateTime& value)
{
    text = Trim(text);
    size_t pos = 0;
    DateTime date = 0;
    // If the text is not a date, it is parsed afresh as a time alone. "13:05" reads year 13, meets
    // ':' instead of '-', and falls through to TryStrToTime.
    if (!ParseDate(text, pos, date)) return TryStrToTime(text, value);
    if (pos == text.size()) {
        value = date;
        return true;
    }
    if (text[pos] != ' ' && text[pos] != 'T') return false;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == 'T')) ++pos;
    DateTime time = 0;
    if (!ParseTime(text, pos, time) || pos != text.size()) return false;
    // For a negative date the time is subtracted, so the time moves the value further from zero.
    value = date >= 0 ? date + time : date - time;
    return true;
}

}  // namespace dbf
