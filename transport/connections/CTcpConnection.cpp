#include "transport/connections/CTcpConnection.h"

#include <cstring>

#include <boost/asio/error.hpp>

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
constexpr std::chrono::seconds kUnboundTimeout{120};
constexpr std::chrono::seconds kOutgoingRoutingTimeout{5};
constexpr std::chrono::seconds kOutgoingTimeout{55};
constexpr std::chrono::seconds kIncomingLongWaitTimeout{25};
constexpr std::chrono::seconds kIncomingTimeout{120};
}  // namespace

CTcpConnection::CTcpConnection(PortKind portKind, PortIndex portIndex)
    : CTcpConnectionBase(portKind, portIndex),
      m_IsPort443(portKind == Port443),
      m_KeepAliveBeepTimer(m_Strand)
{
}

CTcpConnection::~CTcpConnection() = default;

void CTcpConnection::HandleReadInternal(const std::shared_ptr<ICmdBuffer>& buffer)
{
    const auto carrier = GetCarrier();
    if (!carrier)
    {
        // The bytes stay buffered and no further read starts.
        return;
    }
    // The receive buffer is always this connection's CmdBufferImpl: its
    // bytes move to the carrier with their storage instead of being copied.
    carrier->ReceiveData(std::static_pointer_cast<CmdBufferImpl>(buffer)->TakeReadable());
    StartReadInternal();
}

void CTcpConnection::CancelTimers()
{
    // The inactivity timer was cancelled with the connection's.
    m_TimerFires.reset();
    m_KeepAliveBeepTimer.Cancel();
}

void CTcpConnection::CancelKeepAliveBeepTimer()
{
    auto self = std::static_pointer_cast<CTcpConnection>(shared_from_this());
    m_Strand.Dispatch([self] { self->m_KeepAliveBeepTimer.Cancel(); });
}

bool CTcpConnection::CheckCarrierType(const std::shared_ptr<Carrier>& carrier)
{
    if (!carrier || carrier->GetType() == Carrier::Type_Tcp)
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"CTcpConnection[%1%]::CheckCarrierType(): Wrong type %2%") %
                      GetConnectionID() % carrier->GetType(),
                  klhelper::LogLevelCritical);
    return false;
}

void CTcpConnection::ResetTimeout()
{
    const auto session = GetRemoteSession();
    const auto carrier = GetCarrier();
    std::chrono::seconds timeout = kUnboundTimeout;
    if (session && carrier)
    {
        if (session->GetDirection() == SessionDirection::Dir_Outgoing)
        {
            timeout = session->GetSessionType() == SessionType::SessionType_RoutingSession
                          ? kOutgoingRoutingTimeout
                          : kOutgoingTimeout;
        }
        else
        {
            timeout = carrier->UseLongReconnectWait() ? kIncomingLongWaitTimeout : kIncomingTimeout;
        }
    }
    const auto now = TransportClock::now();
    m_TimeoutDue = now + timeout;
    if (!m_TimerFires || m_TimeoutDue < *m_TimerFires)
    {
        StartTimeoutTimer(timeout);
    }
}

void CTcpConnection::StartTimeoutTimer(TransportClock::duration after)
{
    m_TimerFires = TransportClock::now() + after;
    auto self = std::static_pointer_cast<CTcpConnection>(shared_from_this());
    m_TimeoutTimer.Start(std::chrono::duration_cast<std::chrono::microseconds>(after),
                         [self](const boost::system::error_code& error)
                         { self->HandleTimeOut(error); });
}

void CTcpConnection::HandleTimeOut(const boost::system::error_code& error)
{
    if (error == boost::asio::error::operation_aborted)
    {
        return;
    }
    m_TimerFires.reset();
    const auto now = TransportClock::now();
    if (now < m_TimeoutDue)
    {
        // Read or written meanwhile: the rest of the time.
        StartTimeoutTimer(m_TimeoutDue - now);
        return;
    }
    const auto session = GetRemoteSession();
    const auto carrier = GetCarrier();
    if (session && carrier && session->GetDirection() == SessionDirection::Dir_Outgoing &&
        !carrier->IsFinalCommandQueued())
    {
        StartKeepAliveBeepTimer();
        carrier->SendCmd(klhelper::CCommand(klhelper::CMD_KEEPALIVEBEEP), nullptr, nullptr);
        return;
    }
    klhelper::Log(
        klhelper::LogFormat(L"CTcpConnection[%1%]::HandleTimeOut(): Connection TimedOut") %
            GetConnectionID(),
        klhelper::LogLevelVerbose);
    StopInternal();
}

void CTcpConnection::StartKeepAliveBeepTimer()
{
    auto self = std::static_pointer_cast<CTcpConnection>(shared_from_this());
    m_KeepAliveBeepTimer.Start(kKeepAliveBeepAnswerLimit,
                               [self](const boost::system::error_code& error)
                               { self->KeepAliveBeepTimerHandler(error); });
}

void CTcpConnection::KeepAliveBeepTimerHandler(const boost::system::error_code& error)
{
    if (error)
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"CTcpConnection[%1%]::KeepAliveBeepTimerHandler(): No "
                                      L"KeepAliveBeepAnswer was sent. Stopping connection.") %
                      GetConnectionID(),
                  klhelper::LogLevelInfo);
    StopInternal();
}

}  // namespace klasiolib
