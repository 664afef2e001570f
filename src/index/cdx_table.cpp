// Tying a FoxPro compound index to its table.
#include "index/cdx_table.h"

#include "expr/dbf_parser.h"
#include "expr/fox_dialect.h"
#include "platform/ascii.h"
#include "platform/exception.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "storage/dbf_file.h"

namespace dbf {

namespace {

// A key kind together with whether its double values are Julian day numbers.
struct KindOf {
    CdxKeyKind kind;
    bool dates;
};

// The kind of keys a field of this letter gives; false for letters whose
// keys are not known here.
bool KindOfLetter(uint8_t letter, KindOf& kind)
{
    // The letter is compared in upper case, so 'c' and 'C' give the same kind; the date letters D
    // and T give double keys marked as dates.
    switch (AsciiUpper(static_cast<char>(letter))) {
    case 'C': case 'V': case 'Q': kind = {CdxKeyKind::Character, false}; return true;
    case 'N': case 'F': case 'B': kind = {CdxKeyKind::Double, false}; return true;
    case 'D': case 'T': kind = {CdxKeyKind::Double, true}; return true;
    case 'I': kind = {CdxKeyKind::Integer, false}; return true;
    case 'L': kind = {CdxKeyKind::Logical, false}; return true;
    default: return false;
    }
}

bool KindOfExpression(DbfFile& table, const std::string& expression, KindOf& kind)
{
    // A lone field's kind comes from its stored type letter without compiling; an unknown letter
    // gives false rather than falling back to the parser.
    if (const DbfFieldDef* field = CdxLoneField(table, expression)) return KindOfLetter(field->NativeFieldType(), kind);
    try {
        DbfParser parser(&table);
        // Results are limited to kCdxMaxKeyLength, the longest key a tag can hold.
        parser.SetMaxResultWidth(kCdxMaxKeyLength);
        parser.SetExpression(FoxProExpression(expression));
        switch (parser.CompiledKind()) {
        case ExprValueKind::vkString: kind = {CdxKeyKind::Character, false}; return true;
        case ExprValueKind::vkInteger:
        case ExprValueKind::vkLargeInt:
        case ExprValueKind::vkFloat: kind = {CdxKeyKind::Double, false}; return true;
        case ExprValueKind::vkDateTime: kind = {CdxKeyKind::Double, true}; return true;
        case ExprValueKind::vkBoolean: kind = {CdxKeyKind::Logical, false}; return true;
        default: return false;
        }
    } catch (const Exception&) {
        // An expression the parser refuses leaves the tag's kind unresolved instead of failing the
        // open.
        return false;
    }
}

}  // namespace

const DbfFieldDef* CdxLoneField(DbfFile& table, const std::string& expression)
{
    std::string name = TrimBlanks(expression);
    // Anything up to the first dot is dropped: "Cust.CUSTOMER_NAME" looks up CUSTOMER_NAME and,
    // that being longer than ten letters, then CUSTOMER_N.
    if (const size_t dot = name.find('.'); dot != std::string::npos) name = name.substr(dot + 1);
    if (name.empty()) return nullptr;
    for (char c : name)
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '_') return nullptr;
    name = AsciiUpperText(name);
    if (const DbfFieldDef* field = table.FindField(name)) return field;
    // A database container keeps the long name; the table its first ten letters.
    return name.size() > 10 ? table.FindField(name.substr(0, 10)) : nullptr;
}

std::string StructuralCdxPath(const DbfFile& table)
{
    // Bit 0 of header byte 28; FoxPro keeps its other table flags beside it.
    const uint8_t* header = table.Header().Bytes();
    // There is no structural index when the header does not reach byte 28 or its bit 0 is clear.
    if (!header || table.HeaderLength() <= 28 || !(header[28] & 0x01)) return std::string();
    // A .dbc table's structural index has the .dcx extension, any other table's the .cdx one.
    const bool container = EqualsIgnoringAsciiCase(ExtractFileExt(table.PathName()), ".dbc");
    const std::string path = ChangeFileExt(table.PathName(), container ? ".dcx" : ".cdx");
    const std::string native = NativePath(path);
    if (!table.Files().IsRegularFile(native)) return std::string();
    // A table not in FoxPro format that has an .mdx beside it gets no structural .cdx.
    if (table.TableFormat() != TableFormat::tfFoxPro &&
        table.Files().IsRegularFile(NativePath(ChangeFileExt(table.PathName(), ".mdx"))))
        return std::string();
    return native;
}

void ResolveCdxKeyKinds(CdxFile& file, DbfFile& table)
{
    for (size_t i = 0; i < file.Tags().size(); ++i) {
        KindOf kind{};
        // Tags whose kind cannot be worked out are left as the CdxFile holds them.
        if (KindOfExpression(table, file.Tags()[i].expression, kind)) file.SetTagKind(i, kind.kind, kind.dates);
    }
}

std::unique_ptr<CdxFile> OpenStructuralCdx(DbfFile& table)
{
    const std::string path = StructuralCdxPath(table);
    if (path.empty()) return nullptr;
    // The key kinds are resolved against the table right after opening, before the file is handed
    // back.
    std::unique_ptr<CdxFile> file = CdxFile::Open(path);
    ResolveCdxKeyKinds(*file, table);
    return file;
}

}  // namespace dbf
