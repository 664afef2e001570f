// The songmerge program itself, installed in the base folder as the
// installation puts it and started from another folder, without a display.
#include "dataset_test_support.h"
#include "songmerge_fixture.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace songtest;
namespace fs = std::filesystem;

namespace {

// Reads a PNG's width and height. Bytes 1 to 3 must spell PNG and there must be at least 24 bytes,
// else the result is {0, 0}. The IHDR width and height are big-endian 32-bit values at offsets 16
// and 20.
std::pair<int, int> PngSize(const std::string& path)
{
    const std::vector<uint8_t> b = dbftest::ReadFileBytes(path);
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return {0, 0};
    auto be32 = [&](size_t at) { return int(b[at]) << 24 | int(b[at + 1]) << 16 | int(b[at + 2]) << 8 | int(b[at + 3]); };
    return {be32(16), be32(20)};
}

// Runs the program at `program` from the folder `current`.
dbftest::ToolRun RunProgram(const std::string& program, const fs::path& current, const std::string& drive,
                     const std::string& args)
{
    // The cd makes the working folder differ from the program's own. Unsetting DISPLAY,
    // WAYLAND_DISPLAY and QT_QPA_PLATFORM leaves no display, and SONGMERGE_DRIVE_C points the
    // program at `drive`.
    return dbftest::Shell("cd " + dbftest::Quote(current.string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                          "-u QT_QPA_PLATFORM SONGMERGE_DRIVE_C=" + dbftest::Quote(drive) + " " +
                          dbftest::Quote(program) + " " + args);
}

}  // namespace

TEST_F(SongMergeTest, TheProgramOpensTheSongTableBesideItWhereverItIsStartedFrom)
{
    const std::string installed = Path("songmerge");
    fs::copy_file(DBF_SONGMERGE, installed);
    // Gives the owner read, write and execute, so the shell can start the copy.
    fs::permissions(installed, fs::perms::owner_all);
    dbftest::TempDir elsewhere;
    const std::string png = elsewhere.File("window.png");

    const dbftest::ToolRun run = RunProgram(installed, elsewhere.Path(), drive_.Path().string(),
                                     "--screenshot " + dbftest::Quote(png));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("songmerge: "), std::string::npos) << run.err;
    // The screenshot must come out 1056 by 779 pixels.
    EXPECT_EQ(PngSize(png), std::make_pair(1056, 779));

    // A copy of the program elsewhere looks for the song table beside itself.
    const std::string copy = elsewhere.File("songmerge");
    fs::copy_file(installed, copy);
    // This copy sits in elsewhere and is started from the drive folder, so it misses elsewhere's
    // hymnDeck/songs.dbf, reports it, and still exits with 0.
    const dbftest::ToolRun away = RunProgram(copy, drive_.Path(), drive_.Path().string(), "--screenshot " + dbftest::Quote(png));
    EXPECT_EQ(away.status, 0) << away.err;
    EXPECT_NE(away.err.find("songmerge: Open: file not found: \"" + elsewhere.File("hymnDeck/songs.dbf") + "\"."),
              std::string::npos)
        << away.err;

    // Without --screenshot and with no display, the program exits with 1.
    const dbftest::ToolRun noDisplay = RunProgram(installed, elsewhere.Path(), drive_.Path().string(), "");
    EXPECT_EQ(noDisplay.status, 1);
    EXPECT_NE(noDisplay.err.find("songmerge: no display"), std::string::npos) << noDisplay.err;
}
