// The network side's keep-alive client against a scripted master and the
// loopback keep-alive server: registration and login, the retry delays of
// every answer kind on the transport's manual clock, the alternative servers,
// reconnects on request and a stop in each state.
#include "network/keepalive/CKeepAliveClientClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "network/ipc/IpcServerNeighbours.h"
#include "network/routerclock/KLRouterClock.h"
#include "tests/network/keepalive/KeepAliveClientWorld.h"
#include "tests/support/LogFileCapture.h"

namespace kltest
{
namespace
{
using namespace std::chrono_literals;
using klasiolib::KeepAliveSessionOutgoing;
using Login = ScriptedKeepAliveMaster::Login;
using Register = ScriptedKeepAliveMaster::Register;

constexpr std::int32_t kKeepAliveKnownID = 123456;

Login LoginOfKind(int kind)
{
    Login login;
    login.result = kind;
    return login;
}

TEST(CKeepAliveClientClientTest, RegistersLogsInAndComesUpAtTheNamedServer)
{
    KeepAliveClientWorld world(0);
    Register registered;
    registered.result = 1;
    registered.clientId = 77;
    registered.clientIc = 42;
    world.master.Answer(registered);
    world.MakeClient();
    // The login answer names the server; it is scripted once the ID is known.
    Login login = world.ServerAnswer();
    login.clientId = 77;
    world.master.Answer(login);
    world.client->Start();

    ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateUp));
    EXPECT_EQ(std::vector<std::string>({"Reg", "Login"}), world.master.Kinds());
    EXPECT_EQ(0, world.master.requests[0].previousClientID);
    EXPECT_EQ(77, world.settings->GetInt(L"ClientID"));
    EXPECT_EQ(42, world.settings->GetInt(L"ClientIC"));
    // The server knows the machine by its new ID and got the router ping.
    EXPECT_TRUE(WaitForTransport([&] { return world.server->HasClient(77); }));
    EXPECT_TRUE(WaitForTransport([&] { return world.server->CountPings() == 1; }));
    EXPECT_FALSE(world.client->GetRouterClock()->IsStopped());

    // A lost connection: logged out, the router time forgotten, and 3 s
    // later the check and, with no alternatives, the master again.
    world.settings->SetProperty(L"Is_Logged_In", true, false, klhelper::ChangedByLogic);
    world.master.Answer(login);
    kltest::LogFileCapture clockLog;
    world.server->DropConnections();
    ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
    EXPECT_FALSE(world.settings->GetBool(L"Is_Logged_In"));
    EXPECT_TRUE(clockLog.WaitForLine("KLRouterClock Schedule next request in 0 seconds"));
    // One check before the registration and one before the login.
    EXPECT_EQ(2, world.Checks());
    AdvanceTransportClock(3100ms);
    ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateUp));
    EXPECT_EQ(3, world.Checks());
    EXPECT_EQ(std::vector<std::string>({"Reg", "Login", "Login"}), world.master.Kinds());
}

// Every answer that is neither a server nor a new identity waits, 24 s when
// the master has no keep-alive server and 3 s otherwise, then checks again.
TEST(CKeepAliveClientClientTest, AnswerKindsWaitTheirDelayBeforeTheNextCheck)
{
    struct Row
    {
        const char* name;
        std::int32_t clientID;
        std::optional<Login> login;
        std::optional<Register> registration;
        std::chrono::milliseconds delay;
    };
    auto reg = [](int kind)
    {
        Register r;
        r.result = kind;
        return r;
    };
    const Row rows[] = {
        {"login blocked", kKeepAliveKnownID, LoginOfKind(3), std::nullopt, 3s},
        {"login invalid att guid", kKeepAliveKnownID, LoginOfKind(4), std::nullopt, 3s},
        {"login att guid version", kKeepAliveKnownID, LoginOfKind(5), std::nullopt, 3s},
        {"login att guid blocked", kKeepAliveKnownID, LoginOfKind(6), std::nullopt, 3s},
        {"login failed", kKeepAliveKnownID, LoginOfKind(7), std::nullopt, 3s},
        {"login keys mismatch twice", kKeepAliveKnownID, LoginOfKind(9), std::nullopt, 3s},
        {"no keep-alive server", kKeepAliveKnownID, LoginOfKind(10), std::nullopt, 24s},
        {"register invalid att guid", 0, std::nullopt, reg(3), 3s},
        {"register att guid blocked", 0, std::nullopt, reg(5), 3s},
        {"register failed", 0, std::nullopt, reg(6), 3s},
        {"register unknown kind", 0, std::nullopt, reg(42), 3s},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KeepAliveClientWorld world(row.clientID, false);
        if (row.login)
        {
            world.master.Answer(*row.login);
        }
        if (row.registration)
        {
            world.master.Answer(*row.registration);
        }
        world.MakeClient();
        world.client->Start();
        ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
        // The next attempt is held at the master, so the state stays 1. The
        // margins leave room for the real time a loaded machine lets pass.
        AdvanceTransportClock(row.delay - 1000ms);
        EXPECT_EQ(1, world.Checks());
        AdvanceTransportClock(2000ms);
        EXPECT_TRUE(WaitForTransport([&] { return world.Checks() == 2; }));
        EXPECT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateConnecting));
        EXPECT_EQ(2u, world.master.Count());
    }
}

// A machine without a network: every connection check fails and so does
// every master request. Each round is one check and one master request,
// and the next round follows 3 s later, round after round, neither sooner
// nor later (no back-off).
TEST(CKeepAliveClientClientTest, OfflineEachRoundIsOneCheckAndOneRequestEveryThreeSeconds)
{
    for (const std::int32_t clientID : {0, kKeepAliveKnownID})
    {
        SCOPED_TRACE(clientID);
        KeepAliveClientWorld world(clientID, false);
        constexpr int kRounds = 5;
        for (int round = 0; round < kRounds; ++round)
        {
            world.master.Answer(LoginOfKind(7));
            Register failed;
            failed.result = 6;
            world.master.Answer(failed);
        }
        world.MakeClient(
            [&world](klnetwork::CKeepAliveClientClient::Options& options)
            {
                options.connectionCheck =
                    [&world](
                        std::function<void(bool, const KeepAliveClientWorld::ProxyResult&)> report)
                {
                    {
                        std::lock_guard<std::mutex> lock(world.checkMutex);
                        ++world.checks;
                    }
                    report(false, std::nullopt);
                };
            });
        world.client->Start();
        for (int round = 1; round < kRounds; ++round)
        {
            SCOPED_TRACE(round);
            ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
            EXPECT_EQ(world.Checks(), round);
            EXPECT_EQ(world.master.Count(), static_cast<std::size_t>(round));
            // The margins leave room for the real time a loaded machine lets
            // pass.
            AdvanceTransportClock(2000ms);
            EXPECT_EQ(world.Checks(), round) << "sooner than 3 s";
            AdvanceTransportClock(2000ms);
            ASSERT_TRUE(WaitForTransport([&] { return world.Checks() == round + 1; }))
                << "not within 4 s";
        }
        EXPECT_EQ(world.master.Kinds(),
                  std::vector<std::string>(kRounds, clientID == 0 ? "Reg" : "Login"));
    }
}

// An unknown ID registers anew with the old ID, the cache holding 0 in
// between; a renewed initiative GUID puts the request's ID back and logs in
// at once.
TEST(CKeepAliveClientClientTest, UnknownIDRegistersWithThePreviousIDAndRenewLogsInAtOnce)
{
    KeepAliveClientWorld world(kKeepAliveKnownID, false);
    world.master.Answer(LoginOfKind(0));
    world.MakeClient();
    world.client->Start();
    ASSERT_TRUE(WaitForTransport([&] { return world.master.Count() == 2; }));
    ASSERT_EQ(std::vector<std::string>({"Login", "Reg"}), world.master.Kinds());
    EXPECT_EQ(kKeepAliveKnownID, world.master.requests[1].previousClientID);
    EXPECT_EQ(0, world.settings->GetClientID());
    const std::wstring guidBefore = world.settings->GetString(L"MIDInitiativeGUID");

    Register renew;
    renew.result = 2;
    renew.callerValue = kKeepAliveKnownID;
    world.master.ReleaseRegister(renew);
    ASSERT_TRUE(WaitForTransport([&] { return world.master.Count() == 3; }));
    EXPECT_EQ("Login", world.master.Kinds()[2]);
    EXPECT_EQ(kKeepAliveKnownID, world.settings->GetClientID());
    EXPECT_NE(guidBefore, world.settings->GetString(L"MIDInitiativeGUID"));
    EXPECT_EQ(KeepAliveSessionOutgoing::StateConnecting, world.client->GetState());
}

// What a registration stores: a ClientIC only when given (else the
// machine is asked to make one), an attraction GUID only when it is a real
// one; the new ID in any case, and the login follows at once.
TEST(CKeepAliveClientClientTest, ARegistrationStoresOnlyTheIdentityItCarries)
{
    const std::wstring kOldGuid = L"{aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}";
    const std::wstring kNewGuid = L"{11111111-2222-3333-4444-555555555555}";
    struct Row
    {
        const char* name;
        std::int32_t clientIc;
        std::wstring guid;
        int expectedIc;
        std::wstring expectedGuid;
        int icMissing;
    };
    const Row rows[] = {
        {"IC and GUID given", 42, kNewGuid, 42, kNewGuid, 0},
        {"no IC, no GUID", 0, L"", 9, kOldGuid, 1},
        {"nil GUID", 42, L"{00000000-0000-0000-0000-000000000000}", 42, kOldGuid, 0},
        {"unreadable GUID", 42, L"not a guid", 42, kOldGuid, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KeepAliveClientWorld world(0, false);
        world.settings->SetProperty(L"ClientIC", 9, false, klhelper::ChangedByLogic);
        world.settings->SetProperty(L"MIDAttractionGUID", kOldGuid, false,
                                    klhelper::ChangedByLogic);
        std::atomic<int> icMissing{0};
        std::atomic<int> idChanged{0};
        world.MakeClient(
            [&](klnetwork::CKeepAliveClientClient::Options& options)
            {
                options.clientICMissing = [&] { ++icMissing; };
                options.clientIDChanged = [&] { ++idChanged; };
            });
        Register registered;
        registered.result = 1;
        registered.clientId = 77;
        registered.clientIc = row.clientIc;
        registered.attractionGuid = row.guid;
        world.master.Answer(registered);
        world.client->Start();
        ASSERT_TRUE(WaitForTransport([&] { return world.master.Count() == 2; }));
        EXPECT_EQ("Login", world.master.Kinds()[1]);
        EXPECT_EQ(77, world.settings->GetInt(L"ClientID"));
        EXPECT_EQ(row.expectedIc, world.settings->GetInt(L"ClientIC"));
        EXPECT_EQ(row.expectedGuid, world.settings->GetString(L"MIDAttractionGUID"));
        EXPECT_EQ(row.icMissing, icMissing.load());
        EXPECT_EQ(1, idChanged.load());
    }
}

// Attraction GUID answers reset the GUID (with a backup unless the GUID is
// blocked) and the cached ID, so the next attempt registers; without a GUID
// nothing changes, not even the ID. Kind 1 connects to the master itself.
TEST(CKeepAliveClientClientTest, AttractionGuidAnswersAndTheMastersOwnKeepAlive)
{
    const std::wstring kGuid = L"{11111111-2222-3333-4444-555555555555}";
    struct Row
    {
        const char* name;
        int kind;
        bool guidSet;
        std::wstring expectedBackup;
        std::int32_t expectedID;
        const char* nextRequest;
    };
    const Row rows[] = {
        {"invalid GUID keeps a backup", 4, true, kGuid, 0, "Reg"},
        {"unsupported version keeps a backup", 5, true, kGuid, 0, "Reg"},
        {"blocked GUID drops it", 6, true, L"", 0, "Reg"},
        {"no GUID to reset", 4, false, L"", kKeepAliveKnownID, "Login"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KeepAliveClientWorld world(kKeepAliveKnownID, false);
        world.settings->SetProperty(L"MIDAttractionGUID", row.guidSet ? kGuid : L"", false,
                                    klhelper::ChangedByLogic);
        world.master.Answer(LoginOfKind(row.kind));
        world.MakeClient();
        world.client->Start();
        ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
        EXPECT_EQ(L"", world.settings->GetString(L"MIDAttractionGUID"));
        EXPECT_EQ(row.expectedBackup, world.settings->GetString(L"MIDAttractionGUIDBackup"));
        EXPECT_EQ(row.expectedID, world.settings->GetClientID());
        AdvanceTransportClock(3100ms);
        ASSERT_TRUE(WaitForTransport([&] { return world.master.Count() == 2; }));
        EXPECT_EQ(row.nextRequest, world.master.Kinds()[1]);
    }

    KeepAliveClientWorld world(kKeepAliveKnownID, false);
    world.settings->SetProperty(L"Gatewayname", std::wstring(L"gw.test"), false,
                                klhelper::ChangedByLogic);
    std::mutex mutex;
    std::pair<std::string, std::uint16_t> target;
    world.MakeClient(
        [&](klnetwork::CKeepAliveClientClient::Options& options)
        {
            options.channelMaker =
                [&](const std::string& host, std::uint16_t port, KeepAliveSessionOutgoing::Handlers)
            {
                std::lock_guard<std::mutex> lock(mutex);
                target = {host, port};
                return std::shared_ptr<klasiolib::RemoteSession>();
            };
        });
    world.master.Answer(LoginOfKind(1));
    world.client->Start();
    ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ("gw.test", target.first);
    EXPECT_EQ(5937, target.second);
}

// A login answer with three alternatives: after the named server fails,
// each alternative is tried once (in any order) on the default port of the
// connection kind, then the master is asked again.
TEST(CKeepAliveClientClientTest, ThreeAlternativesAreUsedOnceEachThenTheMaster)
{
    KeepAliveClientWorld world(kKeepAliveKnownID, false);
    std::mutex mutex;
    std::vector<std::pair<std::string, std::uint16_t>> connects;
    world.settings->SetProperty(L"ConnectionProtocol", 8, false, klhelper::ChangedByLogic);
    world.MakeClient(
        [&](klnetwork::CKeepAliveClientClient::Options& options)
        {
            options.channelMaker =
                [&](const std::string& host, std::uint16_t port, KeepAliveSessionOutgoing::Handlers)
            {
                std::lock_guard<std::mutex> lock(mutex);
                connects.emplace_back(host, port);
                // No session: a failed connect.
                return std::shared_ptr<klasiolib::RemoteSession>();
            };
        });
    Login login = LoginOfKind(2);
    login.keepAliveHost = "named.ka";
    login.keepAlivePort = 5938;
    login.list = {L"alt1.ka", L"alt2.ka", L"alt3.ka"};
    world.master.Answer(login);
    world.client->Start();
    auto connectCount = [&]
    {
        std::lock_guard<std::mutex> lock(mutex);
        return connects.size();
    };
    ASSERT_TRUE(WaitForTransport([&] { return connectCount() == 1; }));
    for (std::size_t attempt = 2; attempt <= 4; ++attempt)
    {
        AdvanceTransportClock(3100ms);
        ASSERT_TRUE(WaitForTransport([&] { return connectCount() == attempt; }));
    }
    EXPECT_EQ(1u, world.master.Count());
    std::set<std::string> alternatives;
    for (std::size_t i = 1; i < 4; ++i)
    {
        alternatives.insert(connects[i].first);
        EXPECT_EQ(5938, connects[i].second);
    }
    EXPECT_EQ(std::set<std::string>({"alt1.ka", "alt2.ka", "alt3.ka"}), alternatives);
    AdvanceTransportClock(3100ms);
    EXPECT_TRUE(WaitForTransport([&] { return world.master.Count() == 2; }));
    EXPECT_EQ("Login", world.master.Kinds()[1]);
}

// The server's order to reconnect after a wait: the connection is closed
// once the wait is over; without force the next attempt takes an
// alternative, with force it goes through the master. A zero wait acts at
// once.
TEST(CKeepAliveClientClientTest, WaitAndReconnectClosesAfterTheWaitAndForceGoesToTheMaster)
{
    struct Row
    {
        const char* name;
        std::uint32_t wait;
        bool force;
        const char* nextStep;
    };
    const Row rows[] = {
        {"six seconds without force", 6000, false, "alternative"},
        {"six seconds with force", 6000, true, "Login"},
        {"at once without force", 0, false, "alternative"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KeepAliveClientWorld world(kKeepAliveKnownID);
        std::atomic<int> alternativeConnects{0};
        // Only the first connect goes to the loopback server.
        world.MakeClient(
            [&](klnetwork::CKeepAliveClientClient::Options& options)
            {
                auto transport = klnetwork::CKeepAliveClientClient::TransportChannelMaker();
                options.channelMaker =
                    [transport, &alternativeConnects](const std::string& host, std::uint16_t port,
                                                      KeepAliveSessionOutgoing::Handlers handlers)
                {
                    if (host == "127.0.0.1")
                    {
                        return transport(host, port, std::move(handlers));
                    }
                    ++alternativeConnects;
                    return std::shared_ptr<klasiolib::RemoteSession>();
                };
            });
        world.master.Answer(world.ServerAnswer({L"alt.ka"}));
        world.client->Start();
        ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateUp));
        world.client->WaitAndReconnect(row.wait, row.force);
        if (row.wait > 0)
        {
            AdvanceTransportClock(std::chrono::milliseconds(row.wait - 1000));
            EXPECT_EQ(KeepAliveSessionOutgoing::StateUp, world.client->GetState());
            AdvanceTransportClock(2000ms);
        }
        ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
        AdvanceTransportClock(3100ms);
        if (std::string(row.nextStep) == "Login")
        {
            EXPECT_TRUE(WaitForTransport([&] { return world.master.Count() == 2; }));
            EXPECT_EQ(0, alternativeConnects.load());
        }
        else
        {
            EXPECT_TRUE(WaitForTransport([&] { return alternativeConnects.load() == 1; }));
            EXPECT_EQ(1u, world.master.Count());
        }
    }
}

// A stop reaches state 0 from every state, and the wait returns: at once
// when idle or waiting, else when the pending step reports back.
TEST(CKeepAliveClientClientTest, AStopInEachStateReachesIdleAndTheWaitReturns)
{
    enum class Where
    {
        NeverStarted,
        Checking,
        AtTheMaster,
        Connected,
        Up,
        Waiting
    };
    struct Row
    {
        const char* name;
        Where where;
    };
    const Row rows[] = {
        {"never started", Where::NeverStarted},
        {"during the check", Where::Checking},
        {"at the master", Where::AtTheMaster},
        {"connected, not identified", Where::Connected},
        {"up", Where::Up},
        {"waiting to retry", Where::Waiting},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        KeepAliveClientWorld world(kKeepAliveKnownID);
        world.holdChecks = row.where == Where::Checking;
        switch (row.where)
        {
            case Where::Connected:
                world.server->SetAnswerIdentify(false);
                world.master.Answer(world.ServerAnswer());
                break;
            case Where::Up:
                world.master.Answer(world.ServerAnswer());
                break;
            case Where::Waiting:
                world.master.Answer(LoginOfKind(7));
                break;
            default:
                break;
        }
        world.MakeClient();
        if (row.where != Where::NeverStarted)
        {
            world.client->Start();
        }
        switch (row.where)
        {
            case Where::Checking:
                ASSERT_TRUE(WaitForTransport([&] { return world.Checks() == 1; }));
                break;
            case Where::AtTheMaster:
                ASSERT_TRUE(WaitForTransport([&] { return world.master.Count() == 1; }));
                break;
            case Where::Connected:
                ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateConnected));
                break;
            case Where::Up:
                ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateUp));
                break;
            case Where::Waiting:
                ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateWaitingToReconnect));
                break;
            case Where::NeverStarted:
                break;
        }
        world.client->Stop();
        if (row.where == Where::Checking)
        {
            ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateStopped));
            world.ReleaseCheck();
        }
        if (row.where == Where::AtTheMaster)
        {
            ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateStopped));
            world.master.ReleaseLogin(world.ServerAnswer());
        }
        EXPECT_TRUE(world.client->WaitUntilStopped());
        EXPECT_EQ(KeepAliveSessionOutgoing::StateCreated, world.client->GetState());
        EXPECT_TRUE(world.client->GetRouterClock()->IsStopped());
        // Nothing moves afterwards: no reconnect, no further request.
        const std::size_t requests = world.master.Count();
        AdvanceTransportClock(3100ms);
        EXPECT_EQ(KeepAliveSessionOutgoing::StateCreated, world.client->GetState());
        EXPECT_EQ(requests, world.master.Count());
    }
}

// A stop whose pending step never reports back does not hold the caller
// longer than the limit, and the log says so.
TEST(CKeepAliveClientClientTest, WaitUntilStoppedGivesUpAfterItsLimit)
{
    KeepAliveClientWorld world(kKeepAliveKnownID, false);
    world.holdChecks = true;
    world.MakeClient([](klnetwork::CKeepAliveClientClient::Options& options)
                     { options.stopWaitLimit = 50ms; });
    world.client->Start();
    ASSERT_TRUE(WaitForTransport([&] { return world.Checks() == 1; }));
    LogFileCapture log(klhelper::LogLevelError);
    world.client->Stop();
    EXPECT_FALSE(world.client->WaitUntilStopped());
    EXPECT_TRUE(
        log.Contains("CKeepAliveClientClient::WaitUntilStopped(): not stopped after 50 ms"));
    world.ReleaseCheck();
    EXPECT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateCreated));
}

// Not online, or LAN only: a start does nothing at all.
TEST(CKeepAliveClientClientTest, OfflineOrLanOnlyStartsNothing)
{
    for (const bool lanOnly : {false, true})
    {
        SCOPED_TRACE(lanOnly ? "LAN only" : "offline");
        KeepAliveClientWorld world(kKeepAliveKnownID, false);
        world.online = lanOnly;
        world.settings->SetProperty(L"LanOnly", lanOnly, false, klhelper::ChangedByLogic);
        world.MakeClient();
        world.client->Start();
        WaitForIOWorker();
        EXPECT_EQ(KeepAliveSessionOutgoing::StateCreated, world.client->GetState());
        EXPECT_EQ(0, world.Checks());
        EXPECT_TRUE(world.client->GetRouterClock()->IsStopped());
    }
}

// Through the network side's hooks: going offline stops the client and
// returns once it is idle; going online again logs in through the master,
// not through an alternative left from before; a forced login is answered.
TEST(CKeepAliveClientClientTest, OfflineStopsAndReturnsAndOnlineAgainLogsInThroughTheMaster)
{
    KeepAliveClientWorld world(kKeepAliveKnownID);
    world.MakeClient();
    klnetwork::CKeepAliveClientClient::SetInstance(world.client);
    klnetwork::IpcServerNeighbours hooks;
    EXPECT_EQ(world.client->GetRouterClock(), hooks.GetRouterClock());
    world.master.Answer(world.ServerAnswer({L"alt.ka"}));
    hooks.StartKeepAliveSession();
    ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateUp));

    world.online = false;
    hooks.StopKeepAliveSession();
    EXPECT_EQ(KeepAliveSessionOutgoing::StateCreated, world.client->GetState());
    EXPECT_TRUE(world.client->GetRouterClock()->IsStopped());

    world.online = true;
    world.master.Answer(world.ServerAnswer());
    hooks.StartKeepAliveSession();
    ASSERT_TRUE(world.StateIs(KeepAliveSessionOutgoing::StateUp));
    EXPECT_EQ(std::vector<std::string>({"Login", "Login"}), world.master.Kinds());
    EXPECT_TRUE(hooks.ForceNewMasterLogin());
    klnetwork::CKeepAliveClientClient::ResetInstance();
    EXPECT_FALSE(hooks.ForceNewMasterLogin());
    EXPECT_EQ(nullptr, hooks.GetRouterClock());
}

}  // namespace
}  // namespace kltest
