/*
 * Forks a child that runs the test body with one end of each of two pipes, while the parent keeps
 * the opposite ends as its channel and steps the child one byte at a time. Destruction closes the
 * parent's ends and then reaps the child, so a child blocked in Receive sees 0 and can finish.
 */
#include "process.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace dbftest {

void ChildProcess::Channel::Send(char c) const
{
    if (::write(writeFd_, &c, 1) != 1) throw std::runtime_error("pipe write failed");
}

char ChildProcess::Channel::Receive() const
{
    char c = 0;
    // A closed pipe and a read error both give 0, so 0 cannot be used as a signal byte.
    return ::read(readFd_, &c, 1) == 1 ? c : 0;
}

void ChildProcess::Channel::Close()
{
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
    readFd_ = writeFd_ = -1;
}

ChildProcess::ChildProcess(const std::function<int(const Channel&)>& body)
{
    int toChild[2], toParent[2];
    if (::pipe(toChild) != 0 || ::pipe(toParent) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        int rc = 1;
        try {
            rc = body(Channel(toChild[0], toParent[1]));
        } catch (...) {
            // An exception that escapes the body becomes exit status 99.
            rc = 99;
        }
        ::_exit(rc);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    channel_ = Channel(toParent[0], toChild[1]);
}

ChildProcess::~ChildProcess()
{
    channel_.Close();  // a child still waiting for a signal sees the pipe close
    Wait();
}

int ChildProcess::Wait()
{
    // The child is reaped once; later calls return the saved status.
    if (waited_ || pid_ <= 0) return status_;
    int st = 0;
    ::waitpid(pid_, &st, 0);
    waited_ = true;
    // A child ended by SIGKILL (9) reports 128 + 9 = 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
}

void ChildProcess::Kill(int signal)
{
    if (!waited_ && pid_ > 0) ::kill(pid_, signal);
}

}  // namespace dbftest
