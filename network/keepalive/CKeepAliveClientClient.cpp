#include "network/keepalive/CKeepAliveClientClient.h"

#include <cstdlib>

#include <boost/system/error_code.hpp>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "network/NetworkStartup.h"
#include "network/keepalive/RepeatedFailureLog.h"
#include "network/keepalive/channel/CProcessCommandHandlerKeepAliveClient.h"
#include "network/master/CMasterConnector.h"
#include "network/routerclock/KLRouterClock.h"
#include "settings/classes/AsioSettings.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/ISettings.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/keepalive/CProcessCommandHandlerKeepAlive.h"

namespace klnetwork
{
namespace
{
using klhelper::Log;
using klhelper::LogFormat;
}  // namespace

CKeepAliveClientClient::ChannelMaker CKeepAliveClientClient::TransportChannelMaker()
{
    return [](const std::string& host, std::uint16_t port,
              klasiolib::KeepAliveSessionOutgoing::Handlers handlers)
    {
        return klasiolib::CProcessCommandHandlerKeepAlive::ConnectKeepAliveSession(
            host, port,
            [handlers](klasiolib::RemoteSession& session)
            {
                return std::make_unique<klasiolib::CProcessCommandHandlerKeepAlive>(
                    session, handlers.connectSuccess, handlers.connectEnded,
                    handlers.connectFailure, handlers.reconnect, handlers.channelInitialized);
            });
    };
}

CKeepAliveClientClient::ChannelMaker CKeepAliveClientClient::KeepAliveChannelMaker()
{
    return [](const std::string& host, std::uint16_t port,
              klasiolib::KeepAliveSessionOutgoing::Handlers handlers)
    {
        return CProcessCommandHandlerKeepAliveClient::CreateKeepaliveChannel(
            host, port, handlers.connectSuccess, handlers.connectEnded, handlers.connectFailure,
            handlers.reconnect, handlers.channelInitialized);
    };
}

namespace
{
// The master's login run: the client login request, the own keys and the
// key check, all over the route the client chose.
void RunMasterLogin(const MasterRoute& route, CMasterConnectorAsio::LoginHandler done)
{
    CMasterConnector::StartLogin(std::move(done), route);
}
}  // namespace

std::shared_ptr<CKeepAliveClientClient> CKeepAliveClientClient::CreateInstance(Options options)
{
    auto client = Create(std::move(options));
    SetInstance(client);
    return client;
}

std::shared_ptr<CKeepAliveClientClient> CKeepAliveClientClient::GetClientInstance()
{
    return std::dynamic_pointer_cast<CKeepAliveClientClient>(GetInstance());
}

namespace
{
CKeepAliveClientClient::Options WithDefaults(CKeepAliveClientClient::Options options)
{
    const auto defaults = Kolmarinth_ClientFunctions::DefaultMasterRequests();
    if (!options.requests.login)
    {
        options.requests.login = defaults.login;
    }
    if (!options.requests.registerUser)
    {
        options.requests.registerUser = defaults.registerUser;
    }
    if (!options.masterLogin)
    {
        options.masterLogin = &RunMasterLogin;
    }
    if (!options.channelMaker)
    {
        options.channelMaker = CKeepAliveClientClient::KeepAliveChannelMaker();
    }
    return options;
}
}  // namespace

std::shared_ptr<CKeepAliveClientClient> CKeepAliveClientClient::Create(Options options)
{
    return std::shared_ptr<CKeepAliveClientClient>(
        new CKeepAliveClientClient(WithDefaults(std::move(options))));
}

CKeepAliveClientClient::CKeepAliveClientClient(Options options)
    : CKeepAliveClient(options.settings, options.requests),
      m_Options(std::move(options)),
      m_RouterClock(CreateRouterClock(SettingsPointer())),
      m_ReconnectTimer(GetStrand()),
      m_Stopped(true),
      m_FailureLog(RepeatedFailureLog::Create(L"CKeepAliveClientClient"))
{
}

CKeepAliveClientClient::~CKeepAliveClientClient()
{
    m_FailureLog->Stopped();
    m_RouterClock->Stop();
}

bool CKeepAliveClientClient::IsOnline() const
{
    return m_Options.isOnline ? m_Options.isOnline() : GetNetworkState() == EOnlineState::Online;
}

void CKeepAliveClientClient::SetMasterProxy(const ProxyResult& proxy)
{
    OnStrand([this, proxy] { m_MasterProxy = proxy; });
}

void CKeepAliveClientClient::ForceNewMasterLogin()
{
    OnStrand([this] { ReconnectInternal(true); });
}

void CKeepAliveClientClient::Reconnect()
{
    OnStrand([this] { ReconnectInternal(false); });
}

void CKeepAliveClientClient::WaitAndReconnect(std::uint32_t milliseconds, bool force)
{
    OnStrand([this, milliseconds, force] { WaitAndReconnectInternal(milliseconds, force); });
}

bool CKeepAliveClientClient::WaitUntilStopped()
{
    m_RouterClock->Stop();
    const auto limit = m_Options.stopWaitLimit;
    if (m_Stopped.Wait(std::chrono::duration_cast<klhelper::CEvent::Timeout>(limit)) ==
        klhelper::CEvent::TimedOut)
    {
        // A stop that never reports back must not hold going offline
        // forever; the client is left to finish on its own.
        Log(LogFormat(L"CKeepAliveClientClient::WaitUntilStopped(): not stopped after %1% ms, "
                      L"state %2%") %
                limit.count() % GetState(),
            klhelper::LogLevelError);
        return false;
    }
    return true;
}

void CKeepAliveClientClient::FinishStop()
{
    SetState(StateCreated);
    m_Stopped.Set(1, true);
}

void CKeepAliveClientClient::StartInternal()
{
    if (Settings().GetBool(MachineSettingsClientKeys::LanOnly) || !IsOnline())
    {
        return;
    }
    const int state = GetState();
    if (state != StateCreated && state != StateStopped)
    {
        return;
    }
    // Alternatives of an earlier online period may be stale (the way out
    // can have changed meanwhile): each start asks the master first.
    m_ForceNewMasterLogin = true;
    m_RouterClock->Start();
    KeepAliveSessionOutgoing::StartInternal();
}

void CKeepAliveClientClient::StopInternal()
{
    m_FailureLog->Stopped();
    const int state = GetState();
    if (state != StateCreated && state != StateWaitingToReconnect)
    {
        // Whatever is pending (the check, a master answer, the connect or the
        // connection) reports back in state 6 and finishes the stop.
        m_Stopped.Reset();
        KeepAliveSessionOutgoing::StopInternal();
        return;
    }
    KeepAliveSessionOutgoing::StopInternal();
    FinishStop();
}

void CKeepAliveClientClient::Connect()
{
    m_FailureLog->AttemptStarted();
    m_ReconnectTimer.Cancel();
    std::weak_ptr<klasiolib::KeepAliveSession> weak = shared_from_this();
    klhelper::IOStrand* strand = &GetStrand();
    auto report = [weak, strand](bool success, const ProxyResult& proxy)
    {
        if (const auto self = weak.lock())
        {
            strand->Post(
                [self, success, proxy]
                { static_cast<CKeepAliveClientClient&>(*self).HandlePing(success, proxy); });
        }
    };
    if (!m_Options.connectionCheck)
    {
        Log(L"CKeepAliveClientClient: no connection check is available", klhelper::LogLevelWarning);
        report(false, std::nullopt);
        return;
    }
    m_Options.connectionCheck(std::move(report));
}

void CKeepAliveClientClient::HandlePing(bool success, const ProxyResult& proxy)
{
    if (success)
    {
        Log(L"CKeepAliveClientClient::HandlePing(): success", klhelper::LogLevelInfo);
        m_MasterProxy = proxy;
    }
    else
    {
        Log(L"CKeepAliveClientClient::HandlePing(): ping failed", klhelper::LogLevelWarning);
    }
    const int state = GetState();
    if (state == StateStopped)
    {
        Log(L"CKeepAliveClientClient::HandlePing: KeepAliveClient already stopping",
            klhelper::LogLevelVerbose);
        FinishStop();
        return;
    }
    if (state != StateConnecting)
    {
        Log(LogFormat(L"CKeepAliveClientClient::HandlePing: State=%1%") % state,
            klhelper::LogLevelWarning);
    }
    if (CachedClientID() == 0)
    {
        SendRegisterRequest(0);
    }
    else if (m_ForceNewMasterLogin || m_Alternatives.empty())
    {
        StartMasterLogin();
    }
    else
    {
        ConnectToAlternative();
    }
}

void CKeepAliveClientClient::StartMasterLogin()
{
    m_Options.masterLogin(MasterRouteNow(), AnswerOnStrand<LoginAnswer>(
                                                [](CKeepAliveClient& client, const LoginAnswer& a)
                                                { client.HandleLoginUserAnswer(a); }));
}

void CKeepAliveClientClient::ConnectToAlternative()
{
    const std::size_t index = static_cast<std::size_t>(std::rand()) % m_Alternatives.size();
    const std::string host = klhelper::ToUtf8(m_Alternatives[index]);
    m_Alternatives.erase(m_Alternatives.begin() + static_cast<std::ptrdiff_t>(index));
    const auto port =
        static_cast<std::uint16_t>(klasiolib::IConnection::GetDefaultPort(GetConnectionProtocol()));
    Log(LogFormat(L"CKeepAliveClientClient::HandlePing(): Connect to alternative KA-Server "
                  L"%1%:%2%") %
            klhelper::Utf8ToWString(host) % port,
        klhelper::LogLevelInfo);
    ConnectToKeepAliveServer(host, port);
}

void CKeepAliveClientClient::HandleLoginUserAnswer(const LoginAnswer& answer)
{
    m_ForceNewMasterLogin = false;
    m_Alternatives = answer.list;
    if (GetState() == StateStopped)
    {
        FinishStop();
        return;
    }
    CKeepAliveClient::HandleLoginUserAnswer(answer);
}

void CKeepAliveClientClient::HandleRegisterUserAnswer(const RegisterAnswer& answer)
{
    if (GetState() == StateStopped)
    {
        FinishStop();
        return;
    }
    CKeepAliveClient::HandleRegisterUserAnswer(answer);
}

void CKeepAliveClientClient::OnConnectionEnded()
{
    Settings().SetProperty(MachineSettingsClientKeys::Is_Logged_In, false, false,
                           klhelper::ChangedByLogic);
    m_RouterClock->Reset();
    if (GetState() == StateStopped)
    {
        FinishStop();
    }
}

void CKeepAliveClientClient::HandleConnectFailure()
{
    const int state = GetState();
    if (state == StateConnecting)
    {
        return;
    }
    if (state == StateStopped)
    {
        FinishStop();
        return;
    }
    Log(LogFormat(L"CKeepAliveClientClient::HandleConnectFailure: unexpected state %1%") % state,
        klhelper::LogLevelCritical);
}

void CKeepAliveClientClient::OnWaitingToReconnect()
{
    m_FailureLog->AttemptFailed();
}

void CKeepAliveClientClient::OnKeepAliveUp()
{
    m_FailureLog->Connected();
}

std::shared_ptr<klasiolib::RemoteSession> CKeepAliveClientClient::CreateKeepAliveRemoteSession(
    const std::string& host, std::uint16_t port, Handlers handlers)
{
    if (!IsOnline())
    {
        // Offline there is nothing to connect; the session counts it as a
        // failed connect.
        return nullptr;
    }
    return m_Options.channelMaker(host, port, std::move(handlers));
}

void CKeepAliveClientClient::OnClientIDChanged()
{
    if (m_Options.clientIDChanged)
    {
        m_Options.clientIDChanged();
    }
}

void CKeepAliveClientClient::OnClientICMissing()
{
    if (m_Options.clientICMissing)
    {
        m_Options.clientICMissing();
    }
}

klasiolib::IConnection::PortIndex CKeepAliveClientClient::GetConnectionProtocol()
{
    return NetworkToConnectionProtocol(Settings().GetInt(MachineSettingsKeys::ConnectionProtocol));
}

void CKeepAliveClientClient::ReconnectInternal(bool force)
{
    if (force)
    {
        m_ForceNewMasterLogin = true;
    }
    if (GetState() != StateUp)
    {
        return;
    }
    if (const auto session = LockRemoteSession())
    {
        // The session's end handler then waits 3 s and runs the check again.
        session->EndSession(0);
    }
}

void CKeepAliveClientClient::WaitAndReconnectInternal(std::uint32_t milliseconds, bool force)
{
    Log(LogFormat(L"CKeepAliveClientClient::WaitAndReconnectInternal(): Reconnect in %1% ms. "
                  L"ForceNewMasterLogin %2%") %
            milliseconds % force,
        klhelper::LogLevelInfo);
    std::weak_ptr<klasiolib::KeepAliveSession> weak = shared_from_this();
    m_ReconnectTimer.Start(
        std::chrono::milliseconds(milliseconds),
        [weak, force](const boost::system::error_code& error)
        {
            const auto self = weak.lock();
            if (self && !error)
            {
                static_cast<CKeepAliveClientClient&>(*self).ReconnectInternal(force);
            }
        });
}

}  // namespace klnetwork
