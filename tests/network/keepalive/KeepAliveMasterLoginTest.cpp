// The whole way online against the loopback master and keep-alive server: a
// machine without ID registers, logs in through the login run, comes up at
// the keep-alive server that the login answer names and is logged in once the
// router answers its ping.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <memory>

#include "platform/files/FileDescriptor.h"
#include "tests/support/LogFileCapture.h"

#include "crypto/legacy/CEncryption.h"
#include "network/keepalive/channel/CProcessCommandHandlerKeepAliveClient.h"
#include "network/keepalive/channel/KeepAliveChannelNeighbours.h"
#include "network/master/CMasterConnector.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/transport/MasterServerFixture.h"
#include "transport/sessions/CProcessCommandHandlerMasterConnect.h"

namespace kltest
{
namespace
{
// Fields 1..22 of a login answer, "_" joined.
std::string LoginAnswerText(const std::string& keepAliveServer, std::uint32_t keyChecksum,
                            std::int32_t clientID)
{
    std::vector<std::string> fields(22);
    fields[3] = "2";
    fields[5] = keepAliveServer;
    fields[6] = std::to_string(keyChecksum);
    fields[14] = std::to_string(clientID);
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        text += (i == 0 ? "" : "_") + fields[i];
    }
    return text;
}

// A loopback port where nothing listens, held for the test: a TCP socket
// bound without listen refuses every connect at once.
struct RefusingPort
{
    RefusingPort() : socket(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
        {
            port = ntohs(address.sin_port);
        }
    }
    klplatform::FileDescriptor socket;
    std::uint16_t port = 0;
};

void AnswerTheLoginRun(MasterServerFixture& master, std::uint16_t keepAlivePort,
                       std::int32_t clientID);

klnetwork::MasterRoute ToLoopback(klnetwork::MasterRoute route, std::uint16_t port)
{
    route.kind = klasiolib::IConnection::PortIndexTcp;
    route.host = "127.0.0.1";
    route.port = port;
    return route;
}

void AnswerTheLoginRun(MasterServerFixture& master, std::uint16_t keepAlivePort,
                       std::int32_t clientID)
{
    klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(master.MakeMasterKey());
    master.SetAnswers("Login",
                      {{0,
                        LoginAnswerText("127.0.0.1:" + std::to_string(keepAlivePort),
                                        klhelper::CEncryption::GetPublicKeysChecksum(), clientID),
                        {}}});
    master.SetAnswers("SetPublicKey", {{0, "OK", {}}});
    master.SetAnswers("SetSignatureKey", {{0, "OK", {}}});
}

// Offline the master cannot be reached: every round fails the same way and
// writes its lines once. Once the master is there the next round, 3 s
// later, logs in and comes up.
TEST(KeepAliveMasterLoginTest, AMasterThatComesLateIsReachedAtTheNextRoundAndItsFailuresLoggedOnce)
{
    klhelper::CEncryption::GeneratePrivateKeys();
    LogFileCapture capture;
    KeepAliveClientWorld world(77);
    const RefusingPort refusing;
    ASSERT_NE(0, refusing.port);
    std::shared_ptr<MasterServerFixture> master;
    std::mutex masterMutex;
    world.MakeClient(
        [&](klnetwork::CKeepAliveClientClient::Options& options)
        {
            options.masterLogin = [&](const klnetwork::MasterRoute& route,
                                      klnetwork::CMasterConnectorAsio::LoginHandler done)
            {
                std::uint16_t port = refusing.port;
                {
                    std::lock_guard<std::mutex> lock(masterMutex);
                    if (master)
                    {
                        port = master->GetPort();
                    }
                }
                klnetwork::CMasterConnector::StartLogin(std::move(done), ToLoopback(route, port));
            };
        });
    world.client->Start();
    constexpr std::size_t kFailedRounds = 4;
    std::size_t linesOfFirstRound = 0;
    for (std::size_t round = 1; round <= kFailedRounds; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(WaitForTransport([&] { return world.Checks() == static_cast<int>(round); }));
        ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateWaitingToReconnect));
        if (round == 2)
        {
            // The first round has finished writing; this one holds back.
            linesOfFirstRound = capture.Lines().size();
        }
        if (round < kFailedRounds)
        {
            AdvanceTransportClock(std::chrono::milliseconds(3100));
        }
    }
    ASSERT_TRUE(capture.WaitForLine("CKeepAliveClientClient: 4 attempts failed in a row"));
    EXPECT_EQ(1u, capture.CountContaining("HandlePing(): success"));
    EXPECT_EQ(1u, capture.CountContaining("CKeepAliveClientClient: 2 attempts failed in a row"));
    // After the first round only the report lines of rounds 2 and 4.
    EXPECT_LE(capture.Lines().size(), linesOfFirstRound + 2) << capture.Text();

    {
        std::lock_guard<std::mutex> lock(masterMutex);
        master = std::make_shared<MasterServerFixture>();
        AnswerTheLoginRun(*master, world.server->GetPort(), 77);
    }
    AdvanceTransportClock(std::chrono::milliseconds(3100));
    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));
    EXPECT_TRUE(WaitForTransport([&] { return world.server->HasClient(77); }));
    // State 4 comes just before the line.
    EXPECT_TRUE(capture.WaitForLine("CKeepAliveClientClient: connected after 4 failed attempts"))
        << capture.Text();
    klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr);
}

TEST(KeepAliveMasterLoginTest, WithoutAnIDItRegistersLogsInAndComesUpAtTheNamedServer)
{
    // A new machine: fresh own keys, which the login run sends first.
    klhelper::CEncryption::GeneratePrivateKeys();
    KeepAliveClientWorld world(0);
    MasterServerFixture master;
    klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(master.MakeMasterKey());
    const std::string loginAnswer =
        LoginAnswerText("127.0.0.1:" + std::to_string(world.server->GetPort()),
                        klhelper::CEncryption::GetPublicKeysChecksum(), 77);
    master.SetAnswers("Reg", {{0, "77:42+0+", {}}});
    master.SetAnswers("Login", {{0, loginAnswer, {}}});
    master.SetAnswers("SetPublicKey", {{0, "OK", {}}});
    master.SetAnswers("SetSignatureKey", {{0, "OK", {}}});
    const auto real = Kolmarinth_ClientFunctions::DefaultMasterRequests();
    const std::uint16_t port = master.GetPort();
    world.MakeClient(
        [&](klnetwork::CKeepAliveClientClient::Options& options)
        {
            options.requests.registerUser =
                [real, port](const klnetwork::MasterRoute& route, std::int32_t previous,
                             klnetwork::CMasterConnectorAsio::RegisterHandler handler)
            { real.registerUser(ToLoopback(route, port), previous, std::move(handler)); };
            // The master connector's own login run (keys, login, key check),
            // only sent to the loopback master.
            options.masterLogin = [port](const klnetwork::MasterRoute& route,
                                         klnetwork::CMasterConnectorAsio::LoginHandler done)
            { klnetwork::CMasterConnector::StartLogin(std::move(done), ToLoopback(route, port)); };
            // The network side's channel handler, on the fixture's own port.
            options.channelMaker = [](const std::string& host, std::uint16_t serverPort,
                                      klasiolib::KeepAliveSessionOutgoing::Handlers h)
            {
                return klasiolib::CProcessCommandHandlerKeepAlive::ConnectKeepAliveSession(
                    host, serverPort,
                    [h](klasiolib::RemoteSession& session)
                    {
                        return std::make_unique<klnetwork::CProcessCommandHandlerKeepAliveClient>(
                            session, h.connectSuccess, h.connectEnded, h.connectFailure,
                            h.reconnect, h.channelInitialized,
                            std::make_shared<klnetwork::KeepAliveChannelNeighbours>());
                    });
            };
        });
    EXPECT_FALSE(world.settings->GetBool(L"Is_Logged_In"));
    world.client->Start();

    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));
    EXPECT_EQ(77, world.settings->GetInt(L"ClientID"));
    EXPECT_EQ(42, world.settings->GetInt(L"ClientIC"));
    EXPECT_TRUE(WaitForTransport([&] { return world.server->HasClient(77); }));
    EXPECT_TRUE(WaitForTransport([&] { return world.server->CountPings() == 1; }));
    // The router's answer to the ping marks the machine logged in.
    EXPECT_TRUE(WaitForTransport([&] { return world.settings->GetBool(L"Is_Logged_In"); }));
    EXPECT_EQ(master.GetFunctions(),
              (std::vector<std::string>{"Reg", "SetPublicKey", "SetSignatureKey", "Login"}));
    EXPECT_FALSE(klhelper::CEncryption::KeysGenerated());
    const auto logins = master.GetRequests("Login");
    ASSERT_EQ(1u, logins.size());
    // The login goes out under the identity the registration gave.
    EXPECT_EQ(logins[0].Parameter("id"), "77");
    EXPECT_EQ(logins[0].Parameter("ic"), "42");
    klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr);
}

}  // namespace
}  // namespace kltest
