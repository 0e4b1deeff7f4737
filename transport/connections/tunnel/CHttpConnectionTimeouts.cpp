#include "transport/connections/tunnel/CHttpConnection.h"

#include <boost/asio/error.hpp>

#include "core/logging/Logging.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "transport/carriers/stream/HttpCarrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;

// Inactivity time-outs in seconds (first match).
constexpr int kWriteInProgressSeconds = 21;
constexpr int kUnboundSeconds = 5;
constexpr int kRoutingGetWaitingSeconds = 6;
constexpr int kRoutingRequestSeconds = 30;
constexpr int kRoutingFastPostSeconds = 95;
constexpr int kRoutingPostSeconds = 21;
constexpr int kGetWaitingSeconds = 25;
constexpr int kOtherSeconds = 95;
// The handshake gives the client 3 seconds for its first echo byte and one
// more second for each further one.
constexpr std::chrono::seconds kHandshakeFirstByte{3};
constexpr std::chrono::seconds kHandshakeNextByte{1};
}  // namespace

void CHttpConnection::ResetTimeout()
{
    // Every read and write comes here: the session and the carrier are
    // looked up once (each look-up takes a lock of the shared pointers).
    const auto session = GetRemoteSession();
    const auto carrier = GetHttpCarrier();
    if (session && carrier && carrier->m_FastState.load() == HttpFastHandshakePending)
    {
        auto self = Self();
        // The handshake's wait replaces the inactivity timer's.
        m_InactivityTimerFires.reset();
        m_TimeoutTimer.Start(m_HandshakeCount == 0 ? kHandshakeFirstByte : kHandshakeNextByte,
                             [self](const boost::system::error_code& error)
                             { self->HandleHttpFastHandshakeTimeOut(error); });
        return;
    }
    ArmInactivityTimeout(session.get(), carrier.get());
}

void CHttpConnection::ArmInactivityTimeout()
{
    ArmInactivityTimeout(GetRemoteSession().get(), GetHttpCarrier().get());
}

void CHttpConnection::ArmInactivityTimeout(const RemoteSession* session, const HttpCarrier* carrier)
{
    const bool waiting = m_GETRequestWaitingForData.load();
    int seconds = kOtherSeconds;
    if (m_Sending)
    {
        seconds = kWriteInProgressSeconds;
    }
    else if (!session || !carrier)
    {
        seconds = kUnboundSeconds;
    }
    else if (session->GetSessionType() == SessionType::SessionType_RoutingSession)
    {
        if (waiting)
        {
            seconds = kRoutingGetWaitingSeconds;
        }
        else if (m_RequestKind != RequestKind::Post)
        {
            seconds = kRoutingRequestSeconds;
        }
        else
        {
            seconds = carrier->m_FastState.load() == HttpFastActive ? kRoutingFastPostSeconds
                                                                    : kRoutingPostSeconds;
        }
    }
    else if (waiting)
    {
        seconds = kGetWaitingSeconds;
    }
    m_InactivitySeconds = seconds;
    m_InactivityDue = TransportClock::now() + std::chrono::seconds(seconds);
    if (!m_InactivityTimerFires || m_InactivityDue < *m_InactivityTimerFires)
    {
        StartInactivityTimer(std::chrono::seconds(seconds));
    }
}

void CHttpConnection::StartInactivityTimer(TransportClock::duration after)
{
    m_InactivityTimerFires = TransportClock::now() + after;
    auto self = Self();
    m_TimeoutTimer.Start(std::chrono::duration_cast<std::chrono::microseconds>(after),
                         [self](const boost::system::error_code& error)
                         { self->HandleInactivityTimer(error); });
}

void CHttpConnection::HandleInactivityTimer(const boost::system::error_code& error)
{
    if (error == boost::asio::error::operation_aborted)
    {
        return;
    }
    m_InactivityTimerFires.reset();
    const auto now = TransportClock::now();
    if (!error && now < m_InactivityDue)
    {
        // Read or written meanwhile: the rest of the time.
        StartInactivityTimer(m_InactivityDue - now);
        return;
    }
    HandleTimeOut(error, m_InactivitySeconds);
}

void CHttpConnection::CancelTimers()
{
    // The inactivity timer was cancelled with the connection's.
    m_InactivityTimerFires.reset();
}

void CHttpConnection::HandleTimeOut(const boost::system::error_code& error, int seconds)
{
    if (error)
    {
        return;
    }
    const auto session = GetRemoteSession();
    const auto carrier = GetHttpCarrier();
    if (!IsSocketOpen())
    {
        Log(L"CHttpConnection::HandleTimeOut(): socket is already closed",
            klhelper::LogLevelWarning);
        CloseInternal(false);
        return;
    }
    if (!session || !carrier)
    {
        Log(L"CHttpConnection::HandleTimeOut(): m_RemoteSession or m_ParentCarrier is NULL",
            klhelper::LogLevelInfo);
        CloseInternal(false);
        return;
    }
    if (m_Sending)
    {
        ResetTimeout();
        return;
    }
    if (carrier->IsEndSessionSent())
    {
        Log(LogFormat(L"CHttpConnection[%1%]::HandleTimeOut(): TimeOut (%2%s) reached and "
                      L"EndSession was already sent. Close Connection.") %
                GetConnectionID() % seconds,
            klhelper::LogLevelWarning);
        RequestStop();
        return;
    }
    if (m_GETRequestWaitingForData.load())
    {
        carrier->SendCmd(klhelper::CCommand(klhelper::CMD_KEEPALIVEBEEP), nullptr, nullptr);
        ResetTimeout();
        return;
    }
    if (m_RequestKind != RequestKind::Post)
    {
        Log(LogFormat(L"CHttpConnection::HandleTimeOut(): Request timed out from ClientID %1% "
                      L"with timeout %2%") %
                session->GetClientID() % seconds,
            klhelper::LogLevelInfo);
    }
    else
    {
        Log(LogFormat(L"CHttpConnection::HandleTimeOut(): %1% POST-Request timed out from "
                      L"ClientID %2% timed out with timeout %3%") %
                (carrier->m_FastState.load() == HttpFastActive ? L"HttpFast " : L"") %
                session->GetClientID() % seconds,
            klhelper::LogLevelInfo);
    }
    RequestStop();
}

void CHttpConnection::HandleHttpFastHandshakeTimeOut(const boost::system::error_code& error)
{
    const auto carrier = GetHttpCarrier();
    if (error || !carrier)
    {
        return;
    }
    if (carrier->m_FastState.load() == HttpFastHandshakePending)
    {
        const std::uint32_t expected = m_ContentLength + m_AnswerOwed;
        if (expected > tunnelwire::kHandshakeBytes)
        {
            Log(L"CHttpConnection::HandleHttpFastHandshakeTimeOut(): m_ContentLength too long",
                klhelper::LogLevelCritical);
            // Without a timer nothing would ever end a connection that stays
            // silent from here on.
            ArmInactivityTimeout();
            return;
        }
        carrier->QueueGetData(reinterpret_cast<const std::uint8_t*>(tunnelwire::kGiveUpBytes),
                              expected, {});
        carrier->m_FastState.store(HttpFastHandshakeTimedOut);
    }
    ResetTimeout();
}

}  // namespace klasiolib
