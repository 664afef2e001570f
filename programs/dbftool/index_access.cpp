/*
 * Handles the index side of the commands. It takes --ndx arguments out of the argument list, opens
 * those NDX files and registers each under a tag named after its file, finds a tag by name, and
 * turns key text from the command line into the bytes the tag compares. OpenNdxFiles must run
 * before SelectTag for an NDX tag to be found. SearchKey relies on the tag SelectTag has chosen
 * (key length, parser, key kind). IndexWalk then moves the selected tag's cursor between optional
 * start and end keys.
 */
#include "index_access.h"

#include "commands.h"
#include "expr/dbf_parser.h"
#include "index/index_keys.h"
#include "index/table_indexes.h"
#include "platform/ascii.h"
#include "platform/code_pages.h"
#include "platform/date_time.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_conversion.h"
#include "record_input.h"
#include "storage/dbf_common.h"
#include "storage/dbf_errors.h"

#include <cstring>

namespace dbftool {

// Removes each "--ndx FILE" pair wherever it stands, even after "--", and keeps the other
// arguments in order. For {a, --ndx, x.ndx, b} it returns {x.ndx} and leaves args as {a, b}.
std::vector<std::string> TakeNdxOptions(std::vector<std::string>& args)
{
    std::vector<std::string> files;
    std::vector<std::string> rest;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--ndx") {
            if (i + 1 >= args.size()) throw UsageError("--ndx needs a file");
            files.push_back(args[++i]);
        } else {
            rest.push_back(args[i]);
        }
    }
    args.swap(rest);
    return files;
}

std::string NdxTagName(const std::string& path)
{
    std::string name = dbf::ChangeFileExt(dbf::ExtractFileName(path), "");
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

namespace {

// What an index file of another kind is, by its extension (its contents
// would only read as a damaged NDX file).
void RefuseOtherIndexKinds(const std::string& path)
{
    struct Kind {
        const char* extension;
        const char* name;
    };
    static const Kind kinds[] = {
        {".cdx", "a FoxPro compound index (.cdx)"},
        {".idx", "a FoxPro index (.idx)"},
        {".ntx", "a Clipper index (.ntx)"},
        {".mdx", "a dBase multiple index (.mdx): its tags are used with the table's production index"},
        {".dcx", "a FoxPro database container index (.dcx)"},
    };
    // The extension is compared ignoring case, so .CDX is refused too; any other extension passes
    // through to be read as NDX.
    const std::string extension = dbf::ExtractFileExt(path);
    for (const Kind& kind : kinds)
        if (dbf::EqualsIgnoringAsciiCase(extension, kind.extension)) throw InputError(path + " is " + kind.name + ", not an NDX file");
}

}  // namespace

// Checks each path in turn and throws InputError at the first failure; files opened before it stay
// open. OpenOrCreateIndex reports through the error string instead of throwing.
void OpenNdxFiles(dbf::DbfFile& table, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        if (!table.Files().IsRegularFile(dbf::NativePath(path))) throw InputError("index file " + path + " does not exist");
        RefuseOtherIndexKinds(path);
        std::string error;
        dbf::OpenOrCreateIndex(table, path, "", {}, false, &error);
        if (!error.empty()) throw InputError(error);
        dbf::IndexFile* index = dbf::FindIndexFile(table, path);
        if (!index) throw InputError("index file " + path + " cannot be used with this table");
        table.RegisterIndexName(NdxTagName(path), index);
    }
}

// Returns quietly when the production index is open, when the table has no production-index flag,
// or when the .mdx file is missing. Otherwise it opens the file read-only so the opening raises
// the real reason. If the file opens but is disabled, the locale error is thrown instead.
void RequireUsableProductionIndex(dbf::DbfFile& table)
{
    if (table.ProductionIndex() || !table.ProductionIndexFlag()) return;
    const std::string path = dbf::ChangeFileExt(table.PathName(), ".mdx");
    if (!table.Files().IsRegularFile(dbf::NativePath(path))) return;
    dbf::IndexFile index(&table);
    index.SetPathName(path);
    index.SetAccessMode(dbf::FileAccessMode::amSharedReadOnly);
    index.SetTableCodePage(table.EffectiveCodePage());
    index.OpenIndexFile();  // raises what made the table leave it out
    if (index.Disabled())
        throw InputError("the production index " + path +
                         " is collated for a locale this system cannot honour; it is not used");
}

// When the tag is missing, a production index the table left out is reported first, before the
// plain "no index tag" error.
dbf::IndexFile& SelectTag(dbf::DbfFile& table, const std::string& tag)
{
    dbf::IndexFile* index = dbf::FindIndexFile(table, tag);
    if (!index) {
        RequireUsableProductionIndex(table);
        throw InputError("no index tag " + tag + " (list them with: dbftool index list)");
    }
    index->SelectTagByName(tag);
    return *index;
}

// Character keys are converted to the collation code page and blank-padded or truncated to the key
// length: with length 10, "Smith" becomes "Smith" plus five blanks. Numeric keys take a day text
// when the tag is a date tag, shifted by the Julian offset for double keys, or else a number. The
// value is then encoded as a double or BCD key.
std::vector<uint8_t> SearchKey(dbf::IndexFile& index, const std::string& text)
{
    const size_t length = static_cast<size_t>(index.KeyLength());
    // Room behind the key: numeric comparisons read up to ten bytes.
    std::vector<uint8_t> key(length + 16, 0);
    if (index.CharacterKeys()) {
        const std::string bytes = dbf::Utf8ToCodePage(index.CollationCodePage(), text);
        std::memset(key.data(), ' ', length);
        std::memcpy(key.data(), bytes.data(), std::min(bytes.size(), length));
        return key;
    }
    double value = 0;
    const dbf::DbfParser* parser = index.CurrentParser();
    dbf::DateTime date = 0;
    if (parser && parser->CompiledKind() == dbf::ExprValueKind::vkDateTime && ParseDayText(text, date)) {
        value = date;
        if (index.DoubleKeys()) value += dbf::kJulianDayOf18991230;
    } else if (!dbf::TryTextToFloat(text, value)) {
        throw UsageError("'" + text + "' is not a number, and tag " + index.CurrentTagName() + " has numeric keys");
    }
    if (index.DoubleKeys()) dbf::EncodeDoubleKey(value, key.data());
    else dbf::EncodeBcdKey(value, key.data());
    return key;
}

// With both bounds, the cursor enforces the range, so to_ is dropped. With only a start key, a
// nearest seek leaves the cursor on the first entry, or ends the walk when nothing is found.
// Otherwise the walk begins at the start, and Next checks any end key.
IndexWalk::IndexWalk(dbf::IndexFile& index, const std::optional<std::vector<uint8_t>>& from,
                     const std::optional<std::vector<uint8_t>>& to)
    : index_(index), to_(to), limit_(index.Cursor().WalkLimit())
{
    index_.Cursor().ClearKeyRange();
    if (from && to) {
        index_.Cursor().SetKeyRange(from->data(), to->data());
        to_.reset();
        index_.Cursor().GoStart();
    } else if (from) {
        state_ = index_.Cursor().SeekKey(from->data(), dbf::SearchMode::SeekNearest) ? State::OnFirst : State::Done;
    } else {
        index_.Cursor().GoStart();
    }
}

// The first call after a seek returns the entry already under the cursor without moving. Past the
// step limit, the limit is read again, since the tree may have grown; only when it is still
// exceeded is the tree reported damaged. The walk ends when CompareCurrentKey against to_ is
// negative.
bool IndexWalk::Next(int32_t& recNo)
{
    if (state_ == State::Done) return false;
    bool on = true;
    if (state_ == State::OnFirst) state_ = State::Walking;
    else on = index_.Cursor().GoNext();
    // A sound tree holds fewer entries than its pages have room for; other
    // processes may add pages while the walk goes on.
    if (++steps_ > limit_ && steps_ > (limit_ = index_.Cursor().WalkLimit()))
        index_.RaiseDamaged("its tree links pages more than once");
    if (!on || (to_ && index_.Cursor().CompareCurrentKey(to_->data()) < 0)) {
        state_ = State::Done;
        return false;
    }
    recNo = index_.Cursor().CurrentRecNo();
    return true;
}

}  // namespace dbftool
