// scripts/install.sh on a temporary drive C: the folders and tables it makes,
// the files it never overwrites, and the tables as dbftool and another
// program (python3-dbf) read them.
#include "mini_json.h"
#include "test_support.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

using dbftest::Dbftool;
using dbftest::Json;
using dbftest::Quote;
using dbftest::ReadFileBytes;
using dbftest::Shell;
using dbftest::TempDir;
using dbftest::ToolRun;
namespace fs = std::filesystem;

namespace {

// The menu entries and icons go under the drive's share/, never the user's own.
ToolRun Install(const TempDir& drive, const std::string& options = "", const std::string& environment = "")
{
    // Builds one command line for `env`: the caller's environment words come first, so options
    // such as `-u DISPLAY` precede the assignments. SONGMERGE_DRIVE_C then points at the temporary
    // drive and XDG_DATA_HOME at its share folder, followed by the script, its options, and the
    // build folder as the last argument. Empty options or environment only leave extra spaces,
    // which the shell ignores.
    return Shell("env " + environment + " SONGMERGE_DRIVE_C=" + Quote(drive.Path().string()) +
                 " XDG_DATA_HOME=" + Quote((drive.Path() / "share").string()) + " " +
                 Quote(std::string(DBF_SOURCE_DIR) + "/scripts/install.sh") + " " + options + " " +
                 Quote(DBF_BUILD_DIR));
}

// Every file under the folder with its bytes and modification time.
std::map<std::string, std::pair<std::vector<uint8_t>, fs::file_time_type>> Snapshot(const fs::path& folder)
{
    // Keys are paths relative to the folder, so two snapshots of one folder are equal only when
    // the same files exist with the same bytes and the same modification times. A file rewritten
    // with identical bytes still differs through its time. Folders are not regular files and are
    // not recorded, so an empty folder made or removed goes unnoticed.
    std::map<std::string, std::pair<std::vector<uint8_t>, fs::file_time_type>> files;
    // The folder must exist, since this throwing form of the iterator raises filesystem_error for
    // a missing path.
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = {ReadFileBytes(e.path().string()), e.last_write_time()};
    return files;
}

// Parses one JSON value per line of output, which is how both dbftool dump and the python reader
// are read here; empty lines are skipped, so a trailing newline adds no row.
std::vector<Json> Lines(const std::string& text)
{
    std::vector<Json> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) rows.push_back(Json::Parse(line));
    return rows;
}

// The reader script is found beside this source file through __FILE__, a path fixed when the test
// is compiled; the caller appends the quoted table path.
std::string PythonDbfReader()
{
    return "/usr/bin/python3 " +
           Quote((fs::path(__FILE__).parent_path() / "readers" / "python_dbf_to_json.py").string());
}

// Either window program may be missing from the build, so the tests check fs::exists before
// relying on these paths.
const std::string kCopier = std::string(DBF_BUILD_DIR) + "/programs/copier/copier";
const std::string kSongmerge = std::string(DBF_BUILD_DIR) + "/programs/songmerge/songmerge";

}  // namespace

TEST(InstallScript, FreshDriveGetsFoldersProgramsAndTables)
{
    TempDir drive;
    const ToolRun run = Install(drive);
    // Nothing else is checked until the script has succeeded; its standard error is printed on
    // failure.
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path base = drive.Path() / "songmerge";
    for (const char* folder : {"databases", "template", "hymnDeck"}) EXPECT_TRUE(fs::is_directory(base / folder));
    for (const std::string& program : {kCopier, kSongmerge}) {
        // A program that was not built is skipped; a built one must be installed byte for byte and
        // be executable by its owner.
        if (!fs::exists(program)) continue;
        const fs::path installed = base / fs::path(program).filename();
        EXPECT_EQ(ReadFileBytes(installed.string()), ReadFileBytes(program));
        EXPECT_TRUE((fs::status(installed).permissions() & fs::perms::owner_exec) != fs::perms::none);
    }

    // The template: a dBase III table with memo, and no records.
    const std::string templ = (base / "template/songs.dbf").string();
    const ToolRun info = Dbftool({"info", "--json", templ});
    ASSERT_EQ(info.status, 0) << info.err;
    const Json facts = Json::Parse(info.out);
    EXPECT_EQ(facts["level"].Number(), 3);
    EXPECT_EQ(facts["records"].Number(), 0);
    EXPECT_EQ(facts["memo"].Text(), "dbt");
    std::string names;
    // Each field adds its name, its type letter and a space, so TITLE of type C gives "TITLEC "
    // and the whole string ends in a space.
    for (const Json& field : facts["fields"].Items()) names += field["name"].Text() + field["type"].Text() + " ";
    EXPECT_EQ(names, "TITLEC NUMBERN FIRSTLINEC AUTHORC COMPOSERC TUNEC METERC CATEGORYC COPYRIGHTC CCLIC WORDSM ");

    // The working tables start as the template.
    for (const char* copy : {"databases/blank", "hymnDeck/songs"})
        for (const char* extension : {".dbf", ".dbt"})
            EXPECT_EQ(ReadFileBytes((base / (std::string(copy) + extension)).string()),
                      ReadFileBytes((base / (std::string("template/songs") + extension)).string()))
                << copy << extension;

    // The sample collection, as dbftool and python3-dbf read it.
    const std::string hymns = (base / "databases/public-domain-hymns.dbf").string();
    const ToolRun dump = Dbftool({"dump", hymns});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // A second, independent reader of the same file, so the sample table must be readable beyond
    // dbftool.
    const ToolRun python = Shell(PythonDbfReader() + " " + Quote(hymns));
    ASSERT_EQ(python.status, 0) << python.err;
    // Both outputs go through the same checks, so a disagreement between the two readers fails at
    // least one of them.
    for (const std::vector<Json>& rows : {Lines(dump.out), Lines(python.out)}) {
        ASSERT_EQ(rows.size(), 12u);
        for (size_t i = 0; i < rows.size(); ++i) {
            // Row i must carry NUMBER i + 1, so the twelve songs are numbered 1 to 12 in file
            // order.
            EXPECT_EQ(rows[i]["NUMBER"].Number(), double(i + 1));
            EXPECT_EQ(rows[i]["COPYRIGHT"].Text(), "Public domain");
            EXPECT_FALSE(rows[i]["TITLE"].Text().empty());
            const std::string& words = rows[i]["WORDS"].Text();
            // WORDS must begin with FIRSTLINE and contain a blank line written as CRLF CRLF, which
            // separates verses.
            EXPECT_EQ(words.substr(0, rows[i]["FIRSTLINE"].Text().size()), rows[i]["FIRSTLINE"].Text());
            EXPECT_NE(words.find("\r\n\r\n"), std::string::npos) << "verses";
        }
        EXPECT_EQ(rows[0]["TITLE"].Text(), "Amazing Grace");
        // Sixty-four characters are exactly the two lines: 34 for the first, 2 for the CRLF, 28
        // for the second.
        EXPECT_EQ(rows[0]["WORDS"].Text().substr(0, 64),
                  "Amazing grace! how sweet the sound\r\nThat saved a wretch like me!");
    }
}

TEST(InstallScript, ExistingFilesAndFoldersAreKept)
{
    TempDir drive;
    // A user's installation: the song table folder spelt otherwise, their own
    // song table, no memo file beside it yet.
    const fs::path base = drive.Path() / "songmerge";
    // The folder name differs from the script's hymnDeck only in case; on a case-sensitive file
    // system the script must use this folder rather than make a second one, which is checked just
    // below.
    fs::create_directories(base / "HymnDeck");
    // Four bytes that are no table: the script must leave the user's file as it is, yet still add
    // the missing memo file copied from the template.
    dbftest::WriteFileBytes((base / "HymnDeck/songs.dbf").string(), {'u', 's', 'e', 'r'});
    ASSERT_EQ(Install(drive).status, 0);
    EXPECT_FALSE(fs::exists(base / "hymnDeck"));
    EXPECT_EQ(ReadFileBytes((base / "HymnDeck/songs.dbf").string()), (std::vector<uint8_t>{'u', 's', 'e', 'r'}));
    EXPECT_EQ(ReadFileBytes((base / "HymnDeck/songs.dbt").string()),
              ReadFileBytes((base / "template/songs.dbt").string()));

    // A second run changes nothing and says nothing was made.
    const auto before = Snapshot(base);
    const auto menusBefore = Snapshot(drive.Path() / "share");
    const ToolRun again = Install(drive);
    ASSERT_EQ(again.status, 0) << again.err;
    // Equal snapshots mean no file was added, removed or rewritten, not even with the same bytes,
    // because modification times are compared too.
    EXPECT_EQ(Snapshot(base), before);
    EXPECT_EQ(Snapshot(drive.Path() / "share"), menusBefore);
    // The test takes the absence of "created" and "installed" from standard output to mean that
    // nothing was made.
    EXPECT_EQ(again.out.find("created"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.find("installed"), std::string::npos) << again.out;
}

TEST(InstallScript, StartWithoutADisplaySaysSo)
{
    TempDir drive;
    // The third argument passes `-u` for each display variable, so the started program finds no
    // display; the script is expected to exit with 1 after printing the base folder.
    const ToolRun started = Install(drive, "--start", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
    EXPECT_EQ(started.status, 1);
    EXPECT_NE(started.out.find("songmerge base folder"), std::string::npos) << started.out;
    // songmerge is the one started (copier while there is no songmerge).
    const std::string started_program = fs::exists(kSongmerge) ? "songmerge" : "copier";
    EXPECT_NE(started.err.find(started_program + ": no display"), std::string::npos) << started.err;
}

// songmerge and copier get menu entries and icons of their own, dbftool lies
// beside them; --uninstall takes all of that away and leaves every table.
TEST(InstallScript, MenuEntriesIconsAndUninstall)
{
    if (!fs::exists(kSongmerge) || !fs::exists(kCopier)) GTEST_SKIP() << "the window programs are not built";
    TempDir drive;
    const fs::path share = drive.Path() / "share";
    const ToolRun run = Install(drive);
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path base = drive.Path() / "songmerge";
    // dbftool is installed beside the window programs, and the installed copy must run from there
    // on the template.
    EXPECT_EQ(ReadFileBytes((base / "dbftool").string()), ReadFileBytes(std::string(DBF_BUILD_DIR) + "/programs/dbftool/dbftool"));
    EXPECT_EQ(Shell(Quote((base / "dbftool").string()) + " info " + Quote((base / "template/songs.dbf").string())).status, 0);
    for (const char* program : {"songmerge", "copier"}) {
        SCOPED_TRACE(program);
        const fs::path desktop = share / "applications" / (std::string(program) + ".desktop");
        const fs::path icon = share / "icons/hicolor/scalable/apps" / (std::string(program) + ".svg");
        ASSERT_TRUE(fs::exists(desktop));
        EXPECT_EQ(ReadFileBytes(icon.string()), ReadFileBytes(std::string(DBF_SOURCE_DIR) + "/data/icons/" + program + ".svg"));
        const std::vector<uint8_t> bytes = ReadFileBytes(desktop.string());
        const std::string entry(bytes.begin(), bytes.end());
        // rfind with position 0 is a prefix test: the entry must begin with its group header.
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
        // Each key line is searched with a newline on both sides, so it must stand as a whole
        // line; a longer line that merely contains it, or a last line without a newline, would not
        // match.
        for (const std::string& line : {std::string("Type=Application"), "Exec=\"" + (base / program).string() + "\"",
                                        "Path=" + base.string(), std::string("Icon=") + program,
                                        std::string("Terminal=false")})
            EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line << "\n" << entry;
        // desktop-file-validate is used only where it is installed; without it this check is
        // passed over.
        if (Shell("command -v desktop-file-validate").status == 0) {
            const ToolRun valid = Shell("desktop-file-validate " + Quote(desktop.string()));
            EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
        }
    }

    // Work of the user's: a collection, a changed song table, a backup.
    dbftest::WriteFileBytes((base / "databases/mine.dbf").string(), {1, 2, 3});
    dbftest::WriteFileBytes((base / "hymnDeck/songs.dbf").string(), {4, 5, 6});
    fs::create_directories(base / "backups");
    dbftest::WriteFileBytes((base / "backups/songs-20260101-000000.dbf").string(), {7});
    // Taken after the user's files were written, so the expectation below includes them.
    const auto tables = Snapshot(base);
    const ToolRun removed = Install(drive, "--uninstall");
    ASSERT_EQ(removed.status, 0) << removed.err;
    for (const char* program : {"songmerge", "copier", "dbftool"}) EXPECT_FALSE(fs::exists(base / program)) << program;
    for (const char* program : {"songmerge", "copier"}) {
        EXPECT_FALSE(fs::exists(share / "applications" / (std::string(program) + ".desktop"))) << program;
        EXPECT_FALSE(fs::exists(share / "icons/hicolor/scalable/apps" / (std::string(program) + ".svg"))) << program;
    }
    // The expected folder after uninstalling is the earlier snapshot minus the three top-level
    // program files. Every table, the template, the backup and the user's changed song table must
    // keep their bytes and times.
    auto kept = tables;
    for (const char* program : {"songmerge", "copier", "dbftool"}) kept.erase(program);
    EXPECT_EQ(Snapshot(base), kept);
    EXPECT_NE(removed.out.find("kept the tables in " + base.string()), std::string::npos) << removed.out;
    // Nothing left to remove: a second run says nothing was removed.
    const ToolRun again = Install(drive, "--uninstall");
    EXPECT_EQ(again.status, 0);
    // The absence of "removed" from the output is taken to mean that the second run removed
    // nothing.
    EXPECT_EQ(again.out.find("removed"), std::string::npos) << again.out;
}
