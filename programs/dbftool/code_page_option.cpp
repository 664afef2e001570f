/*
 * Turns --codepage text into a language driver id and recognizes UTF-8 names. A parsed number is
 * looked up first in kMarks, then by scanning every driver id for one that LanguageCodePage maps
 * to it, with the table format's range preferred; NamesUtf8 defers to CodePageFromLabel.
 */
#include "code_page_option.h"

#include "commands.h"
#include "storage/code_page_file.h"
#include "storage/language_drivers.h"

#include <charconv>

namespace dbftool {

namespace {

// The marks other programs write for these code pages (one each).
struct CodePageMark {
    int codePage;
    uint8_t id;
};

constexpr CodePageMark kMarks[] = {
    {437, 0x01},   {850, 0x02},   {1252, 0x03},  {10000, 0x04}, {852, 0x64},   {866, 0x65},
    {865, 0x66},   {861, 0x67},   {895, 0x68},   {620, 0x69},   {737, 0x6A},   {857, 0x6B},
    {950, 0x78},   {949, 0x79},   {936, 0x7A},   {932, 0x7B},   {874, 0x7C},   {1255, 0x7D},
    {1256, 0x7E},  {10007, 0x96}, {10029, 0x97}, {10006, 0x98}, {1250, 0xC8},  {1251, 0xC9},
    {1254, 0xCA},  {1253, 0xCB},
};

bool InDbaseRange(int id) { return id >= 0x05 && id <= 0x5D; }

}  // namespace

uint8_t LanguageDriverForCodePage(const std::string& text, dbf::TableFormat format)
{
    int codePage = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), codePage);
    // The whole text must parse as a positive number: "850x", " 850", "0" and an empty text all
    // raise.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || codePage <= 0)
        throw UsageError("--codepage needs a code page number, not \"" + text + "\"");
    for (const CodePageMark& mark : kMarks)
        if (mark.codePage == codePage) return mark.id;
    // Code pages without a mark of their own: a driver of the format's range first.
    const bool foxPro = format == dbf::TableFormat::tfFoxPro;
    int other = 0;
    // For a FoxPro table the first id outside 0x05..0x5D wins, for other formats the first inside
    // it. The first id of the other range is kept in case nothing better turns up: if the only
    // driver for the page were 0x10, a FoxPro table would still get 0x10.
    for (int id = 1; id < 256; ++id) {
        if (dbf::LanguageCodePage(static_cast<uint8_t>(id)) != codePage) continue;
        if (InDbaseRange(id) != foxPro) return static_cast<uint8_t>(id);
        if (other == 0) other = id;
    }
    if (other != 0) return static_cast<uint8_t>(other);
    throw UsageError("no language driver states code page " + text);
}

bool NamesUtf8(const std::string& text) { return dbf::CodePageFromLabel(text) == dbf::kUtf8CodePage; }

}  // namespace dbftool
