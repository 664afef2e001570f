#include "widgets/application.h"

#include "widgets/handlers.h"

#include <utility>

namespace dbfui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) { dbf::SetLockWaitObserver(&lockWait_); }

Application::~Application()
{
    if (dbf::RegisteredLockWaitObserver() == &lockWait_) dbf::SetLockWaitObserver(nullptr);
}

Application* Application::Instance() { return dynamic_cast<Application*>(QCoreApplication::instance()); }

bool Application::notify(QObject* receiver, QEvent* event)
{
    // An error ends the handler it happened in, is shown, and the message loop
    // goes on; nothing the handler did before is undone. Handlers connected
    // through Guarded are caught before this; this is the net for the rest.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
    }
    return false;
}

Application::ModalAnswerer Application::SetModalAnswerer(ModalAnswerer answerer)
{
    return std::exchange(answerer_, std::move(answerer));
}

}  // namespace dbfui
