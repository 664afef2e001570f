// A collection whose .cpg file says UTF-8 (as GDAL and QGIS write them) is
// shown and edited like any other: non-Latin titles appear as stored, and
// what is typed is stored as UTF-8, a title too long in bytes refused.
#include "songmerge_fixture.h"
#include "widgets/db_grid.h"

#include <QTest>

#include <fstream>

namespace fs = std::filesystem;
using songtest::ReadSongs;
using songtest::Song;
using songtest::SongMergeTest;

namespace {

std::string FileText(const std::string& path)
{
    const std::vector<uint8_t> bytes = dbftest::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST_F(SongMergeTest, AUtf8CollectionShowsAndTakesNonLatinTitles)
{
    const std::string collection = Path("databases/greek.dbf");
    songtest::CreateSongTable(collection);
    std::ofstream(Path("databases/greek.cpg")) << "UTF-8\n";
    songtest::AppendSongs(collection, {{"Ωμέγα", 1, "Κύριε ἐλέησον", false}, {"東京", 2, "", false}});
    // The table holds UTF-8 bytes, not text of some ANSI code page.
    EXPECT_NE(FileText(collection).find("Ωμέγα"), std::string::npos);
    EXPECT_NE(FileText(Path("databases/greek.dbt")).find("Κύριε ἐλέησον"), std::string::npos);

    Start();
    OpenCollection("greek.dbf");
    QAbstractItemModel* model = Grid("DBGrid1")->View()->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("Ωμέγα"));
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("東京"));

    TypeInto("DBGrid1", 1, 0, QStringLiteral("x"));
    ASSERT_NE(CellEditor("DBGrid1"), nullptr);
    CellEditor("DBGrid1")->setText(QStringLiteral("Ελλάδα"));
    GridKey("DBGrid1", Qt::Key_Return);
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("Ελλάδα"));

    // 21 characters of 3 bytes each: 63 bytes, more than TITLE's 60.
    TypeInto("DBGrid1", 0, 0, QStringLiteral("x"));
    ASSERT_NE(CellEditor("DBGrid1"), nullptr);
    CellEditor("DBGrid1")->setText(QString(21, QChar(0x6771)));
    GridKey("DBGrid1", Qt::Key_Return);
    const QStringList messages = answers_.TakeMessages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("Value is too long: 63 characters (it can't be more than 60).")))
        << messages[0].toStdString();
    GridKey("DBGrid1", Qt::Key_Escape);
    form_.reset();

    const std::vector<Song> songs = ReadSongs(collection);
    ASSERT_EQ(songs.size(), 2u);
    EXPECT_EQ(songs[0].title, "Ωμέγα");
    EXPECT_EQ(songs[0].words, "Κύριε ἐλέησον");
    EXPECT_EQ(songs[1].title, "Ελλάδα");
    EXPECT_NE(FileText(collection).find("Ελλάδα"), std::string::npos);
}

// A song imported one at a time from a UTF-8 collection into the song table
// (code page 1252) arrives with its title and words converted; a character
// the song table cannot hold stops the import with a message, nothing added.
TEST_F(SongMergeTest, ASongFromAUtf8CollectionArrivesConverted)
{
    const std::string collection = Path("databases/utf.dbf");
    songtest::CreateSongTable(collection);
    std::ofstream(Path("databases/utf.cpg")) << "UTF-8";
    songtest::AppendSongs(collection, {{"Café crème", 1, "Zoë\r\nStraße", false}, {"Ωμέγα", 2, "Κύριε", false}});
    Start();
    OpenCollection("utf.dbf");
    ClickRow("DBGrid1", 0);
    Press("Button2");
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    ClickRow("DBGrid1", 1);
    Press("Button2");
    EXPECT_EQ(answers_.TakeMessages().size(), 1);
    form_.reset();
    const std::vector<Song> songs = ReadSongs(SongTable());
    ASSERT_EQ(songs.size(), 1u);
    // The song table's text, read in the C locale's code page 1252.
    EXPECT_EQ(songs[0].title, "Caf\xE9 cr\xE8me");
    EXPECT_EQ(songs[0].words, "Zo\xEB\r\nStra\xDF" "e");
}
