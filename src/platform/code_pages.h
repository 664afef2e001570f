// The system's code pages and user locale, and text conversion between
// Windows code pages through ICU converters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dbf {

struct SystemLocaleSettings {
    int ansiCodePage = 1252;     // GetACP
    int oemCodePage = 437;       // GetOEMCP
    uint32_t lcid = 0x0409;      // GetUserDefaultLCID
    std::string localeName = "en_US";
};

// Derives the settings from the values of LC_ALL, LC_CTYPE and LANG (the first
// non-empty one counts). Unset, C or POSIX means en-US.
SystemLocaleSettings DeriveLocaleSettings(const char* lcAll, const char* lcCtype, const char* lang);

// The settings of this process, derived once from its environment.
const SystemLocaleSettings& SystemLocale();
int AnsiCodePage();
int OemCodePage();
uint32_t UserDefaultLcid();

// The ANSI and OEM code pages Windows uses for a locale (ICU locale name, for
// example "de_DE"); unknown languages get 1252 and 850.
void WindowsCodePagesForLocale(const std::string& localeName, int& ansi, int& oem);

// The characters of bytes 0x80-0xFF of a code page that ICU lacks and this
// layer carries itself (620 Mazovia, 895 Kamenicky: code page 437 with other
// letters in 0x80-0xAF); null for every other code page. Bytes below 0x80 are ASCII.
const char16_t* OwnCodePageTable(int codePage);

// Whether text in the code page can be converted (an ICU converter or a table of our own).
bool IsCodePageAvailable(int codePage);
// Every code page of the candidate list that ICU can open (the installed ones).
std::vector<int> EnumerateInstalledCodePages();

// MultiByteToWideChar: bytes in the code page to UTF-16. An unavailable code page
// yields an empty result.
std::u16string DecodeCodePage(int codePage, std::string_view bytes);
// WideCharToMultiByte: UTF-16 to bytes in the code page; characters the code page
// lacks become its best-fit or substitution character.
std::string EncodeCodePage(int codePage, std::u16string_view text);
// Converts bytes from one code page to another (through UTF-16).
std::string ConvertCodePage(int fromCodePage, int toCodePage, std::string_view bytes);

std::string CodePageToUtf8(int codePage, std::string_view bytes);

// Whether the code page holds the printable ASCII characters (0x20 to 0x7E)
// as those same bytes, as every ANSI, OEM, Mac and ISO page does (EBCDIC,
// UTF-16 and the shifting encodings do not): text made only of them needs
// no conversion between two such pages, nor to UTF-8.
bool KeepsPrintableAscii(int codePage);
// Whether every byte is printable ASCII.
bool IsPrintableAscii(std::string_view bytes);
std::string Utf8ToCodePage(int codePage, std::string_view utf8);

}  // namespace dbf
