// The help of dbftool: one entry a command, shown alone by `COMMAND --help`
// and all together by `dbftool --help`.
#include "help_text.h"


namespace dbftool {

// The first line of the full help.
const char* const kToolUsage = "usage: dbftool COMMAND [OPTIONS] FILE.dbf";

namespace {

// A usage may hold several forms or wrapped lines separated by newlines. PrintEntry and
// CommandUsage print each line separately.
struct CommandHelp {
    const char* name;
    const char* usage;  // after "dbftool "; one line a form
    const char* text;   // indented lines
};

// Entries print in this order. The "index ..." entries share a first word, and ForEachEntry groups
// them under "index".
const CommandHelp kCommands[] = {
    {"info", "info [--json] FILE.dbf",
     "    format, header facts and fields of a table\n"},
    {"dump",
     "dump FILE.dbf [--format jsonl|csv] [--deleted] [--recno] [--fields A,B,...]\n"
     "     [--offset N] [--limit N] [--delimiter C] [--crlf] [--no-header]\n"
     "     [--filter EXPR [--ignore-case] [--no-partial]]\n"
     "     [--index TAG [--from KEY] [--to KEY] [--ndx FILE.ndx]]",
     "    the records in physical order (live ones only unless --deleted is\n"
     "    given), one JSON object a line or CSV with a header line\n"
     "    --recno         the record number first (JSON key _recno, CSV column\n"
     "                    _recno): the numbers delete takes\n"
     "    --fields A,B    only these fields, in this order\n"
     "    --offset N      leave out the first N records (after the filter)\n"
     "    --limit N       at most N records\n"
     "    --delimiter C   CSV fields separated by C (\\t or tab for a tab)\n"
     "    --crlf          CSV lines end with CR LF (RFC 4180) instead of LF\n"
     "    --no-header     no CSV header line\n"
     "    --filter EXPR   only the records for which the expression holds (text\n"
     "                    compared trimmed, case sensitive unless --ignore-case;\n"
     "                    'abc*' matches a prefix unless --no-partial)\n"
     "    --index TAG     the records in the tag's order, within --from and --to\n"
     "                    keys (a tag of the production index, of an NDX file\n"
     "                    given with --ndx, or of the table's FoxPro .cdx)\n"},
    {"eval", "eval FILE.dbf EXPR",
     "    the expression's value for every live record, one JSON value per line\n"
     "    (text fields raw, as in index keys)\n"},
    {"create", "create FILE.dbf --level 3|4|7|25 [--codepage N] [--force] FIELD...",
     "    a new empty table; each FIELD is NAME:LETTER[:LENGTH[:DECIMALS]], for\n"
     "    example TITLE:C:60 WORDS:M AGE:N:3:0 BORN:D; --codepage N states a\n"
     "    Windows or DOS code page (1252, 1251, 866, 850, ...); --codepage utf-8\n"
     "    (or 65001) writes language driver 0 and FILE.cpg saying UTF-8\n"},
    {"append", "append FILE.dbf [--ndx FILE.ndx] [--ignore-cdx]",
     "    appends a record for every line of standard input: a JSON object as\n"
     "    dump writes it (keys are field names, missing keys are empty);\n"
     "    --ignore-cdx writes a table whose FoxPro .cdx this program cannot keep\n"
     "    up to date (the .cdx goes stale)\n"},
    {"delete", "delete FILE.dbf RECNO... [--ndx FILE.ndx]",
     "    marks records deleted (record numbers as dump --recno shows them)\n"},
    {"index list", "index list FILE.dbf [--json] [--ndx FILE.ndx]",
     "    the tags of the production index (and of NDX files given with --ndx,\n"
     "    and of the table's FoxPro .cdx, with FOR clauses and options)\n"},
    {"index create", "index create FILE.dbf TAG EXPR [--unique|--distinct] [--descending] [--ndx FILE.ndx]",
     "    a new tag, filled from the records (with --ndx FILE.ndx a new NDX file,\n"
     "    tag FILE); --unique keeps one entry for each key (a second record with\n"
     "    the key is stored but not indexed), --distinct refuses a record whose\n"
     "    key is there already\n"},
    {"index drop", "index drop FILE.dbf TAG [--ndx FILE.ndx]",
     "    removes a tag (or with --ndx its file)\n"},
    {"index check", "index check FILE.dbf [--ndx FILE.ndx]",
     "    walks every tag; exit status 1 when a key is out of order, missing or\n"
     "    dangling (a FoxPro .cdx whose keys disagree with the records is stale)\n"},
    {"seek", "seek FILE.dbf TAG KEY [--nearest] [--ndx FILE.ndx]",
     "    the records with that key (or the next key)\n"},
    {"locate", "locate FILE.dbf FIELD=VALUE... [--partial] [--ignore-case]",
     "    the first record whose fields hold the values (--partial: the last\n"
     "    value may be a prefix; dates as YYYY-MM-DD); exit status 1 when none\n"},
    {"copy", "copy SRC.dbf DST.dbf [--create [--codepage N]]",
     "    appends every live record of SRC to DST, field by field by position,\n"
     "    memos included; --create first makes DST empty in SRC's image and copies\n"
     "    the records as SRC stores them (--codepage N: DST's text in code page N;\n"
     "    without it DST keeps SRC's .cpg code-page file)\n"
     "    (SRC is read read-only, DST written shared)\n"},
    {"export", "export FILE.dbf --sqlite OUT.db [--table NAME] [--deleted]",
     "    writes the table into an SQLite database as table NAME (the file's base\n"
     "    name by default), in one transaction: numbers with decimals as REAL,\n"
     "    without as INTEGER, dates as ISO text, logicals as 0/1, memos as TEXT,\n"
     "    binary values as BLOB, nulls as NULL; deleted records only with\n"
     "    --deleted; an SQLite index for each tag of the production index that\n"
     "    is a plain field. A table NAME already in OUT.db is an error.\n"},
    {"version", "version",
     "    the version of dbftool (also --version)\n"},
    {"help", "help [COMMAND]",
     "    this text, or the help of one command (also --help, -h, COMMAND --help)\n"},
};

// Printed only at the end of the full help, not with a single command's help.
const char* const kNotes =
    "info, dump, eval and export open tables read-only; append and delete open\n"
    "them shared for reading and writing, under the locking protocol, so that\n"
    "several programs can use one table at once; they keep the production index\n"
    "and NDX files given with --ndx up to date. Memo values are text; an empty\n"
    "memo is null. Output is UTF-8. -- ends the options: an expression after it\n"
    "may begin with \"-\". Errors exit with status 1, usage errors with 2.\n";

// The entries of a command: the one of that name, or for "index" every
// "index ..." entry.
template <typename Visit>
bool ForEachEntry(const std::string& command, Visit visit)
{
    // A name matches when equal to the command, or when it starts with the command plus a space
    // and the command itself has no space. So "index" matches the four index entries, "index list"
    // matches only itself, and an empty command matches nothing.
    bool found = false;
    for (const CommandHelp& entry : kCommands) {
        const std::string name = entry.name;
        if (name == command || (name.rfind(command + " ", 0) == 0 && command.find(' ') == std::string::npos)) {
            visit(entry);
            found = true;
        }
    }
    return found;
}

// Prints each usage line indented by two spaces, then the entry's text, which carries its own
// four-space indent and trailing newline.
void PrintEntry(const CommandHelp& entry, std::ostream& out)
{
    const std::string usage = entry.usage;
    size_t start = 0;
    while (start <= usage.size()) {
        const size_t end = usage.find('\n', start);
        out << "  " << usage.substr(start, end == std::string::npos ? std::string::npos : end - start) << '\n';
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out << entry.text;
}

}  // namespace

// Lists every entry's usage and text, then a blank line and the notes.
void PrintToolHelp(std::ostream& out)
{
    out << kToolUsage << "\n\nCommands:\n";
    for (const CommandHelp& entry : kCommands) PrintEntry(entry, out);
    out << '\n' << kNotes;
}

// Counts the matches first. None returns false. One prints the usage lines and the text. Several
// print a subcommand listing: "index" gives "usage: dbftool index SUBCOMMAND ..." followed by its
// four entries.
bool PrintCommandHelp(const std::string& command, std::ostream& out)
{
    int entries = 0;
    ForEachEntry(command, [&](const CommandHelp&) { ++entries; });
    if (entries == 0) return false;
    if (entries == 1) {
        out << CommandUsage(command) << '\n';
        ForEachEntry(command, [&](const CommandHelp& entry) { out << entry.text; });
        return true;
    }
    out << "usage: dbftool " << command << " SUBCOMMAND ...\n\nSubcommands:\n";
    ForEachEntry(command, [&](const CommandHelp& entry) { PrintEntry(entry, out); });
    return true;
}

// The first line of each matching entry gets "usage: dbftool ". Its continuation lines get 15
// spaces, the prefix's width, so they line up under it. Lines are joined with newlines, with none
// at the end.
std::string CommandUsage(const std::string& command)
{
    std::string usage;
    ForEachEntry(command, [&](const CommandHelp& entry) {
        const std::string text = entry.usage;
        size_t start = 0;
        bool first = true;
        while (true) {
            const size_t end = text.find('\n', start);
            const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!usage.empty()) usage += '\n';
            usage += (first ? "usage: dbftool " : "               ") + line;
            first = false;
            if (end == std::string::npos) break;
            start = end + 1;
        }
    });
    return usage;
}

}  // namespace dbftool
