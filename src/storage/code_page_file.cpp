// Reading, writing and removing the code-page file beside a table, and the
// labels shapefile programs write in it.
#include "storage/code_page_file.h"

#include "platform/code_pages.h"
#include "platform/file_copy.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"
#include "storage/dbf_globals.h"
#include "storage/language_drivers.h"

#include <charconv>
#include <cstring>

namespace dbf {

namespace {

// A label is a few characters; the rest of a longer file is never read.
constexpr int64_t kLabelPrefix = 64;

std::string_view Trimmed(std::string_view text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// A whole decimal number of at most six digits; -1 otherwise.
int Number(std::string_view text)
{
    if (text.empty() || text.size() > 6) return -1;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// ISO 8859 part N as the Windows code page number (no number for the parts Windows lacks).
int IsoPart(int part)
{
    if (part >= 1 && part <= 9) return 28590 + part;
    if (part == 13) return 28603;
    if (part == 15) return 28605;
    return 0;
}

// A Windows code page number, when text can be converted in it.
int KnownCodePage(int number)
{
    if (number == kUtf8CodePage) return kUtf8CodePage;
    return number > 0 && IsCodePageAvailable(number) ? number : 0;
}

struct NamedEncoding {
    const char* name;
    int codePage;
};

constexpr NamedEncoding kNames[] = {
    {"UTF-8", kUtf8CodePage}, {"UTF8", kUtf8CodePage},   {"ANSI", 1252},         {"OEM", 437},
    {"GBK", 936},             {"GB2312", 936},           {"CP936", 936},         {"BIG5", 950},
    {"SHIFT_JIS", 932},       {"SJIS", 932},             {"SHIFT-JIS", 932},     {"EUC-KR", 949},
    {"KOI8-R", 20866},        {"KOI8-U", 21866},         {"TIS-620", 874},       {"LATIN1", 28591},
    {"US-ASCII", 20127},      {"ASCII", 20127},
};

}  // namespace

int CodePageFromLabel(std::string_view label)
{
    const std::string text = Upper(Trimmed(label));
    if (text.empty()) return 0;
    for (const NamedEncoding& named : kNames)
        if (text == named.name) return named.codePage;
    if (const int number = Number(text); number >= 0) {
        // ESRI's digits-only form of the ISO 8859 parts: 88591 .. 885915.
        if (StartsWith(text, "8859") && text.size() >= 5) return IsoPart(Number(std::string_view(text).substr(4)));
        return KnownCodePage(number);
    }
    for (const char* prefix : {"ISO-8859-", "ISO 8859-", "ISO_8859-", "ISO8859-", "ISO8859_", "ISO8859"})
        if (StartsWith(text, prefix)) return IsoPart(Number(std::string_view(text).substr(std::strlen(prefix))));
    for (const char* prefix : {"CP", "ANSI ", "WINDOWS-", "IBM"})
        if (StartsWith(text, prefix)) {
            const int number = Number(std::string_view(text).substr(std::strlen(prefix)));
            return number > 0 ? KnownCodePage(number) : 0;
        }
    if (StartsWith(text, "LDID/")) {
        const int id = Number(std::string_view(text).substr(5));
        return id > 0 && id < 256 ? LanguageCodePage(static_cast<uint8_t>(id)) : 0;
    }
    return 0;
}

std::string LabelForCodePage(int codePage)
{
    return codePage == kUtf8CodePage ? std::string("UTF-8") : std::to_string(codePage);
}

std::string CodePageFilePath(const std::string& tablePath) { return NativePath(ChangeFileExt(tablePath, ".cpg")); }

CodePageFileInfo ReadCodePageFile(const std::string& tablePath)
{
    CodePageFileInfo info;
    const std::string path = CodePageFilePath(tablePath);
    FileSystem& files = *EngineGlobals().Files;
    if (!files.IsRegularFile(path)) return info;
    char prefix[kLabelPrefix] = {};
    int64_t got = 0;
    try {
        got = files.Open(path, false, FileShare::DenyNone)->ReadAt(0, prefix, kLabelPrefix);
    } catch (const Exception&) {
        // A file that cannot be read states nothing; the language driver decides.
        return info;
    }
    if (got < 0) return info;
    info.present = true;
    info.label = std::string(Trimmed(std::string_view(prefix, static_cast<size_t>(got > 0 ? got : 0))));
    // A label fills less than the prefix; one that fills it is no label.
    info.codePage = got < kLabelPrefix ? CodePageFromLabel(info.label) : 0;
    return info;
}

void WriteCodePageFile(const std::string& tablePath, const std::string& label)
{
    const std::string text = label + "\n";
    const std::unique_ptr<File> file = EngineGlobals().Files->Create(CodePageFilePath(tablePath));
    if (file->WriteAt(0, text.data(), static_cast<int64_t>(text.size())) != static_cast<int64_t>(text.size()))
        throw DbfWriteError(msg::kWriteError);
}

void RemoveCodePageFile(const std::string& tablePath)
{
    const std::string path = CodePageFilePath(tablePath);
    FileSystem& files = *EngineGlobals().Files;
    if (files.IsRegularFile(path)) files.Remove(path);
}

void CopyCodePageFile(const std::string& sourceTable, const std::string& targetTable)
{
    const std::string source = CodePageFilePath(sourceTable);
    if (!EngineGlobals().Files->IsRegularFile(source)) {
        RemoveCodePageFile(targetTable);
        return;
    }
    // The target's own name keeps the letter case of an existing file.
    CopyFileContents(*EngineGlobals().Files, source, CodePageFilePath(targetTable));
}

}  // namespace dbf
