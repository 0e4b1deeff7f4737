// The outgoing tunnel against the tunnel server on loopback, directly and
// through squid, in both modes.
#include <gtest/gtest.h>

#include "tests/support/LogFileCapture.h"
#include "tests/support/http/ProxyServers.h"
#include "tests/support/transport/HandlerCounter.h"
#include "tests/support/transport/ProxyDialogDouble.h"
#include "tests/transport/connections/tunnel/TunnelTestSupport.h"
#include "transport/carriers/stream/HttpCarrier.h"

namespace klasiolib
{
namespace
{
using kltest::SessionRecorder;
using kltest::WaitForTransport;

constexpr std::uint16_t kTunnelDataType = 120;  // routed data
constexpr const char* kProxyUser = "tunnel-user";
constexpr const char* kProxyPassword = "Tunnel-Pa55";

struct TunnelRoute
{
    const char* name;
    bool fast;
    bool throughSquid;
};

std::ostream& operator<<(std::ostream& out, const TunnelRoute& route)
{
    return out << route.name;
}

// A tunnel server, and the client side of one session connected to it.
struct TunnelLoopback
{
    explicit TunnelLoopback(const TunnelRoute& route)
    {
        server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexHttp,
                                                   serverRecorder.Factories());
        std::optional<klhelper::ProxyOptions> proxy;
        if (route.throughSquid)
        {
            std::string failure;
            if (!squid.Start(kltest::ProxyRules(), failure))
            {
                ADD_FAILURE() << failure;
                return;
            }
            proxy = klhelper::ProxyOptions(L"127.0.0.1", squid.Port());
        }
        tunnel = kltest::ConnectTunnel(kltest::LoopbackHost(server->GetPort()), route.fast,
                                       clientRecorder, proxy);
    }

    RemoteSession& ServerSession() { return *serverRecorder.At(0)->raw; }

    kltest::TransportEnvironment environment;
    SessionRecorder serverRecorder;
    SessionRecorder clientRecorder;
    kltest::SquidProxy squid;
    std::shared_ptr<CAcceptServer> server;
    kltest::TunnelConnect tunnel;
};

void ExpectTunnelOrder(const std::vector<klhelper::CCommand>& commands, std::size_t count)
{
    ASSERT_EQ(count, commands.size());
    for (std::size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(i, kltest::IndexOf(commands[i])) << "at " << i;
    }
}

class HttpTunnelLoopbackTest : public ::testing::TestWithParam<TunnelRoute>
{
};

TEST_P(HttpTunnelLoopbackTest, CommandsFlowBothWaysInOrder)
{
    TunnelLoopback loopback(GetParam());
    ASSERT_TRUE(loopback.tunnel.Connected());
    const auto* fast = dynamic_cast<IFastModeConnection*>(loopback.tunnel.connection.get());
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(GetParam().fast, fast->IsHttpFastActive());
    auto clientSession = loopback.tunnel.connection->GetRemoteSession();
    kltest::HandlerCounter handlers;
    // Sizes from a few bytes to well above the measuring threshold.
    constexpr std::uint32_t kCount = 60;
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        clientSession->SendCmd(
            kltest::NumberedPayloadCommand(kTunnelDataType, i, 10 + (i * 997) % 20000),
            handlers.Make("up" + std::to_string(i)), nullptr, CarrierType_Router);
    }
    ASSERT_TRUE(WaitForTransport([&] { return loopback.serverRecorder.Count() == 1; }));
    auto serverRecord = loopback.serverRecorder.At(0);
    ASSERT_TRUE(WaitForTransport([&] { return serverRecord->CommandCount() == kCount; },
                                 std::chrono::seconds(20)));
    ExpectTunnelOrder(serverRecord->Commands(), kCount);
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        loopback.ServerSession().SendCmd(
            kltest::NumberedPayloadCommand(kTunnelDataType, i, 10 + (i * 1543) % 25000),
            handlers.Make("down" + std::to_string(i)), nullptr, CarrierType_Router);
    }
    auto clientRecord = loopback.clientRecorder.At(0);
    ASSERT_TRUE(WaitForTransport([&] { return clientRecord->CommandCount() == kCount; },
                                 std::chrono::seconds(20)));
    ExpectTunnelOrder(clientRecord->Commands(), kCount);
    EXPECT_TRUE(handlers.WaitForAll());
    for (std::uint32_t i = 0; i < kCount; ++i)
    {
        EXPECT_FALSE(handlers.Error("up" + std::to_string(i))) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Routes, HttpTunnelLoopbackTest,
                         ::testing::Values(TunnelRoute{"NormalDirect", false, false},
                                           TunnelRoute{"FastDirect", true, false},
                                           TunnelRoute{"NormalThroughSquid", false, true},
                                           TunnelRoute{"FastThroughSquid", true, true}),
                         [](const ::testing::TestParamInfo<TunnelRoute>& route)
                         { return std::string(route.param.name); });

// squid asks for credentials: the challenge goes to the proxy dialog, whose
// answer brings a new first GET through the proxy with the credentials.
TEST(HttpTunnelProxyTest, AProxyChallengeGoesToTheDialogAndItsAnswerDecides)
{
    struct Case
    {
        const char* what;
        bool dialogInstalled;
        bool dialogAccepts;
        bool connected;
    };
    const Case cases[] = {
        {"accepted with credentials", true, true, true},
        {"refused", true, false, false},
        {"no dialog", false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kltest::TransportEnvironment environment;
        SessionRecorder serverRecorder;
        SessionRecorder clientRecorder;
        auto server = CAcceptServer::CreateAcceptServer("127.0.0.1", 0, IConnection::PortIndexHttp,
                                                        serverRecorder.Factories());
        kltest::SquidProxy squid;
        kltest::ProxyRules rules;
        rules.user = kProxyUser;
        rules.password = kProxyPassword;
        std::string failure;
        ASSERT_TRUE(squid.Start(rules, failure)) << failure;
        std::optional<kltest::ProxyDialogDouble> dialog;
        if (c.dialogInstalled)
        {
            dialog.emplace(c.dialogAccepts
                               ? std::optional<klhelper::ProxyOptions>(klhelper::ProxyOptions(
                                     L"127.0.0.1", squid.Port(), std::wstring(L"tunnel-user"),
                                     std::wstring(L"Tunnel-Pa55")))
                               : std::nullopt);
        }
        const auto tunnel =
            kltest::ConnectTunnel(kltest::LoopbackHost(server->GetPort()), false, clientRecorder,
                                  klhelper::ProxyOptions(L"127.0.0.1", squid.Port()));
        EXPECT_EQ(c.connected, tunnel.Connected());
        ASSERT_NE(tunnel.result, 0) << "no connect result";
        if (dialog)
        {
            const auto challenges = dialog->Challenges();
            ASSERT_EQ(1u, challenges.size());
            EXPECT_EQ(0u, challenges[0].find(L"Basic realm=")) << challenges[0];
        }
        if (c.connected)
        {
            // The refused GET took 10,000,001; the repeated one the next number.
            ASSERT_TRUE(WaitForTransport([&] { return serverRecorder.Count() == 1; }));
            const auto carrier = std::dynamic_pointer_cast<HttpCarrier>(
                serverRecorder.At(0)->raw->GetCarrier(CarrierType_Router));
            ASSERT_NE(carrier, nullptr);
            EXPECT_LE(10000002u, carrier->m_LastGetPacketID.load());
        }
    }
}

}  // namespace
}  // namespace klasiolib
