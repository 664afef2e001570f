#include "widgets/lock_wait_feedback.h"

#include <QApplication>
#include <QLabel>
#include <QThread>

namespace dbfui {

namespace {

// How often the windows are painted while the wait goes on.
constexpr qint64 kPaintEveryMs = 50;

bool OnWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace

LockWaitFeedback::LockWaitFeedback() = default;

LockWaitFeedback::~LockWaitFeedback() { Hide(); }

QString LockWaitFeedback::NoticeText(const QString& fileName)
{
    return QStringLiteral("Waiting for %1: another program is using it. The work goes on as soon as it lets go.")
        .arg(fileName);
}

void LockWaitFeedback::Waiting(const std::string& pathName, std::chrono::milliseconds waited)
{
    // Waits on other threads, or before the windows exist, pass unseen.
    if (waited < kDelay || !OnWindowThread()) return;
    if (!cursorSet_) Show(QString::fromStdString(pathName));
    if (lastPainted_.isValid() && lastPainted_.elapsed() < kPaintEveryMs) return;
    lastPainted_.start();
    // Painting and timers go on; clicks and keys wait for the lock, so no
    // other work can start in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void LockWaitFeedback::WaitEnded(const std::string&)
{
    if (OnWindowThread()) Hide();
}

void LockWaitFeedback::Show(const QString& fileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorSet_ = true;
    QWidget* window = QApplication::activeWindow();
    if (!window) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && !top->isModal()) window = top;
    }
    auto* notice = new QLabel(NoticeText(fileName), nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    notice->setObjectName(QStringLiteral("LockWaitNotice"));
    notice->setWordWrap(true);
    notice->setMargin(8);
    notice->setFrameShape(QFrame::Box);
    notice->setAutoFillBackground(true);
    notice->setFixedWidth(420);
    notice->adjustSize();
    if (window) {
        const QRect area = window->frameGeometry();
        notice->move(area.center() - QPoint(notice->width() / 2, notice->height() / 2));
    }
    notice->show();
    notice_ = notice;
    lastPainted_.invalidate();
}

void LockWaitFeedback::Hide()
{
    if (cursorSet_) {
        QApplication::restoreOverrideCursor();
        cursorSet_ = false;
    }
    delete notice_.data();
    notice_ = nullptr;
}

}  // namespace dbfui
