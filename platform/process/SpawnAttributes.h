#pragma once

#include <signal.h>
#include <spawn.h>

namespace klplatform
{

// This process ignores SIGPIPE (a reader that went away makes a write fail
// instead of ending the program), and an ignored signal stays ignored across
// exec: a started program gets the default action back, as it would from a
// shell. The one list of signals this process changes and a child restores.
inline void AddChildDefaultSignals(sigset_t& signals)
{
    sigaddset(&signals, SIGPIPE);
}

// Between fork and exec: the signals of the list above back to their default
// action. Async-signal-safe.
inline void RestoreChildDefaultSignals() noexcept
{
    struct sigaction standard
    {
    };
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(SIGPIPE, &standard, nullptr);
}

// Owns the attributes of one posix_spawn call: the started program begins
// with the default action for the signals above. Not synchronised.
class SpawnAttributes
{
public:
    SpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        sigset_t signals;
        sigemptyset(&signals);
        AddChildDefaultSignals(signals);
        posix_spawnattr_setsigdefault(&m_attributes, &signals);
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

}  // namespace klplatform
