// The reset utility on real files in a temporary drive C:, its buttons pressed
// as a user presses them, and the copier program itself started without a
// display.
#include "dialog_answers.h"
#include "form1.h"
#include "process.h"
#include "test_support.h"
#include "tool_run.h"

#include "platform/file_stream.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using dbftest::DialogAnswers;
using dbftest::ReadFileBytes;
using dbftest::WriteFileBytes;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 31 + i / 251);
    return bytes;
}

// A drive C: with the songmerge folders, a template and older working files
// (longer than the template, so that a copy must also cut them).
class CopierTest : public ::testing::Test {
public:
    void SetUp() override
    {
        setenv("SONGMERGE_DRIVE_C", drive_.Path().c_str(), 1);
        for (const char* folder : {"template", "databases", "hymnDeck"}) fs::create_directories(Base() / folder);
        WriteFileBytes(Path("template/songs.dbf"), templateDbf_);
        WriteFileBytes(Path("template/songs.dbt"), templateDbt_);
        for (const char* name : {"databases/blank.dbf", "databases/blank.dbt", "hymnDeck/songs.dbf",
                                 "hymnDeck/songs.dbt"})
            WriteFileBytes(Path(name), Old(name));
        form_.show();
    }
    void TearDown() override
    {
        EXPECT_EQ(answers_.UnexpectedDialogs(), 0);
        unsetenv("SONGMERGE_DRIVE_C");
    }

    fs::path Base() const { return drive_.Path() / "songmerge"; }
    std::string Path(const std::string& relative) const { return (Base() / relative).string(); }
    static Bytes Old(const std::string& name) { return Pattern(9000 + name.size(), 7); }

    QPushButton* Button(const char* name) { return form_.findChild<QPushButton*>(QString::fromLatin1(name)); }
    void PressReset() { QTest::mouseClick(Button("Button2"), Qt::LeftButton); }

    dbftest::TempDir drive_;
    const Bytes templateDbf_ = Pattern(1000, 1);
    const Bytes templateDbt_ = Pattern(3000, 2);
    DialogAnswers answers_;
    copier::Form1 form_;
};

}  // namespace

TEST_F(CopierTest, WindowHasTheDesignedControlsAndTabOrder)
{
    EXPECT_EQ(form_.windowTitle(), QStringLiteral("Reset files"));
    EXPECT_EQ(form_.pos(), QPoint(192, 135));
    EXPECT_GE(form_.width(), 310);
    EXPECT_EQ(form_.font().pointSize(), 8);

    auto* label = form_.findChild<QLabel*>(QStringLiteral("Label1"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Please delete hidden blanks files  in database folder first"));
    EXPECT_EQ(label->pos(), QPoint(16, 8));
    // The whole text is visible: the window is wide enough for it.
    EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    EXPECT_LE(label->geometry().right(), form_.width() - 16);

    struct Control {
        const char* name;
        const char* caption;
        QRect geometry;
    };
    for (const Control& c : {Control{"Button2", "Reset", QRect(16, 32, 75, 25)},
                             Control{"Button1", "Exit", QRect(208, 32, 75, 25)}}) {
        QPushButton* button = Button(c.name);
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->text(), QString::fromLatin1(c.caption));
        EXPECT_EQ(button->geometry(), c.geometry) << c.name;
    }

    // Below the buttons, where the backups go; the window ends below it,
    // with no empty band.
    auto* backup = form_.findChild<QLabel*>(QStringLiteral("LabelBackup"));
    ASSERT_NE(backup, nullptr);
    // (The window was made before the test's drive C: was set.)
    EXPECT_TRUE(backup->text().startsWith(QStringLiteral("Reset first backs up songs.dbf and songs.dbt to /")));
    EXPECT_TRUE(backup->text().endsWith(QStringLiteral("/songmerge/backups/"))) << backup->text().toStdString();
    EXPECT_GT(backup->y(), Button("Button2")->geometry().bottom());
    EXPECT_LT(backup->geometry().bottom(), form_.height());
    EXPECT_LE(form_.height() - backup->geometry().bottom(), 16);

    // Tab order: Exit, then Reset; Exit has the focus first.
    form_.activateWindow();
    QApplication::setActiveWindow(&form_);
    EXPECT_EQ(form_.focusWidget(), Button("Button1"));
    QTest::keyClick(&form_, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button("Button2"));
    QTest::keyClick(&form_, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Button("Button1"));
}

TEST_F(CopierTest, ResetMakesTheWorkingTablesCopiesOfTheTemplate)
{
    PressReset();
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_EQ(ReadFileBytes(Path("databases/blank.dbf")), templateDbf_);
    EXPECT_EQ(ReadFileBytes(Path("databases/blank.dbt")), templateDbt_);
    // The programs write "hymndeck": the existing hymnDeck folder is the one meant.
    EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.dbf")), templateDbf_);
    EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.dbt")), templateDbt_);
    EXPECT_FALSE(fs::exists(Base() / "hymndeck"));

    // Missing targets are created.
    fs::remove(Path("databases/blank.dbt"));
    PressReset();
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_EQ(ReadFileBytes(Path("databases/blank.dbt")), templateDbt_);
}

// Reset first copies the song table and its memo into backups/, as the song
// merger does, and the window says where they went.
TEST_F(CopierTest, ResetBacksUpTheSongTableFirst)
{
    PressReset();
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    std::vector<std::string> backups;
    for (const auto& entry : fs::directory_iterator(Base() / "backups")) backups.push_back(entry.path().filename().string());
    std::sort(backups.begin(), backups.end());
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_EQ(ReadFileBytes((Base() / "backups" / backups[0]).string()), Old("hymnDeck/songs.dbf"));
    EXPECT_EQ(ReadFileBytes((Base() / "backups" / backups[1]).string()), Old("hymnDeck/songs.dbt"));
    auto* backup = form_.findChild<QLabel*>(QStringLiteral("LabelBackup"));
    EXPECT_EQ(backup->text(), QString::fromStdString("Backed up to " + Path("backups") + "/: " + backups[0] + ", " +
                                                     backups[1]));
    EXPECT_LT(backup->geometry().bottom(), form_.height());
    EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.dbf")), templateDbf_);

    // Without a song table there is nothing to back up, and the window says so.
    fs::remove(Path("hymnDeck/songs.dbf"));
    PressReset();
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_EQ(backup->text(), QString::fromStdString("There was no " + Path("hymnDeck/songs.dbf") + " to back up."));
    EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.dbf")), templateDbf_);
}

// A table's .cpg code-page file goes with it: backed up with the song table,
// copied from the template, and a stale one removed when the template has none.
TEST_F(CopierTest, ResetTakesTheCodePageFileAlong)
{
    const Bytes utf8 = {'U', 'T', 'F', '-', '8', '\n'};
    WriteFileBytes(Path("hymnDeck/songs.cpg"), utf8);
    WriteFileBytes(Path("databases/blank.cpg"), utf8);
    PressReset();
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    bool backedUp = false;
    for (const auto& entry : fs::directory_iterator(Base() / "backups"))
        backedUp = backedUp || (entry.path().extension() == ".cpg" && ReadFileBytes(entry.path().string()) == utf8);
    EXPECT_TRUE(backedUp);
    EXPECT_FALSE(fs::exists(Path("hymnDeck/songs.cpg")));
    EXPECT_FALSE(fs::exists(Path("databases/blank.cpg")));

    WriteFileBytes(Path("template/songs.cpg"), utf8);
    PressReset();
    EXPECT_TRUE(answers_.TakeMessages().isEmpty());
    EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.cpg")), utf8);
    EXPECT_EQ(ReadFileBytes(Path("databases/blank.cpg")), utf8);
}

// Each failure shows the file stream's error, keeps the copies made before it,
// makes none after it, and leaves the window working.
TEST_F(CopierTest, AFailedCopyStopsTheResetWithTheFileStreamsError)
{
    struct Case {
        const char* what;
        std::function<void(CopierTest&)> breakIt;
        std::function<void(CopierTest&)> mendIt;
        std::function<std::string(CopierTest&)> message;
        int copiesMade;  // the copies that precede the failing one
    };
    const Case cases[] = {
        {"template without songs.dbt", [](CopierTest& t) { fs::remove(t.Path("template/songs.dbt")); },
         [](CopierTest& t) { WriteFileBytes(t.Path("template/songs.dbt"), t.templateDbt_); },
         [](CopierTest& t) {
             return "Cannot open file \"" + t.Path("template/songs.dbt") + "\". No such file or directory.";
         },
         1},
        {"no song table folder", [](CopierTest& t) { fs::remove_all(t.Base() / "hymnDeck"); },
         [](CopierTest& t) { fs::create_directories(t.Base() / "hymnDeck"); },
         [](CopierTest& t) {
             return "Cannot create file \"" + t.Path("hymndeck/songs.dbf") + "\". No such file or directory.";
         },
         2},
        {"no databases folder", [](CopierTest& t) { fs::remove_all(t.Base() / "databases"); },
         [](CopierTest& t) { fs::create_directories(t.Base() / "databases"); },
         [](CopierTest& t) {
             return "Cannot create file \"" + t.Path("databases/blank.dbf") + "\". No such file or directory.";
         },
         0},
    };
    const char* targets[] = {"databases/blank.dbf", "databases/blank.dbt", "hymnDeck/songs.dbf",
                             "hymnDeck/songs.dbt"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.breakIt(*this);
        PressReset();
        EXPECT_EQ(answers_.TakeMessages(), QStringList{QString::fromStdString(c.message(*this))});
        for (int i = 0; i < 4; ++i) {
            if (!fs::exists(Path(targets[i]))) continue;
            const Bytes expected = i < c.copiesMade ? (i % 2 ? templateDbt_ : templateDbf_) : Old(targets[i]);
            EXPECT_EQ(ReadFileBytes(Path(targets[i])), expected) << targets[i];
        }
        // The window goes on working.
        c.mendIt(*this);
        PressReset();
        EXPECT_TRUE(answers_.TakeMessages().isEmpty());
        EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.dbt")), templateDbt_);
    }
}

// The song merger (another process) has songs.dbf open: the reset may not
// empty it under that program.
TEST_F(CopierTest, ASongTableInUseIsLeftAlone)
{
    const std::string songs = Path("hymnDeck/songs.dbf");
    dbftest::ChildProcess holder([&](const dbftest::ChildProcess::Channel& channel) {
        dbf::FileStream open(songs, true, dbf::FileShare::DenyNone);
        channel.Send('o');
        channel.Receive();  // until the parent is done
        return 0;
    });
    ASSERT_EQ(holder.Receive(), 'o');
    PressReset();
    EXPECT_EQ(answers_.TakeMessages(),
              QStringList{QString::fromStdString("Cannot create file \"" + songs +
                                                 "\". The process cannot access the file because it is being "
                                                 "used by another process.")});
    EXPECT_EQ(ReadFileBytes(Path("databases/blank.dbt")), templateDbt_);
    EXPECT_EQ(ReadFileBytes(songs), Old("hymnDeck/songs.dbf"));
    EXPECT_EQ(ReadFileBytes(Path("hymnDeck/songs.dbt")), Old("hymnDeck/songs.dbt"));
    holder.Send('x');
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(CopierTest, ExitEndsTheMessageLoop)
{
    QTimer::singleShot(0, &form_, [this] { QTest::mouseClick(Button("Button1"), Qt::LeftButton); });
    // Should Exit not end the loop, this ends it with another status.
    QTimer::singleShot(30000, &form_, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
}

namespace {

// The copier program started with the given environment changes ("env" syntax).
dbftest::ToolRun RunCopier(const std::string& environment, const std::string& args)
{
    return dbftest::Shell("env " + environment + " " + dbftest::Quote(DBF_COPIER) + " " + args);
}

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const std::string& path)
{
    const Bytes b = ReadFileBytes(path);
    if (b.size() < 24 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return {0, 0};
    auto be32 = [&](size_t at) { return int(b[at]) << 24 | int(b[at + 1]) << 16 | int(b[at + 2]) << 8 | int(b[at + 3]); };
    return {be32(16), be32(20)};
}

const char* const kNoDisplay = "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM";

}  // namespace

TEST(CopierProgram, ScreenshotDrawsTheWindowWithoutADisplay)
{
    dbftest::TempDir dir;
    for (const char* environment : {"QT_QPA_PLATFORM=offscreen", kNoDisplay}) {
        const std::string png = dir.File(std::string("copier-") + (environment == kNoDisplay ? "a" : "b") + ".png");
        const auto run = RunCopier(environment, "--screenshot " + dbftest::Quote(png));
        EXPECT_EQ(run.status, 0) << run.err;
        copier::Form1 form;
        EXPECT_EQ(PngSize(png), std::make_pair(form.width(), form.height())) << environment;
    }
    const auto unwritable = RunCopier(kNoDisplay, "--screenshot " + dbftest::Quote(dir.File("no/such/folder.png")));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find("cannot write the screenshot"), std::string::npos) << unwritable.err;
}

TEST(CopierProgram, WithoutADisplayItSaysSoInsteadOfCrashing)
{
    const auto run = RunCopier(kNoDisplay, "");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("copier: no display"), std::string::npos) << run.err;

    const auto unreachable = RunCopier("-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711", "");
    EXPECT_EQ(unreachable.status, 1);
    EXPECT_NE(unreachable.err.find("copier: the display cannot be opened"), std::string::npos) << unreachable.err;

    const auto usage = RunCopier(kNoDisplay, "--screenshot");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(usage.err.find("usage: copier"), std::string::npos) << usage.err;
}
