// dbftool seek FILE.dbf TAG KEY [--nearest] [--ndx FILE.ndx]: the records
// with that key in the tag (with --nearest, those with the first key not
// below it), as dump prints them; exit status 1 when there are none.
#include "commands.h"
#include "dump_records.h"
#include "index_access.h"
#include "record_input.h"
#include "table_access.h"

#include <cstring>

namespace dbftool {

int RunSeek(const std::vector<std::string>& arguments, std::ostream& out)
{
    std::vector<std::string> args = arguments;
    const std::vector<std::string> ndxFiles = TakeNdxOptions(args);
    bool nearest = false;
    std::vector<std::string> positional;
    for (const std::string& arg : args) {
        if (arg == "--nearest") nearest = true;
        else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') throw UsageError("unknown option " + arg);
        else positional.push_back(arg);
    }
    if (positional.size() != 3) throw UsageError("seek needs FILE.dbf TAG KEY");
    auto table = OpenTableForReading(positional[0]);
    OpenNdxFiles(*table, ndxFiles);
    dbf::IndexFile& index = SelectTag(*table, positional[1]);
    const std::vector<uint8_t> wanted = SearchKey(index, positional[2]);
    std::optional<std::vector<uint8_t>> found;
    if (index.SeekKey(wanted.data(), nearest ? dbf::SearchMode::SeekNearest : dbf::SearchMode::SeekEqual)) {
        // The key found, in the form searches take.
        std::vector<uint8_t> key(wanted.size());
        if (index.CharacterKeys()) index.TranslateKeyText(index.CurrentLeaf()->CurrentKey(), key.data());
        else std::memcpy(key.data(), index.CurrentLeaf()->CurrentKey(), static_cast<size_t>(index.KeyLength()));
        found = key;
    }
    if (!found || DumpIndexRange(*table, index, found, found, out) == 0)
        throw InputError("no record with key " + positional[2] + (nearest ? " or after it" : "") + " in tag " +
                         positional[1]);
    return 0;
}

}  // namespace dbftool
