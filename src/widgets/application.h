// The application object of the window programs: it runs every event
// handler, shows an exception that escapes one in the error box and lets the
// program go on, shows the engine's waits for locks, and holds the hook
// through which tests answer modal dialogs.
#pragma once

#include "widgets/lock_wait_feedback.h"

#include <QApplication>

#include <functional>

class QDialog;

namespace dbfui {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    // The running application object, or null when there is none (or it is
    // a plain QApplication).
    static Application* Instance();

    // Delivers an event; an error escaping its handler is shown in the error
    // box and the program goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // Test hook: while an answerer is set, ExecModal gives it each modal
    // dialog from inside the dialog's own modal loop instead of waiting for a
    // person; the answerer closes the dialog (accept, reject or done). Returns
    // the answerer it replaces; an empty one removes the hook.
    using ModalAnswerer = std::function<void(QDialog& dialog)>;
    ModalAnswerer SetModalAnswerer(ModalAnswerer answerer);
    const ModalAnswerer& Answerer() const { return answerer_; }

private:
    ModalAnswerer answerer_;
    // Registered with the engine while the application lives.
    LockWaitFeedback lockWait_;
};

}  // namespace dbfui
