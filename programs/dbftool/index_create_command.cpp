// dbftool index create FILE.dbf TAG EXPR [--unique | --distinct]
// [--descending] [--ndx FILE.ndx]: a new tag of the production index (the
// index file and the table's link to it are made when missing; for a FoxPro
// table its structural .cdx, where --distinct makes a candidate tag) or a
// new NDX file, filled from the table's records.
#include "cdx_access.h"
#include "commands.h"
#include "index/cdx_tags.h"
#include "index/table_indexes.h"
#include "index_access.h"
#include "platform/code_pages.h"
#include "platform/paths.h"
#include "platform/scope_exit.h"
#include "storage/dbf_globals.h"
#include "record_input.h"
#include "storage/dbf_common.h"
#include "table_access.h"

#include <cctype>

namespace dbftool {

namespace {

// Compares two tag names as NdxTagName would name them, so letter case does not matter: "cust" and
// "CUST" match. The ".x" gives each string an extension for NdxTagName to take off, so the text
// itself is treated as the base name.
bool SameIgnoringCase(const std::string& a, const std::string& b)
{
    return NdxTagName(a + ".x") == NdxTagName(b + ".x");
}

// A tag name is 1 to 10 characters: a letter first, then letters, digits or underscores. "CUST_NO"
// passes; "2ND" and the 12-character "CUSTOMERNAME" do not. The unsigned char casts keep bytes
// above 0x7F valid arguments to the ctype functions.
void CheckTagName(const std::string& tag)
{
    bool valid = !tag.empty() && tag.size() <= 10 && std::isalpha(static_cast<unsigned char>(tag[0]));
    for (const char c : tag) valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (!valid) throw UsageError("a tag name is a letter and up to 9 more letters, digits or _: " + tag);
}

// A tag of a FoxPro table's structural .cdx, made with the table held alone.
void CreateFoxProTag(const std::string& path, const std::string& tag, const std::string& expressionText,
                     const dbf::IndexOptions& options)
{
    auto table = OpenTableForWriting(path, true);
    dbf::CdxTagDefinition definition;
    definition.name = tag;
    definition.expression = dbf::Utf8ToCodePage(TextCodePage(*table), expressionText);
    // --unique makes a unique tag and --distinct (ixPrimary) a candidate tag; RunIndexCreate has
    // already refused the two together.
    definition.unique = options.Has(dbf::IndexOption::ixUnique);
    definition.candidate = options.Has(dbf::IndexOption::ixPrimary);
    definition.descending = options.Has(dbf::IndexOption::ixDescending);
    table->BeginExclusiveAccess();
    // The guard is built right after exclusive access begins, so that access is ended even when
    // RequireExclusiveAccess or CreateCdxTag throws.
    const dbf::ScopeExit endExclusive([&] { table->EndExclusiveAccess(); });
    table->RequireExclusiveAccess();
    dbf::CreateCdxTag(*table, definition);
}

}  // namespace

// Only arguments starting with "--" are checked as options, so a single-dash word such as an
// expression "-AMOUNT" stays positional. Without --ndx, a FoxPro table gets a tag in its
// structural .cdx. Every other case goes through OpenOrCreateIndex, with either the production
// index or one new NDX file.
int RunIndexCreate(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    dbf::IndexOptions options;
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "--unique") options.Include(dbf::IndexOption::ixUnique);
        else if (arg == "--distinct") options.Include(dbf::IndexOption::ixPrimary);
        else if (arg == "--descending") options.Include(dbf::IndexOption::ixDescending);
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') throw UsageError("unknown option " + arg);
        else positional.push_back(arg);
    }
    if (positional.size() != 3) throw UsageError("index create needs FILE.dbf TAG EXPR");
    if (options.Has(dbf::IndexOption::ixUnique) && options.Has(dbf::IndexOption::ixPrimary))
        throw UsageError("--unique and --distinct exclude each other");
    if (ndxFiles.size() > 1) throw UsageError("index create takes one --ndx file");
    const std::string& path = positional[0];
    const std::string& tag = positional[1];
    const std::string& expressionText = positional[2];

    if (ndxFiles.empty() && TableIsFoxPro(path)) {
        CheckTagName(tag);
        CreateFoxProTag(path, tag, expressionText, options);
        return 0;
    }
    auto table = OpenTableForWriting(path);
    const std::string expression = dbf::Utf8ToCodePage(TextCodePage(*table), expressionText);
    std::string name = tag;
    if (!ndxFiles.empty()) {
        name = ndxFiles.front();
        // With --ndx the file names the tag. "--ndx data/cust.ndx" accepts TAG "cust" or "CUST"
        // but refuses "name".
        if (!SameIgnoringCase(tag, NdxTagName(name)))
            throw UsageError("the tag of " + name + " is named by the file: " + NdxTagName(name));
        // An NDX file that already exists is refused rather than overwritten.
        if (dbf::EngineGlobals().Files->IsRegularFile(dbf::NativePath(name))) throw InputError("index file " + name + " exists already");
    } else {
        CheckTagName(tag);
        if (table->TableFormat() == dbf::TableFormat::tfFoxPro)
            throw InputError("FoxPro tables keep no .mdx production index; use --ndx FILE.ndx");
        RequireUsableProductionIndex(*table);
        dbf::IndexFile* production = dbf::ProductionIndexOf(*table);
        // A tag name already in the production index is refused before anything is written.
        if (production && production->FindTagNo(tag) >= 0) throw InputError("tag " + tag + " exists already");
    }
    std::string error;
    // OpenOrCreateIndex reports failure through error, in the table's code page, hence the
    // conversion. The lookup after it also catches a call that sets no error yet leaves no index
    // registered.
    dbf::OpenOrCreateIndex(*table, name, expression, options, true, &error);
    if (!error.empty()) throw InputError(dbf::CodePageToUtf8(TextCodePage(*table), error));
    if (!dbf::FindIndexFile(*table, name)) throw InputError("index " + tag + " was not created");
    (void)out;
    return 0;
}

}  // namespace dbftool
