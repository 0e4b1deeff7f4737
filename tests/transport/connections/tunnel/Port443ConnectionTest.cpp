// The port-443 connection to a transport accept server on loopback, directly
// and through squid and tinyproxy, with and without their authentication.
#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"
#include "tests/support/http/ProxyServers.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/support/transport/ProxyDialogDouble.h"
#include "tests/transport/TransportTestEnvironment.h"
#include "transport/connections/tunnel/Port443Connection.h"

namespace klasiolib
{
namespace
{
using kltest::SessionRecorder;
using kltest::WaitForTransport;

constexpr const char* kTunnelProxyUser = "port443-user";
constexpr const wchar_t* kTunnelProxyUserWide = L"port443-user";
constexpr const char* kTunnelProxyPassword = "Port443-Pa55";
constexpr const wchar_t* kTunnelProxyPasswordWide = L"Port443-Pa55";

enum class ProxyKind
{
    None,
    Squid,
    Tiny,
    Refused
};

struct Port443Case
{
    const char* what;
    ProxyKind proxy;
    bool authenticating;
    // The dialog's answer: none (not installed), refusal, or credentials.
    enum Dialog
    {
        NoDialog,
        Refuses,
        GivesCredentials
    } dialog;
    bool denyTarget;
    bool connected;
    const char* logged;  // a line the attempt must log, or empty
};

// A new outgoing session whose connection tunnels to `targetPort`.
std::shared_ptr<IConnection> MakePort443Connection(std::uint16_t targetPort,
                                                   SessionRecorder& recorder)
{
    auto connection = std::make_shared<Port443Connection>(targetPort);
    const auto session = RemoteSession::CreateRemoteSession(
        connection, SessionType::SessionType_MasterConnect, recorder.Factories());
    connection->setRemoteSession(session->GetCarrier(CarrierType_Router));
    ConnectionManager::AddConnection(connection);
    return connection;
}

TEST(Port443ConnectionTest, TheTunnelOpensDirectlyOrThroughAProxyAndCarriesCommands)
{
    const Port443Case cases[] = {
        {"direct", ProxyKind::None, false, Port443Case::NoDialog, false, true, ""},
        {"squid", ProxyKind::Squid, false, Port443Case::NoDialog, false, true, ""},
        {"tinyproxy", ProxyKind::Tiny, false, Port443Case::NoDialog, false, true, ""},
        {"squid asks, the dialog gives credentials", ProxyKind::Squid, true,
         Port443Case::GivesCredentials, false, true, "proxy authentication failed"},
        {"tinyproxy asks, the dialog gives credentials", ProxyKind::Tiny, true,
         Port443Case::GivesCredentials, false, true, "proxy authentication failed"},
        {"squid asks, the dialog refuses", ProxyKind::Squid, true, Port443Case::Refuses, false,
         false, "proxy authentication failed"},
        {"squid asks, no dialog", ProxyKind::Squid, true, Port443Case::NoDialog, false, false,
         "proxy authentication failed"},
        {"squid refuses the target", ProxyKind::Squid, false, Port443Case::NoDialog, true, false,
         "failed with HTTP status code = 403"},
        {"nothing answers", ProxyKind::Refused, false, Port443Case::NoDialog, false, false,
         "failed with HTTP status code = 0"},
    };
    for (const Port443Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kltest::TransportEnvironment environment;
        kltest::LogFileCapture log{70};
        SessionRecorder serverRecorder;
        SessionRecorder clientRecorder;
        auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexTcp,
                                                        serverRecorder.Factories());
        kltest::ProxyRules rules;
        if (c.authenticating)
        {
            rules.user = kTunnelProxyUser;
            rules.password = kTunnelProxyPassword;
        }
        rules.deniedPort = c.denyTarget ? server->GetPort() : 0;
        kltest::SquidProxy squid;
        kltest::TinyProxy tiny;
        std::optional<klhelper::ProxyOptions> proxy;
        std::string failure;
        switch (c.proxy)
        {
            case ProxyKind::Squid:
                ASSERT_TRUE(squid.Start(rules, failure)) << failure;
                proxy = klhelper::ProxyOptions(L"127.0.0.1", squid.Port());
                break;
            case ProxyKind::Tiny:
                ASSERT_TRUE(tiny.Start(rules, failure)) << failure;
                proxy = klhelper::ProxyOptions(L"127.0.0.1", tiny.Port());
                break;
            case ProxyKind::Refused:
                proxy = klhelper::ProxyOptions(L"127.0.0.1", kltest::FindFreeLoopbackPort());
                break;
            case ProxyKind::None:
                break;
        }
        std::optional<kltest::ProxyDialogDouble> dialog;
        if (c.dialog == Port443Case::Refuses)
        {
            dialog.emplace();
        }
        else if (c.dialog == Port443Case::GivesCredentials)
        {
            dialog.emplace(klhelper::ProxyOptions(proxy->host, proxy->port,
                                                  std::wstring(kTunnelProxyUserWide),
                                                  std::wstring(kTunnelProxyPasswordWide)));
        }
        auto connection = MakePort443Connection(server->GetPort(), clientRecorder);
        auto result = std::make_shared<std::atomic<int>>(0);
        // The port given here is stored; the tunnel leads to the target port.
        connection->Connect(
            "127.0.0.1", 8443, proxy, [result](ConnectResult r) { *result = static_cast<int>(r); },
            5);
        ASSERT_TRUE(WaitForTransport([&] { return *result != 0; }, std::chrono::seconds(20)));
        EXPECT_EQ(c.connected, *result == static_cast<int>(ConnectResult::Connected));
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.WaitForLine(c.logged));
        }
        if (dialog)
        {
            ASSERT_EQ(1u, dialog->Challenges().size());
            EXPECT_EQ(0u, dialog->Challenges()[0].find(L"Basic")) << dialog->Challenges()[0];
        }
        if (!c.connected)
        {
            continue;
        }
        EXPECT_EQ(IConnection::Type_Tcp, connection->GetConnectionProtocol());
        connection->GetCarrier()->StartReading();
        kltest::HandlerCounter handlers;
        const auto session = connection->GetRemoteSession();
        for (std::uint32_t i = 0; i < 5; ++i)
        {
            session->SendCmd(kltest::NumberedPayloadCommand(120, i, 3000 + i),
                             handlers.Make("up" + std::to_string(i)), nullptr, CarrierType_Router);
        }
        ASSERT_TRUE(WaitForTransport([&] { return serverRecorder.Count() >= 1; }));
        auto serverRecord = serverRecorder.At(0);
        ASSERT_TRUE(WaitForTransport([&] { return serverRecord->CommandCount() == 5; }));
        serverRecord->raw->SendCmd(kltest::NumberedPayloadCommand(120, 7, 100),
                                   handlers.Make("down"), nullptr, CarrierType_Router);
        auto clientRecord = clientRecorder.At(0);
        ASSERT_TRUE(WaitForTransport([&] { return clientRecord->CommandCount() == 1; }));
        EXPECT_EQ(7u, kltest::IndexOf(clientRecord->Commands()[0]));
        EXPECT_TRUE(handlers.WaitForAll());
    }
}

}  // namespace
}  // namespace klasiolib
