// What the windows show while the engine waits for a lock that another
// program holds: after about half a second a busy cursor and a notice naming
// the file, and the windows keep being painted (user input waits) until the
// lock is taken. The application object registers one with the engine.
#pragma once

#include "storage/lock_wait.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

class QLabel;

namespace dbfui {

class LockWaitFeedback : public dbf::LockWaitObserver {
public:
    LockWaitFeedback();
    ~LockWaitFeedback() override;
    LockWaitFeedback(const LockWaitFeedback&) = delete;
    LockWaitFeedback& operator=(const LockWaitFeedback&) = delete;

    void Waiting(const std::string& pathName, std::chrono::milliseconds waited) override;
    void WaitEnded(const std::string& pathName) override;

    // The notice's text for a file.
    static QString NoticeText(const QString& fileName);
    // How long a wait goes unseen.
    static constexpr std::chrono::milliseconds kDelay{500};

private:
    void Show(const QString& fileName);
    void Hide();

    QPointer<QLabel> notice_;
    bool cursorSet_ = false;
    QElapsedTimer lastPainted_;
};

}  // namespace dbfui
