// Small conversions shared by the whole engine: path completion, fixed-width
// integer text, byte swaps, millisecond time stamps, code-page translation.
#pragma once

#include "platform/date_time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbf {

// Paths: both '\' and '/' separate components; drive form, UNC form and
// Linux paths beginning with '/' are absolute.
bool IsAbsolutePath(const std::string& path);
std::string WithTrailingBackslash(const std::string& text);
std::string ResolvePath(const std::string& baseDirectory, const std::string& path);
std::string ResolveFileName(const std::string& baseDirectory, const std::string& fileName);
std::string ExtractFilePath(const std::string& fileName);   // up to and including the last separator
std::string ExtractFileName(const std::string& fileName);   // after the last separator
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);
std::string ExtractFileExt(const std::string& fileName);    // ".dbf", or empty

// Right-aligned decimal text of exactly width bytes (no terminating zero).
void FormatIntPadded(int32_t value, int width, char* buffer, char pad);
void FormatInt64Padded(int width, char* buffer, char pad, int64_t value);
// Digits of the absolute value; returns how many were written.
int FormatIntDigits(int32_t value, char* buffer);
int FormatInt64Digits(char* buffer, int64_t value);

uint32_t SwapBytes32(uint32_t value);
void SwapBytes64(const uint8_t* source, uint8_t* destination);

// Milliseconds on a day scale where 1 January of year 1 is day 1.
double DateTimeToMilliseconds(DateTime value);
DateTime MillisecondsToDateTime(double milliseconds);

// Translates length bytes (-1: up to the terminating zero) from one code page
// to another into destination, which holds at least length bytes; source and
// destination may be the same buffer. Returns the length processed. Text of
// any length is converted in full; a shorter result leaves the rest of the
// destination as it was.
int TranslateText(int fromCodePage, int toCodePage, const char* source, int length, char* destination);
// The same, returning the converted bytes (which may differ in length).
std::string TranslateString(int fromCodePage, int toCodePage, std::string_view text);

// Position of the first byte equal to value within the first count bytes.
std::optional<int> ScanBytes(const void* buffer, uint8_t value, int count);

}  // namespace dbf
