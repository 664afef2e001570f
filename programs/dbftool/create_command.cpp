// dbftool create FILE.dbf --level 3|4|7|25 [--force] FIELD...: a new empty
// table (and its memo file when it has memo fields).
#include "commands.h"
#include "platform/paths.h"
#include "storage/dbf_file.h"

#include <cctype>
#include <charconv>
#include <set>
#include <stdexcept>

namespace dbftool {

namespace {

struct Level {
    int number;
    dbf::TableFormat format;
    const char* letters;  // the type letters a new table of the level may have
    size_t maxNameLength;
};

const Level kLevels[] = {
    {3, dbf::TableFormat::tfDbase3, "CNFLDMBG", 10},
    {4, dbf::TableFormat::tfDbase4, "CNFLDMBG", 10},
    {7, dbf::TableFormat::tfDbase7, "CNFLDMBGI+O@", 31},
    {25, dbf::TableFormat::tfFoxPro, "CNFLDMBGI+OTY", 10},
};

// Letters whose length is fixed, with that length at the level.
int FixedLength(char letter, dbf::TableFormat format)
{
    switch (letter) {
    case 'L': return 1;
    case 'D': return 8;
    case 'M':
    case 'B':
    case 'G': return 10;
    case 'I':
    case '+': return 4;
    case 'O':
    case '@':
    case 'Y': return 8;
    case 'T': return format == dbf::TableFormat::tfFoxPro ? 8 : 14;
    default: return 0;
    }
}

int ParseNumber(const std::string& text, const std::string& fieldText)
{
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size())
        throw UsageError("bad number \"" + text + "\" in field " + fieldText);
    return value;
}

// NAME:LETTER[:LENGTH[:DECIMALS]]
void AddField(dbf::DbfFieldDefs& defs, const Level& level, const std::string& fieldText, std::set<std::string>& names)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = fieldText.find(':', start);
        parts.push_back(fieldText.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1)
        throw UsageError("field " + fieldText + " is not NAME:LETTER[:LENGTH[:DECIMALS]]");
    std::string name = parts[0];
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name.empty() || name.size() > level.maxNameLength)
        throw UsageError("field name " + parts[0] + " must have 1 to " + std::to_string(level.maxNameLength) +
                         " characters");
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            throw UsageError("field name " + parts[0] + " may hold only letters, digits and _");
    if (!names.insert(name).second) throw UsageError("field " + name + " given twice");

    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(parts[1][0])));
    if (std::string(level.letters).find(letter) == std::string::npos)
        throw UsageError(std::string("type ") + letter + " is not available at level " + std::to_string(level.number) +
                         " (" + level.letters + ")");
    const int fixed = FixedLength(letter, level.format);
    int length = fixed;
    int decimals = 0;
    if (parts.size() >= 3) length = ParseNumber(parts[2], fieldText);
    if (parts.size() == 4) decimals = ParseNumber(parts[3], fieldText);
    if (fixed != 0) {
        if (length != fixed || decimals != 0)
            throw UsageError(std::string("type ") + letter + " has the fixed length " + std::to_string(fixed));
    } else if (letter == 'C') {
        if (parts.size() < 3) throw UsageError("field " + fieldText + " needs a length");
        if (length < 1 || length > 254 || decimals != 0) throw UsageError("type C takes a length of 1 to 254");
    } else {  // N, F
        if (parts.size() < 3) throw UsageError("field " + fieldText + " needs a length");
        if (length < 1 || length > 20) throw UsageError(std::string("type ") + letter + " takes a length of 1 to 20");
        if (decimals < 0 || (decimals > 0 && decimals > length - 2))
            throw UsageError("field " + fieldText + ": the decimals must leave room for the point and a digit");
    }
    dbf::DbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName(name);
    def.SetSize(length);
    def.SetPrecision(decimals);
    def.SetNativeFieldType(static_cast<uint8_t>(letter));
}

}  // namespace

int RunCreate(const std::vector<std::string>& args, std::ostream& out)
{
    std::string path;
    const Level* level = nullptr;
    bool force = false;
    std::vector<std::string> fieldLayouts;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--force") {
            force = true;
        } else if (arg == "--level") {
            if (i + 1 >= args.size()) throw UsageError("--level needs a value");
            const std::string value = args[++i];
            for (const Level& l : kLevels)
                if (std::to_string(l.number) == value) level = &l;
            if (!level) throw UsageError("--level must be 3, 4, 7 or 25");
        } else if (!arg.empty() && arg[0] == '-') {
            throw UsageError("unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            fieldLayouts.push_back(arg);
        }
    }
    if (path.empty()) throw UsageError("no table file given");
    if (!level) throw UsageError("--level is required");
    if (fieldLayouts.empty()) throw UsageError("no fields given");

    dbf::DbfFieldDefs defs;
    defs.SetTableFormat(level->format);
    std::set<std::string> names;
    int32_t recordLength = 1;
    for (const std::string& fieldText : fieldLayouts) {
        AddField(defs, *level, fieldText, names);
        recordLength += defs.FieldAt(defs.Count() - 1).Size();
    }
    const int32_t descriptor = level->format == dbf::TableFormat::tfDbase7 ? 48 : 32;
    const int32_t headerLength = (level->format == dbf::TableFormat::tfDbase7 ? 68 : 32) + defs.Count() * descriptor + 1 +
                                 (level->format == dbf::TableFormat::tfFoxPro ? 263 : 0);
    if (defs.Count() > 255 || recordLength > 65535 || headerLength > 65535)
        throw UsageError("too many fields or too long a record");

    if (dbf::FileExists(path) && !force) throw std::runtime_error(path + " exists (use --force to replace it)");
    dbf::DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(dbf::FileAccessMode::amExclusiveNew);
    table.SetTableFormat(level->format);
    table.OpenTable();
    table.CreateTable(defs, 512);
    table.CloseTable();
    (void)out;
    return 0;
}

}  // namespace dbftool
