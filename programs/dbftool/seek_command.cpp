// dbftool seek FILE.dbf TAG KEY [--nearest] [--ndx FILE.ndx]: the records
// with that key in the tag (with --nearest, those with the first key not
// below it), as dump prints them; exit status 1 when there are none.
#include "cdx_access.h"
#include "commands.h"
#include "dump_records.h"
#include "index_access.h"
#include "record_input.h"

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
    const std::string& key = positional[2];
    // A tag of the table's FoxPro compound index is read directly.
    const bool cdx = ndxFiles.empty() && NamesCdxTag(positional[0], positional[1]);
    CdxDumpRequest request;
    request.path = positional[0];
    request.tag = positional[1];
    request.from = request.to = key;
    request.nearest = nearest;
    const long found = cdx ? DumpCdxOrder(request, out)
                           : DumpIndexRange(positional[0], ndxFiles, positional[1], key, key, nearest, out);
    if (found == 0)
        throw InputError("no record with key " + key + (nearest ? " or after it" : "") + " in tag " + positional[1]);
    return 0;
}

}  // namespace dbftool
