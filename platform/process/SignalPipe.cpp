#include "platform/process/SignalPipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace klplatform
{

namespace
{
// Per signal number, the write end of the pipe it is routed to, plus one (so
// that the zero of static initialisation means "none").
std::atomic<int> g_pipeOfSignal[NSIG];

static_assert(std::atomic<int>::is_always_lock_free,
              "the signal handler may only touch lock-free atomics");

extern "C" void ForwardSignalToPipe(int signal)
{
    const int savedErrno = errno;
    if (signal > 0 && signal < NSIG)
    {
        const int writeEnd = g_pipeOfSignal[signal].load(std::memory_order_relaxed) - 1;
        if (writeEnd >= 0)
        {
            const unsigned char number = static_cast<unsigned char>(signal);
            // A full pipe drops the signal; nothing else is safe here.
            [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
        }
    }
    errno = savedErrno;
}

[[noreturn]] void ThrowErrno(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}
}  // namespace

SignalPipe::SignalPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        ThrowErrno("SignalPipe: pipe2 failed");
    }
    m_readEnd = ends[0];
    m_writeEnd = ends[1];
}

SignalPipe::~SignalPipe()
{
    for (Watched& watched : m_watched)
    {
        int expected = m_writeEnd + 1;
        if (g_pipeOfSignal[watched.signal].compare_exchange_strong(expected, 0))
        {
            ::sigaction(watched.signal, &watched.previous, nullptr);
        }
    }
    ::close(m_readEnd);
    ::close(m_writeEnd);
}

void SignalPipe::Watch(int signal)
{
    if (signal <= 0 || signal >= NSIG)
    {
        throw std::system_error(EINVAL, std::generic_category(),
                                "SignalPipe: no such signal " + std::to_string(signal));
    }
    const bool known =
        std::any_of(m_watched.begin(), m_watched.end(),
                    [signal](const Watched& watched) { return watched.signal == signal; });
    struct sigaction action = {};
    action.sa_handler = &ForwardSignalToPipe;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);

    Watched watched{signal, {}};
    // Route first, so that a signal arriving right after the install is kept.
    g_pipeOfSignal[signal].store(m_writeEnd + 1);
    if (::sigaction(signal, &action, known ? nullptr : &watched.previous) != 0)
    {
        ThrowErrno("SignalPipe: sigaction failed for signal " + std::to_string(signal));
    }
    if (!known)
    {
        m_watched.push_back(watched);
    }
}

}  // namespace klplatform
