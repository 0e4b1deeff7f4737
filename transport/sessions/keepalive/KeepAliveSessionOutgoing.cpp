#include "transport/sessions/keepalive/KeepAliveSessionOutgoing.h"

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "transport/sessions/RemoteSession.h"

namespace klasiolib
{

KeepAliveSessionOutgoing::KeepAliveSessionOutgoing(std::wstring host, int port)
    : m_ReconnectTimer(GetStrand()), m_Host(std::move(host)), m_Port(port)
{
}

KeepAliveSessionOutgoing::~KeepAliveSessionOutgoing() = default;

void KeepAliveSessionOutgoing::SetServer(std::wstring host, int port)
{
    m_Host = std::move(host);
    m_Port = port;
}

bool KeepAliveSessionOutgoing::IsConnected() const
{
    return m_State.load() == StateUp;
}

void KeepAliveSessionOutgoing::LogState(const wchar_t* handler) const
{
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSessionOutgoing[%1%]::%2%(): State is %3%") %
                      m_Host % handler % m_State.load(),
                  klhelper::LogLevelWarning);
}

bool KeepAliveSessionOutgoing::IsCurrent(const wchar_t* handler,
                                         const std::shared_ptr<RemoteSession>& session) const
{
    const std::uint64_t number = session ? session->GetObjectNumber() : 0;
    if (number == GetRemoteSessionNumber())
    {
        return true;
    }
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSessionOutgoing[%1%]::%2%(): RemoteSession %3% "
                                      L"does not match expected RemoteSession %4%") %
                      m_Host % handler % number % GetRemoteSessionNumber(),
                  klhelper::LogLevelWarning);
    return false;
}

KeepAliveSessionOutgoing::SessionCallback KeepAliveSessionOutgoing::OnStrandHandler(
    void (KeepAliveSessionOutgoing::*member)(const std::shared_ptr<RemoteSession>&))
{
    std::weak_ptr<KeepAliveSession> weak = shared_from_this();
    klhelper::IOStrand* strand = &GetStrand();
    return [weak, strand, member](const std::shared_ptr<RemoteSession>& session)
    {
        if (const auto self = weak.lock())
        {
            strand->Post([self, member, session]
                         { (static_cast<KeepAliveSessionOutgoing&>(*self).*member)(session); });
        }
    };
}

void KeepAliveSessionOutgoing::StartInternal()
{
    m_State = StateConnecting;
    Connect();
}

void KeepAliveSessionOutgoing::StopInternal()
{
    m_State = StateStopped;
    m_ReconnectTimer.Cancel();
}

void KeepAliveSessionOutgoing::Connect()
{
    ConnectKeepAliveServer();
}

void KeepAliveSessionOutgoing::ConnectKeepAliveServer()
{
    Handlers handlers;
    handlers.connectSuccess = OnStrandHandler(&KeepAliveSessionOutgoing::ConnectSuccessHandler);
    handlers.connectEnded = OnStrandHandler(&KeepAliveSessionOutgoing::ConnectEndedHandler);
    handlers.connectFailure = OnStrandHandler(&KeepAliveSessionOutgoing::ConnectFailureHandler);
    handlers.reconnect = OnStrandHandler(&KeepAliveSessionOutgoing::ReconnectHandler);
    handlers.channelInitialized =
        OnStrandHandler(&KeepAliveSessionOutgoing::KeepAliveChannelInitialized);
    const std::shared_ptr<RemoteSession> session = CreateKeepAliveRemoteSession(
        klhelper::ToUtf8(m_Host), static_cast<std::uint16_t>(m_Port), std::move(handlers));
    if (!session)
    {
        // No session means no callback will ever come: a failed connect.
        ConnectFailed();
        return;
    }
    SetRemoteSession(session);
}

void KeepAliveSessionOutgoing::ConnectSuccessHandler(const std::shared_ptr<RemoteSession>& session)
{
    if (!IsCurrent(L"ConnectSuccessHandler", session))
    {
        return;
    }
    if (m_State.load() != StateConnecting)
    {
        LogState(L"ConnectSuccessHandler");
        return;
    }
    m_State = StateConnected;
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSessionOutgoing::ConnectSuccessHandler(): "
                                      L"KeepAliveConnect to %1% successful") %
                      m_Host,
                  klhelper::LogLevelInfo);
}

void KeepAliveSessionOutgoing::KeepAliveChannelInitialized(
    const std::shared_ptr<RemoteSession>& session)
{
    if (!IsCurrent(L"KeepAliveChannelInitialized", session))
    {
        return;
    }
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSessionOutgoing::KeepAliveChannelInitialized(): "
                                      L"KeepAliveConnection to %1% initialized") %
                      m_Host,
                  klhelper::LogLevelInfo);
    if (m_State.load() != StateConnected)
    {
        LogState(L"KeepAliveChannelInitialized");
        return;
    }
    m_State = StateInitialized;
    m_ServerClientID = session->GetClientID();
    KeepAliveSession::KeepAliveChannelInitialized(session);
    OnKeepAliveChannelInitialized();
    SendCompleteQueue();
}

void KeepAliveSessionOutgoing::SendCompleteQueue()
{
    if (m_State.load() != StateInitialized)
    {
        LogState(L"SendCompleteQueue");
        return;
    }
    m_State = StateUp;
    KeepAliveSession::SendCompleteQueue();
    OnKeepAliveUp();
}

void KeepAliveSessionOutgoing::ConnectEndedHandler(const std::shared_ptr<RemoteSession>& session)
{
    if (!IsCurrent(L"ConnectEndedHandler", session))
    {
        return;
    }
    const int state = m_State.load();
    if (state != StateConnected && state != StateInitialized && state != StateUp &&
        state != StateStopped)
    {
        LogState(L"ConnectEndedHandler");
        return;
    }
    ResetRemoteSession();
    OnConnectionEnded();
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSessionOutgoing::ConnectEndedHandler(): "
                                      L"KeepAliveConnection with %1% ended") %
                      m_Host,
                  klhelper::LogLevelWarning);
    ScheduleReconnect(false);
}

void KeepAliveSessionOutgoing::ConnectFailureHandler(const std::shared_ptr<RemoteSession>& session)
{
    if (!IsCurrent(L"ConnectFailureHandler", session))
    {
        return;
    }
    const int state = m_State.load();
    if (state != StateConnecting && state != StateStopped)
    {
        LogState(L"ConnectFailureHandler");
        return;
    }
    ResetRemoteSession();
    ConnectFailed();
}

void KeepAliveSessionOutgoing::ConnectFailed()
{
    HandleConnectFailure();
    klhelper::Log(klhelper::LogFormat(L"KeepAliveSessionOutgoing::ConnectFailureHandler(): "
                                      L"KeepAliveConnect to %1% failed") %
                      m_Host,
                  klhelper::LogLevelCritical);
    ScheduleReconnect(false);
}

void KeepAliveSessionOutgoing::ReconnectHandler(const std::shared_ptr<RemoteSession>& session)
{
    if (!IsCurrent(L"ReconnectHandler", session))
    {
        return;
    }
    if (m_State.load() != StateUp)
    {
        LogState(L"ReconnectHandler");
        return;
    }
    // The ending session arrives at ConnectEndedHandler.
    session->EndSession(0);
    OnRouterPingTimedOut(session);
}

void KeepAliveSessionOutgoing::ScheduleReconnect(bool longDelay)
{
    const int state = m_State.load();
    if (state == StateCreated || state == StateWaitingToReconnect || state == StateStopped)
    {
        return;
    }
    m_State = StateWaitingToReconnect;
    std::weak_ptr<KeepAliveSession> weak = shared_from_this();
    m_ReconnectTimer.Start(
        longDelay ? kKeepAliveLongReconnectDelay : kKeepAliveReconnectDelay,
        [weak](const boost::system::error_code& error)
        {
            if (const auto self = weak.lock())
            {
                static_cast<KeepAliveSessionOutgoing&>(*self).HandleReconnectTimer(error);
            }
        });
    OnWaitingToReconnect();
}

void KeepAliveSessionOutgoing::HandleReconnectTimer(const boost::system::error_code& error)
{
    if (error || m_State.load() != StateWaitingToReconnect)
    {
        return;
    }
    m_State = StateConnecting;
    OnReconnect();
    Connect();
}

}  // namespace klasiolib
