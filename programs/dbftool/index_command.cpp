// dbftool index list|create|drop|check: the tags of a table's production
// index and of NDX files named with --ndx.
#include "commands.h"

namespace dbftool {

int RunIndex(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.empty()) throw UsageError("index needs a subcommand: list, create, drop or check");
    const std::string subcommand = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (subcommand == "list") return RunIndexList(rest, out);
    if (subcommand == "create") return RunIndexCreate(rest, out);
    if (subcommand == "drop") return RunIndexDrop(rest, out);
    if (subcommand == "check") return RunIndexCheck(rest, out);
    throw UsageError("unknown index subcommand " + subcommand);
}

}  // namespace dbftool
