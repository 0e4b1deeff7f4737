#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/wire/BCommand.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/manager/ClientSessions.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "session/CEventHub.h"
#include "session/EventType.h"
#include "session/login/CBlackWhitelistCheckRemote.h"
#include "session/media/SessionMedia.h"
#include "settings/records/RCAccessControl.h"
#include "tests/gui/client/ClientTestSupport.h"
#include "tests/support/FakeMessageBoxInterface.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/gui/ManualMainThread.h"
#include "tests/support/gui/RecordingWidget.h"
#include "tests/support/media/RecordingRemoteAudioReceiver.h"

namespace klgui
{
namespace
{
using klhelper::BCommand;
using kltest::PartnerCommand;

constexpr std::uint32_t kForwardedSession = 5920;
constexpr std::uint32_t kOtherSession = 5921;
const klhelper::ParticipantIdentifier kForwardingPartner(900, kForwardedSession);

class ForwardedDataTransceiver : public IDataTransceiverManagerGUI
{
public:
    void InitializeSession(std::uint32_t role,
                           const std::shared_ptr<klshared::CParticipantManager>&,
                           klhelper::ISettings*, const std::weak_ptr<klshared::CConnectParam>&,
                           const std::shared_ptr<klshared::CPseudoSocket>&) override
    {
        initialisedAs.push_back(role);
    }
    void SetupFileSharing(const std::shared_ptr<klshared::CConnectParam>& connectParam,
                          const std::shared_ptr<klshared::CPseudoSocket>& socket,
                          const std::shared_ptr<CServerClientBaseGUI>& endpoint) override
    {
        ++setUps;
        setUpParam = connectParam;
        setUpSocket = socket;
        setUpEndpoint = endpoint;
    }
    void ConnectFileSharingToWidgets(const std::shared_ptr<CServerClientBaseGUI>&) override {}
    void ReceivedPartnerInformation(const BCommand&, const klclientbase::RCAccessControl&) override
    {
    }
    void SynchronizeParticipants(const std::vector<klhelper::ParticipantIdentifier>&,
                                 const klclientbase::RCAccessControl&) override
    {
    }
    void ProcessCommand(const std::shared_ptr<BCommand>& command) override
    {
        taken.push_back(command->GetCommandType());
    }
    void ForwardLegacyFileTransferCommand(const std::shared_ptr<BCommand>& command,
                                          std::uint32_t side) override
    {
        forwarded.emplace_back(command->GetCommandType(), side);
    }
    bool ProcessCloudStorageCommand(const std::shared_ptr<BCommand>&) override { return false; }
    bool IsTransferRunning(const klhelper::ParticipantIdentifier&) const override { return false; }
    void StopTransfers(bool) override {}

    std::vector<std::uint32_t> initialisedAs;
    std::vector<std::uint8_t> taken;
    std::vector<std::pair<std::uint8_t, std::uint32_t>> forwarded;
    int setUps = 0;
    std::shared_ptr<klshared::CConnectParam> setUpParam;
    std::shared_ptr<klshared::CPseudoSocket> setUpSocket;
    std::shared_ptr<CServerClientBaseGUI> setUpEndpoint;
};

class ForwardedListCheck : public CBlackWhitelistCheckRemote::ResultHandler
{
public:
    void OnResult(bool allowed) override { results.push_back(allowed); }
    void OnError(int code) override { errors.push_back(code); }
    std::vector<bool> results;
    std::vector<int> errors;
};

class CClientForwardingTest : public kltest::ClientFixture
{
protected:
    CClientForwardingTest() : ClientFixture(kForwardedSession), boxes(endpoint)
    {
        client->SetPseudoSocket(socket);
    }
    ~CClientForwardingTest() override
    {
        CWidgetManager::ReleaseInstance();
        CClient::SetClientControlHandler(nullptr);
        IDataTransceiverManagerGUI::SetFactory(nullptr);
    }

    std::shared_ptr<BCommand> Chat(const std::wstring& text)
    {
        auto chat = PartnerCommand(6);
        chat->AddParam(0, text);
        return chat;
    }

    // The session closes its boxes when it goes: the interface outlives it.
    kltest::FakeMessageBoxInterface boxes;
    std::shared_ptr<kltest::TestableClient> client = kltest::TestableClient::Make(param);
    kltest::ManualMainThread mainThread;
    kltest::RecordingWidgetFactory factory;
};

TEST_F(CClientForwardingTest, ChatMessagesGoToTheSessionsChatWidgetMadeOnFirstUse)
{
    // Another session's chat widget is not this one's.
    auto otherParam = klshared::CreateConnectParam(nullptr, false);
    otherParam->sessionID = kOtherSession;
    const auto other = kltest::TestableClient::Make(otherParam);
    const auto manager = CWidgetManager::GetInstance();
    ASSERT_TRUE(manager->CreateClientWidget(kWidgetTypeChat, other, false, false, false, false));
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const std::string delivered = "Widget 1: ReceivedChatMessage not implemented";

    client->Received_KLCommand(Chat(L""));
    ASSERT_EQ(factory.MadeCount(), 2u);
    const auto chat = factory.Made(1);
    ASSERT_TRUE(chat);
    EXPECT_TRUE(chat->IsSessionAttached(client));
    EXPECT_FALSE(chat->IsSessionAttached(other));
    EXPECT_EQ(log.CountContaining(delivered), 0u) << "an empty message is not handed on";

    // A hidden chat comes back, flashing, with the message.
    chat->SetHiddenState(true);
    chat->Clear();
    client->Received_KLCommand(Chat(L"hello"));
    client->Received_KLCommand(Chat(L"again"));
    EXPECT_EQ(factory.MadeCount(), 2u);
    EXPECT_EQ(log.CountContaining(delivered), 2u);
    EXPECT_FALSE(chat->IsHidden());
    EXPECT_EQ(chat->Count("Unhide(0)"), 1);
    EXPECT_EQ(chat->Count("FlashTitle(5)"), 1);

    for (const std::uint32_t mode : {5u, 6u})
    {
        SCOPED_TRACE(mode);
        param->connectionMode = mode;
        client->Received_KLCommand(Chat(L"ignored"));
        EXPECT_EQ(log.CountContaining(delivered), 2u);
    }
}

TEST_F(CClientForwardingTest, APartnersFileGivesTheSessionItsFileShareWidgetWhileItMayReceive)
{
    using Script = kltest::ScriptedNetworkSide;
    const klhelper::ParticipantIdentifier me(100, kForwardedSession);
    auto& participants = *param->GetParticipantManager();
    participants.SetMyParticipantIdentifier(me);
    participants.SetSynchronisationRunning();
    participants.Received_MeetingCommand(Script::Participant(me, 2, L"Me"));
    participants.Received_MeetingCommand(Script::Participant(kForwardingPartner, 5, L"P"));
    participants.Received_MeetingCommand(Script::SynchronizationComplete());
    const auto fileOffered = [](std::uint32_t session)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(session));
        klshared::CEventHub::GetInstance()->RaiseEvent(
            klshared::EVENT_DATATRANSCEIVER_INFOS_RECEIVED, properties);
    };
    const auto fileShareWidgets = [&]
    { return CWidgetManager::GetInstance()->GetWidgetsOfSession(client, kWidgetTypeFileShare); };

    // Right 11: bit 1 receives, bit 2 shares.
    participants.Received_MeetingCommand(Script::Rights(me, 11, 2));
    fileOffered(kForwardedSession);
    EXPECT_TRUE(fileShareWidgets().empty()) << "a participant who may not receive gets none";

    participants.Received_MeetingCommand(Script::Rights(me, 11, 1));
    fileOffered(kOtherSession);
    EXPECT_TRUE(fileShareWidgets().empty()) << "another session's file";
    fileOffered(kForwardedSession);
    fileOffered(kForwardedSession);
    const auto made = fileShareWidgets();
    ASSERT_EQ(made.size(), 1u) << "made once, kept for the next files";
    EXPECT_EQ(made.front()->GetType(), kWidgetTypeFileShare);
}

TEST_F(CClientForwardingTest, DataTransceiverCommandsNeedTheManager)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto ready = PartnerCommand(61);
    const std::uint8_t one = 1;
    ready->AddParam(2, &one, 1);
    for (const std::uint8_t type : {11, 62, 63})
    {
        client->Received_KLCommand(PartnerCommand(type));
    }
    client->Received_KLCommand(ready);
    EXPECT_EQ(log.CountContaining("GetDataTransceiverManagerPtr returned null"), 4u);
    EXPECT_TRUE(log.Contains("CClient::Received_KLCommand 61: GetDataTransceiverManagerPtr"));

    // The outgoing session makes the client kind when it is attached.
    std::vector<std::uint32_t> roles;
    auto transceivers = std::make_shared<ForwardedDataTransceiver>();
    IDataTransceiverManagerGUI::SetFactory(
        [&roles, transceivers](std::uint32_t role)
        {
            roles.push_back(role);
            return transceivers;
        });
    client->AttachDataTransceiverManager();
    EXPECT_EQ(roles, std::vector<std::uint32_t>{IDataTransceiverManagerGUI::kRoleClient});
    EXPECT_EQ(transceivers->initialisedAs,
              std::vector<std::uint32_t>{IDataTransceiverManagerGUI::kRoleClient});
    client->Received_KLCommand(PartnerCommand(11));
    client->Received_KLCommand(PartnerCommand(61));
    EXPECT_EQ(transceivers->setUps, 0);
    client->Received_KLCommand(ready);
    EXPECT_EQ(transceivers->setUps, 1);
    EXPECT_EQ(transceivers->setUpParam, param);
    EXPECT_EQ(transceivers->setUpSocket, socket);
    EXPECT_EQ(transceivers->setUpEndpoint, client);
    client->Received_KLCommand(PartnerCommand(62));
    client->Received_KLCommand(PartnerCommand(63));
    EXPECT_EQ(transceivers->taken, (std::vector<std::uint8_t>{11, 61, 61, 62, 63}));
    // The classic file-transfer commands travel with the client's side.
    client->Received_KLCommand(PartnerCommand(200));
    EXPECT_EQ(transceivers->forwarded,
              (std::vector<std::pair<std::uint8_t, std::uint32_t>>{{200, 1}}));
    EXPECT_EQ(log.CountContaining("GetDataTransceiverManagerPtr returned null"), 4u);
}

TEST_F(CClientForwardingTest, PartnerNoticesOpenTheirBoxesWithTheSession)
{
    endpoint->SetConnectedPeerTypes(3);
    boxes.ReceiveLocally();
    struct Case
    {
        std::uint8_t type;
        const wchar_t* caption;
        const wchar_t* text;
    };
    const Case cases[] = {
        {31, L"IDS_REMOTE_REBOOT", L"IDS_NO_USER_LOGGED_IN"},
        {32, L"IDS_REMOTE_REBOOT", L"IDS_NO_SHUTDOWN_PRIVILEGE"},
        {47, L"IDS_FEATURE_NOT_SUPPORTED_CAPTION", L"IDS_FEATURE_NOT_SUPPORTED_BY_PARTNER"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        const std::size_t before = boxes.Requests().size();
        client->Received_KLCommand(PartnerCommand(c.type));
        ASSERT_EQ(boxes.Requests().size(), before + 1);
        const BCommand box = boxes.Requests().back();
        EXPECT_EQ(box.GetParamString(18).second, c.caption);
        EXPECT_EQ(box.GetParamString(19).second, c.text);
        EXPECT_EQ(box.GetParamString(24).second, L"IDS_OK");
    }
    // They belong to the session: closing it closes them.
    client->CloseAllMessageBoxes();
    EXPECT_EQ(boxes.Closed().size(), 3u);
}

TEST_F(CClientForwardingTest, ClientControlAudioAndListAnswersReachTheirReceivers)
{
    // Client control: the incoming side gets the session and the value.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> controls;
    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        client->Received_KLCommand(PartnerCommand(64));
        EXPECT_TRUE(log.Contains("no incoming side takes the partner's client-control command"));
    }
    CClient::SetClientControlHandler([&](std::uint32_t session, std::uint32_t value)
                                     { controls.emplace_back(session, value); });
    // One naming another session's ID is not passed on.
    for (const std::uint32_t named : {kOtherSession, kForwardedSession})
    {
        auto control = PartnerCommand(64);
        control->AddParamUInt(252, named);
        control->AddParamUInt(1, 3);
        client->Received_KLCommand(control);
    }
    EXPECT_EQ(controls,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{kForwardedSession, 3}}));

    // Remote audio: only with a receiver, each command to its entry.
    client->Received_KLCommand(PartnerCommand(73));
    auto audio = std::make_shared<kltest::RecordingRemoteAudioReceiver>();
    client->SetRemoteAudioReceiver(audio);
    client->Received_KLCommand(PartnerCommand(74));
    client->Received_KLCommand(PartnerCommand(73));
    EXPECT_EQ(audio->calls, (std::vector<std::uint8_t>{74, 73}));

    // The partner's answer to a list check of this side.
    auto result = std::make_shared<ForwardedListCheck>();
    bool cancelled = false;
    CBlackWhitelistCheckRemote::Internal::Instance().Add(L"{forwarded-check}", result,
                                                         [&] { cancelled = true; });
    auto answer = PartnerCommand(76);
    answer->AddParam(1, std::wstring(L"{forwarded-check}"));
    const std::uint8_t allowed = 1;
    answer->AddParam(5, &allowed, 1);
    client->Received_KLCommand(answer);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(result->results, (std::vector<bool>{true}));
    EXPECT_FALSE(CBlackWhitelistCheckRemote::Internal::Instance().IsPending(L"{forwarded-check}"));
}

TEST_F(CClientForwardingTest, MediaCommandsAreTakenByTheSessionBaseFirst)
{
    auto frame = PartnerCommand(44);
    kltest::AddSender(*frame, kForwardingPartner);
    frame->AddParamUInt(2, 17);
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    // Inside a combined command too.
    auto combined = PartnerCommand(75);
    combined->SetParamVector(1, std::vector<std::shared_ptr<BCommand>>{frame},
                             [](const std::shared_ptr<BCommand>& inner)
                             { return inner->Serialize(); });
    client->Received_KLCommand(frame);
    client->Received_KLCommand(combined);
    const auto acks = TakeSentOf(45, 4);
    ASSERT_EQ(acks.size(), 2u);
    for (const BCommand& ack : acks)
    {
        EXPECT_EQ(ack.GetParamUInt(1).second, 17u);
        EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(ack.GetParam(247)),
                  kForwardingPartner);
    }
    // Voice parameters bring the session's audio conference forward, made
    // on first use.
    auto voice = PartnerCommand(41);
    kltest::AddSender(*voice, kForwardingPartner);
    voice->AddParamUInt(1, 6);
    client->Received_KLCommand(voice);
    ASSERT_EQ(factory.MadeCount(), 1u);
    ASSERT_TRUE(factory.Made(0));
    EXPECT_EQ(factory.Made(0)->GetType(), kWidgetTypeAudioConference);
    EXPECT_TRUE(factory.Made(0)->IsSessionAttached(client));
    EXPECT_TRUE(client->HasMediaStarted(kForwardingPartner));
    for (const std::uint8_t consumed : {46, 70})
    {
        client->Received_KLCommand(PartnerCommand(consumed));
    }
    EXPECT_FALSE(log.Contains("Unknown commandtype"));
}

TEST_F(CClientForwardingTest, AStartedSessionTakesMediaCommandsAsTheyArrive)
{
    ClientSessions sessions;
    const auto started = sessions.CreateSession(socket, param, false);
    ASSERT_TRUE(started);
    auto frame = PartnerCommand(44);
    kltest::AddSender(*frame, kForwardingPartner);
    frame->AddParamUInt(2, 5);
    socket->Deliver(frame);
    // Answered on the delivering thread itself, before the client thread
    // could have read it.
    const auto acks = TakeSentOf(45, 4);
    ASSERT_EQ(acks.size(), 1u);
    EXPECT_EQ(acks[0].GetParamUInt(1).second, 5u);
    sessions.StopAll();
}

TEST_F(CClientForwardingTest, AStartedSessionGetsItsRemoteAudioReceiverFromTheMediaServices)
{
    const auto audio = std::make_shared<kltest::RecordingRemoteAudioReceiver>();
    std::weak_ptr<CServerClientBaseGUI> askedFor;
    klmultimedia::MediaServices services = klmultimedia::GetMediaServices();
    const klmultimedia::MediaServices before = services;
    services.remoteAudioReceivers = [&](const std::weak_ptr<CServerClientBaseGUI>& session)
    {
        askedFor = session;
        return audio;
    };
    klmultimedia::SetMediaServices(services);
    ClientSessions sessions;
    const auto started = sessions.CreateSession(socket, param, false);
    klmultimedia::SetMediaServices(before);
    ASSERT_TRUE(started);
    EXPECT_EQ(askedFor.lock(), started);
    EXPECT_EQ(started->GetRemoteAudioReceiver(), audio);
    sessions.StopAll();
}

}  // namespace
}  // namespace klgui
