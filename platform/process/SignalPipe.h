#pragma once

#include <csignal>
#include <vector>

namespace klplatform
{

// A self-pipe for POSIX signals. The process-wide signal handler does nothing
// but write() the number of a caught signal, as one byte, into the pipe of the
// SignalPipe that watches that signal; the owner reads the numbers from
// ReadEnd() outside the signal context. The handler is installed with
// SA_RESTART and stays installed after it ran.
//
// Construction, Watch and destruction belong to one owner (under its lock);
// the handler itself may run on any thread at any time.
class SignalPipe
{
public:
    // Creates the non-blocking pipe; throws std::system_error when it cannot.
    SignalPipe();
    // Gives back the earlier handlers of the signals still routed here and
    // closes the pipe.
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // Routes `signal` into this pipe and installs the handler. Throws
    // std::system_error for an invalid signal or a failed sigaction.
    void Watch(int signal);

    int ReadEnd() const { return m_readEnd; }

private:
    struct Watched
    {
        int signal;
        struct sigaction previous;
    };

    int m_readEnd = -1;
    int m_writeEnd = -1;
    std::vector<Watched> m_watched;
};

}  // namespace klplatform
