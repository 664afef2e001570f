// dbftool index list FILE.dbf [--json] [--ndx FILE.ndx]...: every tag with
// its key expression, key type and length, uniqueness, order and number of keys.
#include "cdx_access.h"
#include "commands.h"
#include "index/index_check.h"
#include "index/table_indexes.h"
#include "index_access.h"
#include "json_writer.h"
#include "platform/paths.h"
#include "storage/dbf_common.h"
#include "table_access.h"

#include <cstdio>

namespace dbftool {

namespace {

// One output row. It is filled either from the selected tag of an .mdx or NDX file or from a
// FoxPro .cdx tag; for the first kind, the fields after the cdx flag keep their defaults.
struct TagFacts {
    std::string tag;
    std::string file;
    std::string expression;
    char type = 'C';
    int32_t keyLength = 0;
    bool descending = false;
    // 0 allows duplicates, 1 is unique and 2 is distinct, as UniquenessName and the JSON "unique"
    // and "distinct" keys read it.
    int uniqueness = 0;
    long long keys = 0;
    // FoxPro compound index tags only.
    bool cdx = false;
    std::string forExpression;
    bool candidate = false;
    bool nullable = false;
    std::string collation;
};

// Reads the tag currently selected in index, so the caller must select it first. The tag name is
// passed in because an NDX file's tag is named by its file.
TagFacts DescribeSelectedTag(dbf::IndexFile& index, const std::string& tag, int codePage)
{
    TagFacts facts;
    facts.tag = tag;
    // The name the file has on disk (a table's .mdx is looked up without
    // regard to letter case).
    facts.file = dbf::ExtractFileName(dbf::NativePath(index.PathName()));
    facts.expression = ToUtf8(codePage, index.KeyExpressionText());
    facts.type = index.KeyTypeLetter();
    facts.keyLength = index.KeyLength();
    facts.descending = index.Descending();
    facts.uniqueness = index.UniquenessMode();
    facts.keys = dbf::CountTagEntries(index);
    return facts;
}

TagFacts DescribeCdxTag(const dbf::CdxFile& file, const dbf::CdxTagInfo& tag, int codePage)
{
    TagFacts facts;
    facts.tag = tag.name;
    facts.file = file.Name();
    facts.expression = ToUtf8(codePage, tag.expression);
    facts.type = CdxTypeLetter(tag);
    facts.keyLength = tag.keyLength;
    facts.descending = tag.descending;
    // A .cdx tag is only unique or not. A candidate tag is flagged on its own and shown as such by
    // UniquenessName.
    facts.uniqueness = tag.Unique() ? 1 : 0;
    facts.keys = CountCdxEntries(file, tag);
    facts.cdx = true;
    facts.forExpression = ToUtf8(codePage, tag.forExpression);
    facts.candidate = tag.Candidate();
    facts.nullable = tag.Nullable();
    facts.collation = tag.collation;
    return facts;
}

const char* UniquenessName(const TagFacts& t)
{
    // Candidate is checked first, so it wins over any uniqueness value.
    if (t.candidate) return "candidate";
    return t.uniqueness == 2 ? "distinct" : t.uniqueness == 1 ? "unique" : "duplicates";
}

}  // namespace

// Rows come in a fixed order: production index tags, then each --ndx file in the order given, then
// the FoxPro .cdx tags. Any other argument starting with '-', even "-" alone, is refused as an
// unknown option.
int RunIndexList(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    bool json = false;
    std::string path;
    for (const std::string& arg : args) {
        if (arg == "--json") json = true;
        else if (!arg.empty() && arg[0] == '-') throw UsageError("unknown option " + arg);
        else if (path.empty()) path = arg;
        else throw UsageError("more than one file given");
    }
    if (path.empty()) throw UsageError("no table file given");

    auto table = OpenTableForReading(path);
    // An unusable production index stops the listing with an error, whereas index check reports it
    // and goes on.
    RequireUsableProductionIndex(*table);
    OpenNdxFiles(*table, ndxFiles);
    const int codePage = TextCodePage(*table);
    std::vector<TagFacts> tags;
    if (dbf::IndexFile* production = dbf::ProductionIndexOf(*table)) {
        for (int i = 0; i < production->TagCount(); ++i) {
            // Each tag is selected before DescribeSelectedTag, which reads the current selection.
            production->SelectTagNo(i);
            tags.push_back(DescribeSelectedTag(*production, production->CurrentTagName(), codePage));
        }
    }
    for (const std::string& file : ndxFiles) {
        // OpenNdxFiles registered each file under its file name, so the path as given finds it
        // here.
        dbf::IndexFile& index = SelectTag(*table, file);
        tags.push_back(DescribeSelectedTag(index, NdxTagName(file), codePage));
    }
    if (auto cdx = OpenTableCdx(*table))
        for (const dbf::CdxTagInfo& tag : cdx->Tags()) tags.push_back(DescribeCdxTag(*cdx, tag, codePage));

    if (json) {
        out << '[';
        for (size_t i = 0; i < tags.size(); ++i) {
            const TagFacts& t = tags[i];
            out << (i ? "," : "") << "{\"tag\":" << JsonString(t.tag) << ",\"file\":" << JsonString(t.file)
                << ",\"expression\":" << JsonString(t.expression) << ",\"type\":" << JsonString(std::string(1, t.type))
                << ",\"key_length\":" << t.keyLength << ",\"unique\":" << (t.uniqueness == 1 ? "true" : "false")
                << ",\"distinct\":" << (t.uniqueness == 2 ? "true" : "false")
                << ",\"descending\":" << (t.descending ? "true" : "false") << ",\"keys\":" << t.keys;
            // Only .cdx rows carry these four keys; an empty FOR expression or collation is
            // written as null.
            if (t.cdx)
                out << ",\"for\":" << (t.forExpression.empty() ? "null" : JsonString(t.forExpression))
                    << ",\"candidate\":" << (t.candidate ? "true" : "false")
                    << ",\"nullable\":" << (t.nullable ? "true" : "false")
                    << ",\"collation\":" << (t.collation.empty() ? "null" : JsonString(t.collation));
            out << '}';
        }
        out << "]\n";
        return 0;
    }
    // The column widths are minimums, so a tag or file name longer than its column pushes the
    // later columns right. The expression is written after the buffer, so snprintf's 160-byte
    // limit never cuts it.
    char line[160];
    std::snprintf(line, sizeof line, "%-10s %-12s %-4s %6s %-10s %-10s %9s  %s\n", "TAG", "FILE", "TYPE", "LENGTH",
                  "ORDER", "UNIQUENESS", "KEYS", "EXPRESSION");
    out << line;
    for (const TagFacts& t : tags) {
        std::snprintf(line, sizeof line, "%-10s %-12s %-4c %6d %-10s %-10s %9lld  ", t.tag.c_str(), t.file.c_str(),
                      t.type, t.keyLength, t.descending ? "descending" : "ascending", UniquenessName(t),
                      t.keys);
        out << line << t.expression;
        if (!t.forExpression.empty()) out << " FOR " << t.forExpression;
        if (t.nullable) out << " (nullable)";
        if (!t.collation.empty()) out << " (collation " << t.collation << ")";
        out << '\n';
    }
    return 0;
}

}  // namespace dbftool
