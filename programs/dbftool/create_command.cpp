// dbftool create FILE.dbf --level 3|4|7|25 [--codepage N] [--force] FIELD...:
// a new empty table (and its memo file when it has memo fields); --codepage
// states the Windows or DOS code page its text is kept in.
#include "code_page_option.h"
#include "commands.h"
#include "platform/ascii.h"
#include "platform/paths.h"
#include "storage/dbf_globals.h"
#include "storage/dbf_file.h"
#include "storage/field_letters.h"

#include <charconv>
#include <optional>
#include <set>
#include <stdexcept>

namespace dbftool {

namespace {

// Pairs the number given to --level with the engine's table format; RunCreate finds an entry by
// comparing the argument with the decimal text of `number`.
struct Level {
    int number;
    dbf::TableFormat format;
};

// The four accepted levels. The match is by exact text, so "03" or "3.0" is rejected.
const Level kLevels[] = {
    {3, dbf::TableFormat::tfDbase3},
    {4, dbf::TableFormat::tfDbase4},
    {7, dbf::TableFormat::tfDbase7},
    {25, dbf::TableFormat::tfFoxPro},
};

// Parses the whole of `text` as a decimal int. It rejects empty text, trailing characters ("12x"),
// a leading '+' and values that overflow int. A leading '-' parses, so "-3" gives -3 and the range
// checks are left to the caller; `fieldText` is only for the message.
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
    // Splits on every colon: "PRICE:N:10:2" gives four parts, and "A::" gives "A", "" and "",
    // whose empty length later fails ParseNumber.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t colon = fieldText.find(':', start);
        parts.push_back(fieldText.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    // The LETTER part must be exactly one character; a bare NAME or five parts are refused.
    if (parts.size() < 2 || parts.size() > 4 || parts[1].size() != 1)
        throw UsageError("field " + fieldText + " is not NAME:LETTER[:LENGTH[:DECIMALS]]");
    std::string name = parts[0];
    // The name is upper-cased before the length, character and duplicate checks, so "name" and
    // "NAME" count as the same field.
    for (char& c : name) c = dbf::AsciiUpper(c);
    const size_t maxName = static_cast<size_t>(dbf::MaxFieldNameLength(level.format));
    if (name.empty() || name.size() > maxName)
        throw UsageError("field name " + parts[0] + " must have 1 to " + std::to_string(maxName) + " characters");
    // Digits are accepted in any position, the first included.
    for (char c : name)
        if (!(dbf::IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'))
            throw UsageError("field name " + parts[0] + " may hold only letters, digits and _");
    // `names` is shared by all AddField calls of one run; `insert(...).second` is false when the
    // name was already present.
    if (!names.insert(name).second) throw UsageError("field " + name + " given twice");

    // What each letter allows comes from the engine's rule table.
    const char letter = dbf::AsciiUpper(parts[1][0]);
    // A null rule means the letter is unknown for this format. A known letter must also have this
    // format's bit in `creatableAt`, so a type the level can hold may still be refused for new
    // tables.
    const dbf::FieldLetterRule* rule = dbf::FindLetterRule(static_cast<uint8_t>(letter), level.format);
    if (!rule || (rule->creatableAt & dbf::FormatBit(level.format)) == 0)
        throw UsageError(std::string("type ") + letter + " is not available at level " + std::to_string(level.number) +
                         " (" + dbf::CreatableLetters(level.format) + ")");
    // A nonzero `fixed` means the type has a set size; `length` starts at it, so LENGTH may be
    // left out.
    const int fixed = dbf::FixedLetterSize(*rule);
    int length = fixed;
    int decimals = 0;
    if (parts.size() >= 3) length = ParseNumber(parts[2], fieldText);
    if (parts.size() == 4) decimals = ParseNumber(parts[3], fieldText);
    // For a fixed-size type, a given LENGTH must equal the fixed size, and given DECIMALS must
    // equal the rule's precision, with a negative precision counting as 0. When `fixed` is 8, a
    // LENGTH of 8 passes and 9 fails.
    if (fixed != 0) {
        const int fixedDecimals = rule->precision > 0 ? rule->precision : 0;
        if (length != fixed || (parts.size() == 4 && decimals != fixedDecimals))
            throw UsageError(std::string("type ") + letter + " has the fixed length " + std::to_string(fixed));
    } else {
        // Variable-size types must be given an explicit LENGTH.
        if (parts.size() < 3) throw UsageError("field " + fieldText + " needs a length");
        const int maxLength = dbf::MaxCreateSize(*rule, level.format);
        if (length < 1 || length > maxLength)
            throw UsageError(std::string("type ") + letter + " takes a length of 1 to " + std::to_string(maxLength));
        // Only types with free precision take DECIMALS, bounded by MaxDecimals(length). Every
        // other variable-size type must have 0 decimals.
        if (rule->precision == dbf::kFreePrecision) {
            if (decimals < 0 || decimals > dbf::MaxDecimals(length))
                throw UsageError("field " + fieldText + ": the decimals must leave room for the point and a digit");
        } else if (decimals != 0) {
            throw UsageError(std::string("type ") + letter + " takes no decimals");
        }
    }
    // The definition is added only after every check has passed, so a rejected field leaves `defs`
    // unchanged.
    dbf::DbfFieldDef& def = defs.AddFieldDef();
    def.SetFieldName(name);
    def.SetSize(length);
    def.SetPrecision(decimals);
    // The upper-cased letter is stored as the field's native type byte.
    def.SetNativeFieldType(static_cast<uint8_t>(letter));
}

}  // namespace

// Reads the options and arguments, checks the code page and every field layout, then creates the
// table. Every refusal comes before the file is created.
int RunCreate(const std::vector<std::string>& args, std::ostream& out)
{
    std::string path;
    const Level* level = nullptr;
    bool force = false;
    std::optional<std::string> codePage;
    std::vector<std::string> fieldLayouts;
    // Options may appear anywhere. The first argument that is not an option is the table path;
    // every later one is a field layout.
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
        } else if (arg == "--codepage") {
            if (i + 1 >= args.size()) throw UsageError("--codepage needs a value");
            // A later --codepage replaces an earlier one.
            codePage = args[++i];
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
    // dBase III tables state no code page.
    // UTF-8 is stated by a code-page file, which any level can have.
    const bool utf8 = codePage && NamesUtf8(*codePage);
    if (codePage && !utf8 && level->format == dbf::TableFormat::tfDbase3)
        throw UsageError("--codepage needs level 4, 7 or 25: a dBase III table states no code page");
    // The language driver is 0 when no code page is given or when it is UTF-8.
    const uint8_t languageDriver = codePage && !utf8 ? LanguageDriverForCodePage(*codePage, level->format) : 0;

    dbf::DbfFieldDefs defs;
    defs.SetTableFormat(level->format);
    std::set<std::string> names;
    // Fields are checked in command-line order; the first bad one raises and nothing is created.
    for (const std::string& fieldText : fieldLayouts) AddField(defs, *level, fieldText, names);
    // The engine refuses more fields, or a longer record or header, than
    // its header can state, with its own message.

    if (dbf::EngineGlobals().Files->IsRegularFile(dbf::NativePath(path)) && !force) throw std::runtime_error(path + " exists (use --force to replace it)");
    dbf::DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(dbf::FileAccessMode::amExclusiveNew);
    table.SetTableFormat(level->format);
    // 0: the engine's default for new tables.
    table.SetLanguageDriverId(languageDriver);
    // The code-page label is set only for UTF-8; other code pages go through the language driver
    // set above.
    if (utf8) table.SetNewTableCodePageLabel(dbf::LabelForCodePage(dbf::kUtf8CodePage));
    // The layout is checked before an existing file is touched; a failed
    // creation leaves no file.
    table.CreateNewTable(defs, 512);
    // The table is closed at once; the command writes nothing to `out`.
    table.CloseTable();
    (void)out;
    return 0;
}

}  // namespace dbftool
