#include "network/master/MasterLoginClient.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/support/SettingsTestHome.h"

namespace klnetwork
{
namespace
{
using Login = MasterLoginClient::Login;

Login Answer(int result, std::int32_t clientId, std::int32_t checksum)
{
    Login login;
    login.result = result;
    login.clientId = clientId;
    login.keyChecksum = checksum;
    return login;
}

// A scripted master: each request takes the next scripted answer of its
// kind, and every request is recorded in order.
struct ScriptedMaster
{
    std::deque<Login> logins;
    std::deque<int> publicKeyResults;
    std::deque<int> signatureKeyResults;
    bool newKeys = false;
    std::vector<std::string> requests;
    std::vector<std::int32_t> storedIds;

    MasterLoginClient::Neighbours Neighbours()
    {
        MasterLoginClient::Neighbours n;
        n.login = [this](CMasterConnectorAsio::LoginHandler handler)
        {
            requests.push_back("Login");
            Login next = logins.front();
            logins.pop_front();
            handler(next);
        };
        n.setPublicKey = [this](std::function<void(int)> handler)
        {
            requests.push_back("SetPublicKey");
            const int result = publicKeyResults.front();
            publicKeyResults.pop_front();
            handler(result);
        };
        n.setSignatureKey = [this](std::function<void(int)> handler)
        {
            requests.push_back("SetSignatureKey");
            const int result = signatureKeyResults.front();
            signatureKeyResults.pop_front();
            handler(result);
        };
        n.localKeyChecksum = [] { return 4242; };
        n.newKeysPending = [this] { return newKeys; };
        n.clearNewKeys = [this] { newKeys = false; };
        n.storeClientId = [this](std::int32_t id) { storedIds.push_back(id); };
        return n;
    }
};

TEST(MasterLoginClientTest, Runs)
{
    using Requests = std::vector<std::string>;
    struct Row
    {
        const char* name;
        bool newKeys;
        std::vector<Login> logins;
        std::vector<int> publicKeys;
        std::vector<int> signatureKeys;
        Requests requests;
        int result;
        bool newKeysAfter;
    };
    const std::vector<Row> rows = {
        {"matching checksums", false, {Answer(2, 77, 4242)}, {}, {}, {"Login"}, 2, false},
        {"checksum 0: keys sent once, login again",
         false,
         {Answer(2, 77, 0), Answer(2, 77, 4242)},
         {1},
         {1},
         {"Login", "SetPublicKey", "SetSignatureKey", "Login"},
         2,
         false},
        {"a second mismatch ends with 9",
         false,
         {Answer(2, 77, 0), Answer(2, 77, 1)},
         {1},
         {1},
         {"Login", "SetPublicKey", "SetSignatureKey", "Login"},
         9,
         false},
        {"a failed key update on login keeps the login's result",
         false,
         {Answer(2, 77, 0)},
         {3},
         {},
         {"Login", "SetPublicKey"},
         2,
         false},
        {"new keys pending: keys first, then the login",
         true,
         {Answer(2, 77, 4242)},
         {1},
         {1},
         {"SetPublicKey", "SetSignatureKey", "Login"},
         2,
         false},
        {"new keys refused: result 7 and no signature key",
         true,
         {},
         {3},
         {},
         {"SetPublicKey"},
         7,
         true},
        {"a keep-alive answer without client ID gives 7",
         false,
         {Answer(2, 0, 4242)},
         {},
         {},
         {"Login"},
         7,
         false},
        {"other results end the run", false, {Answer(0, 0, 0)}, {}, {}, {"Login"}, 0, false},
        {"a failed connection", false, {Answer(7, 0, 0)}, {}, {}, {"Login"}, 7, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        ScriptedMaster master;
        master.newKeys = row.newKeys;
        master.logins.assign(row.logins.begin(), row.logins.end());
        master.publicKeyResults.assign(row.publicKeys.begin(), row.publicKeys.end());
        master.signatureKeyResults.assign(row.signatureKeys.begin(), row.signatureKeys.end());
        std::vector<int> results;
        auto run = MasterLoginClient::Create(
            master.Neighbours(), [&](const Login& login) { results.push_back(login.result); });
        run->Start();
        run.reset();
        EXPECT_EQ(master.requests, row.requests);
        EXPECT_EQ(results, std::vector<int>{row.result});
        EXPECT_EQ(master.newKeys, row.newKeysAfter);
        EXPECT_TRUE(master.logins.empty());
    }
}

TEST(MasterLoginClientTest, AKeepAliveAnswerStoresWhatItCarries)
{
    for (const bool customServer : {false, true})
    {
        kltest::SettingsTestHome home;
        auto settings = std::make_shared<MachineSettings>();
        settings->SetProperty(klhelper::BaseSettingsKeys::Uses_CustomServer, customServer, true,
                              klhelper::ChangedByLogic);
        const std::wstring gatewayBefore =
            settings->GetString(klhelper::BaseSettingsKeys::Gatewayname);
        ScriptedMaster master;
        Login answer = Answer(2, 77, 4242);
        answer.udpPingDestination1 = L"udp1.example";
        answer.vpnAddress = L"10.1.2.3";
        answer.gatewayName = L"gw.example";
        master.logins.push_back(answer);
        auto neighbours = master.Neighbours();
        neighbours.settings = settings;
        int result = -2;
        MasterLoginClient::Create(neighbours, [&](const Login& login) { result = login.result; })
            ->Start();
        EXPECT_EQ(result, 2);
        EXPECT_EQ(master.storedIds, std::vector<std::int32_t>{77});
        EXPECT_EQ(settings->GetString(L"UDPPingdestination1"), L"udp1.example");
        EXPECT_EQ(settings->GetInt(MachineSettingsKeys::VPN_IP), 0x0A010203);
        EXPECT_EQ(settings->GetString(klhelper::BaseSettingsKeys::Gatewayname),
                  customServer ? L"gw.example" : gatewayBefore);
    }
}

}  // namespace
}  // namespace klnetwork
