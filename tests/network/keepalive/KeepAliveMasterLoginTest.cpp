// The whole way online against the loopback master and keep-alive server: a
// machine without ID registers, logs in through the login run and comes up at
// the keep-alive server that the login answer names.
#include <gtest/gtest.h>

#include "crypto/legacy/CEncryption.h"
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

// The requests of the master connector, sent to the loopback master, each
// after the master was given the answer for its family.
klnetwork::CKeepAliveClientClient::MasterRequests LoopbackRequests(MasterServerFixture& master,
                                                                   std::string loginAnswer)
{
    const auto real = Kolmarinth_ClientFunctions::DefaultMasterRequests();
    auto toLoopback = [&master](klnetwork::MasterRoute route)
    {
        route.kind = klasiolib::IConnection::PortIndexTcp;
        route.host = "127.0.0.1";
        route.port = master.GetPort();
        return route;
    };
    klnetwork::CKeepAliveClientClient::MasterRequests requests;
    requests.registerUser =
        [&master, real, toLoopback](const klnetwork::MasterRoute& route, std::int32_t previous,
                                    klnetwork::CMasterConnectorAsio::RegisterHandler handler)
    {
        master.SetAnswer(0, "77:42+0+", {});
        real.registerUser(toLoopback(route), previous, std::move(handler));
    };
    requests.login = [&master, real, toLoopback, loginAnswer](
                         const klnetwork::MasterRoute& route,
                         klnetwork::CMasterConnectorAsio::LoginHandler handler)
    {
        master.SetAnswer(0, loginAnswer, {});
        real.login(toLoopback(route), std::move(handler));
    };
    return requests;
}

TEST(KeepAliveMasterLoginTest, WithoutAnIDItRegistersLogsInAndComesUpAtTheNamedServer)
{
    if (klhelper::CEncryption::GetPublicKeysChecksum() == 0)
    {
        klhelper::CEncryption::GeneratePrivateKeys();
    }
    KeepAliveClientWorld world(0);
    MasterServerFixture master;
    klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(master.MakeMasterKey());
    const std::string loginAnswer =
        LoginAnswerText("127.0.0.1:" + std::to_string(world.server->GetPort()),
                        klhelper::CEncryption::GetPublicKeysChecksum(), 77);
    world.MakeClient(
        [&](klnetwork::CKeepAliveClientClient::Options& options)
        {
            options.requests = LoopbackRequests(master, loginAnswer);
            // The login run of the master, over the request above.
            options.masterLogin = nullptr;
        });
    world.client->Start();

    ASSERT_TRUE(world.StateIs(klasiolib::KeepAliveSessionOutgoing::StateUp));
    EXPECT_EQ(77, world.settings->GetInt(L"ClientID"));
    EXPECT_EQ(42, world.settings->GetInt(L"ClientIC"));
    EXPECT_TRUE(WaitForTransport([&] { return world.server->HasClient(77); }));
    EXPECT_TRUE(WaitForTransport([&] { return world.server->CountPings() == 1; }));
    const auto requests = master.GetRequests();
    ASSERT_EQ(2u, requests.size());
    // Parameters of the request texts ("key=value", "&" between them).
    auto has = [](const std::string& text, const std::string& parameter)
    { return ("&" + text + "&").find("&" + parameter + "&") != std::string::npos; };
    EXPECT_TRUE(has(requests[0].text, "f=Reg")) << requests[0].text;
    EXPECT_TRUE(has(requests[1].text, "f=Login")) << requests[1].text;
    // The login goes out under the identity the registration gave.
    EXPECT_TRUE(has(requests[1].text, "id=77")) << requests[1].text;
    EXPECT_TRUE(has(requests[1].text, "ic=42")) << requests[1].text;
    klasiolib::CProcessCommandHandlerMasterConnect::SetMasterKey(nullptr);
}

}  // namespace
}  // namespace kltest
