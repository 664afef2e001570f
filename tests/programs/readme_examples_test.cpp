// The dbftool examples of the README, run as written, one after the other,
// on the tables scripts/install.sh (the install step of `make run`) puts
// into a temporary home folder.
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using dbftest::Quote;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;

namespace {

// The command lines of the first indented block of the README's dbftool section.
std::vector<std::string> ReadmeExamples()
{
    std::ifstream in(std::string(DBF_SOURCE_DIR) + "/README.md");
    std::vector<std::string> lines;
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0) {
            if (inSection) break;
            inSection = line == "## dbftool";
            continue;
        }
        if (!inSection) continue;
        if (line.rfind("    ", 0) == 0) lines.push_back(line.substr(4));
        else if (!lines.empty()) break;
    }
    return lines;
}

}  // namespace

TEST(Readme, DbftoolExamplesRunOnTheInstalledTables)
{
    const std::vector<std::string> examples = ReadmeExamples();
    ASSERT_GE(examples.size(), 10u);
    TempDir home;
    const std::string environment = "env -u SONGMERGE_DRIVE_C HOME=" + Quote(home.Path().string()) +
                                    " PATH=" + Quote(std::string(DBF_BUILD_DIR) + "/programs/dbftool") + ":\"$PATH\" ";
    const ToolRun installed =
        Shell(environment + Quote(std::string(DBF_SOURCE_DIR) + "/scripts/install.sh") + " " + Quote(DBF_BUILD_DIR));
    ASSERT_EQ(installed.status, 0) << installed.err;

    // One bash script: each line as written, stopping at the first that fails.
    std::string script = "set -o pipefail\n";
    for (const std::string& line : examples)
        script += line + " || { echo " + Quote("README example failed: " + line) + " >&2; exit 1; }\n";
    const std::string scriptPath = (home.Path() / "readme.sh").string();
    std::ofstream(scriptPath) << script;
    const ToolRun run = Shell(environment + "bash " + Quote(scriptPath));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("README example failed"), std::string::npos) << run.err;
    // What the last example reads back from SQLite: the copied hymns, in order.
    EXPECT_NE(run.out.find("1|Amazing Grace\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(home.Path() / "dbftool-examples" / "hymns.db"));
}
