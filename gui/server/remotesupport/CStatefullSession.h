#pragma once

#include <cstdint>
#include <mutex>

namespace klremotesupport
{

// Session states are single bits so that a set of states is a mask.
enum RSSessionState : std::uint32_t
{
    RSStateNone = 1,
    RSStateSetup = 2,
    RSStateRunning = 4,
    RSStateTeardown = 8,
    RSStateEnding = 16,
    RSStateEnded = 32
};

// Who started a session's teardown.
enum RSTeardownSource : std::uint32_t
{
    RSTeardownNone = 0,
    RSTeardownLocal = 1,
    RSTeardownPartner = 2,
    RSTeardownWatchdog = 3
};

// The three values a remote-support session leads itself by: its own state,
// the last state the partner announced and who started the teardown. Each
// has a mutex of its own; a change is read, decided and written in separate
// locked steps by the session.
class CStatefullSession
{
public:
    virtual ~CStatefullSession() = default;

    virtual void SetState(std::uint32_t state);
    std::uint32_t GetState() const;

    // Stores the value only when it differs; answers whether it changed.
    bool UpdatePartnerState(std::uint32_t state);
    std::uint32_t GetPartnerState() const;

    void SetTeardownSource(std::uint32_t source);
    std::uint32_t GetTeardownSource() const;

private:
    mutable std::mutex m_stateMutex;
    std::uint32_t m_state = RSStateSetup;
    mutable std::mutex m_partnerMutex;
    std::uint32_t m_partnerState = RSStateNone;
    mutable std::mutex m_sourceMutex;
    std::uint32_t m_teardownSource = RSTeardownNone;
};

}  // namespace klremotesupport
