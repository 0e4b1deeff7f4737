#pragma once

#include <optional>

#include "transport/base/TransportClock.h"
#include "transport/connections/CTcpConnectionBase.h"

namespace klasiolib
{

// The plain TCP connection of a remote session: it accepts only TCP carriers,
// hands every received chunk to its carrier and watches the connection with
// an inactivity time-out chosen by the session's direction and kind:
//
//   no session or carrier bound            120 s
//   outgoing routing session                 5 s
//   other outgoing sessions                 55 s
//   incoming, carrier asks for the long wait 25 s
//   other incoming sessions                120 s
//
// An outgoing connection answers its own time-out with a CMD_KEEPALIVEBEEP
// and stops when no answer came within 8 seconds; an incoming one stops.
//
// Threads: as CTcpConnectionBase.
class CTcpConnection : public CTcpConnectionBase
{
public:
    static constexpr std::chrono::seconds kKeepAliveBeepAnswerLimit{8};

    CTcpConnection(PortKind portKind, PortIndex portIndex);
    ~CTcpConnection() override;

    ConnectionProtocol GetConnectionProtocol() const override { return Type_Tcp; }
    // Whether the connection counts under port 443 (read by the TCP carrier).
    bool IsPort443() const { return m_IsPort443; }
    // The carrier received the partner's beep answer; any thread.
    void CancelKeepAliveBeepTimer();

protected:
    void HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer) override;
    void CancelTimers() override;
    bool CheckCarrierType(const std::shared_ptr<Carrier>& carrier) override;
    void ResetTimeout() override;

private:
    // Waits `after` for the inactivity time-out.
    void StartTimeoutTimer(TransportClock::duration after);
    void HandleTimeOut(const boost::system::error_code& error);
    void StartKeepAliveBeepTimer();
    void KeepAliveBeepTimerHandler(const boost::system::error_code& error);

    const bool m_IsPort443;
    TransportTimer m_KeepAliveBeepTimer;
    // The inactivity time-out runs from the last read or write; the timer is
    // set again only when it fires before that time is up (or when the time
    // moved nearer), not on every read.
    TransportClock::time_point m_TimeoutDue{};
    // When the waiting timer fires; unset while none waits for the time-out.
    std::optional<TransportClock::time_point> m_TimerFires;
};

}  // namespace klasiolib
