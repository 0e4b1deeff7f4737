#include "network/NetworkStartup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <boost/signals2/signal.hpp>

#include "core/errors/RCommandErrorCategory.h"
#include "core/text/dates/DateTime.h"

#include "core/logging/CLogging.h"
#include "core/text/TextConversion.h"
#include "core/wire/ipc/IpcControlCommands.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "network/ipc/CInterProcessNetwork.h"
#include "network/ipc/KLRouterClockSubscriptions.h"
#include "network/proxy/CProxyConfiguration.h"
#include "network/routerclock/IKLClock.h"
#include "network/securenetwork/binding/SecureNetworkContext.h"
#include "network/statistics/ConnectionStatisticsReporter.h"
#include "network/statistics/SessionStatisticsValues.h"
#include "platform/files/AtomicFile.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/network/CClientMID.h"
#include "settings/storage/StoragePlistOSX.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/UserSettingsFixtures.h"
#include "transport/base/TransportSettings.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/connections/IConnection.h"
#include "transport/router/RCmdAckMap.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/statistics/CAsioStatistics.h"

namespace kltest
{
namespace
{

// A clock whose time the test announces, as a router answer would.
class AnnouncingClock : public klnetwork::IKLClock
{
public:
    boost::posix_time::ptime GetTime() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_time;
    }
    void Reset() override {}
    void SetTimeAvailableCallback(TimeCallback) override {}
    boost::signals2::connection ConnectTimeReceived(const TimeReceivedSlot& slot) override
    {
        return m_received.connect(slot);
    }
    void Stop() override {}
    void Start() override {}

    void Announce(const boost::posix_time::ptime& time)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_time = time;
        }
        m_received(klhelper::FormatIsoBasicTime(time));
    }

private:
    std::mutex m_mutex;
    boost::posix_time::ptime m_time;
    boost::signals2::signal<void(const std::wstring&)> m_received;
};

// Records which bodies ran, with their reasons and threads.
class LifecycleNeighbours : public klnetwork::IpcServerNeighbours
{
public:
    void StartKeepAliveSession() override { Note("start"); }
    void StopKeepAliveSession() override { Note("stop"); }
    void CloseAllSessions(int reason) override { Note("close " + std::to_string(reason)); }
    std::shared_ptr<klnetwork::SecureNetworkIPCAdapter> CreateSecureNetworkAdapter() override
    {
        return nullptr;
    }

    void Note(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(what);
        threads.push_back(std::this_thread::get_id());
    }

    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<std::thread::id> threads;
};

// The hosting program's root operations, recorded; each answers `done`.
class RecordingRootHooks : public klnetwork::IKLNetwork
{
public:
    bool RunPackageInstaller(const std::wstring& packagePath) override
    {
        return Note(L"install " + packagePath);
    }
    bool WriteFileAsRoot(const std::wstring& path, const std::wstring& text) override
    {
        return Note(L"write " + path + L" " + text);
    }
    bool UnloadServiceDaemon() override { return Note(L"unload"); }

    bool Note(const std::wstring& what)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(what);
        return done;
    }

    std::mutex mutex;
    std::vector<std::wstring> calls;
    bool done = true;
};

// The in-process interface's user settings for the length of a test.
struct InterfaceUserSettings
{
    InterfaceUserSettings() { klshared::SetUserSettings(settings); }
    ~InterfaceUserSettings() { klshared::SetUserSettings(nullptr); }
    const std::shared_ptr<TestUserSettings> settings = std::make_shared<TestUserSettings>();
};

// A partner at the other end of an accepted connection that only listens:
// it reads until the machine closes the connection, then closes its end.
class ListeningPartner
{
public:
    explicit ListeningPartner(std::uint16_t port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        // Never for ever, should the machine keep the connection open.
        const timeval limit{20, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_connected =
            ::connect(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        m_reader = std::thread(
            [this]
            {
                char buffer[4096];
                while (m_connected && ::read(m_socket, buffer, sizeof buffer) > 0)
                {
                }
                ::close(m_socket);
            });
    }
    ~ListeningPartner() { m_reader.join(); }
    bool Connected() const { return m_connected; }

private:
    int m_socket = -1;
    bool m_connected = false;
    std::thread m_reader;
};

// The whole life of the process-wide network side, in one test since it
// ends in the final state: shut down, the network side stays so for the
// rest of the process, where every later test would see it. It therefore
// runs in a process of its own (below).
void LiveTheNetworkSidesWholeLife()
{
    LogFileCapture log;
    SettingsTestHome home;
    // The machine's own master and proxy choice, as an administrator stores
    // them.
    const std::string machinePreferences =
        home.UserPreferences(klhelper::StoragePlistOSX::kMachineApplicationId);
    ASSERT_EQ(klplatform::CreateDirectories(home.Path() + "/.config/kolmarinth", 0755), 0);
    ASSERT_EQ(klplatform::ReplaceFileAtomically(
                  machinePreferences,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>Gatewayname</key><string>127.0.0.1</string>"
                  "<key>Proxy_Type</key><integer>2</integer>"
                  "<key>Proxy_IP</key><string>proxy.lan:8080</string></dict></plist>\n",
                  0600),
              0);
    // The interface of this process has its user settings before it links,
    // so they hold the default proxy choice when the network side goes
    // online.
    InterfaceUserSettings interfaceSettings;
    auto neighbours = std::make_shared<LifecycleNeighbours>();
    klnetwork::SetNetworkSideNeighbours(neighbours);
    EXPECT_FALSE(klnetwork::StartupQuorlix(L"en", 2, nullptr));
    EXPECT_EQ(klnetwork::GetNetworkState(), klnetwork::EOnlineState::NotStarted);
    // Before the network side exists the root operations are not there.
    neighbours->UnloadServiceDaemon();
    EXPECT_TRUE(log.WaitForLine("the service daemon control is not available"));
    const auto hooks = std::make_shared<RecordingRootHooks>();
    klnetwork::InitializeNetwork(hooks);
    ASSERT_TRUE(klnetwork::StartupQuorlix(
        L"en", 2, std::make_shared<klhelper::ProxyOptions>(L"pref.lan", 3128)));
    // Mode 2 is always online; the first change has run on return.
    EXPECT_EQ(klnetwork::GetNetworkState(), klnetwork::EOnlineState::Online);
    // The online period's proxy configuration tries the start-up proxy first.
    const auto firstProxies = klnetwork::GetProxyConfiguration();
    ASSERT_TRUE(firstProxies);
    EXPECT_EQ(firstProxies->GetProxyInfo().type, klclientbase::ProxyTypePreferred);
    EXPECT_EQ(firstProxies->GetProxyInfo().host, L"pref.lan");
    // Next comes the explicit choice of the machine settings.
    firstProxies->SelectNextProxy();
    EXPECT_EQ(firstProxies->GetProxyInfo().type, klclientbase::ProxyTypeManual);
    EXPECT_EQ(firstProxies->GetProxyInfo().host, L"proxy.lan");
    EXPECT_EQ(firstProxies->GetProxyInfo().port, 8080);
    EXPECT_TRUE(klnetwork::StartupQuorlix(L"en", 2, nullptr));

    // The process-wide objects of the start: the machine settings serve the
    // transport too, the machine identity is the process's, and the
    // machine-wide statistics describe the platform.
    const auto machine = klnetwork::GetNetworkMachineSettings();
    ASSERT_TRUE(machine);
    EXPECT_EQ(klasiolib::GetTransportSettings(), machine);
    EXPECT_TRUE(std::dynamic_pointer_cast<klnetwork::CClientMID>(klhelper::MID::GetInstance()));
    EXPECT_FALSE(machine->GetString(L"Log_Directory").empty());
    EXPECT_NE(machine->GetInt(L"ClientIC"), 0);
    EXPECT_TRUE(machine->GetBool(L"Uses_CustomServer"));
    // The log header describes the machine: its master and its IC. (The
    // machine settings' log folder lies in their home, not the capture's.)
    std::string logText;
    ASSERT_EQ(
        klplatform::ReadWholeFile(
            klhelper::WStringToUtf8(klhelper::CLogging::Instance().GetLogFilePath()), logText),
        0);
    EXPECT_NE(logText.find("Server:             127.0.0.1\n"), std::string::npos) << logText;
    EXPECT_NE(logText.find("IC:                 " + std::to_string(machine->GetInt(L"ClientIC"))),
              std::string::npos)
        << logText;
    ASSERT_TRUE(klnetwork::GetConnectionStatisticsReporter());
    // The IPC server's neighbours reach the root operations through the
    // program's hooks; a refusal there is logged.
    neighbours->RunPackageInstaller(L"/tmp/package.pkg");
    neighbours->WriteFileAsRoot(L"/etc/kolmarinth/file", L"text");
    hooks->done = false;
    neighbours->UnloadServiceDaemon();
    ASSERT_EQ(
        klplatform::ReadWholeFile(
            klhelper::WStringToUtf8(klhelper::CLogging::Instance().GetLogFilePath()), logText),
        0);
    EXPECT_NE(logText.find("IpcServerNeighbours: the service daemon unload was not done"),
              std::string::npos);
    EXPECT_EQ(hooks->calls,
              (std::vector<std::wstring>{L"install /tmp/package.pkg",
                                         L"write /etc/kolmarinth/file text", L"unload"}));
    // The secure channel reads the machine settings and reaches the router,
    // its clock and the terminal server through the network side's objects.
    {
        const auto channel = klnetwork::SecureNetworkContext::Default()->GetNeighbours();
        EXPECT_EQ(channel.settings, machine);
        EXPECT_TRUE(channel.routerPath);
        EXPECT_TRUE(channel.routerClock);
        EXPECT_TRUE(channel.terminalServer);
        EXPECT_TRUE(channel.master);
    }
    const auto statistics = klnetwork::GetMachineStatisticsValues();
    ASSERT_TRUE(statistics);
    klnetwork::SessionStatisticsValues::Cell cell;
    ASSERT_TRUE(statistics->GetCell(16, cell));
    EXPECT_EQ(cell.number, machine->GetInt(L"Proxy_Type"));
    ASSERT_TRUE(statistics->GetCell(109, cell));
    EXPECT_EQ(cell.text, L"x64");
    ASSERT_TRUE(statistics->GetCell(111, cell));
    EXPECT_EQ(cell.number, 2);

    // The transport counts in the network side's statistics: an accepted
    // connection raises its port's count (which caps the accept servers)
    // and its session the live sessions (which the shutdown waits on).
    const auto transportStatistics = klasiolib::CAsioStatistics::Get();
    ASSERT_TRUE(transportStatistics);
    const auto acceptServer = klasiolib::CAcceptServer::CreateAcceptServer(
        "127.0.0.1", 0, klasiolib::IConnection::PortIndexTcp, {});
    const std::uint64_t connectsBefore =
        transportStatistics->GetTotal(klasiolib::CAsioStatistics::IncomingConnects);
    ListeningPartner partner(acceptServer->GetPort());
    ASSERT_TRUE(partner.Connected());
    std::weak_ptr<klasiolib::RemoteSession> acceptedSession;
    const auto findAccepted = [&]
    {
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            if (session->GetDirection() == klasiolib::SessionDirection::Dir_Incoming)
            {
                acceptedSession = session;
                return true;
            }
        }
        return false;
    };
    // The session is there before the accept is counted.
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return findAccepted() &&
                   transportStatistics->GetTotal(klasiolib::CAsioStatistics::IncomingConnects) ==
                       connectsBefore + 1;
        }));
    EXPECT_GE(klasiolib::ReadGauge(klasiolib::CAsioStatistics::ConnectionPort5938), 1u);
    EXPECT_GE(klasiolib::ReadGauge(klasiolib::CAsioStatistics::RemoteSessionDirIncoming), 1u);

    // Going offline puts back the connection protocol the allowed ones give.
    machine->SetProperty(L"ConnectionProtocol", 8, true, klhelper::ChangedByUser);
    klnetwork::Online();
    klnetwork::Offline(klnetwork::EOnlineState::Offline);
    klnetwork::Offline(klnetwork::EOnlineState::Offline);
    klnetwork::Online();
    klnetwork::WaitForNetworkStateChanges();
    EXPECT_EQ(klnetwork::GetNetworkState(), klnetwork::EOnlineState::Online);
    // Going offline ended the accepted session and waited until it was gone.
    EXPECT_TRUE(acceptedSession.expired());
    klasiolib::CAcceptServer::StopAcceptServer(acceptServer);
    EXPECT_NE(machine->ConnectionProtocolFromAllowed(), 8);
    EXPECT_EQ(machine->GetInt(L"ConnectionProtocol"), machine->ConnectionProtocolFromAllowed());
    const auto secondProxies = klnetwork::GetProxyConfiguration();
    ASSERT_TRUE(secondProxies);
    EXPECT_NE(secondProxies, firstProxies);
    EXPECT_EQ(secondProxies->GetProxyInfo().host, L"pref.lan");

    // The in-process interface links through the server's connector server.
    const auto server = klnetwork::GetIpcServer();
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->GetIntraProcessConnectorServer());
    EXPECT_GT(server->GetIPCPort(), 0);

    // The connection layer's proxy-credentials requests go to the IPC server,
    // which answers at once without an interface at the console (none has
    // registered yet: root without a seat has no console user of its own).
    const auto proxyDialog = klasiolib::IConnection::GetShowProxyDialogCallback();
    ASSERT_TRUE(proxyDialog);
    bool answered = false;
    proxyDialog(L"proxy.lan",
                [&](bool accepted, const klhelper::ProxyOptions&)
                {
                    answered = true;
                    EXPECT_FALSE(accepted);
                });
    EXPECT_TRUE(answered);

    // A change of a synchronised machine setting reaches a linked interface
    // through the IPC server.
    std::wstring key;
    machine->SendAllMachineSettings(
        [&](const klhelper::BCommand& setting)
        {
            const std::wstring name = setting.GetParamString(1).second;
            if (key.empty() && machine->GetPropertyValue(name).Kind() == klhelper::PropertyKindInt)
            {
                key = name;
            }
            return true;
        });
    ASSERT_FALSE(key.empty());
    IpcTestPeer gui;
    ASSERT_TRUE(gui.Connect(server->GetIPCPort()));
    ASSERT_TRUE(gui.Authenticate());
    ASSERT_TRUE(gui.Register(IpcTestPeer::Registration()));
    gui.ClearArrived();
    const int changed = machine->GetInt(key) + 17;
    machine->SetProperty(key, changed, true, klhelper::ChangedByUser);
    const auto pushed = gui.ReceiveUntil(1, 3);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->GetParamString(1).second, key);
    EXPECT_EQ(pushed->GetParamInt(2).second, changed);

    // The IPC server's neighbours take the machine's own ID from these
    // settings.
    machine->SetProperty(L"ClientID", 424242, true, klhelper::ChangedByUser);
    EXPECT_EQ(neighbours->GetOwnQuorlixID(), 424242u);

    // A router command still waiting for its acknowledgement hears the
    // shutdown: its wait (a timer on the I/O service, which goes away after
    // the network side) ends with it, as cancelled.
    std::vector<std::uint32_t> ackResults;
    klhelper::RCmdAckMap::AddAckHandler(
        4711, 4712,
        [&ackResults](std::uint32_t result, std::uint32_t, const klhelper::ByteArrayTuple&)
        { ackResults.push_back(result); },
        std::chrono::hours(1));

    klnetwork::ShutdownNetwork();
    // A handshake still running after the shutdown reaches none of them.
    {
        const auto channel = klnetwork::SecureNetworkContext::Default()->GetNeighbours();
        EXPECT_FALSE(channel.settings);
        EXPECT_FALSE(channel.routerPath);
        EXPECT_FALSE(channel.routerClock);
        EXPECT_FALSE(channel.terminalServer);
    }
    EXPECT_EQ(ackResults,
              (std::vector<std::uint32_t>{static_cast<std::uint32_t>(klrcmd::AckResultCancelled)}));
    EXPECT_EQ(0u, klhelper::RCmdAckMap::GetPendingCount());
    klnetwork::ShutdownNetwork();
    EXPECT_EQ(klnetwork::GetNetworkState(), klnetwork::EOnlineState::ShutDown);
    EXPECT_FALSE(klnetwork::StartupQuorlix(L"en", 2, nullptr));
    EXPECT_FALSE(klnetwork::GetIpcServer());
    EXPECT_FALSE(klnetwork::GetProxyConfiguration());
    EXPECT_FALSE(klnetwork::GetMachineStatisticsValues());
    EXPECT_FALSE(klnetwork::GetConnectionStatisticsReporter());
    EXPECT_FALSE(klasiolib::IConnection::GetShowProxyDialogCallback());
    EXPECT_FALSE(klasiolib::CAsioStatistics::Get());

    std::lock_guard<std::mutex> lock(neighbours->mutex);
    EXPECT_EQ(neighbours->calls,
              (std::vector<std::string>{"start", "stop", "close 10", "start", "stop", "close 9"}));
    for (const auto& thread : neighbours->threads)
    {
        EXPECT_NE(thread, std::this_thread::get_id());
    }
}

TEST(NetworkSideTest, StartOnlineOfflineAndShutdownRunInOrderOffTheCallersThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports its failures as they happen and exits with 1 after
    // any of them.
    EXPECT_EXIT(
        {
            LiveTheNetworkSidesWholeLife();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RouterClockSubscriptionsTest, SubscribersGetTheTimeOnceKnownAndUntilTheyLeave)
{
    SettingsTestHome home;
    auto settings = std::make_shared<klnetwork::MachineSettings>();
    klnetwork::CInterProcessNetwork::Options options;
    options.settings = settings;
    options.isRoot = [] { return false; };
    options.peerOwner = [](const klhelper::CProcessConnector&) {
        return std::optional<klplatform::SocketOwner>(klplatform::SocketOwner{0, 0});
    };
    options.processHoldsSocket = [](int, std::uint64_t) { return true; };
    options.goOnline = [] {};
    options.goOffline = [] {};
    options.neighbours = std::make_shared<RecordingNeighbours>();
    settings->SetProperty(klhelper::BaseSettingsKeys::IPC_Port_Service, FreeLoopbackPort() - 100,
                          true, klhelper::ChangedByUser);
    auto server = klnetwork::CInterProcessNetwork::Create(options);
    server->Start(0);
    auto clock = std::make_shared<AnnouncingClock>();
    server->GetRouterClockSubscriptions().SetRouterClock(clock);

    IpcTestPeer peer;
    ASSERT_TRUE(peer.Connect(server->GetIPCPort()));
    ASSERT_TRUE(peer.Authenticate());
    ASSERT_TRUE(peer.Register(IpcTestPeer::Registration()));
    namespace ipclink = klhelper::ipclink;
    namespace subscription = klhelper::ipccontrol::routertimesubscription;
    klhelper::BCommand subscribe;
    subscribe.AddParamUInt(subscription::kAction, subscription::kSubscribe);
    ASSERT_TRUE(peer.SendControl(ipclink::Control_SubscribeRouterTime, ipclink::ProcessTypeNetwork,
                                 subscribe));
    ASSERT_TRUE(peer.SendControl(ipclink::Control_SubscribeRouterTime, ipclink::ProcessTypeNetwork,
                                 subscribe));
    // Unknown time: nothing yet.
    EXPECT_FALSE(peer.ReceiveUntil(ipclink::ClassControl, ipclink::Control_RouterTime,
                                   std::chrono::milliseconds(200)));
    EXPECT_EQ(server->GetRouterClockSubscriptions().GetSubscriberCount(), 1u);

    clock->Announce(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 17),
                                             boost::posix_time::time_duration(9, 8, 7)));
    const auto time = peer.ReceiveUntil(ipclink::ClassControl, ipclink::Control_RouterTime);
    ASSERT_TRUE(time);
    EXPECT_EQ(time->GetParamString(klhelper::ipccontrol::routertime::kTime).second,
              L"20261217T090807");
    EXPECT_FALSE(peer.ReceiveUntil(ipclink::ClassControl, ipclink::Control_RouterTime,
                                   std::chrono::milliseconds(200)));

    klhelper::BCommand unsubscribe;
    unsubscribe.AddParamUInt(subscription::kAction, subscription::kUnsubscribe);
    ASSERT_TRUE(peer.SendControl(ipclink::Control_SubscribeRouterTime, ipclink::ProcessTypeNetwork,
                                 unsubscribe));
    EXPECT_TRUE(
        WaitUntil([&] { return server->GetRouterClockSubscriptions().GetSubscriberCount() == 0; }));
    clock->Announce(boost::posix_time::ptime(boost::gregorian::date(2026, 12, 17),
                                             boost::posix_time::time_duration(9, 8, 8)));
    EXPECT_FALSE(peer.ReceiveUntil(ipclink::ClassControl, ipclink::Control_RouterTime,
                                   std::chrono::milliseconds(200)));
    server->Stop();
}

TEST_F(IpcServerTest, TerminalServerSessionRecords)
{
    StartServer();
    // Client IDs: 0 none; the own ID the console; any other none.
    EXPECT_EQ(terminalServer->GetOSSessionForClientID(0), -1);
    EXPECT_EQ(terminalServer->GetOSSessionForClientID(123456789), 501);
    EXPECT_EQ(terminalServer->GetOSSessionForClientID(42), -1);

    // Process types past the table are refused; the last one is kept.
    terminalServer->ProcessConnected(1, 501, 8193, {});
    EXPECT_EQ(terminalServer->GetProcessID(501, 8193), 0u);
    terminalServer->ProcessConnected(2, 501, 8192, {});
    EXPECT_EQ(terminalServer->GetProcessID(501, 8192), 2u);
    terminalServer->ProcessTerminated(2);
    EXPECT_EQ(terminalServer->GetProcessID(501, 8192), 0u);

    // A remote logoff counts for ten seconds.
    const auto now = std::chrono::system_clock::now();
    terminalServer->SetRemoteLogoffTime(501, now - std::chrono::seconds(9));
    EXPECT_TRUE(terminalServer->IsRemoteLogoffPending(501));
    terminalServer->SetRemoteLogoffTime(501, now - std::chrono::seconds(11));
    EXPECT_FALSE(terminalServer->IsRemoteLogoffPending(501));

    // An unknown session is tried three times with growing pauses.
    EXPECT_EQ(terminalServer->StartDesktopInSession(777), -1);
    EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(0),
                                                              std::chrono::milliseconds(100),
                                                              std::chrono::milliseconds(200)}));
    // A failed launch reports -1 and leaves no process behind.
    launchPid = 0;
    EXPECT_EQ(terminalServer->StartDesktopInSession(501), -1);
    EXPECT_FALSE(terminalServer->IsDesktopProcessRunning(501));
}

// The network side's state is the process's and ends in "shut down", so the
// start-offline life runs in a process of its own. Offline from the start
// (mode 0, nothing asks for online), the shutdown only sets the final state:
// nothing was started, so nothing is stopped or closed.
void ShutDownWhileOffline()
{
    SettingsTestHome home;
    auto neighbours = std::make_shared<LifecycleNeighbours>();
    klnetwork::SetNetworkSideNeighbours(neighbours);
    klnetwork::InitializeNetwork(std::make_shared<klnetwork::IKLNetwork>());
    if (!klnetwork::StartupQuorlix(L"en", 0, nullptr) ||
        klnetwork::GetNetworkState() != klnetwork::EOnlineState::Offline ||
        klnetwork::GetProxyConfiguration())
    {
        std::_Exit(2);
    }
    klnetwork::ShutdownNetwork();
    if (klnetwork::GetNetworkState() != klnetwork::EOnlineState::ShutDown ||
        klnetwork::StartupQuorlix(L"en", 0, nullptr))
    {
        std::_Exit(3);
    }
    std::lock_guard<std::mutex> lock(neighbours->mutex);
    std::_Exit(neighbours->calls.empty() ? 0 : 4);
}

TEST(NetworkSideOfflineTest, AShutdownWhileOfflineOnlySetsTheFinalState)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ShutDownWhileOffline(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kltest
