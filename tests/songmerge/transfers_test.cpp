// The song merger's working buttons on real tables: one song or a whole
// table either way, new collections from the template, emptying the song
// table (with its backups), locating it elsewhere and back, and the errors
// each shows with the window still working.
#include "songmerge_fixture.h"

#include "platform/file_stream.h"
#include "process.h"
#include "storage/dbf_file.h"
#include "widgets/db_grid.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>

#include <regex>

using namespace songtest;
using dbftest::ReadFileBytes;
namespace fs = std::filesystem;

namespace {

// The backup files in backups/, sorted.
std::vector<std::string> Backups(const fs::path& base)
{
    std::vector<std::string> names;
    if (!fs::exists(base / "backups")) return names;
    for (const auto& entry : fs::directory_iterator(base / "backups")) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FieldNames(const std::string& path)
{
    dbf::DbfFile table;
    table.SetPathName(path);
    table.SetAccessMode(dbf::FileAccessMode::amSharedReadOnly);
    table.OpenTable();
    std::vector<std::string> names;
    for (int i = 0; i < table.FieldDefinitions().Count(); ++i)
        names.push_back(table.FieldDefinitions().FieldAt(i).FieldName());
    return names;
}

}  // namespace

TEST_F(SongMergeTest, InportCopiesTheSongTheCollectionGridIsOn)
{
    Start();
    OpenCollection("hymns.dbf");
    ClickRow("DBGrid1", 2, 1);
    Press("Button2");
    EXPECT_EQ(Text("Label8"), QStringLiteral("1"));
    const std::vector<Song> hymns = NumberedSongs(5, "Hymn");
    EXPECT_EQ(ReadSongs(SongTable()), std::vector<Song>{hymns[2]});
    // The song table's grid stands on the new song.
    EXPECT_EQ(form_->Dbf2.Fields()[0].AsString(), "Hymn 3");
    EXPECT_EQ(form_->Dbf2.State(), dbf::DataSetState::dsBrowse);

    // The other way: the song table's current song into the collection.
    Press("Button3");
    EXPECT_EQ(Text("Label6"), QStringLiteral("6"));
    EXPECT_EQ(ReadSongs(Path("databases/hymns.dbf")).back(), hymns[2]);
}

TEST_F(SongMergeTest, InportWithTheCollectionClosedOnlyCounts)
{
    Start();
    Press("Button11");
    // Another program added a song meanwhile: the count shows it.
    AppendSongs(SongTable(), NumberedSongs(1, "Theirs"));
    Press("Button2");
    EXPECT_EQ(Text("Label8"), QStringLiteral("1"));
    EXPECT_EQ(ReadSongs(SongTable()).size(), 1u);
}

TEST_F(SongMergeTest, ImportAppendsEveryLiveSongAfterABackup)
{
    std::vector<Song> collection = NumberedSongs(50, "Big");
    collection[9].deleted = true;
    collection[30].deleted = true;
    CreateSongTable(Path("databases/big.dbf"), collection);
    AppendSongs(SongTable(), NumberedSongs(2, "Mine"));
    const std::vector<uint8_t> songsBefore = ReadFileBytes(SongTable());
    const std::vector<uint8_t> memoBefore = ReadFileBytes(Path("hymnDeck/songs.dbt"));
    Start();
    OpenCollection("big.dbf");
    Press("Button1");
    EXPECT_EQ(Text("Label8"), QStringLiteral("50"));
    std::vector<Song> expected = NumberedSongs(2, "Mine");
    for (const Song& song : collection)
        if (!song.deleted) expected.push_back(song);
    EXPECT_EQ(ReadSongs(SongTable()), expected);
    EXPECT_TRUE(form_->Dbf1.Eof());
    EXPECT_EQ(form_->Dbf2.Fields()[0].AsString(), "Big 50");

    // The song table as it was, in backups/ with the date and time in the names.
    const std::vector<std::string> backups = Backups(Base());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_TRUE(std::regex_match(backups[0], std::regex(R"(songs-\d{8}-\d{6}\.dbf)"))) << backups[0];
    EXPECT_EQ(backups[1], backups[0].substr(0, backups[0].size() - 3) + "dbt");
    EXPECT_EQ(ReadFileBytes((Base() / "backups" / backups[0]).string()), songsBefore);
    EXPECT_EQ(ReadFileBytes((Base() / "backups" / backups[1]).string()), memoBefore);

    // The other way: every song into the collection; the song table is not backed up.
    Press("Button8");
    EXPECT_EQ(Text("Label6"), QStringLiteral("100"));
    EXPECT_EQ(ReadSongs(Path("databases/big.dbf")).size(), 100u);
    EXPECT_EQ(Backups(Base()).size(), 2u);
}

TEST_F(SongMergeTest, ALongImportShowsItsProgress)
{
    CreateSongTable(Path("databases/big.dbf"), NumberedSongs(30, "Big"));
    Start();
    OpenCollection("big.dbf");
    form_->SetProgressDelay(0);
    // Every progress window that shows itself, with its text when it first paints.
    struct Watcher : QObject {
        int shown = 0;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(object)) ++shown;
            return false;
        }
    } watcher;
    qApp->installEventFilter(&watcher);
    Press("Button1");
    qApp->removeEventFilter(&watcher);
    EXPECT_EQ(watcher.shown, 1);
    EXPECT_EQ(ReadSongs(SongTable()).size(), 30u);
    EXPECT_EQ(form_->findChildren<QProgressDialog*>().size(), 0);
}

TEST_F(SongMergeTest, NewCollectionsAreCopiesOfTheTemplate)
{
    AppendSongs(Path("template/songs.dbf"), NumberedSongs(2, "Template"));
    Start();
    for (const char* name : {"hymns2.dbf", "my.hymns.dbf"}) {
        SCOPED_TRACE(name);
        answers_.ChooseFile(QString::fromStdString(Path("databases/") + name));
        Press("Button7");
        const std::string memo = Path("databases/") + fs::path(name).stem().string() + ".dbt";
        EXPECT_EQ(ReadFileBytes(Path("databases/") + name), ReadFileBytes(Path("template/songs.dbf")));
        EXPECT_EQ(ReadFileBytes(memo), ReadFileBytes(Path("template/songs.dbt")));
        EXPECT_EQ(form_->findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), QString::fromLatin1(name));
        EXPECT_EQ(form_->Dbf1.TableName(), name);
        EXPECT_TRUE(form_->Dbf1.Active());
        EXPECT_EQ(Text("Label6"), QStringLiteral("2"));
    }
    const auto& seen = answers_.FileDialogs().back();
    EXPECT_TRUE(seen.save);
    EXPECT_EQ(seen.directory.toStdString(), Path("databases"));
    EXPECT_EQ(seen.defaultSuffix, QStringLiteral("dbf"));
    // Saved elsewhere, the new collection is still looked for in the collections' folder.
    dbftest::TempDir elsewhere;
    answers_.ChooseFile(QString::fromStdString(elsewhere.File("away.dbf")));
    Press("Button7");
    EXPECT_TRUE(fs::exists(elsewhere.File("away.dbt")));
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QString::fromStdString("Open: file not found: \"" + Path("databases/away.dbf") + "\".")});
    EXPECT_FALSE(form_->Dbf1.Active());
}

// Cancel changes nothing: the collection stays open where it was, under its name.
TEST_F(SongMergeTest, CancellingTheNewCollectionKeepsTheOpenOne)
{
    Start();
    OpenCollection("hymns.dbf");
    form_->Dbf1.MoveBy(2);
    answers_.CancelFileDialog();
    Press("Button7");
    EXPECT_TRUE(form_->Dbf1.Active());
    EXPECT_EQ(form_->Dbf1.RecNo(), 3);
    EXPECT_EQ(form_->Dbf1.TableName(), "hymns.dbf");
    EXPECT_EQ(Grid("DBGrid1")->View()->model()->index(0, 0).data().toString(), QStringLiteral("Hymn 1"));
    Press("Button11");
    Press("Button10");
    EXPECT_TRUE(form_->Dbf1.Active());
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
}

TEST_F(SongMergeTest, ClearSongsTakesTheCollectionsLayoutAfterABackup)
{
    AppendSongs(SongTable(), NumberedSongs(3, "Mine"));
    dbftest::CreateTable(Path("databases/other.dbf"), 4,
                         {{"NAME", 'C', 40, 0}, {"KEY", 'C', 5, 0}, {"LYRICS", 'M', 10, 0}});
    const std::vector<uint8_t> songsBefore = ReadFileBytes(SongTable());
    Start();
    OpenCollection("other.dbf");
    Press("Button5");
    EXPECT_EQ(Text("Label8"), QStringLiteral("0"));
    EXPECT_EQ(FieldNames(SongTable()), (std::vector<std::string>{"NAME", "KEY", "LYRICS"}));
    EXPECT_EQ(ReadFileBytes(SongTable())[0], 0x83);  // dBase III with memo, the song table's level
    EXPECT_EQ(fs::file_size(Path("hymnDeck/songs.dbt")), 512u);
    EXPECT_EQ(Grid("DBGrid2")->FieldCount(), 3);
    const std::vector<std::string> backups = Backups(Base());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(ReadFileBytes((Base() / "backups" / backups[0]).string()), songsBefore);

    // With the collection closed, the song table keeps its own layout.
    Press("Button11");
    Press("Button5");
    EXPECT_EQ(FieldNames(SongTable()), (std::vector<std::string>{"NAME", "KEY", "LYRICS"}));
}

TEST_F(SongMergeTest, BackupsKeepTheNewestTwenty)
{
    fs::create_directories(Base() / "backups");
    auto old = [](int second, const char* extension) {
        char name[64];
        std::snprintf(name, sizeof name, "songs-20200101-0000%02d%s", second, extension);
        return std::string(name);
    };
    for (int second = 0; second < 25; ++second)
        for (const char* extension : {".dbf", ".dbt"})
            dbftest::WriteFileBytes((Base() / "backups" / old(second, extension)).string(), {1});
    dbftest::WriteFileBytes((Base() / "backups/other-20200101-000000.dbf").string(), {2});
    Start();
    Press("Button5");
    Press("Button5");  // two within a second get names of their own
    const std::vector<std::string> backups = Backups(Base());
    ASSERT_EQ(backups.size(), 41u);
    EXPECT_EQ(backups[0], "other-20200101-000000.dbf");
    EXPECT_EQ(backups[1], old(7, ".dbf"));
    EXPECT_EQ(backups[36], old(24, ".dbt"));
    for (size_t i = 37; i < backups.size(); ++i)
        EXPECT_TRUE(std::regex_match(backups[i], std::regex(R"(songs-\d{8}-\d{6}(-2)?\.(dbf|dbt))"))) << backups[i];
}

TEST_F(SongMergeTest, LocateAndResetTheSongTable)
{
    dbftest::TempDir elsewhere;
    CreateSongTable(elsewhere.File("Their Songs.dbf"), NumberedSongs(4, "Theirs"));
    AppendSongs(SongTable(), NumberedSongs(1, "Mine"));
    Start();
    answers_.ChooseFile(QString::fromStdString(elsewhere.File("Their Songs.dbf")));
    Press("Button15");
    const auto& seen = answers_.FileDialogs().back();
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.initialFile.toStdString(), SongTable());
    EXPECT_EQ(Label("lblsongdir")->toolTip().toStdString(), elsewhere.Path().string() + "/");
    EXPECT_EQ(Label("label14")->toolTip(), QStringLiteral("Their Songs.dbf"));
    EXPECT_EQ(Text("Label8"), QStringLiteral("4"));
    EXPECT_EQ(Grid("DBGrid2")->View()->model()->index(0, 0).data().toString(), QStringLiteral("Theirs 1"));

    Press("Button16");
    EXPECT_EQ(Label("lblsongdir")->toolTip().toStdString(), Path("hymnDeck") + "/");
    EXPECT_EQ(Text("label14"), QStringLiteral("songs.dbf"));
    EXPECT_EQ(Text("Label8"), QStringLiteral("1"));
    EXPECT_EQ(Grid("DBGrid2")->View()->model()->index(0, 0).data().toString(), QStringLiteral("Mine 1"));

    // Cancelled: nothing changes, the song table stays open where it is.
    answers_.CancelFileDialog();
    Press("Button15");
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_TRUE(form_->Dbf2.Active());
    EXPECT_EQ(Grid("DBGrid2")->FieldCount(), 4);
    EXPECT_EQ(Text("label14"), QStringLiteral("songs.dbf"));
    EXPECT_EQ(Text("Label8"), QStringLiteral("1"));
    EXPECT_FALSE(form_->Dbf1.ControlsDisabled());
    EXPECT_FALSE(form_->Dbf2.ControlsDisabled());
}

// Each failure shows the engine's or the file stream's message and leaves
// the window working.
TEST_F(SongMergeTest, FailuresAreShownAndTheWindowGoesOn)
{
    Start();
    OpenCollection("hymns.dbf");

    fs::rename(Path("template/songs.dbf"), Path("template/away.dbf"));
    answers_.ChooseFile(QString::fromStdString(Path("databases/new.dbf")));
    Press("Button7");
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QString::fromStdString("Cannot open file \"" + Path("template/songs.dbf") +
                                                 "\". No such file or directory.")});
    EXPECT_FALSE(form_->Dbf1.Active());
    EXPECT_FALSE(fs::exists(Path("databases/new.dbf")));
    fs::rename(Path("template/away.dbf"), Path("template/songs.dbf"));

    // A name that cannot be made a file (a folder has it).
    fs::create_directories(Base() / "databases/taken.dbf");
    answers_.ChooseFile(QString::fromStdString(Path("databases/taken.dbf")));
    Press("Button7");
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QString::fromStdString("Cannot create file \"" +
                                                                          Path("databases/taken.dbf") +
                                                                          "\". Is a directory.")});

    // The song table's folder has gone: the table cannot be made anew there, or opened.
    Press("Button13");
    fs::rename(Base() / "hymnDeck", Base() / "gone");
    Press("Button5");
    EXPECT_EQ(answers_.TakeMessages(), QStringList{QString::fromStdString("Cannot create file \"" + SongTable() +
                                                                          "\". No such file or directory.")});
    Press("Button12");
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QString::fromStdString("Open: file not found: \"" + SongTable() + "\".")});
    fs::rename(Base() / "gone", Base() / "hymnDeck");
    Press("Button12");

    // The window goes on: the collection opens again and a song goes across.
    Press("Button4");
    OpenCollection("hymns.dbf");
    Press("Button2");
    EXPECT_EQ(Text("Label8"), QStringLiteral("1"));

    // A damaged song table: every open of it says so.
    const std::vector<uint8_t> good = ReadFileBytes(SongTable());
    dbftest::WriteFileBytes(SongTable(), {0x03, 0x7c, 0x01, 0x01, 0x05, 0, 0, 0, 0x05, 0});
    const QString damaged = QString::fromStdString("Invalid DBF file. File: \"" + SongTable() + "\".");
    Press("Button2");
    EXPECT_EQ(answers_.TakeMessages(), QStringList{damaged});
    EXPECT_FALSE(form_->Dbf2.Active());
    Press("Button1");
    EXPECT_EQ(answers_.TakeMessages(), QStringList{damaged});
    dbftest::WriteFileBytes(SongTable(), good);
    Press("Button12");
    EXPECT_TRUE(form_->Dbf2.Active());
    EXPECT_EQ(ReadSongs(SongTable()).size(), 1u);
}

// Another program holds songs.dbf exclusively: the song table cannot be
// reopened, emptied or written, and its bytes stay as they are.
TEST_F(SongMergeTest, ASongTableAnotherProgramHoldsExclusivelyIsLeftAlone)
{
    AppendSongs(SongTable(), NumberedSongs(2, "Mine"));
    Start();
    OpenCollection("hymns.dbf");
    Press("Button13");
    const std::vector<uint8_t> before = ReadFileBytes(SongTable());
    dbftest::ChildProcess holder([&](const dbftest::ChildProcess::Channel& channel) {
        dbf::DbfDataset songs;
        songs.SetTableName(SongTable());
        songs.SetExclusive(true);
        songs.Open();
        channel.Send('o');
        channel.Receive();
        return 0;
    });
    ASSERT_EQ(holder.Receive(), 'o');
    const QString inUse = QString::fromStdString("Cannot open file \"" + SongTable() +
                                                 "\". The process cannot access the file because it is being used "
                                                 "by another process.");
    for (const char* button : {"Button2", "Button1", "Button12", "Button5"}) {
        SCOPED_TRACE(button);
        Press(button);
        EXPECT_EQ(answers_.TakeMessages(), QStringList{inUse});
        EXPECT_FALSE(form_->Dbf2.Active());
    }
    EXPECT_EQ(ReadFileBytes(SongTable()), before);
    holder.Send('x');
    EXPECT_EQ(holder.Wait(), 0);
    Press("Button12");
    EXPECT_EQ(ReadSongs(SongTable()).size(), 2u);
}
