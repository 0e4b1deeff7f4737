#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace klasiolib
{

class CUdpConnection;
class EmergingUdpConnection;

// What the two UDP set-up machines share: the connection under
// construction, the once-only result and finished callbacks to their front
// end, the running flag and two role flags. It has no timers and sends
// nothing; the machines call it when they succeed, fail or hand over.
//
// Threads: only on the emerging connection's strand.
class UdpConnectionCreatorBackend : public std::enable_shared_from_this<UdpConnectionCreatorBackend>
{
public:
    enum Result : std::int32_t
    {
        ResultSuccess = 1,
        ResultFailure = 2
    };
    using ResultCallback = std::function<void(std::int32_t, bool)>;
    using FinishedCallback = std::function<void()>;

    UdpConnectionCreatorBackend(std::shared_ptr<EmergingUdpConnection> connection, bool requester,
                                ResultCallback result, FinishedCallback finished);
    virtual ~UdpConnectionCreatorBackend();
    UdpConnectionCreatorBackend(const UdpConnectionCreatorBackend&) = delete;
    UdpConnectionCreatorBackend& operator=(const UdpConnectionCreatorBackend&) = delete;

    // Each callback runs at most once; later calls find it empty.
    void ReportResult(std::int32_t code, bool flag);
    void SignalFinished();
    // Failure (2, false), then finished.
    void Fail();

    bool IsSwitchPrepared() const { return m_SwitchPrepared; }
    void SetSwitchPrepared(bool flag) { m_SwitchPrepared = flag; }
    bool IsRequester() const { return m_Requester; }
    bool IsRunning() const { return m_Running; }
    void StopRunning() { m_Running = false; }

    // Fixes the connection's remote address from the socket's peer and
    // returns it; none (logged) for a peer that is not IPv4.
    virtual std::shared_ptr<CUdpConnection> GetConnection();
    const std::shared_ptr<EmergingUdpConnection>& GetEmergingConnection() const
    {
        return m_Connection;
    }

private:
    std::shared_ptr<EmergingUdpConnection> m_Connection;
    bool m_Running = true;
    ResultCallback m_Result;
    FinishedCallback m_Finished;
    bool m_SwitchPrepared = false;
    const bool m_Requester;
};

}  // namespace klasiolib
