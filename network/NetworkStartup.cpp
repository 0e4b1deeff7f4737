#include "network/NetworkStartup.h"

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <boost/system/system_error.hpp>

#include "core/identity/MID.h"
#include "core/logging/CLogging.h"
#include "core/logging/Logging.h"
#include "core/system/RootUser.h"
#include "core/system/SystemInformation.h"
#include "core/text/TextConversion.h"
#include "core/text/dates/DateTime.h"
#include "crypto/ciphers/AesCbc.h"
#include "network/instantsupport/InstantSupportCommandHandler.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/IpcNetworkSideServices.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/LocalIpcNetwork.h"
#include "network/ipc/PartnerTextStore.h"
#include "network/ipc/terminal/CTerminalServer.h"
#include "network/ipc/terminal/DesktopProgramLaunch.h"
#include "network/keepalive/CKeepAliveChannelClient.h"
#include "network/keepalive/CKeepAliveClientClient.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "network/master/CMasterConnectorAsio.h"
#include "network/master/MasterKeyRequests.h"
#include "network/proxy/CProxyConfiguration.h"
#include "network/proxy/ProxyIpcAdapter.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/securenetwork/neighbours/NetworkSideNeighbourAdapters.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/routing/RouterCommandHandlerRelayClient.h"
#include "network/statistics/ConnectionStatisticsReporter.h"
#include "network/statistics/SessionStatisticsValues.h"
#include "network/watchdog/CNetwatchDogLinux.h"
#include "settings/classes/MachineSettings.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/logheader/LogStartHeader.h"
#include "settings/network/CClientMID.h"
#include "settings/network/QuorlixIDForServer.h"
#include "settings/store/SettingsKeys.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/IConnection.h"
#include "transport/router/CRouterCommandHandlerSend.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace klnetwork
{
namespace
{

using klhelper::Log;
using klhelper::LogFormat;

// The network side's process-wide objects and the lock that guards start,
// shutdown and the chaining of online changes.
struct NetworkSide
{
    std::recursive_mutex mutex;
    std::shared_ptr<IKLNetwork> hooks;
    std::shared_ptr<IpcServerNeighbours> neighbours;
    std::shared_ptr<MachineSettings> settings;
    std::shared_ptr<CInterProcessNetwork> ipcServer;
    std::shared_ptr<CTerminalServer> terminalServer;
    std::shared_ptr<ConnectionStatisticsReporter> statisticsReporter;
    std::shared_ptr<SessionStatisticsValues> statistics;
    std::shared_ptr<CClientMID> identity;
    std::shared_ptr<CNetwatchDogLinux> watchdog;
    klhelper::ByteArrayTuple buddySessionKey;
    std::wstring language;
    // The proxy handed to start-up; tried first in every online period.
    std::shared_ptr<klclientbase::ProxyInfo> preferredProxy;
    std::atomic<int> state{static_cast<int>(EOnlineState::NotStarted)};
    std::shared_future<void> chain;

    NetworkSide()
    {
        std::promise<void> ready;
        ready.set_value();
        chain = ready.get_future().share();
    }
};

NetworkSide& Side()
{
    static NetworkSide side;
    return side;
}

void SetState(EOnlineState state)
{
    Side().state = static_cast<int>(state);
}

std::shared_ptr<IpcServerNeighbours> Neighbours()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    if (!Side().neighbours)
    {
        Side().neighbours = std::make_shared<IpcServerNeighbours>();
    }
    return Side().neighbours;
}

// What the keep-alive channel and the watchdog order reaches the network
// side's keep-alive client: a new master login directly, a start or stop
// through the neighbours, as going online and offline do.
class KeepAliveClientOwner : public IKeepAliveChannelOwner
{
public:
    KeepAliveClientOwner(std::weak_ptr<CKeepAliveClientClient> client,
                         std::shared_ptr<IpcServerNeighbours> neighbours)
        : m_client(std::move(client)), m_neighbours(std::move(neighbours))
    {
    }

    void WaitAndReconnect(std::uint32_t waitMilliseconds, bool forceMasterLogin) override
    {
        if (const auto client = m_client.lock())
        {
            client->WaitAndReconnect(waitMilliseconds, forceMasterLogin);
        }
    }
    void StartKeepAliveSession() override { m_neighbours->StartKeepAliveSession(); }
    void StopKeepAliveSession() override { m_neighbours->StopKeepAliveSession(); }

private:
    const std::weak_ptr<CKeepAliveClientClient> m_client;
    const std::shared_ptr<IpcServerNeighbours> m_neighbours;
};

// A new proxy configuration for the online period: it reads the settings
// afresh each time.
void CreateProxyConfiguration(const std::shared_ptr<MachineSettings>& settings,
                              const std::shared_ptr<klclientbase::ProxyInfo>& preferred)
{
    if (!settings)
    {
        return;
    }
    CProxyConfiguration::Options options;
    // The explicit proxy choice is the network side's own: its machine
    // settings hold it (the interface's proxy command writes it there), as
    // the log header and the watchdog read it. The interface's user
    // settings, in this process too, learn those keys only once the
    // interface has linked, after the first online period began.
    options.machine = settings;
    if (preferred)
    {
        options.preferred = std::make_shared<klclientbase::ProxyInfo>(*preferred);
    }
    // An explicit proxy choice reaches the master requests, and a live
    // keep-alive connection is dropped so that the next one uses it.
    options.keepAliveProxy = [](const klclientbase::ProxyInfo& proxy)
    {
        if (const auto client = CKeepAliveClientClient::GetClientInstance())
        {
            client->SetMasterProxy(proxy.ToProxyOptions());
            client->Reconnect();
        }
    };
    SetProxyConfiguration(std::make_shared<CProxyConfiguration>(std::move(options)));
}

// Rows of the machine-wide statistics that describe this machine: the
// proxy type, the processor's word size and the platform code.
void SetPlatformInfoValues(SessionStatisticsValues& statistics, MachineSettings& settings)
{
    constexpr int kProxyTypeRow = 16;
    constexpr int kArchitectureRow = 109;
    constexpr int kPlatformRow = 111;
    constexpr int kPlatformCode = 2;
    statistics.SetValue(kProxyTypeRow, settings.GetInt(L"Proxy_Type"));
    statistics.SetText(kArchitectureRow, klhelper::Is64BitCapable() ? L"x64" : L"x86");
    statistics.SetValue(kPlatformRow, kPlatformCode);
}

// The connection layer asks the IPC server to show the proxy dialog when a
// proxy wants credentials; the server answers through the interface.
void InstallProxyDialog(const std::weak_ptr<CInterProcessNetwork>& weak)
{
    klasiolib::IConnection::SetShowProxyDialogCallback(
        [weak](const std::wstring& text,
               std::function<void(bool, const klhelper::ProxyOptions&)> completion)
        {
            const auto server = weak.lock();
            if (!server)
            {
                completion(false, klhelper::ProxyOptions(L"", 0));
                return;
            }
            server->ShowProxyDialog(text,
                                    [completion](bool accepted, const IpcProxyInfo& proxy)
                                    {
                                        klhelper::ProxyOptions options(proxy.host, proxy.port);
                                        if (!proxy.user.empty() || !proxy.password.empty())
                                        {
                                            options.user = proxy.user;
                                            options.password = proxy.password;
                                        }
                                        completion(accepted, options);
                                    });
        });
}

void OnlineBody(const std::shared_ptr<IpcServerNeighbours>& neighbours,
                const std::shared_ptr<MachineSettings>& settings,
                const std::shared_ptr<klclientbase::ProxyInfo>& preferred)
{
    Log(L"Thread: OnlineInternal_Network", klhelper::LogLevelVerbose);
    if (GetNetworkState() != EOnlineState::Offline)
    {
        return;
    }
    SetState(EOnlineState::Online);
    // "Runtime" of the master requests counts from the latest going online.
    klhelper::ResetRuntimeStart();
    if (!settings || !settings->GetBool(MachineSettingsClientKeys::LanOnly))
    {
        Log(L"Kolmarinth is going online!", klhelper::LogLevelInfo);
    }
    if (settings)
    {
        int allowed = 0;
        switch (settings->GetInt(L"ForceUseHttp"))
        {
            case 1:
                allowed = 3;
                break;
            case 2:
                allowed = 1;
                break;
            case 3:
                allowed = 7;
                break;
            default:
                break;
        }
        if (allowed != 0)
        {
            settings->SetProperty(L"AllowedConnectionProtocols", allowed, false,
                                  klhelper::ChangedByUser);
        }
    }
    CreateProxyConfiguration(settings, preferred);
    // Remote sessions may be made again, checked against the master's key.
    klasiolib::RemoteSessionManager::EndClearAllRemoteSessions();
    klasiolib::CProcessCommandHandlerMasterConnect::LoadMasterSignatureKey();
    neighbours->StartKeepAliveSession();
}

void OfflineBody(const std::shared_ptr<IpcServerNeighbours>& neighbours,
                 const std::shared_ptr<MachineSettings>& settings, EOnlineState requested)
{
    Log(L"Thread: OfflineInternal_Network", klhelper::LogLevelVerbose);
    const EOnlineState state = GetNetworkState();
    if (state == EOnlineState::Offline)
    {
        SetState(requested);
        return;
    }
    if (state != EOnlineState::Online)
    {
        return;
    }
    SetState(requested);
    Log(L"Kolmarinth is going offline!", klhelper::LogLevelInfo);
    // Every remote session but the outgoing keep-alive one ends here (this
    // thread may wait for them); the keep-alive session stops next.
    klasiolib::RemoteSessionManager::ClearAllRemoteSessions();
    neighbours->StopKeepAliveSession();
    neighbours->CloseAllSessions(requested == EOnlineState::ShutDown ? 9 : 10);
    SetProxyConfiguration(nullptr);
    // The next online period starts from the protocol the allowed ones give.
    if (settings)
    {
        settings->SetProperty(MachineSettingsKeys::ConnectionProtocol,
                              settings->ConnectionProtocolFromAllowed(), false,
                              klhelper::ChangedByUser);
    }
}

// Appends a body to the change chain: it runs on a thread of its own once
// every earlier body has run. The caller holds the state lock.
void Chain(std::function<void()> body)
{
    std::shared_future<void> previous = Side().chain;
    Side().chain = std::async(std::launch::async,
                              [previous, body]
                              {
                                  previous.wait();
                                  body();
                              })
                       .share();
}

std::shared_ptr<CTerminalServer> MakeTerminalServer(
    const std::shared_ptr<IpcServerNeighbours>& neighbours,
    const std::shared_ptr<MachineSettings>& settings)
{
    CTerminalServer::Environment environment;
    environment.closeSessionsOfOSSession = [neighbours](int osSession, int reason)
    { neighbours->EndSessionsOfOSSession(osSession, reason); };
    // The records' client ID is this machine's own ID at the default master,
    // which the interface shows once the master gave it.
    const std::weak_ptr<MachineSettings> ownIDSettings = settings;
    environment.ownID = [ownIDSettings]
    {
        const auto machine = ownIDSettings.lock();
        return machine ? static_cast<std::uint32_t>(klshared::GetQuorlixIDForServer(*machine, L""))
                       : 0u;
    };
    InstallDesktopProgramLaunch(environment);
    return std::make_shared<CTerminalServer>(std::move(environment));
}

std::shared_ptr<CInterProcessNetwork> MakeIpcServer(
    const std::shared_ptr<MachineSettings>& settings,
    const std::shared_ptr<IpcServerNeighbours>& neighbours,
    const std::shared_ptr<CTerminalServer>& terminalServer)
{
    CInterProcessNetwork::Options options;
    options.settings = settings;
    options.neighbours = neighbours;
    options.terminalServer = terminalServer;
    options.getProxy = GetProxyForIpc;
    options.updateProxy = UpdateProxyFromIpc;
    options.processProxyCommand = ProcessProxyCommandFromIpc;
    return CInterProcessNetwork::Create(std::move(options));
}

void StartKeepAliveClient(const std::shared_ptr<MachineSettings>& settings,
                          const std::shared_ptr<CTerminalServer>& terminalServer,
                          const std::shared_ptr<IpcServerNeighbours>& neighbours)
{
    // The keep-alive client and the channel that queues on it live as long
    // as the network side; going online and offline start and stop it.
    CKeepAliveClientClient::Options keepAlive;
    keepAlive.settings = settings;
    const std::weak_ptr<CTerminalServer> weakTerminal = terminalServer;
    keepAlive.clientIDChanged = [weakTerminal]
    {
        if (const auto terminal = weakTerminal.lock())
        {
            terminal->UpdateClientIDs();
        }
    };
    // A registration without a ClientIC leaves the machine to make its own.
    const std::weak_ptr<MachineSettings> weakSettings = settings;
    keepAlive.clientICMissing = [weakSettings]
    {
        if (const auto machine = weakSettings.lock())
        {
            machine->EnsureClientIC();
        }
    };
    // Each connect of the client first checks the ways out with the
    // watchdog, which also remembers the one that worked.
    CNetWatchdog::Options watchdogOptions;
    watchdogOptions.settings = settings;
    const auto watchdog = std::make_shared<CNetwatchDogLinux>(std::move(watchdogOptions));
    const std::weak_ptr<CNetwatchDogLinux> weakWatchdog = watchdog;
    keepAlive.connectionCheck = [weakWatchdog](CNetWatchdog::CheckCallback report)
    {
        if (const auto check = weakWatchdog.lock())
        {
            check->CheckConnection(std::move(report));
            return;
        }
        report(false, std::nullopt);
    };
    Side().watchdog = watchdog;
    const auto client = CKeepAliveClientClient::CreateInstance(std::move(keepAlive));
    SetKeepAliveChannelOwner(std::make_shared<KeepAliveClientOwner>(client, neighbours));
    klasiolib::CKeepAliveChannel::Install(
        std::make_shared<Kolmarinth_ClientFunctions::CKeepAliveChannelClient>());
}

// The secure channel reads the machine's settings (its ID, the test
// root), sends to the certificate authority through the keep-alive
// client's router path, takes the router's time from its clock, the
// machine's other IDs from the terminal server, asks the master for
// partners' keys, and reaches the local processes (the interface's relay)
// through the IPC server.
void ConnectSecureChannel(const std::shared_ptr<MachineSettings>& settings,
                          const std::shared_ptr<CTerminalServer>& terminalServer,
                          const std::shared_ptr<CInterProcessNetwork>& server)
{
    const auto context = SecureNetworkContext::Default();
    auto channelNeighbours = context->GetNeighbours();
    channelNeighbours.settings = settings;
    channelNeighbours.routerPath = std::make_shared<KeepAliveRouterPath>();
    channelNeighbours.routerClock = std::make_shared<KeepAliveRouterClockSource>();
    channelNeighbours.terminalServer = std::make_shared<TerminalServerRegistry>(terminalServer);
    channelNeighbours.master = std::make_shared<MasterKeyRequests>();
    channelNeighbours.ipcNetwork = std::make_shared<LocalIpcNetwork>(server);
    context->SetNeighbours(std::move(channelNeighbours));
}

// The secure channel lets go of its process-wide state (its timers run
// on the I/O service, which the program shuts down next), and of the
// network side's objects: nothing it still does reaches the router, the
// router clock or the terminal server of a network side that has
// stopped.
void DisconnectSecureChannel()
{
    const auto context = SecureNetworkContext::Default();
    auto channelNeighbours = context->GetNeighbours();
    channelNeighbours.settings.reset();
    channelNeighbours.routerPath.reset();
    channelNeighbours.routerClock.reset();
    channelNeighbours.terminalServer.reset();
    channelNeighbours.ipcNetwork.reset();
    context->SetNeighbours(std::move(channelNeighbours));
    context->Shutdown();
}

// The network side's objects and the process-wide seams they were installed
// in, all released under the state lock.
void ReleaseNetworkSide()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    SetInterProcessNetwork(nullptr);
    klasiolib::CKeepAliveChannel::Install(nullptr);
    SetKeepAliveChannelOwner(nullptr);
    CKeepAliveClientClient::ResetInstance();
    Side().watchdog.reset();
    Side().ipcServer.reset();
    Side().terminalServer.reset();
    SetMachineStatisticsValues(nullptr);
    SetConnectionStatisticsReporter(nullptr);
    // After the offline body's clearing, the last to wait on the live
    // counts; what still ends on the I/O worker is no longer counted.
    klasiolib::CAsioStatistics::Install(nullptr);
    klasiolib::CRouterCommandHandlerRelayFactory::Install(nullptr);
    klasiolib::CRouterCommandHandlerSendFactory::Install(nullptr);
    Side().statistics.reset();
    Side().statisticsReporter.reset();
    Side().hooks.reset();
    // Let go of the machine settings too: whatever runs after the network
    // side (a later network side in the same process included) must not
    // write into the settings of one that has stopped.
    Side().settings.reset();
}

}  // namespace

bool IKLNetwork::RunPackageInstaller(const std::wstring&)
{
    LogMissingNeighbour(L"IKLNetwork", L"the package installer");
    return false;
}

bool IKLNetwork::WriteFileAsRoot(const std::wstring&, const std::wstring&)
{
    LogMissingNeighbour(L"IKLNetwork", L"the root file writer");
    return false;
}

bool IKLNetwork::UnloadServiceDaemon()
{
    LogMissingNeighbour(L"IKLNetwork", L"the service daemon control");
    return false;
}

void SetNetworkSideNeighbours(std::shared_ptr<IpcServerNeighbours> neighbours)
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    Side().neighbours = std::move(neighbours);
}

void InitializeNetwork(std::shared_ptr<IKLNetwork> hooks)
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    if (Side().ipcServer)
    {
        return;
    }
    Side().hooks = std::move(hooks);
    if (Side().buddySessionKey.Empty())
    {
        Side().buddySessionKey = klhelper::CreateAESCBCKey();
    }
    const auto neighbours = Neighbours();
    klasiolib::CRouterCommandHandlerRelayFactory::Install(
        std::make_shared<RouterCommandHandlerRelayFactoryClient>());
    // The acknowledgements of the router commands that reach this machine
    // (and its no-route reports) leave through the sender: without one they
    // are dropped, and a partner's secure channel never hears its answer.
    klasiolib::CRouterCommandHandlerSendFactory::Install();
    // The statistics come first: the machine settings' preparation below
    // may already write a row.
    Side().statisticsReporter = std::make_shared<ConnectionStatisticsReporter>();
    SetConnectionStatisticsReporter(Side().statisticsReporter);
    Side().statistics = std::make_shared<SessionStatisticsValues>();
    SetMachineStatisticsValues(Side().statistics);

    auto settings = std::make_shared<MachineSettings>();
    Side().statisticsReporter->SetSettings(settings);
    auto terminalServer = MakeTerminalServer(neighbours, settings);

    auto server = MakeIpcServer(settings, neighbours, terminalServer);
    terminalServer->SetIpcServer(server);
    InstallProxyDialog(server);

    StartKeepAliveClient(settings, terminalServer, neighbours);
    // Before the first connection or session: each counts itself from its
    // construction to its destruction, and the shutdown's clearing of the
    // sessions waits on the live count, the accept servers cap their
    // connections on the per-port counts.
    klasiolib::CAsioStatistics::Install(std::make_shared<klasiolib::CAsioStatistics>());

    ConnectSecureChannel(settings, terminalServer, server);
    settings->SetNetworkSideServices(std::make_shared<IpcNetworkSideServices>(server, neighbours));
    Side().settings = settings;
    klasiolib::SetTransportSettings(settings);
    settings->LoadMachineSettings(0, 0);

    Side().terminalServer = terminalServer;
    Side().ipcServer = server;
    SetInterProcessNetwork(server);
    // Receives the instant-support service's messages from now on.
    InstantSupportCommandHandler::Instance();
    Log(L"InitializeNetwork()", klhelper::LogLevelInfo);
}

bool StartupQuorlix(const std::wstring& language, int networkMode,
                    std::shared_ptr<klhelper::ProxyOptions> proxy)
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    const EOnlineState state = GetNetworkState();
    if (state != EOnlineState::NotStarted)
    {
        return state != EOnlineState::ShutDown;
    }
    if (!Side().ipcServer)
    {
        Log(L"StartupQuorlix(): not initialised", klhelper::LogLevelError);
        return false;
    }
    klhelper::ResetRuntimeStart();
    Side().identity = InitializeClientMID(Side().settings);
    CMasterConnectorAsio::SetRegisterCommandCreator(
        &CMasterConnectorAsio::CreateRegisterCommandWithTemporaryID);
    Side().language = language;
    if (proxy)
    {
        auto preferred = std::make_shared<klclientbase::ProxyInfo>();
        preferred->host = proxy->host;
        preferred->port = static_cast<std::uint16_t>(proxy->port);
        preferred->user = proxy->user;
        preferred->password = proxy->password;
        Side().preferredProxy = preferred;
    }
    Side().settings->SetProperty(L"Log_Directory", klhelper::CLogging::Instance().GetLogDirectory(),
                                 false, klhelper::ChangedByUser);
    // The header describes this machine: its ID, IC and master come from the
    // machine settings, which in a process of their own are the only ones.
    klhelper::LogStartHeader::Instance()->WriteHeader(Side().settings,
                                                      klhelper::MID::GetInstance());
    SetPlatformInfoValues(*Side().statistics, *Side().settings);
    Side().settings->ConnectNetworkHandlers();
    Side().settings->ImportAttractionGuidBackup();
    Side().settings->ApplyLanSettings();
    Log(LogFormat(L"StartupQuorlix(): language %1%, network mode %2%%3%") % language % networkMode %
            (proxy ? L", with proxy" : L""),
        klhelper::LogLevelInfo);
    try
    {
        Side().ipcServer->Start(networkMode);
    }
    catch (const boost::system::system_error& error)
    {
        Log(LogFormat(L"Caught exception while starting InterProcessNetwork. %1%") %
                klhelper::Utf8ToWString(error.what()),
            klhelper::LogLevelError);
        return false;
    }
    Side().terminalServer->Start();
    if (proxy && Side().settings)
    {
        const int allowed = Side().settings->GetInt(L"AllowedConnectionProtocols");
        if (allowed != 8)
        {
            Side().settings->SetProperty(L"AllowedConnectionProtocols", allowed & ~8, false,
                                         klhelper::ChangedByUser);
        }
    }
    // The watches of the default route and the power state run from here on.
    Side().watchdog->StartThread();
    SetState(EOnlineState::Offline);
    Side().ipcServer->UpdateOnlineState();
    WaitForNetworkStateChanges();
    return true;
}

void Online()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    const auto neighbours = Neighbours();
    const auto settings = Side().settings;
    const auto preferred = Side().preferredProxy;
    Chain([neighbours, settings, preferred] { OnlineBody(neighbours, settings, preferred); });
}

void Offline(EOnlineState state)
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    const auto neighbours = Neighbours();
    const auto settings = Side().settings;
    Chain([neighbours, settings, state] { OfflineBody(neighbours, settings, state); });
}

void WaitForNetworkStateChanges()
{
    std::shared_future<void> chain;
    {
        std::lock_guard<std::recursive_mutex> lock(Side().mutex);
        chain = Side().chain;
    }
    chain.wait();
}

void ShutdownNetwork()
{
    std::shared_ptr<CInterProcessNetwork> server;
    std::shared_ptr<CTerminalServer> terminalServer;
    std::shared_ptr<CNetwatchDogLinux> watchdog;
    {
        std::lock_guard<std::recursive_mutex> lock(Side().mutex);
        const EOnlineState state = GetNetworkState();
        if (state == EOnlineState::NotStarted || state == EOnlineState::ShutDown)
        {
            return;
        }
        watchdog = Side().watchdog;
    }
    // Its handlers reach the network side: joined outside the lock, and
    // before the rest stops, so that no change of the route restarts it.
    if (watchdog)
    {
        watchdog->Stop();
    }
    {
        std::lock_guard<std::recursive_mutex> lock(Side().mutex);
        const EOnlineState state = GetNetworkState();
        if (state == EOnlineState::NotStarted || state == EOnlineState::ShutDown)
        {
            return;
        }
        terminalServer = Side().terminalServer;
        if (terminalServer)
        {
            terminalServer->Shutdown();
        }
        Offline(EOnlineState::ShutDown);
        server = Side().ipcServer;
    }
    WaitForNetworkStateChanges();
    // The LAN accept server runs while LAN mode is on, across online and
    // offline; it stops with the network side, while the I/O service that
    // its timers use still exists.
    KLSessionInformationManager::GetInstance().StopLanAcceptServer();
    if (server)
    {
        server->Stop();
    }
    klasiolib::IConnection::SetShowProxyDialogCallback(nullptr);
    klhelper::LogStartHeader::Instance()->StopTimer();
    GetPartnerTextStore()->ClearPartnerTexts();
    InstantSupportCommandHandler::SetInstance(nullptr);
    DisconnectSecureChannel();
    // So do the router commands still waiting for their acknowledgement:
    // their waits end now, as cancelled, not after the service is gone.
    klhelper::RCmdAckMap::CancelAll();
    ReleaseNetworkSide();
    Log(L"ShutdownNetwork()", klhelper::LogLevelInfo);
}

EOnlineState GetNetworkState()
{
    return static_cast<EOnlineState>(Side().state.load());
}

std::shared_ptr<CInterProcessNetwork> GetIpcServer()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    return Side().ipcServer;
}

std::shared_ptr<MachineSettings> GetNetworkMachineSettings()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    return Side().settings;
}

std::shared_ptr<CTerminalServer> GetTerminalServer()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    return Side().terminalServer;
}

std::shared_ptr<IKLNetwork> GetNetworkHooks()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    return Side().hooks;
}

std::shared_ptr<IpcServerNeighbours> GetNetworkSideNeighbours()
{
    return Neighbours();
}

klhelper::ByteArrayTuple GetBuddySessionKey()
{
    std::lock_guard<std::recursive_mutex> lock(Side().mutex);
    if (Side().buddySessionKey.Empty())
    {
        Side().buddySessionKey = klhelper::CreateAESCBCKey();
    }
    return Side().buddySessionKey;
}

}  // namespace klnetwork
