#include "platform/mapped_copy.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>

namespace dbf {
namespace {

// The copy in progress on this thread, if any: a bus error there jumps back.
thread_local sigjmp_buf* volatile activeCopy = nullptr;
struct sigaction previousHandler {};

void OnBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* jump = activeCopy) {
        activeCopy = nullptr;
        siglongjmp(*jump, 1);
    }
    // Not a guarded copy: behave as before this handler was installed.
    if ((previousHandler.sa_flags & SA_SIGINFO) != 0 && previousHandler.sa_sigaction) {
        previousHandler.sa_sigaction(signal, info, context);
        return;
    }
    if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN &&
        previousHandler.sa_handler != nullptr) {
        previousHandler.sa_handler(signal);
        return;
    }
    // Returning re-runs the faulting access, which now ends the process.
    std::signal(SIGBUS, SIG_DFL);
}

void InstallHandler()
{
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // Not blocked while handled: the jump out leaves no signal mask to restore.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousHandler);
}

}  // namespace

bool GuardedMappedCopy(void* destination, const void* source, size_t count)
{
    // Installed once, by whichever thread copies first; afterwards this is
    // one test of a flag, where a call_once would call into the library on
    // every copy.
    static const bool installed = (InstallHandler(), true);
    (void)installed;
    sigjmp_buf jump;
    if (sigsetjmp(jump, 0) != 0) return false;
    activeCopy = &jump;
    // The copy must stay between the two stores the handler looks at.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(destination, source, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeCopy = nullptr;
    return true;
}

}  // namespace dbf
