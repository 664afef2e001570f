// The song table shared with the presentation program: another process
// appends songs and holds a song locked while the window has songs.dbf
// open. The window's copies land after the other program's songs, an edit
// of the locked song says "Record locked.", and other programs' readers
// (python3-dbf, Perl's XBase) find every song whole afterwards.
#include "songmerge_fixture.h"

#include "process.h"
#include "tool_run.h"
#include "widgets/db_grid.h"
#include "widgets/db_navigator.h"

#include <QTest>
#include <QToolButton>

#include <sstream>

using namespace songtest;
namespace fs = std::filesystem;

namespace {

// The TITLE of every live record as a reader program prints it (one JSON
// object a line, TITLE among the keys).
std::vector<std::string> ReaderTitles(const std::string& command, const std::string& table)
{
    const dbftest::ToolRun run = dbftest::Shell(command + " " + dbftest::Quote(table));
    EXPECT_EQ(run.status, 0) << command << ": " << run.err;
    std::vector<std::string> titles;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t key = line.find("\"TITLE\":\"");
        if (key == std::string::npos) continue;
        const size_t start = key + 9;
        titles.push_back(line.substr(start, line.find('"', start) - start));
    }
    return titles;
}

}  // namespace

TEST_F(SongMergeTest, SongsCopiedBesideAnotherProgramLandAfterItsOwn)
{
    AppendSongs(SongTable(), NumberedSongs(2, "Mine"));
    Start();
    form_->Dbf1.Close();
    form_->Dbf1.SetTableName("hymns.dbf");
    form_->Dbf1.Open();

    // The presentation program: appends three songs, then holds the second
    // song of the table locked for editing until told to let go.
    dbftest::ChildProcess other([&](const dbftest::ChildProcess::Channel& channel) {
        dbf::DbfDataset songs;
        songs.SetTableName(SongTable());
        songs.Open();
        for (int i = 1; i <= 3; ++i) {
            songs.Append();
            songs.Fields()[0].SetAsString("Theirs " + std::to_string(i));
            songs.Fields()[3].SetAsString("Their words " + std::to_string(i));
            songs.Post();
        }
        songs.First();
        songs.Next();
        songs.Edit();
        channel.Send('l');
        channel.Receive();
        songs.Fields()[0].SetAsString("Mine 2, their version");
        songs.Post();
        channel.Send('p');
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(other.Receive(), 'l');

    // One song, then the whole collection: after the other program's songs.
    ClickRow("DBGrid1", 1);
    Press("Button2");
    Press("Button1");
    EXPECT_EQ(Text("Label8"), QStringLiteral("11"));
    std::vector<std::string> expected = {"Mine 1", "Mine 2", "Theirs 1", "Theirs 2", "Theirs 3", "Hymn 2"};
    for (int i = 1; i <= 5; ++i) expected.push_back("Hymn " + std::to_string(i));

    // The locked song cannot be edited, from the grid or the navigator.
    form_->Dbf2.First();
    form_->Dbf2.Next();
    QTableView* view = Grid("DBGrid2")->View();
    QTest::keyClick(view, Qt::Key_X);
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QStringLiteral("Record locked.")});
    auto* navigator = form_->findChild<dbfui::DBNavigator*>(QStringLiteral("DBNavigator2"));
    QTest::mouseClick(navigator->Button(dbfui::DBNavigator::NavigateButton::nbEdit), Qt::LeftButton);
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QStringLiteral("Record locked.")});
    EXPECT_EQ(form_->Dbf2.State(), dbf::DataSetState::dsBrowse);

    // Once the other program has posted, the song is free again.
    other.Send('x');
    ASSERT_EQ(other.Receive(), 'p');
    expected[1] = "Mine 2, their version";
    QTest::mouseClick(navigator->Button(dbfui::DBNavigator::NavigateButton::nbRefresh), Qt::LeftButton);
    QTest::mouseClick(navigator->Button(dbfui::DBNavigator::NavigateButton::nbEdit), Qt::LeftButton);
    EXPECT_EQ(form_->Dbf2.State(), dbf::DataSetState::dsEdit);
    EXPECT_EQ(form_->Dbf2.Fields()[0].AsString(), "Mine 2, their version");
    form_->Dbf2.Fields()[2].SetAsString("Edited here");
    QTest::mouseClick(navigator->Button(dbfui::DBNavigator::NavigateButton::nbPost), Qt::LeftButton);
    other.Send('x');
    EXPECT_EQ(other.Wait(), 0);
    form_.reset();

    std::vector<std::string> titles;
    for (const Song& song : ReadSongs(SongTable())) titles.push_back(song.title);
    EXPECT_EQ(titles, expected);
    const std::vector<Song> songs = ReadSongs(SongTable());
    EXPECT_EQ(songs[3].words, "Their words 2");
    EXPECT_EQ(songs[5].words, NumberedSongs(5, "Hymn")[1].words);
    EXPECT_EQ(songs[10].words, NumberedSongs(5, "Hymn")[4].words);
    const std::string readers = DBF_READERS_DIR;
    EXPECT_EQ(ReaderTitles("/usr/bin/python3 " + dbftest::Quote(readers + "/python_dbf_to_json.py"), SongTable()),
              expected);
    EXPECT_EQ(ReaderTitles("/usr/bin/perl " + dbftest::Quote(readers + "/xbase_to_json.pl"), SongTable()), expected);
}
