#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "core/identity/ParticipantIdentifier.h"
#include "core/measurement/BandwidthTestResult.h"
#include "core/wire/BCommandValues.h"
#include "core/wire/ipc/ReconnectStateNotice.h"
#include "core/wire/ipc/SessionFigureNotices.h"
#include "gui/client/ipc/IpcCameraCommandHandler.h"
#include "gui/client/ipc/IpcClientServerBaseCommandHandlerImpl.h"
#include "gui/client/ipc/ServerClientBaseGuiCommandHandler.h"
#include "gui/client/manager/SessionManagerClient.h"
#include "gui/server/ipc/IncomingSessionCommandHandlers.h"
#include "media/video/CAudioVideoQoS.h"
#include "media/video/CCamera.h"
#include "session/EventType.h"
#include "session/connect/CConnectParam.h"
#include "session/login/LoginCommands.h"
#include "session/login/LoginManager.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/gui/support/LinkedInterface.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeNetworkSide.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/LoginTestSupport.h"

namespace klgui
{
namespace
{

using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using namespace klhelper::ipclink;
namespace sessiontraffic = klhelper::sessiontraffic;

constexpr std::uint32_t kLocalAddress = 0x0a000005;
constexpr std::int32_t kOwnID = 123456789;

// A stand-in for the incoming manager: its sessions by ID, and the
// meeting commands its sessions were offered.
class IncomingManager : public klshared::ISessionManager
{
public:
    std::shared_ptr<klshared::CServerClientBase> FindServerClientBase(std::uint32_t id) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_sessions.find(id);
        return found == m_sessions.end() ? nullptr : found->second;
    }
    void AddSession() override {}
    std::shared_ptr<klshared::CServerClientBase> GetMeetingSession() override { return nullptr; }

    void Add(std::uint32_t id, std::shared_ptr<klshared::CServerClientBase> session)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sessions[id] = std::move(session);
    }

private:
    std::mutex m_mutex;
    std::map<std::uint32_t, std::shared_ptr<klshared::CServerClientBase>> m_sessions;
};

// An incoming session that records the link commands it is offered.
class RecordingSession : public klshared::CServerClientBase
{
public:
    explicit RecordingSession(std::shared_ptr<klshared::CConnectParam> param)
        : CServerClientBase(std::move(param))
    {
    }
    bool HandleIpcCommand(const std::shared_ptr<BCommand>& command) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_offered.push_back(command->GetCommandType());
        return true;
    }
    std::vector<int> Offered() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_offered;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<int> m_offered;
};

// Both session managers' handlers on a link to a scripted network side,
// with the outgoing sessions the test makes, a camera, and the OK boxes
// and server messages recorded.
class SessionCommandHandlersTest : public ::testing::Test
{
protected:
    SessionCommandHandlersTest()
    {
        klshared::SetUserSettings(m_network.settings);
        m_network.settings->SetProperty(L"ClientIdOfSession", kOwnID, true,
                                        klhelper::ChangedByLogic);
        m_manager->SetSessionList(
            [this]
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                std::vector<std::shared_ptr<CClient>> clients;
                for (const auto& entry : m_clients)
                {
                    clients.push_back(entry.second);
                }
                return clients;
            });
        m_manager->SetClientSessionFactory(
            [this](const std::shared_ptr<klshared::CPseudoSocket>& socket,
                   const std::shared_ptr<klshared::CConnectParam>& param, bool)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_created.emplace_back(socket, param);
                if (m_factoryMakesClients)
                {
                    m_clients[param->sessionID] = kltest::TestableClient::Make(param);
                }
            });
        SessionHandlerEnvironment environment;
        environment.settings = [this]() -> std::shared_ptr<klhelper::ISettings>
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_handlerSettings ? m_handlerSettings : m_network.settings;
        };
        environment.localIPv4 = [] { return kLocalAddress; };
        environment.requestMessage = [this](int message)
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requested.push_back(message);
        };
        m_manager->CreateCommandHandlers(
            m_network.link,
            [this](const std::wstring& message, const std::wstring& title)
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_boxes.emplace_back(message, title);
            },
            environment);
        m_incomingHandlers = IncomingSessionCommandHandlers::Create(m_incoming, m_network.link);
        InstallCameraCommandHandlerFactory(m_network.link);
        m_camera = klmultimedia::CCamera::GetOrCreate(klmultimedia::CCamera::kModeAutomatic);
    }
    ~SessionCommandHandlersTest() override
    {
        m_camera.reset();
        klmultimedia::CCamera::SetIpcHandlerFactory(nullptr);
        klshared::SetUserSettings(nullptr);
    }

    // An outgoing session of the manager, with connect parameters listed
    // with it.
    std::shared_ptr<kltest::TestableClient> AddClient(std::uint32_t sessionID)
    {
        auto param = klshared::CreateConnectParam(m_manager.get(), false);
        param->sessionID = sessionID;
        param->connectionMode = 1;
        auto client = kltest::TestableClient::Make(param);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients[sessionID] = client;
        return client;
    }

    static BCommand SessionCommand(std::uint8_t type, std::uint32_t sessionID,
                                   std::uint8_t commandClass = ClassSessionManager)
    {
        BCommand command(type, commandClass, nullptr);
        command.AddParamUInt(ParamSessionId, sessionID);
        return command;
    }
    void Deliver(const BCommand& command)
    {
        m_network.Send(command);
        m_network.Settle();
    }

    kltest::SettingsTestHome m_home;
    kltest::LinkedInterface m_network;
    std::shared_ptr<SessionManagerClient> m_manager = std::make_shared<SessionManagerClient>();
    std::shared_ptr<IncomingManager> m_incoming = std::make_shared<IncomingManager>();
    IncomingSessionCommandHandlers m_incomingHandlers;
    std::shared_ptr<klmultimedia::CCamera> m_camera;

    std::mutex m_mutex;
    // What the handlers read instead of the interface's settings; none: those.
    std::shared_ptr<klhelper::ISettings> m_handlerSettings;
    std::map<std::uint32_t, std::shared_ptr<CClient>> m_clients;
    // The session factory makes a controller as the running one would.
    bool m_factoryMakesClients = false;
    std::vector<std::pair<std::shared_ptr<klshared::CPseudoSocket>,
                          std::shared_ptr<klshared::CConnectParam>>>
        m_created;
    std::vector<int> m_requested;
    std::vector<std::pair<std::wstring, std::wstring>> m_boxes;
};

TEST_F(SessionCommandHandlersTest, ASessionStartFillsEveryConnectParameterAndCreatesTheSession)
{
    kltest::EventRecorder events({klshared::EVENT_SESSION_START});
    BCommand start = SessionCommand(3, 41);
    start.AddParamUInt(2, 9);
    start.AddParamUInt(1, 987654321);
    start.AddParamUInt(6, 20000);
    start.AddParamUInt(7, 7);
    start.AddParamUInt(18, 30000);
    klhelper::AddParamUInt8(start, 8, (true) ? 1 : 0);
    start.AddParamUInt(9, 99);
    start.AddParam(11, std::wstring(L"{guid}"));
    start.AddParam(12, std::wstring(L"text 12"));
    klhelper::AddParamUInt8(start, 13, (true) ? 1 : 0);
    klhelper::AddParamUInt8(start, 14, (true) ? 1 : 0);
    start.AddParam(16, std::wstring(L"m12-345-678"));
    start.AddParam(17, std::wstring(L"meeting password"));
    start.AddParamUInt(22, 8);
    klhelper::AddParamUInt8(start, 21, (true) ? 1 : 0);
    Deliver(start);

    std::lock_guard<std::mutex> lock(m_mutex);
    ASSERT_EQ(m_created.size(), 1u);
    const auto& [socket, param] = m_created[0];
    ASSERT_TRUE(socket && param);
    EXPECT_EQ(socket->GetSocketID(), 41u);
    EXPECT_TRUE(param->createdByInterface);
    EXPECT_EQ(param->sessionID, 41u);
    EXPECT_EQ(param->GetConnectionMode(), 9u);
    EXPECT_TRUE(param->meetingSession);
    EXPECT_EQ(param->partnerID, 987654321u);
    EXPECT_EQ(std::vector<std::uint32_t>(param->partnerCodes, param->partnerCodes + 3),
              (std::vector<std::uint32_t>{20000, 7, 30000}));
    EXPECT_TRUE(param->lanConnection);
    EXPECT_EQ(param->GetParticipantManager()->GetMyParticipantIdentifier(),
              ParticipantIdentifier(static_cast<std::int32_t>(kLocalAddress), 41));
    EXPECT_EQ(param->partnerValue9, 99u);
    EXPECT_EQ(param->clientGUID, L"{guid}");
    EXPECT_EQ(param->partnerInfoText12, L"text 12");
    EXPECT_TRUE(param->partnerFlag13);
    EXPECT_TRUE(param->partnerFlag14);
    EXPECT_EQ(param->meetingIdentifier.GetNumber(), 12345678);
    EXPECT_EQ(param->meetingPassword, L"meeting password");
    EXPECT_EQ(param->meetingOptionBits, 8u);
    EXPECT_TRUE(param->GetModeChangedFlag());
    // The manager finds them by session ID from now on.
    EXPECT_EQ(m_manager->GetConnectParam(41), param);
    EXPECT_EQ(events.Types(), std::vector<klshared::eEventType>{klshared::EVENT_SESSION_START});
}

TEST_F(SessionCommandHandlersTest, ASecondStartReusesTheSessionsParametersAndResetsTheLanFlag)
{
    const auto client = AddClient(42);
    const auto param = client->GetConnectParam();
    param->lanConnection = true;
    BCommand start = SessionCommand(3, 42);
    start.AddParamUInt(2, 1);
    Deliver(start);
    BCommand withoutSession(3, ClassSessionManager, nullptr);
    Deliver(withoutSession);

    std::lock_guard<std::mutex> lock(m_mutex);
    ASSERT_EQ(m_created.size(), 1u) << "a start without session ID creates nothing";
    EXPECT_EQ(m_created[0].second, param);
    EXPECT_FALSE(param->createdByInterface);
    EXPECT_FALSE(param->lanConnection);
    EXPECT_EQ(param->GetParticipantManager()->GetMyParticipantIdentifier(),
              ParticipantIdentifier(kOwnID, 42));
}

TEST_F(SessionCommandHandlersTest, SessionInformationUpdatesFiguresCodesShowInfoAndMessages)
{
    struct Case
    {
        const char* name;
        std::int64_t trafficIn;
        std::wstring text;
        std::optional<std::uint32_t> code2;  // parameter 5
        std::optional<std::uint32_t> value7;
        bool showInfoAfter;
        std::vector<int> messages;
    };
    const Case cases[] = {
        {"figures and a partner of code 2", 1000, L"via router", 20000u, 10802u, false, {}},
        {"no traffic in: figures kept", 0, L"via router", 40000u, std::nullopt, true, {}},
        {"no text: figures kept", 1000, L"", 9u, 10801u, false, {6, 14}},
        {"value 7 of 0 asks nothing", 1000, L"direct", std::nullopt, 0u, true, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requested.clear();
        }
        m_network.settings->SetProperty(L"ShowInfo", true, true, klhelper::ChangedByLogic);
        const auto client = AddClient(50);
        const auto param = client->GetConnectParam();
        param->lanConnection = true;
        client->SetSessionInfo(1, 2, L"before");
        param->partnerIDText = L"10.77.0.1";

        BCommand info = SessionCommand(sessiontraffic::kType, 50);
        klhelper::AddParamUInt64(info, sessiontraffic::kBytesSent,
                                 static_cast<std::uint64_t>(test.trafficIn));
        klhelper::AddParamUInt64(info, sessiontraffic::kBytesReceived,
                                 static_cast<std::uint64_t>(2000));
        info.AddParam(sessiontraffic::kCarriers, test.text);
        info.AddParamUInt(sessiontraffic::kPartnerCodeFirst, 11);
        if (test.code2)
        {
            info.AddParamUInt(sessiontraffic::kPartnerCodeSecond, *test.code2);
        }
        if (test.value7)
        {
            info.AddParamUInt(sessiontraffic::kMaxDuration, *test.value7);
        }
        info.AddParam(sessiontraffic::kSessionGuid,
                      std::wstring(L"{c9d62ca3-0000-4000-8000-000000000001}"));
        info.AddParam(sessiontraffic::kPartnerSessionGuid, std::wstring(L"info text"));
        klhelper::AddParamUInt8(info, sessiontraffic::kPrivateAddress, (true) ? 1 : 0);
        Deliver(info);

        const bool figures = test.trafficIn > 0 && !test.text.empty();
        EXPECT_EQ(client->GetTrafficIn(), figures ? 1000u : 1u);
        EXPECT_EQ(client->GetSessionInfoText(), figures ? test.text : L"before");
        EXPECT_TRUE(client->GetNetworkFlag());
        EXPECT_EQ(param->partnerCodes[0], 11u);
        EXPECT_EQ(param->partnerCodes[1], test.code2.value_or(0));
        EXPECT_EQ(param->partnerValue9, test.value7.value_or(0));
        EXPECT_EQ(param->partnerInfoText12, L"info text");
        // The session GUID is text 11; the partner stays as typed.
        EXPECT_EQ(param->clientGUID, L"{c9d62ca3-0000-4000-8000-000000000001}");
        EXPECT_EQ(param->partnerIDText, L"10.77.0.1");
        // Parameter 6 absent: the connection stays a LAN connection.
        EXPECT_TRUE(param->lanConnection);
        EXPECT_EQ(param->GetParticipantManager()->GetMyParticipantIdentifier(),
                  ParticipantIdentifier(static_cast<std::int32_t>(kLocalAddress), 50));
        EXPECT_EQ(m_network.settings->GetBool(L"ShowInfo"), test.showInfoAfter);
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(m_requested, test.messages);
    }
}

TEST_F(SessionCommandHandlersTest, EachManagerUpdatesOnlyItsOwnSessions)
{
    const auto outgoing = AddClient(60);
    const auto incomingParam = klshared::CreateConnectParam(m_incoming.get(), false);
    incomingParam->sessionID = 61;
    const auto incoming = std::make_shared<RecordingSession>(incomingParam);
    m_incoming->Add(61, incoming);
    for (const std::uint32_t session : {60u, 61u})
    {
        BCommand info = SessionCommand(sessiontraffic::kType, session);
        klhelper::AddParamUInt64(info, sessiontraffic::kBytesSent,
                                 static_cast<std::uint64_t>(session));
        klhelper::AddParamUInt64(info, sessiontraffic::kBytesReceived,
                                 static_cast<std::uint64_t>(session));
        info.AddParam(sessiontraffic::kCarriers,
                      std::wstring(L"session ") + std::to_wstring(session));
        info.AddParamUInt(sessiontraffic::kPartnerCodeThird, session);
        Deliver(info);
    }
    EXPECT_EQ(outgoing->GetSessionInfoText(), L"session 60");
    EXPECT_EQ(outgoing->GetConnectParam()->partnerCodes[2], 60u);
    EXPECT_EQ(incoming->GetSessionInfoText(), L"session 61");
    EXPECT_EQ(incomingParam->partnerCodes[2], 61u);
}

// A 16-byte capacity record: participant, capacity, second value.
klhelper::ByteArrayTuple CapacityList(const std::vector<std::vector<std::uint8_t>>& elements,
                                      std::uint32_t claimedExtra = 0)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t index = 0; index < elements.size(); ++index)
    {
        const bool last = index + 1 == elements.size();
        const std::uint32_t length =
            static_cast<std::uint32_t>(elements[index].size()) + (last ? claimedExtra : 0);
        for (int shift = 0; shift < 32; shift += 8)
        {
            bytes.push_back(static_cast<std::uint8_t>(length >> shift));
        }
        bytes.insert(bytes.end(), elements[index].begin(), elements[index].end());
    }
    return klhelper::ByteArrayTuple::Copy(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

std::vector<std::uint8_t> Capacity(std::uint32_t capacity, std::int32_t second)
{
    std::vector<std::uint8_t> record(16, 0);
    record[0] = 7;  // participant [0,7]
    for (int index = 0; index < 4; ++index)
    {
        record[8 + index] = static_cast<std::uint8_t>(capacity >> (8 * index));
        record[12 + index] =
            static_cast<std::uint8_t>(static_cast<std::uint32_t>(second) >> (8 * index));
    }
    return record;
}

TEST_F(SessionCommandHandlersTest, ABandwidthReportKeepsTheFiguresWhenItsListIsMalformed)
{
    const auto client = AddClient(70);
    const auto param = client->GetConnectParam();
    kltest::LogFileCapture log(klhelper::LogLevelError);
    namespace bandwidthreport = klhelper::bandwidthreport;
    const auto report = [&](std::uint32_t kind, const klhelper::ByteArrayTuple& list)
    {
        BCommand command = SessionCommand(bandwidthreport::kType, 70);
        command.AddParamUInt(bandwidthreport::kKind, kind);
        command.AddParam(bandwidthreport::kResults, list);
        Deliver(command);
    };
    constexpr std::uint32_t kCapacities = klhelper::BandwidthTestCapacity;

    report(kCapacities,
           CapacityList({Capacity(500, 3), Capacity(300, 2), {1, 2, 3}, Capacity(0, 1)}));
    EXPECT_TRUE(param->GetBandwidthRecord().valid);
    EXPECT_EQ(param->GetBandwidthRecord().smallestCapacity, 300u);
    EXPECT_EQ(param->GetBandwidthRecord().smallestSecondValue, 2);

    // A report of round-trip times is not taken as capacities.
    report(klhelper::BandwidthTestRoundTripTime, CapacityList({Capacity(100, 5)}));
    report(kCapacities, CapacityList({Capacity(100, 5), Capacity(50, 4)}, 1));
    EXPECT_EQ(param->GetBandwidthRecord().smallestCapacity, 300u) << "the previous figures stay";
    EXPECT_TRUE(
        log.Contains("Received_Session_BandwidthReport exception parsing client "
                     "capacities: BCommand::GetParamVector(): length is larger than bytes "
                     "left in buffer"));
}

TEST_F(SessionCommandHandlersTest, AReconnectingPartnerReachesTheSessionOrTheEventHubAndTheCamera)
{
    const auto client = AddClient(80);
    kltest::EventRecorder events(
        {klshared::EVENT_SESSION_RECONNECTING, klshared::EVENT_SESSION_RECONNECT_ENDED});
    const ParticipantIdentifier partner(4711, 2);
    const auto notice = [&](std::uint32_t session, bool reconnecting)
    {
        BCommand command = SessionCommand(klhelper::reconnectstate::kType, session);
        klhelper::AddParamUInt8(command, klhelper::reconnectstate::kParamReconnecting,
                                (reconnecting) ? 1 : 0);
        klhelper::AddParamUInt64(command, klhelper::reconnectstate::kParamParticipant,
                                 static_cast<std::uint64_t>(partner.ToInt64()));
        Deliver(command);
    };

    // The camera sets the partner aside in the quality tracker, which
    // knows it once it subscribed to the own video.
    klmultimedia::CAudioVideoQoS qos;
    qos.SetSubscribedToVideo({}, partner, true);
    notice(80, true);
    EXPECT_TRUE(client->IsReconnecting());
    EXPECT_TRUE(qos.IsAnyParticipantIgnored());
    notice(80, false);
    EXPECT_FALSE(client->IsReconnecting());
    EXPECT_FALSE(qos.IsAnyParticipantIgnored());
    EXPECT_TRUE(events.Types().empty());

    notice(81, true);
    EXPECT_TRUE(qos.IsAnyParticipantIgnored());
    notice(81, false);
    const auto raised = events.Take();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].first, klshared::EVENT_SESSION_RECONNECTING);
    EXPECT_EQ(raised[1].first, klshared::EVENT_SESSION_RECONNECT_ENDED);
    EXPECT_EQ(raised[0].second->GetInt(klshared::PROPERTY_SESSION_ID), 81);
}

TEST_F(SessionCommandHandlersTest, ASessionEndShowsItsBoxOnlyForAKickOrALockedMeeting)
{
    for (const std::uint32_t reason : {23u, 27u, 5u})
    {
        BCommand end = SessionCommand(4, 90);
        end.AddParamUInt(7, reason);
        Deliver(end);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    using Box = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ(m_boxes,
              (std::vector<Box>{{L"IDS_YOU_GOT_KICKED", L"IDS_SESSION_ENDED_CAPTION"},
                                {L"IDS_LOCKED_MEETING_REJECTED", L"IDS_SESSION_ENDED_CAPTION"}}));
}

TEST_F(SessionCommandHandlersTest, AMeetingCommandReachesTheOutgoingSideFirst)
{
    AddClient(100);
    const auto param = klshared::CreateConnectParam(m_incoming.get(), false);
    const auto incoming = std::make_shared<RecordingSession>(param);
    // The same session ID on both sides, and one only the incoming side has.
    m_incoming->Add(100, incoming);
    m_incoming->Add(101, incoming);
    Deliver(SessionCommand(5, 100, ClassMeeting));
    Deliver(SessionCommand(6, 101, ClassMeeting));
    EXPECT_EQ(incoming->Offered(), std::vector<int>{6});
}

// Conference information for a session without a controller waits for it:
// the newest is handed over once when the controller is made; for a running
// controller it goes straight to it.
TEST_F(SessionCommandHandlersTest, ConferenceInformationBeforeTheControllerWaitsForIt)
{
    const auto conference = [](std::uint32_t session, std::int32_t value)
    {
        BCommand command = SessionCommand(21, session);
        command.AddParamUInt(1, static_cast<std::uint32_t>(value));
        return command;
    };
    Deliver(conference(300, 3));
    Deliver(conference(300, 5));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_factoryMakesClients = true;
    }
    const auto param = klshared::CreateConnectParam(m_manager.get(), false);
    param->sessionID = 300;
    param->connectionMode = 1;
    m_manager->CreateClientSession(klshared::CPseudoSocket::Create(), param, false);
    EXPECT_EQ(param->conferenceCallType, 5);
    param->conferenceCallType = 0;
    m_manager->CreateClientSession(klshared::CPseudoSocket::Create(), param, false);
    EXPECT_EQ(param->conferenceCallType, 0) << "handed over once";
    Deliver(conference(300, 7));
    EXPECT_EQ(param->conferenceCallType, 7);
    EXPECT_FALSE(m_manager->TakePendingConferenceInfo(300));
}

TEST_F(SessionCommandHandlersTest, APartnerConnectingHereStartsOneLoginServerForTheSession)
{
    const auto network = std::make_shared<kltest::FakeNetworkSide>();
    kltest::ScopedSessionEndpoint scope{network};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_handlerSettings = std::make_shared<kltest::LoginClientSettings>();
    }
    const auto registry = klshared::LoginManager::GetInstance();
    BCommand incoming = SessionCommand(1, 120);
    incoming.AddParamUInt(1, 4711);
    Deliver(incoming);
    EXPECT_FALSE(registry->FindLogin(120)) << "the partner does not connect here";

    network->Pair(120, 10120);
    kltest::ScriptedPartner partner(10120);
    klhelper::AddParamUInt8(incoming, 14, 1);
    Deliver(incoming);
    const auto login = registry->FindLogin(120);
    ASSERT_TRUE(login);
    // The login greets the partner with its version.
    const auto version = partner.Read();
    ASSERT_TRUE(version);
    EXPECT_TRUE(klshared::login::IsLoginCommand(*version, klshared::login::KLCmdNegotiateVersion));
    Deliver(incoming);
    EXPECT_EQ(registry->FindLogin(120), login) << "a running login is left alone";
    registry->EndAllLogins();
}

TEST_F(SessionCommandHandlersTest, SkippingTheSynchronisationMarksTheParticipantManager)
{
    const auto param = AddClient(110)->GetConnectParam();
    const auto other = AddClient(111)->GetConnectParam();
    Deliver(SessionCommand(17, 110));
    EXPECT_EQ(param->GetParticipantManager()->GetSynchronizationState(),
              klclientbase::CParticipantManagerBase::kSyncRunning);
    EXPECT_EQ(other->GetParticipantManager()->GetSynchronizationState(),
              klclientbase::CParticipantManagerBase::kSyncNotStarted);
}

TEST(ClientCapacitiesTest, ElementsOfAnotherLengthAreEmptyEntriesAndBadLengthsThrow)
{
    const auto read = ServerClientBaseGuiCommandHandler::ReadClientCapacities;
    const auto entries = read(CapacityList({Capacity(500, -3), {9, 9}}));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].participant, ParticipantIdentifier(0, 7));
    EXPECT_EQ(entries[0].capacity, 500u);
    EXPECT_EQ(entries[0].secondValue, -3);
    EXPECT_EQ(entries[1].capacity, 0u);
    EXPECT_TRUE(read(klhelper::ByteArrayTuple()).empty());
    const std::uint8_t shortLength[] = {16, 0};
    EXPECT_THROW(read(klhelper::ByteArrayTuple::Copy(shortLength, 2)), klhelper::CException);
    EXPECT_THROW(read(CapacityList({Capacity(1, 1)}, 1)), klhelper::CException);
}

}  // namespace
}  // namespace klgui
