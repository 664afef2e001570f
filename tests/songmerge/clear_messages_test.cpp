// When something is wrong the window says what and where: collections whose
// layout differs from the song table's, and the wait for a lock another
// program holds.
#include "songmerge_fixture.h"

#include "process.h"
#include "storage/dbf_file.h"
#include "widgets/lock_wait_feedback.h"

#include <QLabel>
#include <QTimer>

using namespace songtest;
using dbftest::ReadFileBytes;
namespace fs = std::filesystem;

namespace {

// The notice the window shows while it waits for a lock, when it shows one.
QLabel* LockWaitNotice()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("LockWaitNotice") && top->isVisible()) return qobject_cast<QLabel*>(top);
    return nullptr;
}

}  // namespace

// A collection whose fields differ from the song table's: the copy is
// refused naming the field, and no file changes.
TEST_F(SongMergeTest, ACollectionOfAnotherLayoutIsRefusedNamingTheField)
{
    dbftest::CreateTable(Path("databases/other.dbf"), 3,
                         {{"TITLE", 'C', 60, 0}, {"KEY", 'C', 5, 0}, {"AUTHOR", 'C', 60, 0}, {"WORDS", 'M', 10, 0}});
    {
        auto table = dbftest::OpenDbf(Path("databases/other.dbf"));
        table->Append();
        table->Fields()[0].SetAsString("Amazing Grace");
        table->Fields()[1].SetAsString("G");
        table->Post();
    }
    dbftest::CreateTable(Path("databases/short.dbf"), 3,
                         {{"TITLE", 'C', 60, 0}, {"NUMBER", 'N', 5, 0}});
    AppendSongs(SongTable(), NumberedSongs(1, "Mine"));
    const std::vector<uint8_t> songs = ReadFileBytes(SongTable());
    const std::vector<uint8_t> other = ReadFileBytes(Path("databases/other.dbf"));
    Start();
    OpenCollection("other.dbf");
    const QString differs = QStringLiteral(
        "The songs cannot be copied: field 2 differs. It is KEY, a text field, in \"other.dbf\", but NUMBER, a "
        "number field, in \"songs.dbf\". Nothing was copied.");
    for (const char* button : {"Button2", "Button1"}) {
        Press(button);
        EXPECT_EQ(answers_.TakeMessages(), QStringList{differs}) << button;
    }
    for (const char* button : {"Button3", "Button8"}) {
        Press(button);
        const QStringList messages = answers_.TakeMessages();
        ASSERT_EQ(messages.size(), 1) << button;
        EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The songs cannot be copied: field 2 differs. It is NUMBER"))) << messages[0].toStdString();
    }
    EXPECT_EQ(ReadFileBytes(SongTable()), songs);
    EXPECT_EQ(ReadFileBytes(Path("databases/other.dbf")), other);

    // Fewer fields in the target than in the source.
    OpenCollection("short.dbf");
    Press("Button3");
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QStringLiteral("The songs cannot be copied: \"songs.dbf\" has 4 fields, but \"short.dbf\" "
                                         "only 2. Nothing was copied.")});
    EXPECT_TRUE(ReadSongs(Path("databases/short.dbf")).empty());
}

// While another program holds the song table's lock, the window shows that
// it waits and for which file, and goes on painting; once the lock is free
// the song is stored.
TEST_F(SongMergeTest, AWaitForALockIsShownAndNothingIsLost)
{
    Start();
    OpenCollection("hymns.dbf");
    dbftest::ChildProcess holder([&](const dbftest::ChildProcess::Channel& channel) {
        dbf::DbfFile table;
        table.SetPathName(SongTable());
        table.SetAccessMode(dbf::FileAccessMode::amSharedExisting);
        table.OpenTable();
        table.Locks().Acquire(0, true);
        channel.Send('l');
        channel.Receive();
        table.Locks().Release(0);
        return 0;
    });
    ASSERT_EQ(holder.Receive(), 'l');
    // Runs while the window waits: timers, painting and the other events
    // but the user's input go on.
    struct Seen {
        bool cursor = false;
        QString notice;
    } seen;
    QTimer::singleShot(1500, form_.get(), [&] {
        seen.cursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        if (QLabel* notice = LockWaitNotice()) seen.notice = notice->text();
        holder.Send('x');
    });
    Press("Button2");
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_TRUE(seen.cursor);
    EXPECT_EQ(seen.notice, dbfui::LockWaitFeedback::NoticeText(QString::fromStdString(SongTable())));
    EXPECT_EQ(holder.Wait(), 0);
    // The wait is over: no busy cursor, no notice, and the song is there.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(LockWaitNotice(), nullptr);
    EXPECT_EQ(ReadSongs(SongTable()), std::vector<Song>{NumberedSongs(1, "Hymn")[0]});
    EXPECT_EQ(Text("Label8"), QStringLiteral("1"));
}
