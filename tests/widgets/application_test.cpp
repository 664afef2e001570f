// The application object and the modal-dialog hook: errors escaping event
// handlers reach the error box and the program goes on; dialogs are answered
// by the test; the designer's fonts map to the system's.
#include "dialog_answers.h"
#include "test_support.h"

#include "platform/exception.h"
#include "widgets/form_style.h"
#include "widgets/handlers.h"
#include "widgets/modal.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using dbftest::DialogAnswers;

namespace {

// A window with one button whose click runs the given handler.
struct ButtonWindow {
    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Go"), &window);

    explicit ButtonWindow(const std::function<void()>& handler)
    {
        QObject::connect(button, &QPushButton::clicked, &window, dbfui::Guarded(handler));
        window.show();
    }
};

// An object whose own event handler raises.
class RaisingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) throw std::runtime_error("Handler failed");
        return QObject::event(event);
    }
};

}  // namespace

TEST(Application, ErrorsEscapingAHandlerAreShownAndTheProgramGoesOn)
{
    struct Case {
        std::function<void()> raise;
        QString shown;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("Record locked."); }, QStringLiteral("Record locked.")},
        {[] { throw dbf::FileOpenError("Cannot open file \"/a/songs.dbt\". No such file or directory"); },
         QStringLiteral("Cannot open file \"/a/songs.dbt\". No such file or directory.")},
        // Table texts are in the ANSI code page (1252 here), file names in UTF-8.
        {[] { throw dbf::DatabaseError("Caf\xe9 is locked"); }, QStringLiteral("Caf\u00e9 is locked.")},
        {[] { throw dbf::DatabaseError("Caf\xc3\xa9 is locked"); }, QStringLiteral("Caf\u00e9 is locked.")},
        {[] { throw dbf::DatabaseError("Open: file not found: \"x\" (twice)"); },
         QStringLiteral("Open: file not found: \"x\" (twice)")},
        {[] { throw 42; }, QStringLiteral("Unknown exception.")},
    };
    for (const Case& c : cases) {
        DialogAnswers answers;
        int runs = 0;
        ButtonWindow w([&] {
            ++runs;
            c.raise();
        });
        QTest::mouseClick(w.button, Qt::LeftButton);
        EXPECT_EQ(answers.TakeMessages(), QStringList{c.shown});
        // The loop goes on: the same button works again.
        QTest::mouseClick(w.button, Qt::LeftButton);
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(answers.TakeMessages().size(), 1);
        EXPECT_TRUE(w.window.isVisible());
    }
}

// The net under the handlers that are not guarded: the application object.
TEST(Application, ErrorsEscapingAnyEventHandlerAreShown)
{
    DialogAnswers answers;
    RaisingObject object;
    QEvent event(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
    EXPECT_EQ(answers.TakeMessages(), QStringList{QStringLiteral("Handler failed.")});
}

TEST(Application, ADialogTheAnswererLeavesOpenIsCancelled)
{
    dbfui::Application* app = dbfui::Application::Instance();
    ASSERT_NE(app, nullptr);
    int seen = 0;
    const auto previous = app->SetModalAnswerer([&](QDialog&) { ++seen; });
    QDialog dialog;
    EXPECT_EQ(dbfui::ExecModal(dialog), QDialog::Rejected);
    EXPECT_EQ(seen, 1);
    app->SetModalAnswerer(previous);
}

TEST(Application, FileDialogsTakeTheQueuedAnswers)
{
    dbftest::TempDir dir;
    DialogAnswers answers;
    answers.ChooseFile(QString::fromStdString(dir.File("hymns")));
    answers.ChooseFile(QString::fromStdString(dir.File("my.hymns.dbf")));
    answers.CancelFileDialog();

    auto ask = [&](QString* chosen) {
        QFileDialog dialog;
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDirectory(QString::fromStdString(dir.Path().string()));
        dialog.setDefaultSuffix(QStringLiteral("dbf"));
        dialog.setNameFilter(QStringLiteral("dbf"));
        const int result = dbfui::ExecModal(dialog);
        if (result == QDialog::Accepted) *chosen = dialog.selectedFiles().value(0);
        return result;
    };
    QString chosen;
    ASSERT_EQ(ask(&chosen), QDialog::Accepted);
    EXPECT_EQ(chosen.toStdString(), dir.File("hymns.dbf"));  // the default extension is added
    ASSERT_EQ(ask(&chosen), QDialog::Accepted);
    EXPECT_EQ(chosen.toStdString(), dir.File("my.hymns.dbf"));
    EXPECT_EQ(ask(&chosen), QDialog::Rejected);
    // Nothing queued any more: cancelled and counted.
    EXPECT_EQ(ask(&chosen), QDialog::Rejected);
    EXPECT_EQ(answers.UnexpectedDialogs(), 1);

    ASSERT_EQ(answers.FileDialogs().size(), 4u);
    const auto& first = answers.FileDialogs().front();
    EXPECT_TRUE(first.save);
    EXPECT_EQ(first.directory.toStdString(), dir.Path().string());
    EXPECT_EQ(first.defaultSuffix, QStringLiteral("dbf"));
    EXPECT_EQ(first.nameFilters, QStringList{QStringLiteral("dbf")});

    // An open dialog that offers a file name; the test picks another file.
    dbftest::WriteFileBytes(dir.File("songs.dbf"), {1});
    dbftest::WriteFileBytes(dir.File("other.dbf"), {2});
    answers.ChooseFile(QString::fromStdString(dir.File("other.dbf")));
    QFileDialog open;
    open.selectFile(QString::fromStdString(dir.File("songs.dbf")));
    ASSERT_EQ(dbfui::ExecModal(open), QDialog::Accepted);
    EXPECT_EQ(open.selectedFiles().value(0).toStdString(), dir.File("other.dbf"));
    EXPECT_FALSE(answers.FileDialogs().back().save);
    EXPECT_EQ(answers.FileDialogs().back().initialFile.toStdString(), dir.File("songs.dbf"));
}

TEST(FormStyle, DesignerFontsBecomeTheSystemSansSerifInPoints)
{
    struct Case {
        int height;
        bool bold;
        int points;
    };
    for (const Case& c : {Case{-11, false, 8}, Case{-19, true, 14}, Case{-13, false, 10}}) {
        const QFont font = dbfui::FormFont(c.height, c.bold);
        EXPECT_EQ(font.pointSize(), c.points) << c.height;
        EXPECT_EQ(font.bold(), c.bold);
        EXPECT_EQ(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }
}
