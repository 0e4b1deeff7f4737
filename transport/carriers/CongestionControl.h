#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace klasiolib
{

class RemoteSession;

// Counts the bytes a carrier handed to its transport and that were not yet
// written, and tells the session (CMD_CONGESTION_CONTROL, state 1) when more
// than the upper threshold wait and (state 2) when they fall below the lower
// one again. Counters on the carrier's strand; the session reference under
// its own mutex.
class CongestionControl
{
public:
    static constexpr std::uint32_t kUpperThreshold = 60000;
    static constexpr std::uint32_t kLowerThreshold = 20000;

    CongestionControl(std::uint32_t upperThreshold, std::uint32_t lowerThreshold);

    // The session told about changes, and the partner's client ID for logs.
    void SetSession(const std::shared_ptr<RemoteSession>& session);
    void BytesToSend(std::uint32_t count);
    void BytesWereSent(std::uint32_t count);

    bool IsCongested() const { return m_congested; }
    std::uint32_t GetOutstandingBytes() const { return m_outstanding; }

private:
    void Evaluate();
    void SendState(std::uint32_t state);
    std::uint32_t ClientID() const;

    const std::uint32_t m_upperThreshold;
    const std::uint32_t m_lowerThreshold;
    bool m_congested = false;
    std::uint32_t m_outstanding = 0;
    std::uint64_t m_lastWarningMs = 0;
    mutable std::mutex m_sessionMutex;
    std::weak_ptr<RemoteSession> m_session;
};

}  // namespace klasiolib
