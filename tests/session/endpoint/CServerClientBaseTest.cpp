#include "session/endpoint/CServerClientBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/net/NetworkAddress.h"
#include "core/wire/BCommand.h"
#include "session/CEventHub.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "session/partner/InfoCommandHandlerBase.h"
#include "tests/support/EventRecorder.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/SettingsTestHome.h"
#include "tests/support/UserSettingsFixtures.h"

namespace klshared
{
namespace
{
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::uint32_t kSessionNumber = 4711;
const ParticipantIdentifier kSelf(100, kSessionNumber);
const ParticipantIdentifier kOther(200, kSessionNumber);
const ParticipantIdentifier kThird(300, kSessionNumber);

// A session that records which hooks the routing reached.
class RecordingSession : public klgui::CServerClientBaseGUI
{
public:
    using CServerClientBaseGUI::CServerClientBaseGUI;

    int GetEndpointSide() const override { return 2; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }
    void Received_MeetingRemoveParticipant(const std::shared_ptr<BCommand>&) override
    {
        hooks.push_back("remove");
    }
    void Received_SwitchPresenter(const std::shared_ptr<BCommand>&) override
    {
        hooks.push_back("switch");
    }
    void Received_MeetingRequestPresenterHandover(const std::shared_ptr<BCommand>&) override
    {
        hooks.push_back("handover");
    }
    void HandleSessionTerminate(const std::shared_ptr<BCommand>& command) override
    {
        hooks.push_back("terminate");
        CServerClientBaseGUI::HandleSessionTerminate(command);
    }

    using CServerClientBaseGUI::SetPartnerInformation;

    std::vector<std::string> hooks;
};

std::vector<std::uint8_t> Bytes(const BCommand& command)
{
    const klhelper::ByteArrayTuple wire = command.Serialize();
    return std::vector<std::uint8_t>(wire.Data(), wire.Data() + wire.Length());
}

class ServerClientBaseTest : public ::testing::Test
{
protected:
    ServerClientBaseTest()
        : endpoint(std::make_shared<kltest::FakeIpcEndpoint>(2, 1)),
          installed(endpoint),
          connectParam(CreateConnectParam(nullptr, false)),
          socket(CPseudoSocket::Create())
    {
        SetUserSettings(settings);
        connectParam->sessionID = kSessionNumber;
        session = std::make_shared<RecordingSession>(connectParam);
        socket->SetSocketID(kSessionNumber);
        session->SetPseudoSocket(socket);
        Set(L"ClientIdOfSession", 100);
    }
    ~ServerClientBaseTest() override { SetUserSettings(nullptr); }

    void Set(const std::wstring& key, const klhelper::PropertyValue& value)
    {
        settings->SetProperty(key, value, true, klhelper::ChangedByLogic);
    }

    // Starts the participant manager and lets the network side complete
    // its state with these commands.
    void Start(const std::vector<Script::Command>& state)
    {
        session->StartParticipantManager();
        Script network(*endpoint, session->GetParticipantManager());
        network.Play(state);
        network.Play(Script::SynchronizationComplete());
        endpoint->TakeSent();
    }

    kltest::SettingsTestHome home;
    std::shared_ptr<kltest::TestUserSettings> settings =
        std::make_shared<kltest::TestUserSettings>();
    std::shared_ptr<kltest::FakeIpcEndpoint> endpoint;
    kltest::ScopedSessionEndpoint installed;
    std::shared_ptr<CConnectParam> connectParam;
    std::shared_ptr<CPseudoSocket> socket;
    std::shared_ptr<RecordingSession> session;
};

TEST_F(ServerClientBaseTest, StartingTheParticipantManagerNamesThisParticipantAndSynchronises)
{
    session->StartParticipantManager();
    EXPECT_EQ(session->GetMyParticipantIdentifier(), kSelf);
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 17);
    EXPECT_EQ(sent[0].command.GetParamUInt(252).second, kSessionNumber);
    EXPECT_EQ(session->GetParticipantManager()->GetModeFlags(), 127u);

    // A LAN connection is this machine's first address; a meeting takes the
    // all-capabilities mode from option bit 3.
    for (const std::uint32_t options : {8u, 0u})
    {
        const auto lan = CreateConnectParam(nullptr, false);
        lan->sessionID = 9;
        lan->lanConnection = true;
        lan->connectionMode = 9;
        lan->meetingOptionBits = options;
        klshared::CServerClientBase meeting(lan);
        meeting.StartParticipantManager();
        EXPECT_EQ(meeting.GetMyParticipantIdentifier(),
                  ParticipantIdentifier(static_cast<std::int32_t>(klhelper::GetLocalIP()), 9));
        EXPECT_EQ(meeting.GetParticipantManager()->IsAllCapabilitiesMode(), options == 8);
    }

    klshared::CServerClientBase orphan(nullptr);
    orphan.StartParticipantManager();
    EXPECT_EQ(orphan.GetSessionID(), 0u);
    EXPECT_FALSE(orphan.GetParticipantManager());
    EXPECT_EQ(orphan.GetQualitySettings(), TQualitySettingsStruct());
    EXPECT_FALSE(orphan.ConnectQualityChanged([](const auto&, const auto&) {}).connected());
    EXPECT_EQ(orphan.GetPartnerName(3), TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME"));
    EXPECT_EQ(orphan.GetParticipantName(kOther, 3),
              TranslateStringID(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME"));
}

TEST_F(ServerClientBaseTest, AnswersAreExactAndReachBothEndsOfARequest)
{
    Start({Script::Participant(kSelf, 4, L"Me"), Script::Participant(kOther, 2, L"Ann")});

    // A refusal to the network side: kind, answer 0, refusal 0, then what
    // the pseudo socket stamps (flags 136, session, class 2).
    session->SendServiceAnswer(5, false);
    auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 1u);
    const std::vector<std::uint8_t> refusal = {
        22,  6,                             // type, parameter count
        1,   4, 0, 0, 0, 5,    0,    0, 0,  // kind
        2,   1, 0, 0, 0, 0,                 // answer
        4,   4, 0, 0, 0, 0,    0,    0, 0,  // refusal
        251, 4, 0, 0, 0, 136,  0,    0, 0,  // flags
        252, 4, 0, 0, 0, 0x67, 0x12, 0, 0,  // session
        254, 1, 0, 0, 0, 2,                 // class
    };
    EXPECT_EQ(Bytes(sent[0].command), refusal);

    // The names come from the participant manager.
    EXPECT_EQ(session->GetPartnerName(3), L"Ann (200)");
    EXPECT_EQ(session->GetParticipantName(kSelf, 0), L"Me");

    // A grant to two participants while nobody presents: the answer twice,
    // 247 naming each end, then the request to appoint a presenter.
    session->SendAnswer(3, true, kOther, kThird, std::nullopt);
    sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const BCommand& answer = sent[i].command;
        EXPECT_EQ(answer.GetCommandType(), 22);
        EXPECT_EQ(answer.GetParamUChar(254).second, 1);
        EXPECT_EQ(answer.GetParamUInt(1).second, 3u);
        EXPECT_EQ(answer.GetParamUChar(2).second, 1);
        EXPECT_FALSE(answer.HasParam(4));
        EXPECT_EQ(answer.GetParamINT64(3).second, kThird.ToInt64());
        EXPECT_EQ(answer.GetParamINT64(247).second, (i == 0 ? kOther : kThird).ToInt64());
        EXPECT_EQ(answer.GetParamUInt(251).second, 136u);
    }
    EXPECT_EQ(sent[2].command.GetCommandType(), 9);
    EXPECT_EQ(sent[2].command.GetParamUChar(254).second, 2);
    EXPECT_EQ(sent[2].command.GetParamUInt(2), std::make_pair(4u, 4u));

    // A refusal to one participant about itself: once, no follow-up.
    session->SendAnswer(3, false, kOther, kOther, std::nullopt);
    sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].command.GetParamUInt(4), std::make_pair(4u, 0u));

    // A granted handover keeps its answer and value and writes the value
    // into the own record; with a presenter there is no follow-up.
    Script network(*endpoint, session->GetParticipantManager());
    network.Play(Script::Participant(kOther, 1, L"Ann"));
    endpoint->TakeSent();
    session->SendAnswer(CServerClientBase::kHandoverRequest, true, kSelf, kSelf, std::uint8_t{1});
    EXPECT_TRUE(session->GetHandoverAnswer());
    EXPECT_EQ(session->GetHandoverAnswerValue(), 1);
    EXPECT_EQ(session->GetParticipantManager()->GetMyParticipant().GetParam104(), 1u);
    sent = endpoint->TakeSent();
    // The participant update for the network side, then the answer.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 11);
    EXPECT_EQ(sent[1].command.GetCommandType(), 22);

    session->SendParticipantAnswer(CServerClientBase::kHandoverRequest, false, kOther);
    EXPECT_FALSE(session->GetHandoverAnswer());
    session->SendParticipantAnswerTo(CServerClientBase::kHandoverRequest, true, kOther, kThird);
    EXPECT_TRUE(session->GetHandoverAnswer());
    sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command.GetParamINT64(247).second, kOther.ToInt64());
    EXPECT_FALSE(sent[0].command.HasParam(3));
    EXPECT_EQ(sent[1].command.GetParamINT64(3).second, kThird.ToInt64());
    EXPECT_EQ(sent[1].command.GetParamUChar(254).second, 1);
}

TEST_F(ServerClientBaseTest, AnswersThroughADisabledOrMissingSocketAreLoggedNotSent)
{
    Start({Script::Participant(kSelf, 4, L"Me")});
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    socket->SetEnabled(false);
    session->SendAnswer(3, true, kOther, kThird, std::nullopt);
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_TRUE(log.Contains("ServerClientBase send answer with disabled socket"));

    session->SetPseudoSocket(nullptr);
    session->SendAnswer(3, true, kOther, kThird, std::nullopt);
    session->SendRemoveParticipant(true, kOther);
    EXPECT_TRUE(endpoint->TakeSent().empty());
}

TEST_F(ServerClientBaseTest, IpcCommandsAreRoutedByClassAndType)
{
    Start({Script::Participant(kSelf, 4, L"Me"), Script::Participant(kOther, 2, L"Ann")});
    struct Case
    {
        const char* name;
        Script::Command command;
        bool handled;
        std::vector<std::string> hooks;
    };
    BCommand terminate(4, 2, nullptr);
    BCommand otherControl(5, 2, nullptr);
    BCommand session4(4, 4, nullptr);
    Script::Command failed = Script::Meeting(18);
    failed->AddParamUInt(4, 3);
    const Case cases[] = {
        {"removal done", Script::RemoveParticipant(kOther), true, {"remove"}},
        {"removal refused", Script::RemoveParticipant(kThird), true, {}},
        {"presenter switch", Script::Meeting(6), true, {"switch"}},
        {"handover request", Script::Meeting(18), true, {"handover"}},
        {"other meeting command", Script::Meeting(4), true, {}},
        {"meeting command with an error", failed, true, {}},
        {"end of session", std::make_shared<BCommand>(terminate), true, {"terminate"}},
        {"another session-control command", std::make_shared<BCommand>(otherControl), false, {}},
        {"a session command", std::make_shared<BCommand>(session4), false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        session->hooks.clear();
        EXPECT_EQ(session->HandleIpcCommand(c.command), c.handled);
        EXPECT_EQ(session->hooks, c.hooks);
    }
    EXPECT_FALSE(session->GetParticipantManager()->HasParticipant(kOther));
}

TEST_F(ServerClientBaseTest, AnInactiveSessionsEndIsLogged)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    BCommand other(4, 2, nullptr);
    other.AddParamUInt(7, 3);
    session->HandleIpcCommand(std::make_shared<BCommand>(other));
    EXPECT_FALSE(log.Contains("Inactive session has timed out"));
    BCommand inactive(4, 2, nullptr);
    inactive.AddParamUInt(7, 28);
    session->HandleIpcCommand(std::make_shared<BCommand>(inactive));
    EXPECT_TRUE(log.Contains(
        "CServerClientBaseGUI::HandleSessionTerminate: Inactive session has timed out"));
}

TEST_F(ServerClientBaseTest, RemoveParticipantCarriesOnlyWhatIsAsked)
{
    struct Case
    {
        bool force;
        ParticipantIdentifier victim;
    };
    for (const Case& c : {Case{false, ParticipantIdentifier()}, Case{true, kOther}})
    {
        SCOPED_TRACE(c.force);
        session->SendRemoveParticipant(c.force, c.victim);
        const auto sent = endpoint->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        const BCommand& command = sent[0].command;
        EXPECT_EQ(command.GetCommandType(), 5);
        EXPECT_EQ(command.GetParamUChar(254).second, 6);
        EXPECT_EQ(command.GetParamUInt(4), std::make_pair(4u, 0u));
        EXPECT_EQ(command.HasParam(100), c.force);
        EXPECT_EQ(command.HasParam(101), c.force);
        if (c.force)
        {
            EXPECT_EQ(command.GetParamUChar(100).second, 1);
            EXPECT_EQ(command.GetParamINT64(101).second, kOther.ToInt64());
        }
        EXPECT_EQ(command.GetParamUInt(251).second, 136u);
    }
}

TEST_F(ServerClientBaseTest, AVpnStartsOnlyWhenBothSidesSubscribed)
{
    Start({Script::Participant(kSelf, 4, L"Me"), Script::Participant(kOther, 2, L"Ann"),
           Script::Participant(kThird, 2, L"Bob"),
           Script::RegisterStream(1, kSelf, klhelper::StreamType_VPN),
           Script::RegisterStream(2, kOther, klhelper::StreamType_VPN),
           Script::RegisterStream(3, kThird, klhelper::StreamType_VPN),
           Script::Subscribe(1, kOther, true), Script::Subscribe(1, kThird, true)});
    Script network(*endpoint, session->GetParticipantManager());
    session->AddVpnWaitingParticipant(kOther);
    session->AddVpnWaitingParticipant(kThird);

    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    session->SendStartVpnIfAvailable();
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_EQ(log.CountContaining("connection not ready"), 2u);

    // This participant subscribes Ann's stream: only Ann's VPN starts, once.
    network.Play(Script::Subscribe(2, kSelf, true));
    session->SendStartVpnIfAvailable();
    session->SendStartVpnIfAvailable();
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 1u);
    EXPECT_EQ(sent[0].command.GetCommandType(), 8);
    EXPECT_EQ(sent[0].command.GetParamUChar(254).second, 2);
    EXPECT_EQ(sent[0].command.GetParamUInt(1), std::make_pair(4u, 1u));
    EXPECT_EQ(sent[0].command.GetParamUInt(252).second, kSessionNumber);
    EXPECT_TRUE(
        log.Contains("CServerClientBase::SendStartVpnIfAvailable command send for partner " +
                     std::to_string(kOther.ToInt64())));
}

TEST_F(ServerClientBaseTest, IncomingAccessControlLetsThePartnerChangeSidesAsTheProfileSays)
{
    Set(L"AccessControl\\AC_Client_AccessControlType", 3);
    Set(L"AccessControl\\AC_Client_Custom_AllowPartnerViewDesktop", 1);
    klclientbase::RCAccessControl offered(klclientbase::RCAccessControl::kCustomProfile);
    offered.SetRemoteControl(2);
    for (const bool outgoing : {true, false})
    {
        SCOPED_TRACE(outgoing);
        Set(L"AccessControl\\AC_AllowOutgoingConnections", outgoing);
        const klclientbase::RCAccessControl incoming =
            CServerClientBase::MakeIncomingAccessControl(offered);
        EXPECT_EQ(incoming.GetProfile(), klclientbase::RCAccessControl::kCustomProfile);
        EXPECT_EQ(incoming.GetSwitchSides(), outgoing ? 1 : 2);
        EXPECT_EQ(incoming.GetRemoteControl(), 2);
    }
}

TEST_F(ServerClientBaseTest, TheUpAndRunningEventNamesSessionAndParticipant)
{
    kltest::EventRecorder events({EVENT_NEW_CLIENT_UP_AND_RUNNING});
    BCommand up(65, 4, nullptr);
    up.AddParam(248, klhelper::SerializeParticipantIdentifier(kOther));
    session->RaiseSessionEvent1020(up);
    const auto heard = events.Take();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].second->GetInt(PROPERTY_SESSION_ID), static_cast<int>(kSessionNumber));
    EXPECT_EQ(heard[0].second->GetInt64(PROPERTY_PARTICIPANT_ID), kOther.ToInt64());
}

TEST_F(ServerClientBaseTest, QualityAndSessionFiguresStayWithTheSession)
{
    std::vector<std::uint32_t> heard;
    const auto connection = session->ConnectQualityChanged(
        [&](const TQualitySettingsStruct&, const TQualitySettingsStruct& now)
        { heard.push_back(now.QualityMode); });
    TQualitySettingsStruct quality;
    quality.QualityMode = 3;
    session->SetQualitySettings(quality);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(session->GetQualitySettings().QualityMode, 3u);

    session->SetSessionInfo(10, 20, L"fast");
    session->SetNetworkFlag(true);
    EXPECT_EQ(session->GetTrafficIn(), 10u);
    EXPECT_EQ(session->GetTrafficOut(), 20u);
    EXPECT_EQ(session->GetSessionInfoText(), L"fast");
    EXPECT_TRUE(session->GetNetworkFlag());
    EXPECT_FALSE(session->IsActive());
    EXPECT_EQ(session->StartDirectionChange(true, 5), 0);
    EXPECT_EQ(session->GetSessionName(), L"");
}

// The partner's queries answer from its partner information, and its
// session-state events reach it through the session.
TEST_F(ServerClientBaseTest, PartnerQueriesAnswerFromThePartnerInformation)
{
    EXPECT_EQ(session->GetPartnerOS(), InfoCommandHandlerBase::kUnknownOS);
    EXPECT_EQ(session->GetPartnerVersion(), L"");
    EXPECT_FALSE(session->IsPartnerCapability29());
    BCommand event(55, 4, nullptr);
    event.AddParamUInt(1, 7);
    EXPECT_FALSE(session->ReceivedInfoCommand(event));

    auto information = std::make_shared<InfoCommandHandlerBase>(connectParam);
    information->SetPseudoSocket(socket);
    session->SetPartnerInformation(information);
    BCommand info(7, 4, nullptr);
    info.AddParamUInt(19, 32768);
    info.AddParam(13, std::wstring(L"15.1"));
    info.AddParam(27, std::wstring(L"desk"));
    info.AddParam(28, std::wstring(L"Ann"));
    const std::uint8_t yes = 1;
    info.AddParam(31, &yes, 1);
    info.AddParam(47, &yes, 1);
    information->ProcessInfoCommand(info);

    EXPECT_EQ(session->GetPartnerOS(), 32768);
    EXPECT_EQ(session->GetPartnerVersion(), L"15.1");
    EXPECT_EQ(session->GetPartnerText27(), L"desk");
    EXPECT_EQ(session->GetPartnerText28(), L"Ann");
    EXPECT_FALSE(session->IsPartnerCapability29());
    EXPECT_FALSE(session->IsPartnerCapability30());
    EXPECT_TRUE(session->IsPartnerCapability31());
    EXPECT_TRUE(session->IsPartnerCapability47());

    struct Case
    {
        std::int32_t code;
        std::int32_t logon;
        std::int32_t lock;
    };
    const Case cases[] = {{5, 1, 0}, {7, 1, 1}, {8, 1, 2}, {9, 1, 2}, {6, 2, 2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        BCommand state(55, 4, nullptr);
        state.AddParamUInt(1, static_cast<std::uint32_t>(c.code));
        EXPECT_FALSE(session->ReceivedInfoCommand(state));
        EXPECT_EQ(session->GetPartnerLogonState(), c.logon);
        EXPECT_EQ(session->GetPartnerLockState(), c.lock);
    }
    // A command without an event code changes nothing.
    EXPECT_FALSE(session->ReceivedInfoCommand(BCommand(55, 4, nullptr)));
    EXPECT_EQ(session->GetPartnerLogonState(), 2);

    // Meetings always have capabilities 30 and 31 (video), whatever a
    // partner announced.
    auto none = std::make_shared<InfoCommandHandlerBase>(connectParam);
    session->SetPartnerInformation(none);
    EXPECT_FALSE(session->PartnerSupportsVideo());
    connectParam->SetConnectionMode(9);
    EXPECT_TRUE(session->IsPartnerCapability30());
    EXPECT_TRUE(session->PartnerSupportsVideo());
    EXPECT_FALSE(session->IsPartnerCapability29());
}

}  // namespace
}  // namespace klshared
