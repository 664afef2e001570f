/*
 * Converts between the forms the table engine stores and the forms it works with. Paths are
 * completed against a base directory and end in a backslash; integers become right-aligned
 * fixed-width text through one digit writer; byte orders are reversed; date-times become
 * millisecond counts and back; text moves between code pages. Each function stands alone, and none
 * keeps state between calls.
 */
#include "storage/dbf_common.h"
#include "platform/ascii.h"

#include "platform/byte_order.h"
#include "platform/code_pages.h"
#include "platform/paths.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace dbf {

bool IsAbsolutePath(const std::string& path)
{
    // A leading '/' is absolute by itself. The other absolute forms need two characters: a drive
    // such as "c:" (the letter is upper-cased first, so either case counts) or two leading
    // backslashes.
    if (!path.empty() && path[0] == '/') return true;
    if (path.size() < 2) return false;
    const char first = AsciiUpper(path[0]);
    if (path[1] == ':' && first >= 'A' && first <= 'Z') return true;
    return path[0] == '\\' && path[1] == '\\';
}

std::string WithTrailingBackslash(const std::string& text)
{
    // An empty text becomes a lone backslash rather than an empty string. A text that already ends
    // in either separator is returned as it is.
    if (text.empty()) return "\\";
    if (IsPathSeparator(text.back())) return text;
    return text + "\\";
}

std::string ResolvePath(const std::string& baseDirectory, const std::string& path)
{
    std::string result;
    // An absolute path is taken unchanged and is not expanded. A relative path is expanded after
    // the base directory, or by itself when the base is empty.
    if (IsAbsolutePath(path)) result = path;
    else if (baseDirectory.empty()) result = ExpandFullPath(path);
    else result = ExpandFullPath(WithTrailingBackslash(baseDirectory) + path);
    if (!result.empty()) result = WithTrailingBackslash(result);
    return result;
}

std::string ExtractFilePath(const std::string& fileName)
{
    // The scan runs back from the end, so the last separator wins. A colon counts only as the
    // second character, where it ends a drive: "C:data.dbf" gives "C:".
    for (size_t i = fileName.size(); i > 0; --i) {
        const char c = fileName[i - 1];
        if (IsPathSeparator(c) || (c == ':' && i == 2)) return fileName.substr(0, i);
    }
    return std::string();
}

std::string ExtractFileName(const std::string& fileName) { return fileName.substr(ExtractFilePath(fileName).size()); }

std::string ExtractFileExt(const std::string& fileName)
{
    const std::string name = ExtractFileName(fileName);
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension)
{
    const std::string dir = ExtractFilePath(fileName);
    std::string name = fileName.substr(dir.size());
    // Only the name part is searched for the dot, so a dot in a directory name is never taken for
    // the extension.
    const auto dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return dir + name + extension;
}

std::string ResolveFileName(const std::string& baseDirectory, const std::string& fileName)
{
    return ResolvePath(baseDirectory, ExtractFilePath(fileName)) + ExtractFileName(fileName);
}

void FormatInt64Padded(int width, char* buffer, char pad, int64_t value)
{
    if (width < 1) return;
    char digits[24];
    const int count = FormatInt64Digits(digits, value);
    const bool negative = value < 0;
    const int room = negative ? width - 1 : width;
    // Digits that do not fit are dropped from the left. Example: width 5, value -42 gives count 2,
    // room 4, shown 2, start 3, so the bytes are pad, pad, '-', "42".
    const int shown = count < room ? count : (room > 0 ? room : 0);
    // The lowest digits end at the last byte.
    const int start = width - shown;
    std::memset(buffer, pad, static_cast<size_t>(width));
    std::memcpy(buffer + start, digits + (count - shown), static_cast<size_t>(shown));
    if (negative) buffer[start - 1] = '-';
}

void FormatIntPadded(int32_t value, int width, char* buffer, char pad)
{
    FormatInt64Padded(width, buffer, pad, value);
}

int FormatInt64Digits(char* buffer, int64_t value)
{
    // Negating in unsigned arithmetic keeps the lowest int64 value from overflowing. Digits come
    // out lowest first and are then reversed: -120 gives tmp "021", buffer "120", count 3. Zero
    // still writes "0", because the loop body runs once.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    for (int i = 0; i < n; ++i) buffer[i] = tmp[n - 1 - i];
    return n;
}

int FormatIntDigits(int32_t value, char* buffer) { return FormatInt64Digits(buffer, value); }

uint32_t SwapBytes32(uint32_t value)
{
    return ((value & 0xFF) << 24) | ((value & 0xFF00) << 8) | ((value >> 8) & 0xFF00) | (value >> 24);
}

void SwapBytes64(const uint8_t* source, uint8_t* destination)
{
    uint8_t tmp[8];
    // Copying through tmp lets source and destination be the same eight bytes.
    for (int i = 0; i < 8; ++i) tmp[i] = source[7 - i];
    std::memcpy(destination, tmp, 8);
}

double DateTimeToMilliseconds(DateTime value)
{
    const TimeStamp ts = DateTimeToTimeStamp(value);
    return static_cast<double>(ts.date) * static_cast<double>(kMSecsPerDay) + ts.time;
}

DateTime MillisecondsToDateTime(double milliseconds)
{
    // Out-of-range stamps (damaged fields) give the date-time 0 rather than
    // overflowing the conversion.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1.0e15) return 0;
    const double ms = std::nearbyint(milliseconds);  // ties to even in the default rounding mode
    // floor keeps time within one day even for negative stamps. The date-time scale then carries
    // the time of day as a fraction whose sign follows the day. Example: days of kDateDelta - 1
    // and half a day of time give dayOffset -1, fraction 0.5, result -1.5.
    const double days = std::floor(ms / kMSecsPerDay);
    const double time = ms - days * kMSecsPerDay;
    const double dayOffset = days - kDateDelta;
    const double fraction = time / kMSecsPerDay;
    return dayOffset < 0 ? dayOffset - fraction : dayOffset + fraction;
}

std::string TranslateString(int fromCodePage, int toCodePage, std::string_view text)
{
    if (fromCodePage == toCodePage) return std::string(text);
    return ConvertCodePage(fromCodePage, toCodePage, text);
}

int TranslateText(int fromCodePage, int toCodePage, const char* source, int length, char* destination)
{
    if (length == -1) length = static_cast<int>(std::strlen(source));
    // A negative length other than -1 means there is nothing to translate, and the result is 0.
    if (length <= 0) return length < 0 ? 0 : length;
    // The same page, or text that both pages hold as the same bytes.
    if (fromCodePage == toCodePage ||
        (KeepsPrintableAscii(fromCodePage) && KeepsPrintableAscii(toCodePage) &&
         IsPrintableAscii(std::string_view(source, static_cast<size_t>(length))))) {
        if (source != destination) std::memmove(destination, source, static_cast<size_t>(length));
        return length;
    }
    const std::string converted =
        ConvertCodePage(fromCodePage, toCodePage, std::string_view(source, static_cast<size_t>(length)));
    // A longer conversion is cut to length bytes, so destination is never written past the size
    // the caller stated.
    const size_t n = converted.size() < static_cast<size_t>(length) ? converted.size() : static_cast<size_t>(length);
    std::memcpy(destination, converted.data(), n);
    return length;
}

std::optional<int> ScanBytes(const void* buffer, uint8_t value, int count)
{
    if (count < 1) return std::nullopt;
    const void* hit = std::memchr(buffer, value, static_cast<size_t>(count));
    if (!hit) return std::nullopt;
    return static_cast<int>(static_cast<const uint8_t*>(hit) - static_cast<const uint8_t*>(buffer));
}

}  // namespace dbf
