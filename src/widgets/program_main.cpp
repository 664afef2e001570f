/*
 * Runs a window program: reads the few options it knows, refuses to start without a display unless
 * a screenshot is asked for, creates the application under a handler that turns Qt's fatal
 * start-up message into status 1, then builds the main window and either shows it fitted to the
 * screen or grabs it into a PNG and ends.
 */
#include "widgets/program_main.h"

#include "widgets/application.h"
#include "widgets/form_style.h"
#include "widgets/modal.h"

#include "platform/file_system.h"
#include "platform/system_info.h"

#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace dbfui {
namespace {

// A non-empty error makes RunWindowProgram print the usage and return 2 before anything else is
// done.
struct CommandLine {
    bool help = false;
    bool platformGiven = false;  // Qt's own -platform option
    QString screenshot;
    QString error;
};

CommandLine ParseCommandLine(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            line.help = true;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            // A trailing --screenshot, or one followed by an empty argument, is an error;
            // otherwise the next argument is the file name and is skipped by the loop.
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                line.error = QStringLiteral("--screenshot needs a file name");
                return line;
            }
            line.screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(arg, "--screenshot=", 13) == 0) {
            line.screenshot = QString::fromLocal8Bit(arg + 13);
            if (line.screenshot.isEmpty()) line.error = QStringLiteral("--screenshot needs a file name");
        } else if (std::strcmp(arg, "-platform") == 0 || std::strcmp(arg, "--platform") == 0 ||
                   std::strncmp(arg, "-platform=", 10) == 0 || std::strncmp(arg, "--platform=", 11) == 0) {
            // Only the presence of the option matters: with it, the display check below does not
            // demand DISPLAY or WAYLAND_DISPLAY.
            line.platformGiven = true;
        }
        // Everything else is left to Qt (its -style, -platform ... options).
    }
    return line;
}

// Qt ends the process with abort() when its window system cannot start (a
// display that cannot be reached): end with a clear message and status 1.
void ExitOnFatalMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    // Only a fatal message ends the process here; _Exit leaves before Qt's abort, without running
    // exit handlers, so the status is 1 instead of a crash.
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: the display cannot be opened\n", dbf::ProgramShortName());
        std::fflush(stderr);
        std::_Exit(1);
    }
}

}  // namespace

int RunWindowProgram(int argc, char** argv, const char* programName,
                     const std::function<std::unique_ptr<QWidget>()>& createMainWindow)
{
    const CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\nusage: %s [--screenshot FILE.png]\n", programName,
                     line.error.toLocal8Bit().constData(), programName);
        return 2;
    }
    if (line.help) {
        std::printf("usage: %s [--screenshot FILE.png]\n\n"
                    "  --screenshot FILE.png  start as usual, save a picture of the main window\n"
                    "                         once start-up is done, and end (needs no display)\n",
                    programName);
        return 0;
    }
    const bool screenshot = !line.screenshot.isEmpty();
    // With no way to reach a display, a normal run stops with status 1, while a screenshot run
    // switches to Qt's offscreen platform, which must be set before the application object is
    // created.
    if (!line.platformGiven && !dbf::EnvironmentSet("QT_QPA_PLATFORM") && !dbf::EnvironmentSet("DISPLAY") &&
        !dbf::EnvironmentSet("WAYLAND_DISPLAY")) {
        if (!screenshot) {
            std::fprintf(stderr,
                         "%s: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start %s from a desktop "
                         "session (QT_QPA_PLATFORM=offscreen runs it without one, unseen).\n",
                         programName, programName);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    // The handler is installed only while the application is constructed, where the window system
    // starts, and the previous handler is put back afterwards.
    const QtMessageHandler previous = qInstallMessageHandler(ExitOnFatalMessage);
    Application app(argc, argv);
    qInstallMessageHandler(previous);
    QApplication::setApplicationName(QString::fromUtf8(programName));

    if (screenshot) {
        // Nobody is there to answer: errors go to standard error, dialogs are cancelled.
        app.SetModalAnswerer([programName](QDialog& dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(&dialog))
                std::fprintf(stderr, "%s: %s\n", programName, box->text().toLocal8Bit().constData());
            dialog.reject();
        });
    }

    std::unique_ptr<QWidget> window;
    try {
        window = createMainWindow();
    } catch (const std::exception& e) {
        ShowErrorBox(ErrorText(e));
        return 1;
    }
    if (!screenshot) {
        // A window larger than the screen is made to fit it (its content
        // scrolls); once shown, with its frame known, again.
        auto fit = [&window] {
            if (const QScreen* screen = window->screen()) FitOnScreen(*window, screen->availableGeometry());
        };
        fit();
        window->show();
        QTimer::singleShot(0, window.get(), fit);
        return QApplication::exec();
    }
    window->show();

    // Queued with zero delay so that it runs once the loop has handled the start-up events; window
    // and line are captured by reference, valid because exec below runs inside this function's
    // frame.
    QTimer::singleShot(0, window.get(), [&window, &line, programName] {
        const QPixmap picture = window->grab();
        if (picture.save(line.screenshot, "PNG")) {
            QCoreApplication::exit(0);
        } else {
            std::fprintf(stderr, "%s: cannot write the screenshot %s\n", programName,
                         line.screenshot.toLocal8Bit().constData());
            QCoreApplication::exit(1);
        }
    });
    return QApplication::exec();
}

}  // namespace dbfui
