// A partner's connect request becomes a passive session through the router:
// what the router hears (identification, the waiting-thread request, the
// close reasons), what the interface and desktop processes hear, the
// encryption start by the partner's identification and the single finish.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/bytes/ValueSerialization.h"
#include "core/net/NetworkAddress.h"
#include "core/text/TextConversion.h"
#include "core/wire/CCommand.h"
#include "core/wire/CommandTypes.h"
#include "core/wire/ipc/IpcLinkVocabulary.h"
#include "core/wire/ipc/SessionEndNotice.h"
#include "core/wire/ipc/SessionStartNotice.h"
#include "crypto/deployment/DeploymentDefaults.h"
#include "crypto/legacy/CAESEncryption.h"
#include "network/ipc/IpcNetworkSideServices.h"
#include "network/ipc/IpcServerNeighbours.h"
#include "network/ipc/terminal/OSSessionControlOSX.h"
#include "network/keepalive/channel/IKeepAliveChannelOwner.h"
#include "network/securenetwork/meeting/MeetingInfo.h"
#include "network/securenetwork/neighbours/SessionInformation.h"
#include "network/sessions/CreateIncomingRoutedSession.h"
#include "network/sessions/OSSessionControl.h"
#include "network/sessions/control/SessionControl.h"
#include "network/sessions/datapath/LegacyDataCmdSender.h"
#include "network/sessions/guard/CConnectionGuard.h"
#include "network/sessions/guard/LocalConnectionGuard.h"
#include "network/sessions/members/BCommandClassHandler.h"
#include "network/sessions/members/CClientBandwidthEstimator.h"
#include "network/sessions/members/CarrierControl.h"
#include "network/sessions/members/IPCHandler.h"
#include "network/sessions/registry/IpcSessionAdapter.h"
#include "network/sessions/registry/KLSessionInformationManager.h"
#include "network/sessions/registry/KLSessionInformationMember.h"
#include "network/sessions/registry/SessionSetup.h"
#include "network/sessions/routing/RouterCommandHandlerRelayClient.h"
#include "platform/files/FileDescriptor.h"
#include "settings/classes/ClientSettings.h"
#include "settings/classes/MachineSettings.h"
#include "settings/store/SettingsKeys.h"
#include "tests/network/ipc/IpcServerFixture.h"
#include "tests/network/keepalive/channel/KeepAliveChannelLink.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/NetworkNamespace.h"
#include "tests/support/Polling.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/network/SessionEnvironmentDouble.h"
#include "tests/support/transport/KeepAliveServerFixture.h"
#include "tests/support/transport/RouterFixture.h"
#include "tests/support/transport/RouterUdpFixture.h"
#include "tests/support/transport/StandInCarrier.h"
#include "tests/transport/SessionTestSupport.h"
#include "transport/base/TransportClock.h"
#include "transport/base/TransportSettings.h"
#include "transport/carriers/Carrier.h"
#include "transport/connections/CAcceptServer.h"
#include "transport/sessions/IProcessCommandHandler.h"
#include "transport/sessions/RemoteSession.h"
#include "transport/sessions/RemoteSessionManager.h"
#include "transport/sessions/keepalive/IdentifyRecord.h"

namespace klnetwork
{
namespace incomingtest
{
using kltest::WaitUntil;

constexpr std::uint32_t kOwnID = 424242;
constexpr int kConsoleSession = 501;
constexpr std::uint32_t kVersion2 = 0x10000;

// Counts its end hook, to show that a session finishes once.
class CountingMember : public KLSessionInformationMember
{
public:
    using KLSessionInformationMember::KLSessionInformationMember;
    void OnSessionEnded() override { ++ended; }
    std::atomic<int> ended{0};
};

// Notes when the held-back data is released.
class RecordingDataSender : public LegacyDataCmdSender
{
public:
    using LegacyDataCmdSender::LegacyDataCmdSender;
    void SendAllData() override { ++released; }
    std::atomic<int> released{0};
};

// The machine settings serve as the transport's settings too, so that the
// transport and the sessions see one client ID.
struct TransportSettingsInstalled
{
    kltest::SettingsTestHome home;
    std::shared_ptr<MachineSettings> settings = std::make_shared<MachineSettings>();
    TransportSettingsInstalled() { klasiolib::SetTransportSettings(settings); }
    ~TransportSettingsInstalled()
    {
        klasiolib::CAcceptServer::StopAllAcceptServers();
        klasiolib::CAcceptServer::ReleaseAllAcceptServers();
        for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
        {
            session->EndAllCarriers(false);
        }
        EXPECT_TRUE(WaitUntil(
            [] { return klasiolib::RemoteSessionManager::GetAllRemoteSessions().empty(); }));
        // Handlers already posted may still hold a session for a moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        klasiolib::SetTransportSettings(nullptr);
    }
};

std::uint32_t NewPartnerRange()
{
    static std::atomic<std::uint32_t> next{880000};
    return next.fetch_add(1000) + 1000;
}

struct IncomingWorld
{
    TransportSettingsInstalled installed;
    std::shared_ptr<MachineSettings> settings = installed.settings;
    kltest::SessionEnvironmentDouble environment;
    kltest::KeepAliveServerFixture server;
    kltest::RouterFixture router{server};
    // Partner IDs no other world of this process used: a session is found
    // by its partner, and a record of an earlier world may still be alive
    // for a moment while its transport lets go of it.
    std::uint32_t nextPartner = NewPartnerRange();

    IncomingWorld()
    {
        settings->SetProperty(MachineSettingsKeys::ConnectionProtocol, 8, true,
                              klhelper::ChangedByLogic);
        settings->SetProperty(klhelper::BaseSettingsKeys::ClientID, static_cast<int>(kOwnID), true,
                              klhelper::ChangedByLogic);
        environment.settings = settings;
        environment.routerPort = router.GetPort();
    }
    // Every session of the machine ends before the doubles go away.
    ~IncomingWorld()
    {
        router.DropRoutingSessions();
        const auto outgoing = []
        {
            std::vector<std::shared_ptr<klasiolib::RemoteSession>> found;
            for (const auto& session : klasiolib::RemoteSessionManager::GetAllRemoteSessions())
            {
                if (session->GetDirection() == klasiolib::SessionDirection::Dir_Outgoing)
                {
                    found.push_back(session);
                }
            }
            return found;
        };
        for (const auto& session : outgoing())
        {
            session->EndAllCarriers(false);
        }
        EXPECT_TRUE(WaitUntil([&] { return outgoing().empty(); }));
    }

    // The request as the keep-alive server forwards it (the router is this
    // machine's loopback).
    static klhelper::ByteArrayTuple Request(std::uint32_t partner, std::uint32_t connection)
    {
        std::uint8_t bytes[48] = {};
        klhelper::WriteLE32(bytes, kOwnID);
        klhelper::WriteLE32(bytes + 4, partner);
        std::memcpy(bytes + 8, "127.0.0.1", 9);
        bytes[43] = 3;
        klhelper::WriteLE32(bytes + 44, connection);
        return klhelper::ByteArrayTuple::Copy(bytes, sizeof(bytes));
    }

    std::shared_ptr<KLSessionInformation> SessionOf(std::uint32_t partner)
    {
        for (const auto& session : KLSessionInformationManager::GetInstance().GetSessions(-1))
        {
            if (session->partnerID2 == partner)
            {
                return session;
            }
        }
        return nullptr;
    }

    // A session whose request reached the router (the partner's ID is new).
    std::shared_ptr<KLSessionInformation> Start(std::uint32_t connection = 0x1234)
    {
        // The partner is played on the router's newest session: the one of
        // the session before must be gone.
        EXPECT_TRUE(WaitUntil([&] { return router.LiveRoutingSessions() == 0; }));
        const std::uint32_t partner = ++nextPartner;
        const std::size_t before =
            router.GetRoutingCommands(klhelper::CMD_CONNECTTOWAITINGTHREAD).size();
        CreateIncomingRoutedSession(Request(partner, connection), kOwnID, partner,
                                    PartnerAccessRecord(), klhelper::ByteArrayTuple(),
                                    klhelper::ByteArrayTuple(), std::nullopt, connection);
        auto session = SessionOf(partner);
        if (session && environment.desktopSession != -1)
        {
            EXPECT_TRUE(WaitUntil(
                [&] {
                    return router.GetRoutingCommands(klhelper::CMD_CONNECTTOWAITINGTHREAD).size() >
                           before;
                }));
        }
        return session;
    }

    void PartnerIdentifies(std::uint32_t flags)
    {
        klasiolib::IdentifyRecord record;
        record.clientID = nextPartner;
        record.word3 = 2;
        record.version = 41;
        record.featureFlags = flags;
        // Now and then a command the router fixture sends right after the
        // session's start stays unread; the identification is sent again
        // until the session took one.
        const std::size_t before = environment.Negotiations().size();
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                EXPECT_TRUE(router.SendAsPartner(klasiolib::MakeIdentifyCommand(record)));
                return WaitUntil([&] { return environment.Negotiations().size() > before; },
                                 std::chrono::milliseconds(500));
            }));
    }

    // The router heard this machine's identification (32 bytes, its own ID
    // in word 0, 90583 in word 5), then the request unchanged.
    void ExpectIdentifyThenRequest(const std::vector<std::uint8_t>& request)
    {
        const auto heard = router.GetRoutingCommands();
        ASSERT_GE(heard.size(), 2U);
        EXPECT_EQ(heard[0].type, klhelper::CMD_IDENTIFY);
        ASSERT_EQ(heard[0].payload.size(), 32U);
        EXPECT_EQ(klhelper::ReadLE32(heard[0].payload.data()), kOwnID);
        EXPECT_EQ(klhelper::ReadLE32(heard[0].payload.data() + 20), 90583U);
        EXPECT_EQ(heard[1].type, klhelper::CMD_CONNECTTOWAITINGTHREAD);
        EXPECT_EQ(heard[1].payload, request);
    }

    // The session-ended messages of the session, once the first is there.
    std::size_t EndedMessages(const KLSessionInformation& session)
    {
        WaitUntil([&] { return CountEnded(session) > 0; });
        return CountEnded(session);
    }
    std::size_t CountEnded(const KLSessionInformation& session)
    {
        std::size_t count = 0;
        for (const auto& sent : environment.SentOfType(2, 4))
        {
            count += sent.command.GetParamUInt(252).second == session.sessionID &&
                             sent.command.GetParam(1).Length() == 0
                         ? 1
                         : 0;
        }
        return count;
    }

    // Waits for the session's finish and the reason the router read.
    std::optional<std::uint32_t> ReasonAtRouter(const KLSessionInformation& session,
                                                std::size_t reasonsBefore)
    {
        if (!WaitUntil([&] { return session.setup->sessionControl->IsFinished(); }) ||
            !WaitUntil([&] { return router.GetEndSessionReasons().size() > reasonsBefore; }))
        {
            return std::nullopt;
        }
        return router.GetEndSessionReasons().back();
    }
};

TEST(IncomingRoutedSessionTest, ARequestBecomesAPassiveSessionAnnouncedOnTheConsoleSession)
{
    IncomingWorld world;
    const auto session = world.Start(0x55667788);
    ASSERT_NE(session, nullptr);
    EXPECT_NE(session->sessionID, 0U);
    EXPECT_EQ(session->ownID, kOwnID);
    EXPECT_EQ(session->setup->localEndpoint, kOwnID);
    EXPECT_EQ(session->partnerID, world.nextPartner);
    EXPECT_EQ(session->osSession, kConsoleSession);
    EXPECT_EQ(session->setup->GetConnectionNumber(), 0x55667788U);

    // The router hears the identification first, then the request as it came.
    const auto request = IncomingWorld::Request(world.nextPartner, 0x55667788);
    world.ExpectIdentifyThenRequest(std::vector<std::uint8_t>(request.Data(), request.Data() + 48));

    // The interface and desktop processes of the console user's session hear
    // of it; a routed session names no partner address.
    const auto incoming =
        world.environment.SentOfType(klhelper::sessionstart::kClass, klhelper::sessionstart::kType);
    ASSERT_EQ(incoming.size(), 1U);
    EXPECT_EQ(incoming[0].mask, 6U);
    EXPECT_EQ(incoming[0].osSession, kConsoleSession);
    EXPECT_FALSE(incoming[0].flag);
    const klhelper::BCommand& message = incoming[0].command;
    EXPECT_EQ(message.GetParamUInt(252).second, session->sessionID);
    EXPECT_EQ(message.GetParamUInt(klhelper::sessionstart::kPartner).second, world.nextPartner);
    EXPECT_EQ(message.GetParamUInt(klhelper::sessionstart::kConnectionNumber).second, 0x55667788U);
    EXPECT_EQ(message.GetParam(klhelper::sessionstart::kPartnerAddress).Length(), 0U);
    EXPECT_EQ(message.GetParam(klhelper::sessionstart::kRouteBlock).Length(), 0U);
    EXPECT_EQ(message.GetParam(klhelper::sessionstart::kWarningKinds).Length(), 0U);
    EXPECT_EQ(world.environment.RemoteSessionFlags(),
              (std::vector<std::pair<int, std::uint32_t>>{{kConsoleSession, 1}}));

    // A second request for the same partner is a session of its own.
    const std::uint32_t partner = world.nextPartner;
    CreateIncomingRoutedSession(IncomingWorld::Request(partner, 1), kOwnID, partner,
                                PartnerAccessRecord(), klhelper::ByteArrayTuple(),
                                klhelper::ByteArrayTuple(), std::nullopt, 1);
    const auto sessions = KLSessionInformationManager::GetInstance().GetSessions(kConsoleSession);
    std::size_t forPartner = 0;
    for (const auto& one : sessions)
    {
        forPartner += one->partnerID2 == partner ? 1 : 0;
    }
    EXPECT_EQ(forPartner, 2U);
}

TEST(IncomingRoutedSessionTest, AnInstantSupportSessionsStartNamesItsCodeFlagsAndVerifier)
{
    IncomingWorld world;
    const auto verifier =
        klhelper::ByteArrayTuple::Copy(reinterpret_cast<const std::uint8_t*>("verifier"), 8);
    const auto salt =
        klhelper::ByteArrayTuple::Copy(reinterpret_cast<const std::uint8_t*>("salt"), 4);
    for (const std::uint32_t flags : {0U, 3U})
    {
        SCOPED_TRACE(flags);
        const auto session = KLSessionInformationManager::GetInstance().CreateSession(0);
        session->setup->instantSupport.number = 4711;
        session->setup->instantSupport.passwordVerifier = verifier;
        session->setup->instantSupport.salt = salt;
        session->setup->instantSupportFlags = flags;
        session->setup->sessionControl->StartIncomingSession(
            PartnerAccessRecord(), klhelper::ByteArrayTuple(), std::nullopt);
        // The start registered remote control of the OS session; the end
        // releases it for the tests that follow.
        struct Finish
        {
            KLSessionInformation& session;
            ~Finish()
            {
                session.setup->sessionControl->CloseSession(1);
                EXPECT_TRUE(WaitUntil([&] { return session.setup->sessionControl->IsFinished(); }));
            }
        } finish{*session};
        std::optional<klhelper::BCommand> message;
        for (const auto& sent : world.environment.SentOfType(klhelper::sessionstart::kClass,
                                                             klhelper::sessionstart::kType))
        {
            if (sent.command.GetParamUInt(252).second == session->sessionID)
            {
                message = sent.command;
            }
        }
        ASSERT_TRUE(message);
        if (flags == 0)
        {
            // A plain session carries no instant-support data.
            for (const std::uint8_t absent : {18, 19, 20, 21})
            {
                EXPECT_FALSE(message->HasParam(absent)) << int(absent);
            }
            continue;
        }
        EXPECT_EQ(message->GetParamUInt(klhelper::sessionstart::kSupportSession).second, 4711U);
        EXPECT_EQ(message->GetParamUInt(klhelper::sessionstart::kInstantSupportFlags).second, 3U);
        const auto sentVerifier = message->GetParam(klhelper::sessionstart::kPasswordVerifier);
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(sentVerifier.Data()), sentVerifier.Length()),
            "verifier");
        const auto sentSalt = message->GetParam(klhelper::sessionstart::kPasswordSalt);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(sentSalt.Data()), sentSalt.Length()),
                  "salt");
    }
}

// The channel's neighbours with their real session start: the request the
// keep-alive server pushes goes all the way to the router and to the
// processes of the console user's session.
class SessionStartingNeighbours : public kltest::RecordingChannelNeighbours
{
public:
    void StartPassiveRoutedSession(const klhelper::ByteArrayTuple& request, std::uint32_t ownID,
                                   std::uint32_t partnerID, const PartnerAccessRecord& access,
                                   const klhelper::ByteArrayTuple& sessionControlBlock,
                                   const klhelper::ByteArrayTuple& informationBlock,
                                   std::optional<std::uint32_t> sessionControlValue,
                                   std::uint32_t sessionNumber) override
    {
        KeepAliveChannelNeighbours::StartPassiveRoutedSession(request, ownID, partnerID, access,
                                                              sessionControlBlock, informationBlock,
                                                              sessionControlValue, sessionNumber);
    }
};

class KeepAliveRequestTest : public kltest::IpcServerTest
{
};

TEST_F(KeepAliveRequestTest, APushedRequestReachesTheRouterAndTheConsoleSessionsProcesses)
{
    StartServer();
    auto gui = Registered(2, kConsoleSession);
    auto desktop = Registered(4, kConsoleSession);
    ASSERT_TRUE(gui->SendControl(60));
    ASSERT_TRUE(desktop->SendControl(60));

    IncomingWorld world;
    // The session's messages go through the IPC server to the peers.
    auto environment = GetSessionEnvironment();
    const std::weak_ptr<CInterProcessNetwork> ipc = server;
    environment.sendToProcesses =
        [ipc](klhelper::BCommand& command, std::uint32_t mask, int osSession, bool flag)
    {
        const auto live = ipc.lock();
        return live && live->SendToProcesses(command, mask, osSession, flag);
    };
    SetSessionEnvironment(environment);

    auto starting = std::make_shared<SessionStartingNeighbours>();
    auto owner = std::make_shared<kltest::RecordingChannelOwner>();
    auto client =
        std::make_shared<kltest::ChannelKeepAliveClient>(world.server.GetPort(), starting);
    auto network = std::make_unique<kltest::ClientNetworkFixture>(client);
    SetKeepAliveChannelOwner(owner);
    client->Start();
    ASSERT_TRUE(kltest::WaitForTransport(
        [&] { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateUp; }));

    const std::uint32_t partner = ++world.nextPartner;
    ASSERT_TRUE(world.server.SendRequestConnect(kOwnID, kOwnID, partner, "127.0.0.1", 0x0A0B0C0D));
    std::shared_ptr<KLSessionInformation> session;
    ASSERT_TRUE(WaitUntil([&] { return (session = world.SessionOf(partner)) != nullptr; }));
    EXPECT_NE(session->sessionID, 0U);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return !world.router.GetRoutingCommands(klhelper::CMD_CONNECTTOWAITINGTHREAD).empty();
        }));

    // The request exactly as the keep-alive server pushed it.
    std::vector<std::uint8_t> pushed(48, 0);
    klhelper::WriteLE32(pushed.data(), kOwnID);
    klhelper::WriteLE32(pushed.data() + 4, partner);
    std::memcpy(pushed.data() + 8, "127.0.0.1", 9);
    klhelper::WriteLE32(pushed.data() + 44, 0x0A0B0C0D);
    world.ExpectIdentifyThenRequest(pushed);

    // Both processes of the console user's session hear of the session.
    for (kltest::IpcTestPeer* peer : {gui.get(), desktop.get()})
    {
        const auto incoming = peer->ReceiveUntil(2, 1);
        ASSERT_TRUE(incoming);
        EXPECT_EQ(incoming->GetParamUInt(252).second, session->sessionID);
        EXPECT_EQ(incoming->GetParamUInt(klhelper::sessionstart::kPartner).second, partner);
        EXPECT_EQ(incoming->GetParamUInt(klhelper::sessionstart::kConnectionNumber).second,
                  0x0A0B0C0DU);
    }

    SetKeepAliveChannelOwner(nullptr);
    client->Stop();
    kltest::WaitForTransport(
        [&] { return client->GetState() == klasiolib::KeepAliveSessionOutgoing::StateStopped; });
    network.reset();
}

// While a shared session of the OS session is still connected its desktop
// and interface keep their session flag; once none is, the flag takes the
// value and the desktop process is told to end.
TEST_F(KeepAliveRequestTest, TheDesktopSessionFlagWaitsForTheLastConnectedSharedSession)
{
    StartServer();
    auto gui = Registered(2, kConsoleSession);
    auto desktop = Registered(4, kConsoleSession);
    auto otherDesktop = Registered(4, kConsoleSession + 1);
    IncomingWorld world;
    const auto session = world.Start();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(
        WaitUntil([&] { return KLSessionInformationManager::IsSessionConnected(*session); }));

    OSSessionControlOSX::Sources sources;
    sources.ipcServer = [this] { return server; };
    OSSessionControlOSX control(sources);
    const auto flags = [this]
    {
        std::vector<std::pair<int, bool>> found;
        for (const auto& connector : server->GetProcessConnectors())
        {
            if (connector->GetUserID() == kConsoleSession)
            {
                found.emplace_back(connector->GetProcessType(), connector->IsSessionActive());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    // What reached a desktop, shown by the answer to a later request.
    const auto toldToEnd = [](kltest::IpcTestPeer& peer)
    {
        EXPECT_TRUE(peer.SendControl(64));
        EXPECT_TRUE(peer.ReceiveUntil(1, 64));
        bool found = false;
        for (const klhelper::BCommand& arrived : peer.Arrived())
        {
            found = found ||
                    (arrived.GetCommandType() == klhelper::ipclink::Control_TerminateProcess &&
                     arrived.GetParamUChar(klhelper::BCommand::kParamCommandClass).second == 1);
        }
        peer.ClearArrived();
        return found;
    };

    session->interfaceTarget = IPCHandler::kMaskDesktop;
    control.UpdateDesktopSessionFlag(kConsoleSession, 1);
    EXPECT_FALSE(toldToEnd(*desktop));
    EXPECT_EQ(flags(), (std::vector<std::pair<int, bool>>{{2, false}, {4, false}}));

    // The session is no longer shared: nothing holds the flag back.
    session->interfaceTarget = IPCHandler::kMaskInterface;
    control.UpdateDesktopSessionFlag(kConsoleSession, 1);
    EXPECT_EQ(flags(), (std::vector<std::pair<int, bool>>{{2, true}, {4, true}}));
    EXPECT_TRUE(toldToEnd(*desktop));
    EXPECT_FALSE(toldToEnd(*otherDesktop));
    control.UpdateDesktopSessionFlag(kConsoleSession, 0);
    EXPECT_EQ(flags(), (std::vector<std::pair<int, bool>>{{2, false}, {4, false}}));
}

TEST(IncomingRoutedSessionTest, WithoutAnOSSessionItClosesWithSevenAndTellsNoProcess)
{
    IncomingWorld world;
    world.environment.desktopSession = -1;
    // The session may be gone as soon as it finished: its finish is seen in
    // the registry's report of the last finished session.
    world.Start();
    EXPECT_TRUE(WaitUntil([&] { return !world.environment.LastSessionTerminated().empty(); }));
    EXPECT_EQ(world.environment.LastSessionTerminated().front(), -1);
    // No process heard of it, neither its start nor its end: a session of
    // no OS session would otherwise tell the processes of every one.
    EXPECT_TRUE(world.environment.AllSent().empty());
    EXPECT_TRUE(world.environment.RemoteSessionFlags().empty());
}

TEST(IncomingRoutedSessionTest, ThePartnersFlagsPickTheNegotiationAndItsResultReleasesOrCloses)
{
    IncomingWorld world;
    struct Case
    {
        std::uint32_t flags;
        int version;
        bool success;
    };
    const Case cases[] = {
        {0x000161D7, 2, true}, {0x000061D7, 1, true}, {kVersion2, 2, false}, {0, 1, false}};
    for (const Case& c : cases)
    {
        const auto session = world.Start();
        ASSERT_NE(session, nullptr);
        auto data = std::make_shared<RecordingDataSender>(*session);
        session->setup->legacyDataSender = data;
        world.PartnerIdentifies(c.flags);
        const auto negotiation = world.environment.Negotiations().back();
        EXPECT_EQ(negotiation->version, c.version) << std::hex << c.flags;
        // The passive side answers; it does not start the negotiation.
        EXPECT_EQ(negotiation->Mode(), NegotiateEncryptionBase::kModeResponder);
        EXPECT_FALSE(negotiation->started);
        EXPECT_EQ(session->setup->partnerVersion, 41U);

        const std::size_t reasons = world.router.GetEndSessionReasons().size();
        const auto transport = session->setup->remoteSession.lock();
        ASSERT_NE(transport, nullptr);
        transport->GetStrand().Post([negotiation, c] { negotiation->Finish(c.success); });
        if (c.success)
        {
            EXPECT_TRUE(WaitUntil([&] { return data->released == 1; }));
            EXPECT_FALSE(session->setup->sessionControl->IsClosing());
            session->setup->sessionControl->CloseSession(1);
            EXPECT_EQ(world.ReasonAtRouter(*session, reasons), 1U);
            continue;
        }
        EXPECT_EQ(world.ReasonAtRouter(*session, reasons), 24U) << std::hex << c.flags;
        EXPECT_EQ(data->released, 0);
    }
}

TEST(IncomingRoutedSessionTest, ANegotiationEndingAfterTheDefaultCarrierNeitherReleasesNorCloses)
{
    IncomingWorld world;
    for (const bool success : {true, false})
    {
        const auto session = world.Start();
        ASSERT_NE(session, nullptr);
        auto data = std::make_shared<RecordingDataSender>(*session);
        session->setup->legacyDataSender = data;
        world.PartnerIdentifies(kVersion2);
        const auto negotiation = world.environment.Negotiations().back();
        const auto transport = session->setup->remoteSession.lock();
        ASSERT_NE(transport, nullptr);
        // The transport ends its carrier on its own, the session control
        // has not been asked to close.
        transport->EndAllCarriers(false);
        ASSERT_TRUE(WaitUntil([&] { return transport->IsDefaultCarrierEnding(); }));
        const std::size_t reasons = world.router.GetEndSessionReasons().size();
        std::atomic<bool> done{false};
        transport->GetStrand().Post(
            [negotiation, success, &done]
            {
                negotiation->Finish(success);
                done = true;
            });
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        EXPECT_EQ(data->released, 0);
        EXPECT_FALSE(session->setup->sessionControl->IsClosing());
        EXPECT_EQ(world.router.GetEndSessionReasons().size(), reasons);
    }
}

// The partner's first bandwidth test gives the default carrier the
// session's estimator, which reports the figures of this session.
TEST(IncomingRoutedSessionTest, ABandwidthTestGivesTheCarrierTheSessionsEstimator)
{
    IncomingWorld world;
    const auto session = world.Start();
    ASSERT_NE(session, nullptr);
    world.PartnerIdentifies(kVersion2);
    const auto transport = session->setup->remoteSession.lock();
    ASSERT_NE(transport, nullptr);
    const auto carrier = transport->GetCarrier(klasiolib::CarrierType_Router);
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->GetBandwidthEstimator(), nullptr);
    EXPECT_TRUE(world.router.SendAsPartner(klhelper::CCommand(klhelper::CMD_BANDWIDTH_TEST)));
    EXPECT_TRUE(WaitUntil(
        [&] {
            return dynamic_cast<CClientBandwidthEstimator*>(carrier->GetBandwidthEstimator()) !=
                   nullptr;
        }));
}

TEST(IncomingRoutedSessionTest, CloseReasonsAsTheRouterReadsThem)
{
    IncomingWorld world;
    struct Case
    {
        const char* what;
        std::function<void(KLSessionInformation&)> close;
        std::uint32_t reason;
    };
    auto interfaceClose = [](std::optional<std::uint32_t> kind)
    {
        return [kind](KLSessionInformation& session)
        {
            klhelper::BCommand close(4, 2, nullptr);
            if (kind)
            {
                close.AddParamUInt(6, *kind);
            }
            FindRegisteredSession(session.sessionID)->HandleIpcCommand(2, close, nullptr);
        };
    };
    const Case cases[] = {
        {"interface kind 1", interfaceClose(1), 26},
        {"interface kind 2", interfaceClose(2), 25},
        {"interface kind 3", interfaceClose(3), 28},
        {"interface kind 7", interfaceClose(7), 1},
        {"interface without kind", interfaceClose(std::nullopt), 1},
        {"partner's CMD_DATA2",
         [&world](KLSessionInformation&)
         {
             const std::uint8_t payload[4] = {4, 0, 0, 0};
             world.router.SendAsPartner(
                 klhelper::CCommand(klhelper::CMD_DATA2, payload, sizeof(payload)));
         },
         0},
        {"interface link broken",
         [](KLSessionInformation& session)
         {
             KLSessionInformationManager::GetInstance()
                 .GetOSSessionControl()
                 ->TerminateWindowsSession(session.osSession, 12);
         },
         12},
        {"console switch to another OS session",
         [](KLSessionInformation& session)
         {
             KLSessionInformationManager::GetInstance().GetOSSessionControl()->SwitchDesktopSession(
                 session.osSession + 1, true);
         },
         8},
        {"offline",
         [](KLSessionInformation&)
         { KLSessionInformationManager::GetInstance().CloseAllSessions(10); },
         10},
        {"shutdown",
         [](KLSessionInformation&)
         { KLSessionInformationManager::GetInstance().CloseAllSessions(9); },
         9},
    };
    for (const Case& c : cases)
    {
        const auto session = world.Start();
        ASSERT_NE(session, nullptr);
        world.PartnerIdentifies(kVersion2);
        const std::size_t reasons = world.router.GetEndSessionReasons().size();
        c.close(*session);
        EXPECT_EQ(world.ReasonAtRouter(*session, reasons), c.reason) << c.what;
        EXPECT_EQ(world.EndedMessages(*session), 1U) << c.what;
    }
}

TEST(IncomingRoutedSessionTest, TheConnectionGuardMarksRemoteControlOfAHostingOSSession)
{
    IncomingWorld world;
    const auto guard = CConnectionGuard::GetInstance();
    const std::int32_t before = guard->IncomingRemoteControlCount(kConsoleSession);
    auto incomingOf = [&](const KLSessionInformation& session)
    {
        std::optional<klhelper::BCommand> found;
        for (const auto& sent : world.environment.SentOfType(klhelper::sessionstart::kClass,
                                                             klhelper::sessionstart::kType))
        {
            if (sent.command.GetParamUInt(252).second == session.sessionID)
            {
                found = sent.command;
            }
        }
        return found;
    };

    // Remote control of the console session is registered as it starts.
    const auto first = world.Start();
    ASSERT_NE(first, nullptr);
    world.PartnerIdentifies(kVersion2);
    const auto plain = incomingOf(*first);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->HasParam(13));
    EXPECT_EQ(guard->IncomingRemoteControlCount(kConsoleSession), before + 1);
    first->setup->sessionControl->CloseSession(1);
    ASSERT_TRUE(WaitUntil([&] { return first->setup->sessionControl->IsFinished(); }));
    // Its end releases the registration (the members hear of the end just
    // after the session counts as finished).
    EXPECT_TRUE(
        WaitUntil([&] { return guard->IncomingRemoteControlCount(kConsoleSession) == before; }));

    // While the OS session hosts a meeting the session still starts, and the
    // interface is told.
    if (before == 0)
    {
        GuardTicket host;
        auto meeting = klhelper::MeetingIdentifier(L"m4711");
        ASSERT_TRUE(guard->TrySetHostMeeting(kConsoleSession, host, meeting));
        const auto second = world.Start();
        ASSERT_NE(second, nullptr);
        world.PartnerIdentifies(kVersion2);
        const auto marked = incomingOf(*second);
        ASSERT_TRUE(marked);
        EXPECT_EQ(marked->GetParamUInt(klhelper::sessionstart::kRemoteControlRefused).second, 1U);
        EXPECT_EQ(guard->IncomingRemoteControlCount(kConsoleSession), 0);
        guard->Release(kConsoleSession, host);
        second->setup->sessionControl->CloseSession(1);
        ASSERT_TRUE(WaitUntil([&] { return second->setup->sessionControl->IsFinished(); }));
    }

    // A meeting session that may not become the video call tells the
    // interface status 10, then closes with 17.
    const auto third = world.Start();
    ASSERT_NE(third, nullptr);
    world.PartnerIdentifies(kVersion2);
    third->meetingInfo = std::make_shared<MeetingInfo>(*third);
    const std::size_t reasons = world.router.GetEndSessionReasons().size();
    third->setup->localConnectionGuard->PromoteToVideoCall();
    EXPECT_EQ(world.ReasonAtRouter(*third, reasons), 17U);
    EXPECT_EQ(world.EndedMessages(*third), 1U);
    std::vector<std::pair<int, std::uint32_t>> order;
    for (const auto& sent : world.environment.AllSent())
    {
        if (sent.command.GetParamUInt(252).second == third->sessionID &&
            (sent.command.GetCommandType() == 18 || sent.command.GetCommandType() == 4))
        {
            order.emplace_back(sent.command.GetCommandType(), sent.command.GetParamUInt(1).second);
        }
    }
    ASSERT_GE(order.size(), 2U);
    EXPECT_EQ(order[0], std::make_pair(18, 10U));
    EXPECT_EQ(order[1].first, 4);
}

TEST(IncomingRoutedSessionTest, TheSessionTimeOutClosesWithSixAndTellsTheInterface)
{
    IncomingWorld world;
    const auto session = world.Start();
    ASSERT_NE(session, nullptr);
    world.PartnerIdentifies(kVersion2);
    // The partner's session mode brings the maximum duration.
    std::uint8_t mode[28] = {};
    klhelper::WriteLE32(mode, 60);
    const std::size_t timers = world.environment.TimerCount();
    ASSERT_TRUE(world.router.SendAsPartner(
        klhelper::CCommand(klhelper::CMD_SESSIONMODE, mode, sizeof(mode))));
    ASSERT_TRUE(WaitUntil([&] { return world.environment.TimerCount() > timers; }));
    EXPECT_EQ(world.environment.TimerDelay(timers), std::chrono::seconds(60));

    const std::size_t reasons = world.router.GetEndSessionReasons().size();
    world.environment.FireTimer(timers);
    EXPECT_EQ(world.ReasonAtRouter(*session, reasons), 6U);
    bool statusSeen = false;
    for (const auto& sent : world.environment.SentOfType(1, 7))
    {
        statusSeen |= sent.command.GetParamString(1).second == L"IDS_STATUS_TIMEDOUT" &&
                      sent.command.GetParamUInt(2).second == 2 && sent.mask == 2 &&
                      sent.osSession == kConsoleSession;
    }
    EXPECT_TRUE(statusSeen);
    EXPECT_EQ(world.environment.MessageBoxes(),
              (std::vector<std::pair<std::wstring, std::wstring>>{
                  {L"IDS_STATUS_TIMEDOUT_TITLE", L"IDS_STATUS_TIMEDOUT"}}));
}

TEST(IncomingRoutedSessionTest, ATransportEndRacingACloseFinishesOnce)
{
    IncomingWorld world;
    for (int round = 0; round < 5; ++round)
    {
        const auto session = world.Start();
        ASSERT_NE(session, nullptr);
        world.PartnerIdentifies(kVersion2);
        auto counting = std::make_shared<CountingMember>(*session);
        session->setup->members.push_back(counting);
        // The transport ends its carriers at once while the close asks it to
        // end them with a reason.
        const auto transport = session->setup->remoteSession.lock();
        ASSERT_NE(transport, nullptr);
        transport->EndAllCarriers(false);
        session->setup->sessionControl->CloseSession(1);
        ASSERT_TRUE(WaitUntil([&] { return session->setup->sessionControl->IsFinished(); }));
        // Whatever else the transport still reports comes on its strand.
        {
            std::atomic<bool> drained{false};
            transport->GetStrand().Post([&] { drained = true; });
            ASSERT_TRUE(WaitUntil([&] { return drained.load(); }));
        }
        session->setup->sessionControl->FinishSession();
        EXPECT_EQ(world.EndedMessages(*session), 1U);
        EXPECT_EQ(counting->ended, 1);
        const auto ended = world.environment.SentOfType(2, 4).back().command;
        // Which came first decides whether this side asked to close.
        EXPECT_LE(ended.GetParamUChar(klhelper::sessionend::kParamClosedHere).second, 1);
        EXPECT_EQ(ended.GetParamUChar(klhelper::sessionend::kParamLan).second, 0);
        EXPECT_EQ(ended.GetParamUInt(klhelper::ipclink::ParamSenderType).second, 1U);
    }
}

TEST(IncomingRoutedSessionTest, ACarrierWaitingForItsReconnectAnnouncesStateOneAndBackZero)
{
    IncomingWorld world;
    const auto session = world.Start();
    ASSERT_NE(session, nullptr);
    const auto transport = session->setup->remoteSession.lock();
    ASSERT_NE(transport, nullptr);
    for (const bool lost : {true, false})
    {
        std::atomic<bool> done{false};
        transport->GetStrand().Post(
            [&]
            {
                if (lost)
                {
                    transport->GetHandler().CarrierConnectionLost();
                }
                else
                {
                    transport->GetHandler().CarrierReconnected();
                }
                done = true;
            });
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    }
    const auto notices = world.environment.SentOfType(2, 16);
    ASSERT_EQ(notices.size(), 2U);
    for (std::size_t index = 0; index < notices.size(); ++index)
    {
        EXPECT_EQ(notices[index].mask, 6U);
        EXPECT_TRUE(notices[index].flag);
        EXPECT_EQ(notices[index].osSession, kConsoleSession);
        EXPECT_EQ(notices[index].command.GetParamUChar(1).second, index == 0 ? 1 : 0);
        EXPECT_EQ(notices[index].command.GetParam(2).Length(), 8U);
    }
}

// The other members see the session's carriers through the carrier
// control: the router's TCP carrier in use, "+UDP" beside a UDP carrier to
// the router, and the other main carrier in brackets.
TEST(IncomingRoutedSessionTest, TheCarrierControlDescribesTheCarriersOfTheSession)
{
    IncomingWorld world;
    const auto session = world.Start();
    ASSERT_NE(session, nullptr);
    const auto transport = session->setup->remoteSession.lock();
    ASSERT_NE(transport, nullptr);
    const CarrierControl& control = *session->setup->carrierControl;
    ASSERT_TRUE(WaitUntil([&] { return control.GetCurrentCarrierType() == 1; }));
    ASSERT_NE(control.GetCarrier(1), nullptr);
    EXPECT_EQ(control.GetCarrier(1000), control.GetCarrier(1));
    EXPECT_EQ(control.GetCarrier(3), nullptr);
    EXPECT_EQ(control.DescribeCarriers(), L"Tcp");

    // Stand-ins hold their session: they end before the test does, or the
    // session's record would outlive it.
    std::vector<std::shared_ptr<kltest::StandInCarrier>> standIns;
    const auto addCarrier = [&](klasiolib::CarrierType slot)
    {
        standIns.push_back(kltest::StandInCarrier::Create(transport, slot));
        kltest::RunOnStrand(*transport,
                            [&] { transport->GetCarrierContainer().AddCarrier(standIns.back()); });
    };
    addCarrier(klasiolib::CarrierType_UdpToRouter);
    EXPECT_EQ(control.DescribeCarriers(), L"Tcp+UDP");
    addCarrier(klasiolib::CarrierType_UdpToPartner);
    EXPECT_EQ(control.DescribeCarriers(), L"Tcp+UDP (UDP)");
    kltest::RunOnStrand(*transport,
                        [&]
                        {
                            for (const auto& standIn : standIns)
                            {
                                standIn->EndCarrier(true, nullptr);
                            }
                        });
    EXPECT_TRUE(WaitUntil([&] { return !control.GetCarrier(2) && !control.GetCarrier(3); }));
    EXPECT_EQ(control.DescribeCarriers(), L"Tcp");
    standIns.clear();

    const std::wstring names[] = {L"Tcp", L"Http", L"HttpFast", L"UDP", L"Port443", L"???"};
    for (int kind = 0; kind < 6; ++kind)
    {
        EXPECT_EQ(CarrierKindName(kind), names[kind]);
    }
}

// The router invites the session onto UDP to it: the client's responses
// reach the router's UDP socket with the echo and the padding, every two
// seconds of the session's clock until the router answers one, and the
// answer gives the session a UDP carrier beside its TCP one ("Tcp+UDP");
// unanswered, the client gives up after six responses and the session stays
// on TCP alone.
TEST(IncomingRoutedSessionTest, TheRoutersInvitationAddsAUdpCarrierToTheRouter)
{
    struct Case
    {
        const char* name;
        std::size_t unanswered;
        std::vector<std::size_t> lengths;
        bool carrier;
    };
    const Case cases[] = {
        {"the first response answered", 0, {1008}, true},
        {"two responses left unanswered", 2, {1008, 1008, 1008}, true},
        {"none answered", 6, {1008, 1008, 1008, 448, 448, 448}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(0));
        IncomingWorld world;
        world.settings->SetProperty(L"UDPToRouter", true, true, klhelper::ChangedByLogic);
        kltest::RouterUdpFixture::Options options;
        options.unansweredResponses = c.unanswered;
        world.router.EnableUdp(options);
        const auto session = world.Start();
        ASSERT_NE(session, nullptr);
        world.PartnerIdentifies(kVersion2);
        const CarrierControl& control = *session->setup->carrierControl;
        ASSERT_TRUE(WaitUntil([&] { return control.GetCurrentCarrierType() == 1; }));

        kltest::RouterUdpRecord invitation;
        invitation.state = kltest::RouterUdpRecord::InitByRouter;
        ASSERT_TRUE(world.router.SendAsPartner(invitation.ToCommand()));
        const kltest::RouterUdpFixture& udp = *world.router.GetUdp();
        std::vector<std::size_t> lengths;
        for (std::size_t index = 0; index < c.lengths.size(); ++index)
        {
            if (index > 0)
            {
                klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
            }
            ASSERT_TRUE(WaitUntil([&] { return udp.GetResponses().size() > index; }));
            const auto response = udp.GetResponses()[index];
            EXPECT_TRUE(response.Good()) << index;
            lengths.push_back(response.length);
        }
        EXPECT_EQ(lengths, c.lengths);
        ASSERT_EQ(udp.GetRequests().size(), 1U);
        if (c.carrier)
        {
            EXPECT_TRUE(WaitUntil([&] { return control.DescribeCarriers() == L"Tcp+UDP"; }))
                << klhelper::WStringToUtf8(control.DescribeCarriers());
            EXPECT_TRUE(WaitUntil([&] { return udp.GetCarriers() == 1; }));
            EXPECT_EQ(control.GetCurrentCarrierType(), 1U);
            continue;
        }
        kltest::LogFileCapture log(klhelper::LogLevelInfo);
        klasiolib::TransportClock::AdvanceForTests(std::chrono::seconds(2));
        EXPECT_TRUE(log.WaitForLine("UDP: timeout waiting for ACK (final)"));
        EXPECT_TRUE(log.WaitForLine("UDP: create udp connection was not successful"));
        EXPECT_EQ(udp.GetResponses().size(), c.lengths.size());
        EXPECT_EQ(udp.GetCarriers(), 0U);
        EXPECT_EQ(control.DescribeCarriers(), L"Tcp");
    }
}

// A relay of the client takes a router command only when it is addressed
// to this machine's own ID: not one addressed to the partner's stand-in ID 5.
class VisibleRelay : public RouterCommandHandlerRelayClient
{
public:
    using RouterCommandHandlerRelayClient::IsForMe;
    using RouterCommandHandlerRelayClient::RouterCommandHandlerRelayClient;
};

TEST(IncomingRoutedSessionTest, TheClientRelayTakesOnlyCommandsForTheOwnID)
{
    IncomingWorld world;
    const auto session = world.Start();
    ASSERT_NE(session, nullptr);
    const auto transport = session->setup->remoteSession.lock();
    ASSERT_NE(transport, nullptr);
    VisibleRelay relay(transport->GetHandler());
    struct Case
    {
        std::uint32_t target;
        std::uint32_t sender;
        bool mine;
    };
    const Case cases[] = {
        {kOwnID, 1, true},
        {kOwnID, session->partnerID, true},
        {5, transport->GetClientID(), false},
        {5, session->partnerID, false},
        {kOwnID + 1, 1, false},
        {0, 0, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(relay.IsForMe(c.target, c.sender), c.mine) << c.target << " " << c.sender;
    }
    // The factory makes that relay.
    RouterCommandHandlerRelayFactoryClient factory;
    const auto made = factory.CreateRelay(transport->GetHandler());
    EXPECT_NE(dynamic_cast<RouterCommandHandlerRelayClient*>(made.get()), nullptr);
}

// The listening sockets on the LAN port, as the kernel lists them.
std::vector<std::string> LanListeners()
{
    std::vector<std::string> lines;
    FILE* pipe = ::popen("ss -ltnH 'sport = :5938' 2>/dev/null", "r");
    if (!pipe)
    {
        return lines;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
    {
        lines.emplace_back(buffer);
    }
    ::pclose(pipe);
    return lines;
}

klhelper::CCommand LanIdentify(std::uint32_t partner, std::uint32_t version)
{
    klasiolib::IdentifyRecord record;
    record.clientID = partner;
    record.word3 = 2;
    record.version = version;
    return klasiolib::MakeIdentifyCommand(record);
}

klhelper::CCommand LanRequest(std::uint32_t partner, std::uint32_t remote)
{
    std::uint8_t bytes[48] = {};
    klhelper::WriteLE32(bytes, partner);
    klhelper::WriteLE32(bytes + 4, remote);
    klhelper::WriteLE32(bytes + 44, 0xABCD);
    return klhelper::CCommand(klhelper::CMD_REQUESTCONNECT, bytes, sizeof(bytes));
}

// The LAN port is fixed, so each LAN case runs in a network namespace of its
// own: tests of another checkout on this machine cannot take its
// connections. Where no namespace can be made the case runs on the
// machine's network. False in the parent, whose child ran the case.
bool RunsHereOnOwnNetwork()
{
    const std::string name = std::string("LanSessionTest.") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    switch (kltest::RunInPrivateNetworkNamespace("KL_LAN_TEST_IN_NAMESPACE", {"-rn"}, name))
    {
        case kltest::NamespaceStep::ChildRan:
            return false;
        case kltest::NamespaceStep::Unavailable:
            return true;
        case kltest::NamespaceStep::RunHere:
            break;
    }
    // Loopback up, and an address beside it: the transport's resolver
    // refuses to work on a loopback-only network.
    EXPECT_TRUE(kltest::RunIp({"link", "set", "lo", "up"}));
    EXPECT_TRUE(kltest::RunIp({"addr", "add", "192.0.2.1/32", "dev", "lo"}));
    return true;
}

// The LAN accept server listens on every address while it runs; twice
// asked, it runs once.
struct LanWorld : IncomingWorld
{
    LanWorld()
    {
        KLSessionInformationManager::GetInstance().CreateLanAcceptServer();
        KLSessionInformationManager::GetInstance().CreateLanAcceptServer();
    }
    ~LanWorld() { KLSessionInformationManager::GetInstance().StopLanAcceptServer(); }
};

TEST(LanSessionTest, TheLanPortIsOpenOnAllAddressesOnlyWhileTheServerRuns)
{
    if (!RunsHereOnOwnNetwork())
    {
        return;
    }
    {
        LanWorld world;
        ASSERT_TRUE(KLSessionInformationManager::GetInstance().IsLanAcceptServerRunning());
        const auto listeners = LanListeners();
        ASSERT_EQ(listeners.size(), 1U);
        EXPECT_NE(listeners[0].find("0.0.0.0:5938"), std::string::npos) << listeners[0];
    }
    EXPECT_TRUE(WaitUntil([] { return LanListeners().empty(); }));
}

// While another program holds the LAN port, the settings that the interface
// shows name it; once the server listens, or LAN connections are switched
// off, they name none.
TEST(LanSessionTest, ATakenLanPortIsNamedInTheSettingsUntilTheServerListens)
{
    if (!RunsHereOnOwnNetwork())
    {
        return;
    }
    IncomingWorld world;
    KLSessionInformationManager& manager = KLSessionInformationManager::GetInstance();
    {
        const klplatform::FileDescriptor holder(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(holder.IsValid());
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(5938);
        ASSERT_EQ(
            ::bind(holder.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(holder.Get(), 1), 0);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            manager.CreateLanAcceptServer();
            EXPECT_FALSE(manager.IsLanAcceptServerRunning());
            EXPECT_EQ(world.settings->GetInt(klclientbase::kLanPortInUseKey), 5938);
            manager.StopLanAcceptServer();
            EXPECT_EQ(world.settings->GetInt(klclientbase::kLanPortInUseKey), 0);
        }
        manager.CreateLanAcceptServer();
    }
    manager.CreateLanAcceptServer();
    EXPECT_TRUE(manager.IsLanAcceptServerRunning());
    EXPECT_EQ(world.settings->GetInt(klclientbase::kLanPortInUseKey), 0);
    manager.StopLanAcceptServer();
}

// The machine settings open the LAN port while incoming LAN connections are
// allowed (or the machine is LAN-only) and close it otherwise.
TEST(LanSessionTest, TheSettingsKeepTheLanPortOpenWhileIncomingLanConnectionsAreAllowed)
{
    if (!RunsHereOnOwnNetwork())
    {
        return;
    }
    IncomingWorld world;
    world.settings->SetNetworkSideServices(std::make_shared<IpcNetworkSideServices>(
        std::weak_ptr<CInterProcessNetwork>(), std::make_shared<IpcServerNeighbours>()));
    world.settings->ConnectNetworkHandlers();
    struct Case
    {
        bool directLan;
        bool lanOnly;
        bool open;
    };
    const Case cases[] = {
        {true, false, true}, {false, false, false}, {false, true, true},
        {true, true, true},  {false, false, false},
    };
    for (const Case& c : cases)
    {
        world.settings->SetProperty(MachineSettingsClientKeys::General_DirectLAN, c.directLan, true,
                                    klhelper::ChangedByUser);
        world.settings->SetProperty(MachineSettingsClientKeys::LanOnly, c.lanOnly, true,
                                    klhelper::ChangedByUser);
        EXPECT_EQ(KLSessionInformationManager::GetInstance().IsLanAcceptServerRunning(), c.open)
            << c.directLan << c.lanOnly;
        if (c.open)
        {
            const auto listeners = LanListeners();
            ASSERT_EQ(listeners.size(), 1U) << c.directLan << c.lanOnly;
            EXPECT_NE(listeners[0].find("0.0.0.0:5938"), std::string::npos) << listeners[0];
        }
        else
        {
            EXPECT_TRUE(WaitUntil([] { return LanListeners().empty(); }));
        }
    }
}

TEST(LanSessionTest, APartnerAbove32GetsTheLanCipherAndAnIncomingSessionWithItsAddress)
{
    if (!RunsHereOnOwnNetwork())
    {
        return;
    }
    LanWorld world;
    constexpr std::uint32_t kPartner = 991001;
    ASSERT_TRUE(world.router.ConnectAsLanPartner(5938));
    ASSERT_TRUE(world.router.SendAsLanPartner(LanIdentify(kPartner, 33)));
    // A request for another remote ID is refused, the one for 77 starts.
    ASSERT_TRUE(world.router.SendAsLanPartner(LanRequest(kPartner, 78)));
    ASSERT_TRUE(world.router.SendAsLanPartner(LanRequest(kPartner, 77)));
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            return world.environment
                       .SentOfType(klhelper::sessionstart::kClass, klhelper::sessionstart::kType)
                       .size() == 1;
        }));

    ASSERT_TRUE(WaitUntil([&] { return !world.router.GetRoutingCommands().empty(); }));
    const auto heard = world.router.GetRoutingCommands();
    EXPECT_EQ(heard[0].type, klhelper::CMD_IDENTIFY);
    EXPECT_EQ(klhelper::ReadLE32(heard[0].payload.data()), kOwnID);

    const auto message = world.environment.SentOfType(klhelper::sessionstart::kClass,
                                                      klhelper::sessionstart::kType)[0];
    EXPECT_EQ(message.mask, 6U);
    EXPECT_EQ(message.command.GetParamUInt(klhelper::sessionstart::kPartner).second, kPartner);
    EXPECT_EQ(message.command.GetParamUInt(klhelper::sessionstart::kConnectionNumber).second,
              0xABCDU);
    const auto address = message.command.GetParamUInt(klhelper::sessionstart::kPartnerAddress);
    ASSERT_EQ(address.first, 4U);
    EXPECT_EQ(klhelper::IPToString(address.second), L"127.0.0.1");

    const auto session = world.SessionOf(kPartner);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->setup->lan);
    EXPECT_EQ(session->setup->localEndpoint, 77U);
    EXPECT_EQ(session->encryptionStatus, 1);
    ASSERT_NE(session->sessionEncryption, nullptr);
    std::uint8_t key[64] = {};
    std::uint32_t length = sizeof(key);
    ASSERT_TRUE(session->sessionEncryption->GetEncryptionKey(key, length));
    const auto expected = klhelper::DeploymentDefaults::LanSessionKey();
    EXPECT_EQ(std::vector<std::uint8_t>(key, key + length),
              std::vector<std::uint8_t>(expected.Data(), expected.Data() + expected.Length()));
    EXPECT_TRUE(world.environment.Negotiations().empty());
}

TEST(LanSessionTest, APartnerOfVersion32IsRefusedAndTheSessionCloses)
{
    if (!RunsHereOnOwnNetwork())
    {
        return;
    }
    LanWorld world;
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    ASSERT_TRUE(world.router.ConnectAsLanPartner(5938));
    // A partner this old has no session ID, so the transport cannot carry
    // the reason: the session closes without CMD_ENDSESSION.
    // Now and then the first command after the connect stays unread on the
    // machine's side (see PartnerIdentifies): it is sent again until taken.
    EXPECT_TRUE(WaitUntil(
        [&]
        {
            // The connection may be closing already after a slow first round.
            world.router.SendAsLanPartner(LanIdentify(991002, 32));
            return log.WaitForLine(
                "EncryptLANConnection(): EncryptLANConnection: remote "
                "version too low",
                std::chrono::milliseconds(500));
        }));
    std::shared_ptr<KLSessionInformation> session;
    ASSERT_TRUE(WaitUntil(
        [&]
        {
            session = world.SessionOf(991002);
            return session == nullptr || session->setup->sessionControl->IsFinished();
        }));
    if (session)
    {
        EXPECT_TRUE(session->setup->sessionControl->IsClosing());
        EXPECT_EQ(session->sessionEncryption, nullptr);
    }
    EXPECT_TRUE(
        world.environment.SentOfType(klhelper::sessionstart::kClass, klhelper::sessionstart::kType)
            .empty());
}

}  // namespace incomingtest
}  // namespace klnetwork
