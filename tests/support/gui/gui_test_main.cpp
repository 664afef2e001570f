// The main of the window tests: the application object under the offscreen
// platform (no display needed), then every test.
#include "widgets/application.h"

#include <gtest/gtest.h>

namespace {

QtMessageHandler g_qtDefaultHandler = nullptr;

// The offscreen platform says this of every dialog; nothing a test looks at.
void QuietOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    g_qtDefaultHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv)
{
    g_qtDefaultHandler = qInstallMessageHandler(QuietOffscreenNoise);
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    dbfui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("window tests"));
    return RUN_ALL_TESTS();
}
