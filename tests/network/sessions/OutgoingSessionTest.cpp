// The interface's connect command against the loopback master and router:
// what the master is asked, what the router hears of the new session, the
// answer the interface gets on every path, and the LAN path by address.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "core/bytes/ValueSerialization.h"
#include "core/io/CProcessConnector.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "crypto/keys/CryptoKeyAES.h"
#include "crypto/legacy/CEncryption.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/CreateIncomingRoutedSession.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/outgoing/CCreateClassicSession.h"
#include "network/sessions/outgoing/CCreateOutgoingGatewaySession.h"
#include "network/sessions/outgoing/OutgoingSessionServices.h"
#include "network/sessions/outgoing/RouteAnswerData.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/SessionSetup.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/network/sessions/OutgoingSessionWorld.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/Polling.h"
#include "tests/support/transport/RouterUdpFixture.h"
#include "transport/carriers/Carrier.h"
#include "transport/sessions/RemoteSession.h"

namespace klnetwork
{
namespace outgoingtest
{
using kltest::WaitUntil;

constexpr std::uint32_t kPartnerID = 123456789;
constexpr std::uint32_t kConnection = 4660;

// The master's route answer: router, max duration 0, second value 5, the
// connection number, the partner's text, flag byte 1, the partner ID, the
// stream settings and the two partner values.
// A routed command type no member of the session takes.
constexpr std::uint16_t kUnknownRoutedType = 240;
const std::string kRouteAnswer = "CONNECT@127.0.0.1_0_5_4660_0_0_Partner_0_1_123456789_0_1:2_41_42";

std::shared_ptr<klhelper::BCommand> Connect(const std::wstring& partner, std::uint32_t mode = 1)
{
    auto command = std::make_shared<klhelper::BCommand>(2, 2, nullptr);
    command->AddParamUInt(255, 7001);
    command->AddParamUInt(13, mode);
    command->AddParam(1, partner);
    return command;
}

TEST(OutgoingSessionTest, PartnerTextsAreNormalisedAndOnlyNumbersTakeTheRoute)
{
    struct Case
    {
        std::wstring typed;
        std::wstring normalised;
        std::wstring suffix;
        std::uint32_t number;
    };
    const Case cases[] = {
        {L"#123456789", L"123456789", L"", 123456789},
        {L"123456789@Office", L"123456789", L"office", 123456789},
        {L"#42@a@b", L"42", L"a@b", 42},
        {L"MyHost.LAN", L"myhost.lan", L"", 0},
        {L"0", L"0", L"", 0},
        {L"abc", L"abc", L"", 0},
        {L"12ab", L"12ab", L"", 0},
        // Beyond 32 bits is not an ID.
        {L"99999999999", L"99999999999", L"", 0},
        {L"#", L"", L"", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(c.typed));
        std::wstring suffix;
        const std::wstring normalised = CCreateClassicSession::NormalisePartner(c.typed, suffix);
        EXPECT_EQ(normalised, c.normalised);
        EXPECT_EQ(suffix, c.suffix);
        EXPECT_EQ(CCreateClassicSession::PartnerNumber(normalised), c.number);
    }
}

TEST(OutgoingSessionTest, AConnectByIdAsksTheMasterAndIntroducesTheSessionAtTheRouter)
{
    kltest::OutgoingSessionWorld world;
    world.master.SetAnswers("RequestRoute2", {{0, kRouteAnswer, {}}});
    const auto connector = world.Interface();
    // As the IPC server hands over an interface's connect command.
    IpcServerNeighbours().CreateOutgoingSession(*Connect(L"#123456789"), connector);
    const klhelper::BCommand answer = world.AnswerOf(*connector);
    EXPECT_EQ(answer.GetParamString(8).second, L"Success");
    EXPECT_EQ(answer.GetParamUInt(250).second, 7001U);
    EXPECT_EQ(answer.GetParamString(10).second, L"127.0.0.1");
    EXPECT_EQ(answer.GetParamUInt(24).second, kConnection);
    EXPECT_EQ(answer.GetParamUInt(27).second, 41U);
    EXPECT_EQ(answer.GetParamUInt(28).second, 42U);
    EXPECT_EQ(answer.GetParamUInt(33).second, 0U);
    EXPECT_EQ(answer.GetParamUInt(34).second, 5U);
    EXPECT_EQ(answer.GetParamUInt(35).second, kConnection);
    EXPECT_EQ(answer.GetParamUInt(36).second, kPartnerID);
    EXPECT_EQ(answer.GetParamString(38).second, L"Partner");
    EXPECT_EQ(answer.GetParamUChar(9), std::make_pair(1U, std::uint8_t{1}));

    const auto requests = world.master.GetRequests("RequestRoute2");
    ASSERT_EQ(requests.size(), 1U);
    const auto& request = requests[0];
    EXPECT_EQ(request.Parameter("id1"), std::to_string(kltest::OutgoingSessionWorld::kOwnID));
    EXPECT_EQ(request.Parameter("client"), "KL");
    EXPECT_EQ(request.Parameter("id2"), "123456789");
    EXPECT_TRUE(request.Has("homeserver"));
    EXPECT_EQ(request.Parameter("connectionmode"), "1");
    // Only the conditional keys that apply: no router, control ID, terminal
    // user, account access or action.
    for (const char* absent :
         {"router", "controlid", "tsuserid", "sa_access", "sa_accountid", "actionid"})
    {
        EXPECT_FALSE(request.Has(absent)) << absent;
    }

    ASSERT_TRUE(WaitUntil([&] { return world.router.GetRoutingCommands().size() >= 3; }));
    const auto heard = world.router.GetRoutingCommands();
    EXPECT_EQ(heard[0].type, klhelper::CMD_IDENTIFY);
    EXPECT_EQ(klhelper::ReadLE32(heard[0].payload.data()), kltest::OutgoingSessionWorld::kOwnID);
    ASSERT_EQ(heard[1].type, klhelper::CMD_REQUESTCONNECT);
    ASSERT_EQ(heard[1].payload.size(), 48U);
    EXPECT_EQ(klhelper::ReadLE32(heard[1].payload.data()), kltest::OutgoingSessionWorld::kOwnID);
    EXPECT_EQ(klhelper::ReadLE32(heard[1].payload.data() + 4), kPartnerID);
    EXPECT_EQ(heard[1].payload[8], 0) << "no router host";
    EXPECT_EQ(heard[1].payload[43], 0);
    EXPECT_EQ(klhelper::ReadLE32(heard[1].payload.data() + 44), kConnection);
    ASSERT_EQ(heard[2].type, klhelper::CMD_SESSIONMODE);
    CMasterConnectorAsio::RouteAnswer route;
    route.value3 = 5;
    route.value4 = static_cast<std::int32_t>(kConnection);
    const RouteBytes expected = RouteBytesOf(route);
    EXPECT_EQ(heard[2].payload, std::vector<std::uint8_t>(expected.begin(), expected.end()));

    // The session's statistics send the first traffic report after the
    // answer: the byte counts and the carrier to the router.
    ASSERT_TRUE(WaitUntil([&] { return !world.TrafficReports().empty(); }));
    const klhelper::BCommand report = world.TrafficReports().front();
    EXPECT_TRUE(report.HasParam(1));
    EXPECT_TRUE(report.HasParam(2));
    EXPECT_EQ(report.GetParamString(3).second, L"Tcp");
    // That report comes from the session's own statistics, not from a
    // stand-in: the creator's hook sends one at once.
    std::shared_ptr<klnetwork::KLSessionInformation> session;
    for (const auto& one : klnetwork::KLSessionInformationManager::GetInstance().GetSessions(-1))
    {
        if (one->partnerID == kPartnerID)
        {
            session = one;
        }
    }
    ASSERT_TRUE(session);
    const std::size_t before = world.TrafficReports().size();
    klnetwork::GetOutgoingSessionServices().reportTraffic(*session);
    EXPECT_GT(world.TrafficReports().size(), before);
    const auto connected = world.environment.SentOfType(1, 7);
    ASSERT_FALSE(connected.empty());
    EXPECT_EQ(connected.back().command.GetParamString(1).second,
              L"IDS_STATUS_MSG_CONNECTED_EXTERNALOUT");
}

TEST(OutgoingSessionTest, AnActionIdAndASuffixShapeTheRequestAndTheKind)
{
    kltest::OutgoingSessionWorld world;
    world.master.SetAnswers("RequestRoute2", {{0, kRouteAnswer, {}}});
    const auto connector = world.Interface();
    const auto command = Connect(L"123456789@Desk");
    command->AddParamUInt(24, 99);
    command->AddParam(11, std::wstring(L"router7"));
    CCreateOutgoingGatewaySession::Create(command, connector);
    EXPECT_EQ(world.AnswerOf(*connector).GetParamString(8).second, L"Success");
    const auto request = world.master.GetRequests("RequestRoute2").at(0);
    EXPECT_EQ(request.Parameter("id2"), "123456789");
    EXPECT_EQ(request.Parameter("actionid"), "99");
    EXPECT_EQ(request.Parameter("router"), "router7");
    ASSERT_TRUE(WaitUntil(
        [&] { return !world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT).empty(); }));
    EXPECT_EQ(world.router.GetRoutingCommands(klhelper::CMD_REQUESTCONNECT)[0].payload[43], 4);
}

// Every way the connect ends without a session: the answer text, the status
// line and whether the router or the master hears more.
TEST(OutgoingSessionTest, FailuresAnswerOnceAndCloseTheSession)
{
    struct Case
    {
        const char* name;
        std::wstring partner;
        std::vector<kltest::MasterServerFixture::Answer> answers;
        bool routerReachable;
        std::wstring result;
        bool noRouteStatus;
        bool serverUnavailable;
        bool sessionParameters;
    };
    const Case cases[] = {
        {"no route",
         L"123456789",
         {{0, "NOROUTE_OFFLINE", {}}},
         true,
         L"OFFLINE",
         true,
         false,
         true},
        // A failed request has no router to try.
        {"failed request", L"123456789", {{5, "", {}}}, true, L"ConnectFailed", true, false, true},
        {"unreachable router",
         L"123456789",
         {{0, kRouteAnswer, {}}},
         false,
         L"ConnectFailed",
         true,
         true,
         false},
        {"empty partner", L"", {}, true, L"InvalidParameter", false, false, true},
    };
    // The registry keeps every ID it gave out for the life of the process:
    // each case (and each repetition) asks for one of its own.
    static std::uint32_t sessionID = 0x51500000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ++sessionID;
        kltest::OutgoingSessionWorld world;
        if (!c.answers.empty())
        {
            world.master.SetAnswers("RequestRoute2", c.answers);
        }
        if (!c.routerReachable)
        {
            world.environment.routerPort = world.ClosedPort();
        }
        const auto connector = world.Interface();
        const auto command = Connect(c.partner);
        command->AddParamUInt(252, sessionID);
        CCreateOutgoingGatewaySession::Create(command, connector);
        const klhelper::BCommand answer = world.AnswerOf(*connector);
        EXPECT_EQ(answer.GetParamString(8).second, c.result);
        EXPECT_EQ(answer.HasParam(24), c.sessionParameters);
        // The session ends: the interface hears its end.
        EXPECT_TRUE(WaitUntil([&] { return world.SessionEnded(sessionID); }));
        const auto status = world.environment.SentOfType(1, 7);
        const bool noRoute =
            !status.empty() &&
            status.back().command.GetParamString(1).second == L"IDS_STATUS_NOROUTE_Error" &&
            status.back().command.GetParamUInt(2).second == 2;
        EXPECT_EQ(noRoute, c.noRouteStatus);
        if (c.serverUnavailable)
        {
            ASSERT_TRUE(
                WaitUntil([&] { return !world.master.GetRequests("ServerUnavailable").empty(); }));
            const auto report = world.master.GetRequests("ServerUnavailable")[0];
            EXPECT_EQ(report.Parameter("serverip"), "127.0.0.1");
            EXPECT_EQ(report.Parameter("actionid"), std::to_string(kConnection));
        }
        else
        {
            EXPECT_TRUE(world.master.GetRequests("ServerUnavailable").empty());
            EXPECT_TRUE(world.router.GetRoutingCommands().empty());
        }
        EXPECT_EQ(connector->Sent().size(), 1U) << "one answer";
    }
}

TEST(OutgoingSessionTest, OtherModesBuildNothingAndAnswerNothing)
{
    kltest::OutgoingSessionWorld world;
    const auto connector = world.Interface();
    for (const std::uint32_t mode : {0U, 7U, 10U})
    {
        CCreateOutgoingGatewaySession::Create(Connect(L"123456789", mode), connector);
    }
    // A 2-byte parameter 31 is no instant-support flag: a classic session.
    world.master.SetAnswers("RequestRoute2", {{0, "NOROUTE_X", {}}});
    const auto classic = Connect(L"123456789", 5);
    const std::uint16_t shortFlags = 1;
    classic->AddParam(31, &shortFlags, 2);
    CCreateOutgoingGatewaySession::Create(classic, connector);
    EXPECT_EQ(world.AnswerOf(*connector).GetParamString(8).second, L"X");
    EXPECT_EQ(world.master.GetFunctions(), std::vector<std::string>{"RequestRoute2"});
}

// This process plays both machines: A calls B's ID, the router hands the
// request to B as B's keep-alive connection would, and pairs the two.
// Answers A's session (the caller) and B's (the called one).
std::pair<std::shared_ptr<KLSessionInformation>, std::shared_ptr<KLSessionInformation>>
CallThroughTheRouter(kltest::OutgoingSessionWorld& world)
{
    world.master.SetAnswers("RequestRoute2", {{0, kRouteAnswer, {}}});
    world.router.SetCalledMachine(
        [](const std::vector<std::uint8_t>& heard)
        {
            // As the master forwards it to B: B's ID, A's ID, the router.
            std::vector<std::uint8_t> request(heard);
            klhelper::WriteLE32(request.data(), kPartnerID);
            klhelper::WriteLE32(request.data() + 4, kltest::OutgoingSessionWorld::kOwnID);
            std::memcpy(request.data() + 8, "127.0.0.1", 9);
            CreateIncomingRoutedSession(
                klhelper::ByteArrayTuple::Copy(request.data(),
                                               static_cast<std::uint32_t>(request.size())),
                kPartnerID, kltest::OutgoingSessionWorld::kOwnID, PartnerAccessRecord(),
                klhelper::ByteArrayTuple(), klhelper::ByteArrayTuple(), std::nullopt,
                klhelper::ReadLE32(request.data() + 44));
        });
    const auto connector = world.Interface();
    CCreateOutgoingGatewaySession::Create(Connect(L"123456789"), connector);
    EXPECT_EQ(world.AnswerOf(*connector).GetParamString(8).second, L"Success");

    // B announced the incoming session to its interface and desktop.
    EXPECT_TRUE(WaitUntil([&] { return !world.environment.SentOfType(2, 1).empty(); }));
    if (!world.environment.SentOfType(2, 1).empty())
    {
        EXPECT_EQ(world.environment.SentOfType(2, 1)[0].mask, 6U);
    }
    // The partner ID of a session follows what its partner tells later (here
    // both sides are this machine), so each side is told by the ID it was
    // set up with.
    std::shared_ptr<KLSessionInformation> caller;
    std::shared_ptr<KLSessionInformation> called;
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            for (const auto& session : KLSessionInformationManager::GetInstance().GetSessions(-1))
            {
                if (session->setup->initiator && session->partnerID2 == kPartnerID)
                {
                    caller = session;
                }
                if (!session->setup->initiator &&
                    session->partnerID2 == kltest::OutgoingSessionWorld::kOwnID)
                {
                    called = session;
                }
            }
            return caller && called;
        }));
    return {caller, called};
}

TEST(OutgoingSessionTest, MachineACallsMachineBsIdThroughTheRouter)
{
    kltest::OutgoingSessionWorld world;
    const auto sessions = CallThroughTheRouter(world);
    const auto caller = sessions.first;
    const auto called = sessions.second;
    ASSERT_TRUE(caller && called);
    // Each side heard the other's identification: both negotiations began.
    EXPECT_TRUE(WaitUntil([&] { return world.environment.Negotiations().size() == 2; }));

    // A ends the session; the end reaches both.
    caller->setup->sessionControl->CloseSession(7);
    EXPECT_TRUE(WaitUntil([&] { return world.SessionEnded(caller->sessionID); }));
    EXPECT_TRUE(WaitUntil([&] { return world.SessionEnded(called->sessionID); }));
}

// The caller asks for the direct UDP carrier only once its encryption is
// in place: the negotiation's commands travel on the carrier in use, and on
// the UDP carrier a lost one is never sent again.
TEST(OutgoingSessionTest, TheCallerAsksForTheDirectUdpCarrierOnlyAfterItsEncryption)
{
    kltest::LogFileCapture log{klhelper::LogLevelVerbose};
    kltest::OutgoingSessionWorld world;
    world.settings->RegisterProperty(L"useUDP", true, 0x20000012, klhelper::ValueTypeBool);
    const auto sessions = CallThroughTheRouter(world);
    const auto caller = sessions.first;
    ASSERT_TRUE(caller && sessions.second);
    ASSERT_TRUE(WaitUntil([&] { return world.environment.Negotiations().size() == 2; }));
    std::shared_ptr<kltest::FakeNegotiation> negotiation;
    for (const auto& each : world.environment.Negotiations())
    {
        if (each->Mode() == NegotiateEncryptionBase::kModeInitiator)
        {
            negotiation = each;
        }
    }
    ASSERT_NE(negotiation, nullptr);
    const auto transport = caller->setup->remoteSession.lock();
    ASSERT_NE(transport, nullptr);
    const auto onStrand = [&](std::function<void()> work)
    {
        std::promise<void> done;
        transport->GetStrand().Post(
            [&]
            {
                work();
                done.set_value();
            });
        done.get_future().wait();
    };
    const std::string request = "Request new UdpToPartner carrier";
    // The negotiation is made while the partner's identification is being
    // handled on the caller's strand: the first round waits for that
    // handler's end, the second for what it queued.
    onStrand([] {});
    onStrand([] {});
    EXPECT_FALSE(log.Contains(request)) << "requested while the negotiation runs";

    onStrand([&] { negotiation->Finish(true); });
    // (The partner's side, in this process too, logs the same line once it
    // hears the request, so the lines are not counted.)
    EXPECT_TRUE(WaitUntil([&] { return log.Contains(request); })) << log.Text();
    caller->setup->sessionControl->CloseSession(7);
    EXPECT_TRUE(WaitUntil([&] { return world.SessionEnded(caller->sessionID); }));
}

// Invited by the router as soon as they are paired, both machines add a UDP
// carrier to the router beside their TCP one. A priority command then goes
// out over A's, and the router passes it on over B's.
TEST(OutgoingSessionTest, BothMachinesGoOnUdpToTheRouterWhichRelaysPriorityCommandsThere)
{
    kltest::OutgoingSessionWorld world;
    world.settings->SetProperty(L"UDPToRouter", true, true, klhelper::ChangedByLogic);
    kltest::RouterUdpFixture::Options options;
    options.invite = true;
    world.router.EnableUdp(options);
    const auto sessions = CallThroughTheRouter(world);
    const auto caller = sessions.first;
    const auto called = sessions.second;
    ASSERT_TRUE(caller && called);
    const auto callerTransport = caller->setup->remoteSession.lock();
    const auto calledTransport = called->setup->remoteSession.lock();
    ASSERT_TRUE(callerTransport && calledTransport);
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return callerTransport->GetCarrier(klasiolib::CarrierType_UdpToRouter) &&
                   calledTransport->GetCarrier(klasiolib::CarrierType_UdpToRouter) &&
                   world.router.GetUdp()->GetCarriers() == 2;
        }));
    EXPECT_EQ(callerTransport->GetCurrentCarrierType(), klasiolib::CarrierType_Router);
    EXPECT_EQ(caller->setup->carrierControl->DescribeCarriers(), L"Tcp+UDP");
    EXPECT_EQ(called->setup->carrierControl->DescribeCarriers(), L"Tcp+UDP");

    const auto calledUdp = calledTransport->GetCarrier(klasiolib::CarrierType_UdpToRouter);
    const std::uint64_t receivedBefore = calledUdp->GetBytesReceived();
    const std::uint8_t payload[64] = {7};
    klhelper::CCommand priority(kUnknownRoutedType, payload, sizeof(payload));
    priority.SetPieceFlags(klhelper::CCommand::kPieceWhole | klhelper::CCommand::kPiecePriority);
    callerTransport->SendCmd(priority, nullptr, nullptr,
                             klasiolib::CarrierSelector_CurrentCarrierForCommand);
    EXPECT_TRUE(WaitUntil(
        [&] { return world.router.GetRelayed(klasiolib::CarrierType_UdpToRouter).commands == 1; }));
    EXPECT_EQ(world.router.GetRelayed(klasiolib::CarrierType_UdpToRouter).bytes, sizeof(payload));
    EXPECT_TRUE(WaitUntil(
        [&] { return calledUdp->GetBytesReceived() >= receivedBefore + sizeof(payload); }));
}

// The LAN port is fixed: the call runs in a network namespace of its own,
// where this process is both the caller and the called machine.
bool RunsHereOnOwnNetwork()
{
    const std::string name = std::string("OutgoingLanTest.") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    switch (kltest::RunInPrivateNetworkNamespace("KL_OUTGOING_LAN_IN_NAMESPACE", {"-rn"}, name))
    {
        case kltest::NamespaceStep::ChildRan:
        case kltest::NamespaceStep::Unavailable:
            return false;
        case kltest::NamespaceStep::RunHere:
            break;
    }
    EXPECT_TRUE(kltest::RunIp({"link", "set", "lo", "up"}));
    EXPECT_TRUE(kltest::RunIp({"addr", "add", "192.0.2.1/32", "dev", "lo"}));
    return true;
}

TEST(OutgoingLanTest, ACallToAnAddressReachesTheLanListenerAsPartner77)
{
    if (!RunsHereOnOwnNetwork())
    {
        return;
    }
    kltest::OutgoingSessionWorld world;
    world.environment.routerPort = 5938;
    KLSessionInformationManager::GetInstance().CreateLanAcceptServer();
    const auto connector = world.Interface();
    CCreateOutgoingGatewaySession::Create(Connect(L"127.0.0.1"), connector);
    const klhelper::BCommand answer = world.AnswerOf(*connector);
    EXPECT_EQ(answer.GetParamString(8).second, L"Success");
    EXPECT_EQ(answer.GetParamUInt(36).second, 77U);
    EXPECT_EQ(answer.GetParamUInt(27).second, 32U);
    EXPECT_EQ(answer.GetParamUInt(28).second, 32U);
    EXPECT_TRUE(world.master.GetRequests().empty());
    // The called side took the request for remote ID 77 and announced the
    // incoming session to its interface and desktop processes.
    ASSERT_TRUE(WaitUntil([&] { return !world.environment.SentOfType(2, 1).empty(); }));
    EXPECT_EQ(world.environment.SentOfType(2, 1)[0].mask, 6U);
    bool incomingLan = false;
    for (const auto& session : KLSessionInformationManager::GetInstance().GetSessions(-1))
    {
        incomingLan = incomingLan || (session->setup->lan && session->setup->localEndpoint == 77);
    }
    EXPECT_TRUE(incomingLan);
    KLSessionInformationManager::GetInstance().StopLanAcceptServer();
}

}  // namespace outgoingtest
}  // namespace klnetwork
