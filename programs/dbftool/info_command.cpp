// dbftool info [--json] FILE.dbf: the table's header facts and fields.
#include "cdx_access.h"
#include "commands.h"
#include "index/cdx_table.h"
#include "json_writer.h"
#include "platform/field_type.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "table_access.h"

#include <cstdio>
#include <iomanip>

namespace dbftool {

namespace {

// The length the field's descriptor states, which the file's layout follows;
// the engine's Size may be clamped below it by the letter's rules.
int StoredLength(const dbf::DbfFieldDef& field)
{
    // A negative StoredLength means the descriptor's length is not kept apart from Size, so Size
    // is shown instead.
    return field.StoredLength() >= 0 ? field.StoredLength() : field.Size();
}

// Zero-padded upper-case hex with a 0x prefix, where digits is a minimum width. Hex(0x8B, 2) gives
// "0x8B" and Hex(3, 2) gives "0x03".
std::string Hex(unsigned value, int digits)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
    return buffer;
}

// The year of the last update: programs that store it in two digits (2009
// as 9) are read with the window of the hundred years up to this one.
int WindowedYear(int year)
{
    // Years of 2000 or later are kept as they are. Otherwise year - 1900 is the stored value. 1909
    // gives 9, which is read as 2009 once this year is 2009 or later. 1999 gives 99, and 2099 lies
    // beyond this year, so 1999 stays.
    if (year >= 2000) return year;
    const int stored = year - 1900;
    const int thisYear = dbf::PosixFileSystem().LocalTime().year;
    return 2000 + stored <= thisYear ? 2000 + stored : year;
}

std::string LastUpdateText(const dbf::DbfFile& table)
{
    int year = 0, month = 0, day = 0;
    table.LastUpdate(year, month, day);
    year = WindowedYear(year);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

// The memo file kind ("dbt" or "fpt"), or empty when the table has no memo fields.
std::string MemoKind(const dbf::DbfFile& table)
{
    // The memo file extension carries a leading dot, which is dropped here: ".fpt" becomes "fpt".
    return table.HasMemoFields() ? table.MemoFileExtension().substr(1) : std::string();
}

// The FoxPro .cdx of the table's name as it is on disk, or empty.
std::string CdxName(const dbf::DbfFile& table)
{
    const std::string path = table.CdxPath();
    return path.empty() ? std::string() : dbf::ExtractFileName(path);
}

// The format as the version byte states it: a dBase IV table with memos
// (0x8B) is one whatever its language driver says.
dbf::TableFormat StatedFormat(const dbf::DbfFile& table)
{
    // Only a dBase III reading with version byte 0x8B is raised to dBase IV. Every other format is
    // reported as the engine reads it.
    if (table.TableFormat() == dbf::TableFormat::tfDbase3 && table.VersionByte() == 0x8B)
        return dbf::TableFormat::tfDbase4;
    return table.TableFormat();
}

// The tags of the table's structural compound index.
struct CdxTags {
    bool present = false;
    std::vector<std::string> names;
    std::string error;  // why the file cannot be read
};

CdxTags ReadCdxTags(dbf::DbfFile& table)
{
    CdxTags tags;
    // present is set before the file is opened. A .cdx that cannot be read therefore still shows
    // up, with error set and any names read before the failure kept.
    if (dbf::StructuralCdxPath(table).empty()) return tags;
    tags.present = true;
    try {
        const std::unique_ptr<dbf::CdxFile> file = OpenTableCdx(table);
        for (const dbf::CdxTagInfo& tag : file->Tags()) tags.names.push_back(tag.name);
    } catch (const std::exception& e) {
        tags.error = e.what();
    }
    return tags;
}

// The production index file the header's flag names, and whether it is there.
std::string ProductionIndexFile(const dbf::DbfFile& table) { return dbf::ChangeFileExt(table.PathName(), ".mdx"); }

bool ProductionIndexMissing(const dbf::DbfFile& table)
{
    // A file only counts as missing when the header flag asks for it; without the flag, no .mdx is
    // looked for.
    return table.ProductionIndexFlag() && !table.Files().IsRegularFile(dbf::NativePath(ProductionIndexFile(table)));
}

bool MemoFilePresent(const dbf::DbfFile& table)
{
    return table.Files().IsRegularFile(dbf::NativePath(dbf::ChangeFileExt(table.PathName(), table.MemoFileExtension())));
}

// A code-page file's label as text to show: bytes outside printable ASCII
// as \xNN (the file may hold anything).
std::string ShownLabel(const std::string& label)
{
    // Printable ASCII is copied as is. Control bytes, DEL and every byte from 0x80 become escapes,
    // so a tab shows as \x09 and byte 0xE9 as \xE9. The cast keeps %02X from printing a
    // sign-extended value where char is signed.
    std::string shown;
    for (const char c : label) {
        if (c >= 0x20 && c < 0x7F) shown += c;
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            shown += hex;
        }
    }
    return shown;
}

// Where the table's code page comes from: "cpg", "language driver" or "fallback".
std::string CodePageSource(const dbf::DbfFile& table)
{
    // A code page that the .cpg file names wins over the language driver. With neither, the
    // engine's fallback applies.
    if (table.CodePageFile().codePage != 0) return "cpg";
    return table.DriverCodePage() != 0 ? "language driver" : "fallback";
}

// The code page and where it comes from, with what a code-page file says
// when it says something else or nothing the engine knows.
std::string CodePageText(const dbf::DbfFile& table)
{
    const dbf::CodePageFileInfo& cpg = table.CodePageFile();
    const std::string file = dbf::ExtractFileName(dbf::CodePageFilePath(table.PathName()));
    const std::string label = "\"" + ShownLabel(cpg.label) + "\"";
    // The number first is EffectiveCodePage. A .cpg naming 1252 with a driver stating 437 gives "N
    // (from NAME.cpg "1252"; the language driver states 437)". With no .cpg and a nonzero
    // TableCodePage, the text is the number alone. With neither, it adds "(none stated;
    // fallback)".
    std::string text = std::to_string(table.EffectiveCodePage());
    if (cpg.codePage != 0) {
        text += " (from " + file + " " + label;
        if (table.DriverCodePage() != 0 && table.DriverCodePage() != cpg.codePage)
            text += "; the language driver states " + std::to_string(table.DriverCodePage());
        return text + ")";
    }
    if (table.TableCodePage() == 0) text += " (none stated; fallback)";
    else if (cpg.present) text += " (language driver)";
    // A .cpg that is present but names no known code page (codePage 0) is still reported, after
    // the source.
    if (cpg.present) text += "; " + file + " " + label + " names no known code page";
    return text;
}

// Keys are written in a fixed order. Some appear only when they apply: language_driver_name for
// dBase 7, cpg_label and cpg_code_page when a .cpg exists, memo_file_present with a memo kind,
// production_index_present with the header flag, and cdx_tags and cdx_error with a structural
// .cdx.
void WriteJson(dbf::DbfFile& table, int codePage, std::ostream& out)
{
    const std::string memo = MemoKind(table);
    out << "{\"file\":" << JsonString(table.PathName())
        << ",\"format\":" << JsonString(FormatName(StatedFormat(table)))
        << ",\"level\":" << dbf::TableLevelOf(StatedFormat(table))
        << ",\"version\":" << JsonString(Hex(table.VersionByte(), 2))
        << ",\"last_update\":" << JsonString(LastUpdateText(table))
        << ",\"records\":" << table.CountRecords()
        << ",\"header_length\":" << table.HeaderLength()
        << ",\"record_length\":" << table.RecordLength()
        << ",\"language_driver\":" << static_cast<int>(table.LanguageDriverId());
    if (table.TableFormat() == dbf::TableFormat::tfDbase7)
        out << ",\"language_driver_name\":" << JsonString(ToUtf8(codePage, table.LanguageDriverName().c_str()));
    out << ",\"table_code_page\":" << table.TableCodePage()
        << ",\"code_page\":" << table.EffectiveCodePage()
        << ",\"code_page_source\":" << JsonString(CodePageSource(table));
    if (table.CodePageFile().present)
        out << ",\"cpg_label\":" << JsonString(ShownLabel(table.CodePageFile().label))
            << ",\"cpg_code_page\":" << table.CodePageFile().codePage;
    out
        << ",\"memo\":" << (memo.empty() ? "null" : JsonString(memo));
    if (!memo.empty()) out << ",\"memo_file_present\":" << (MemoFilePresent(table) ? "true" : "false");
    const std::string cdx = CdxName(table);
    out << ",\"production_index\":" << (table.ProductionIndexFlag() ? "true" : "false");
    if (table.ProductionIndexFlag())
        out << ",\"production_index_present\":" << (ProductionIndexMissing(table) ? "false" : "true");
    out << ",\"cdx\":" << (cdx.empty() ? "null" : JsonString(cdx));
    if (const CdxTags tags = ReadCdxTags(table); tags.present) {
        out << ",\"cdx_tags\":[";
        for (size_t i = 0; i < tags.names.size(); ++i) out << (i ? "," : "") << JsonString(tags.names[i]);
        out << ']';
        if (!tags.error.empty()) out << ",\"cdx_error\":" << JsonString(tags.error);
    }
    out << ",\"fields\":[";
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    for (int i = 0; i < fields.Count(); ++i) {
        const dbf::DbfFieldDef& f = fields.FieldAt(i);
        if (i) out << ',';
        out << "{\"name\":" << JsonString(ToUtf8(codePage, f.FieldName()))
            << ",\"type\":" << JsonString(std::string(1, static_cast<char>(f.NativeFieldType())))
            << ",\"length\":" << StoredLength(f) << ",\"decimals\":" << f.Precision()
            << ",\"datatype\":" << JsonString(dbf::FieldTypeName(f.FieldType()))
            << ",\"offset\":" << f.FieldOffset();
        // size appears only when Size differs from the length the descriptor states.
        if (StoredLength(f) != f.Size()) out << ",\"size\":" << f.Size();
        // null_position is written only for a field with a non-negative null position.
        if (f.NullPosition() >= 0) out << ",\"null_position\":" << f.NullPosition();
        out << '}';
    }
    out << "]}\n";
}

void WriteText(dbf::DbfFile& table, int codePage, std::ostream& out)
{
    const std::string memo = MemoKind(table);
    // std::left stays set on out after the first line, which is why the field loop sets std::left
    // and std::right again for its own columns. setw affects only the next item written.
    auto line = [&](const char* label, const std::string& value) {
        out << std::left << std::setw(18) << label << value << '\n';
    };
    line("File:", table.PathName());
    line("Format:", std::string(FormatName(StatedFormat(table))) + " (level " +
                        std::to_string(dbf::TableLevelOf(StatedFormat(table))) + ")");
    line("Version byte:", Hex(table.VersionByte(), 2));
    line("Last update:", LastUpdateText(table));
    line("Records:", std::to_string(table.CountRecords()));
    line("Header length:", std::to_string(table.HeaderLength()));
    line("Record length:", std::to_string(table.RecordLength()));
    std::string driver = Hex(table.LanguageDriverId(), 2);
    if (table.TableFormat() == dbf::TableFormat::tfDbase7)
        driver += " (" + ToUtf8(codePage, table.LanguageDriverName().c_str()) + ")";
    line("Language driver:", driver);
    line("Code page:", CodePageText(table));
    line("Memo file:", memo.empty() ? "none" : memo + (MemoFilePresent(table) ? "" : " (file missing)"));
    std::string production = table.ProductionIndexFlag() ? "yes" : "no";
    // ProductionIndexMissing is false without the header flag, so the missing .mdx is only named
    // when the flag asks for it.
    if (ProductionIndexMissing(table))
        production += " (" + dbf::ExtractFileName(ProductionIndexFile(table)) + " missing)";
    line("Production index:", production);
    const std::string cdx = CdxName(table);
    if (!cdx.empty()) line("FoxPro index:", cdx);
    if (const CdxTags tags = ReadCdxTags(table); tags.present) {
        std::string names;
        for (const std::string& name : tags.names) names += (names.empty() ? "" : ", ") + name;
        // A .cdx that fails to read shows the reason instead of a partial list of names.
        line("FoxPro tags:", tags.error.empty() ? names : "cannot be read: " + tags.error);
    }
    const dbf::DbfFieldDefs& fields = table.FieldDefinitions();
    out << "Fields (" << fields.Count() << "):\n";
    for (int i = 0; i < fields.Count(); ++i) {
        const dbf::DbfFieldDef& f = fields.FieldAt(i);
        out << "  " << std::left << std::setw(12) << ToUtf8(codePage, f.FieldName()) << ' '
            << static_cast<char>(f.NativeFieldType()) << ' ' << std::right << std::setw(5) << StoredLength(f) << ' '
            << std::setw(3) << f.Precision() << "  " << dbf::FieldTypeName(f.FieldType()) << '\n';
    }
}

}  // namespace

// "--" ends option parsing, so a later argument starting with '-' is taken as the file, and "-"
// alone is never an option. No file, or a second one, is a usage error.
int RunInfo(const std::vector<std::string>& args, std::ostream& out)
{
    bool json = false;
    std::string path;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--")
            optionsEnded = true;
        else if (!optionsEnded && arg == "--json")
            json = true;
        else if (!optionsEnded && !arg.empty() && arg[0] == '-' && arg != "-")
            throw UsageError("unknown option " + arg);
        else if (path.empty())
            path = arg;
        else
            throw UsageError("more than one file given");
    }
    if (path.empty()) throw UsageError("no table file given");
    auto table = OpenTableForReading(path);
    // The text code page converts field names and the dBase 7 driver name to UTF-8 for output.
    const int codePage = TextCodePage(*table);
    if (json)
        WriteJson(*table, codePage, out);
    else
        WriteText(*table, codePage, out);
    return 0;
}

}  // namespace dbftool
