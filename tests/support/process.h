// Running a piece of a test in a second process, with a pipe to step it.
#pragma once

#include <functional>
#include <string>

namespace dbftest {

// A forked child that runs body(channel) and exits with its return value.
// The parent and the child exchange single-byte signals over two pipes.
class ChildProcess {
public:
    class Channel {
    public:
        Channel(int readFd, int writeFd) : readFd_(readFd), writeFd_(writeFd) {}
        void Send(char c) const;
        char Receive() const;  // 0 when the other side closed
        void Close();
    private:
        int readFd_;
        int writeFd_;
    };

    explicit ChildProcess(const std::function<int(const Channel&)>& body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Send(char c) const { channel_.Send(c); }
    char Receive() const { return channel_.Receive(); }
    // Waits for the child; returns its exit status (or 128 + signal).
    int Wait();
    // Sends the child a signal (SIGKILL: it dies wherever it is).
    void Kill(int signal);

private:
    int pid_ = -1;
    Channel channel_{-1, -1};
    bool waited_ = false;
    int status_ = 0;
};

}  // namespace dbftest
