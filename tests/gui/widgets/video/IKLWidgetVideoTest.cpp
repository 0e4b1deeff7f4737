#include "gui/widgets/video/IKLWidgetVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/identity/SessionIdentifier.h"
#include "gui/widgets/audioconference/KLWidgetAudioConference.h"
#include "gui/widgets/audioconference/KLWidgetAudioConferenceModel.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/video/KLWidgetVideoAudioAdapter.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "media/video/CCamera.h"
#include "media/video/CameraFrameProcessor.h"
#include "platform/application/loop/MainLoop.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ScriptedNetworkSide.h"
#include "tests/support/media/FakeMediaService.h"

namespace video_core_test
{

using klhelper::ParticipantIdentifier;
using Script = kltest::ScriptedNetworkSide;

constexpr std::int32_t kOwnClientID = 123456789;

// A meeting of the outgoing side with a synchronised participant manager;
// the own participant sits on this computer (its high word is the client
// ID of the settings).
class VideoCoreSession : public klgui::CServerClientBaseGUI
{
public:
    static std::shared_ptr<VideoCoreSession> Make(std::uint32_t sessionID)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = klshared::kMeetingConnection;
        param->meetingIdentifier = klhelper::MeetingIdentifier(L"m123456789");
        param->meetingPassword = L"pw";
        auto session = std::make_shared<VideoCoreSession>(param);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(session->Me());
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(Script::SynchronizationComplete());
        manager->AddOrUpdateParticipant(*Script::Participant(session->Me(), 0, L"Me"));
        return session;
    }

    explicit VideoCoreSession(std::shared_ptr<klshared::CConnectParam> param)
        : CServerClientBaseGUI(std::move(param))
    {
    }
    int GetEndpointSide() const override { return klgui::kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

    ParticipantIdentifier Me() const { return ParticipantIdentifier(kOwnClientID, GetSessionID()); }
    void Add(const ParticipantIdentifier& id, const std::wstring& name)
    {
        GetParticipantManager()->AddOrUpdateParticipant(*Script::Participant(id, 0, name));
    }
};

// The core with every platform operation noted, in the order called.
class VideoCoreProbe : public klgui::IKLWidgetVideo
{
public:
    klgui::WidgetType GetType() const override { return klgui::kWidgetTypeVideo; }
    void SetView(const std::weak_ptr<klgui::IKLWidgetView>& /*view*/) override {}
    std::shared_ptr<klgui::IKLWidgetView> GetView() const override { return nullptr; }

    void AddParticipant(const ParticipantIdentifier& participant) override
    {
        AddVideoOfParticipant(participant);
    }
    void NewFrame(const std::shared_ptr<klmultimedia::CVideoFrame>& frame,
                  const std::shared_ptr<klmultimedia::IVideoCodec>& /*codec*/,
                  const std::weak_ptr<klgui::CServerClientBaseGUI>& /*session*/,
                  ParticipantIdentifier participant) override
    {
        if (PassKeyFrameGate(participant, frame->IsKeyFrame()))
        {
            calls.push_back("frame " + Id(participant));
        }
    }
    void StopVideoOfParticipant(const ParticipantIdentifier& participant) override
    {
        calls.push_back("stop " + Id(participant));
    }
    bool HasRemoteParticipants() override { return false; }
    void RemovePendingParticipant(std::uint32_t partnerID) override
    {
        calls.push_back("remove pending " + std::to_string(partnerID));
    }
    void OnParticipantPropertiesChanged() override { calls.push_back("properties"); }
    void BringToFront() override {}
    void EnforceSendingAllowed(bool allowed) override
    {
        calls.push_back(std::string("enforce ") + (allowed ? "allowed" : "not allowed"));
    }
    void AddVideoOfParticipant(ParticipantIdentifier participant) override
    {
        calls.push_back("add " + Id(participant));
    }
    void RemoveVideoOfParticipant(ParticipantIdentifier participant) override
    {
        calls.push_back("remove " + Id(participant));
    }
    void AddVideoOfPendingParticipant(const std::vector<std::uint32_t>& partnerIDs,
                                      const std::wstring& name, std::int32_t requestID,
                                      std::optional<std::uint32_t> accountID,
                                      const std::string& pictureBaseURL) override
    {
        std::string text = "pending";
        for (const std::uint32_t partnerID : partnerIDs)
        {
            text += " " + std::to_string(partnerID);
        }
        text += " '" + std::string(name.begin(), name.end()) + "' request " +
                std::to_string(requestID) + " account " +
                (accountID ? std::to_string(*accountID) : "none") + " '" + pictureBaseURL + "'";
        calls.push_back(text);
    }
    void OnParticipantDataChanged() override { calls.push_back("data"); }
    void UpdatePresenterOrganizer() override { calls.push_back("presenter organizer"); }
    bool IsSending() const override { return false; }
    void SetSending(bool /*sending*/) override {}
    bool IsSendingAllowed() const override { return false; }
    void SetSendingAllowed(bool allowed) override
    {
        calls.push_back(std::string("set ") + (allowed ? "allowed" : "not allowed"));
    }
    bool IsSendingTriggered() const override { return false; }
    void SetSendingTriggered(bool /*triggered*/) override {}

    static std::string Id(const ParticipantIdentifier& participant)
    {
        return std::to_string(participant.GetHigh()) + "." + std::to_string(participant.GetLow());
    }

    // The calls that add and remove tiles.
    std::vector<std::string> TileCalls() const
    {
        std::vector<std::string> tiles;
        for (const std::string& call : calls)
        {
            if (call.rfind("add ", 0) == 0 || call.rfind("remove ", 0) == 0)
            {
                tiles.push_back(call);
            }
        }
        return tiles;
    }

    std::vector<std::string> calls;
};

class VideoCoreTest : public ::testing::Test
{
protected:
    VideoCoreTest() { settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(kOwnClientID)); }
    ~VideoCoreTest() override
    {
        klgui::SetVideoWidgetServices({});
        klgui::CWidgetManager::ReleaseInstance();
    }

    // A widget as the manager makes it: attached, with its self reference,
    // initialised. Without a main thread the posted work runs at once.
    std::shared_ptr<VideoCoreProbe> MakeWidget(const std::shared_ptr<VideoCoreSession>& session)
    {
        auto widget = std::make_shared<VideoCoreProbe>();
        widget->AddSession(session);
        // Attaching asked for the tiles already; Initialize asks again
        // (the box keeps one tile each): the test hears the second time.
        widget->calls.clear();
        widget->SetSelf(widget);
        widget->Initialize();
        return widget;
    }
    static void Raise(klshared::eEventType type, std::uint32_t sessionID,
                      const ParticipantIdentifier& participant)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionID));
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, participant.ToInt64());
        klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
    }

    kltest::GuiSettingsFixture settings;
    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    const ParticipantIdentifier ann{1000001, 11};
    const ParticipantIdentifier ben{1000002, 12};
    const ParticipantIdentifier otherComputer{1000003, 13};
};

// Every remote participant of every attached session gets a tile, the own
// participant none: at initialisation and when a session is attached later.
// A session that leaves asks to remove all of its participants' tiles, the
// own one included (which has none, so nothing changes for it).
TEST_F(VideoCoreTest, TilesFollowTheRemoteParticipantsOfTheAttachedSessions)
{
    const auto first = VideoCoreSession::Make(410);
    first->Add(ann, L"Ann");
    const auto widget = MakeWidget(first);
    EXPECT_EQ(widget->calls, std::vector<std::string>{"add " + VideoCoreProbe::Id(ann)});

    const auto second = VideoCoreSession::Make(411);
    second->Add(ben, L"Ben");
    widget->calls.clear();
    widget->AddSession(second);
    EXPECT_EQ(widget->calls, std::vector<std::string>{"add " + VideoCoreProbe::Id(ben)});

    widget->calls.clear();
    widget->RemoveSession(second);
    std::sort(widget->calls.begin(), widget->calls.end());
    std::vector<std::string> removed = {"remove " + VideoCoreProbe::Id(ben),
                                        "remove " + VideoCoreProbe::Id(second->Me())};
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(widget->calls, removed);
}

// The participant events of an attached session add and remove tiles;
// those of a session of another widget change nothing, and neither does
// any event once the widget has gone.
TEST_F(VideoCoreTest, ParticipantEventsOfOtherSessionsAddNoTile)
{
    const auto mine = VideoCoreSession::Make(420);
    const auto another = VideoCoreSession::Make(421);
    auto widget = MakeWidget(mine);
    widget->calls.clear();

    mine->Add(ann, L"Ann");
    another->Add(ben, L"Ben");
    Raise(klshared::EVENT_MEETING_NEW_PARTICIPANT, another->GetSessionID(), otherComputer);
    mine->GetParticipantManager()->Received_MeetingCommand(Script::RemoveParticipant(ann));
    EXPECT_EQ(widget->TileCalls(), (std::vector<std::string>{"add " + VideoCoreProbe::Id(ann),
                                                             "remove " + VideoCoreProbe::Id(ann)}));

    const std::weak_ptr<VideoCoreProbe> gone = widget;
    widget.reset();
    EXPECT_TRUE(gone.expired());
    Raise(klshared::EVENT_MEETING_NEW_PARTICIPANT, mine->GetSessionID(), ben);
}

// A change of the own participant's video right (subject 4) tells the
// platform part whether it may send, and then has it enforce that very
// value; other subjects and other participants change nothing.
TEST_F(VideoCoreTest, TheVideoRightIsSetAndThenEnforcedWithTheValueItCarried)
{
    const auto meeting = VideoCoreSession::Make(430);
    meeting->Add(ann, L"Ann");
    const auto widget = MakeWidget(meeting);
    const auto manager = meeting->GetParticipantManager();
    const struct
    {
        const char* name;
        ParticipantIdentifier participant;
        std::uint32_t subject;
        std::uint32_t bits;
        std::vector<std::string> calls;
    } cases[] = {
        {"own video right given", meeting->Me(), 4, 2, {"set allowed", "enforce allowed"}},
        {"own video right withdrawn",
         meeting->Me(),
         4,
         0,
         {"set not allowed", "enforce not allowed"}},
        {"another subject", meeting->Me(), 5, 2, {}},
        {"another participant's video right", ann, 4, 2, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        widget->calls.clear();
        manager->Received_MeetingCommand(Script::Rights(c.participant, c.subject, c.bits));
        EXPECT_EQ(widget->calls, c.calls);
    }
}

// A property change runs the two hooks; presenter and organizer are read
// again only when the participant sits on this computer. An account
// picture's change refreshes the data without asking for a session.
TEST_F(VideoCoreTest, PropertyChangesOfThisComputerUpdatePresenterAndOrganizer)
{
    const auto meeting = VideoCoreSession::Make(440);
    const auto widget = MakeWidget(meeting);
    const std::vector<std::string> both = {"properties", "data"};
    std::vector<std::string> withRoles = both;
    withRoles.push_back("presenter organizer");

    widget->calls.clear();
    Raise(klshared::EVENT_MEETING_PROPERTY_CHANGE, meeting->GetSessionID(), meeting->Me());
    EXPECT_EQ(widget->calls, withRoles);
    widget->calls.clear();
    Raise(klshared::EVENT_MEETING_PROPERTY_CHANGE, meeting->GetSessionID(), otherComputer);
    EXPECT_EQ(widget->calls, both);
    widget->calls.clear();
    Raise(klshared::EVENT_MEETING_PROPERTY_CHANGE, 999, meeting->Me());
    EXPECT_TRUE(widget->calls.empty());
    klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_ACCOUNT_PICTURE_CHANGED,
                                                   nullptr);
    EXPECT_EQ(widget->calls, std::vector<std::string>{"data"});
}

// Pictures before a participant's first key frame are dropped, after it
// none of that participant's are; another participant's gate stays shut
// until its own key frame, also for one that joins later.
// While a session is attached, the widget subscribes its partners' camera
// streams (not its own, nor another kind of stream), those registered
// before it came included; once the session leaves it, it subscribes none.
TEST_F(VideoCoreTest, TheAttachedSessionsPartnersCamerasAreSubscribed)
{
    kltest::LogFileCapture log(klhelper::LogLevelInfo);
    const auto session = VideoCoreSession::Make(415);
    session->Add(ann, L"Ann");
    const auto manager = session->GetParticipantManager();
    const auto registerStream =
        [&](std::uint32_t streamID, const ParticipantIdentifier& source, std::uint32_t type)
    { manager->Received_MeetingCommand(Script::RegisterStream(streamID, source, type)); };
    const auto subscribed = [&](std::uint32_t streamID, std::uint32_t type)
    {
        return log.Contains("Subscribe stream now streamID=" + std::to_string(streamID) +
                            " type=" + std::to_string(type) + " ");
    };
    registerStream(20, ann, klhelper::StreamType_Video);
    const auto widget = MakeWidget(session);
    EXPECT_TRUE(subscribed(20, klhelper::StreamType_Video)) << "registered before the widget";
    registerStream(21, ann, klhelper::StreamType_Video);
    registerStream(22, session->Me(), klhelper::StreamType_Video);
    registerStream(23, ann, klhelper::StreamType_Audio);
    EXPECT_TRUE(subscribed(21, klhelper::StreamType_Video));
    EXPECT_FALSE(subscribed(22, klhelper::StreamType_Video)) << "the own camera";
    EXPECT_FALSE(subscribed(23, klhelper::StreamType_Audio));

    widget->RemoveSession(session);
    registerStream(24, ann, klhelper::StreamType_Video);
    EXPECT_FALSE(subscribed(24, klhelper::StreamType_Video));
}

// A partner that starts watching the own camera after own video started
// gets the encoder's parameters, without which it decodes nothing; one that
// stops watching gets nothing, and neither does anyone while no camera
// lives.
TEST_F(VideoCoreTest, ALateWatcherOfTheOwnCameraGetsTheEncodersParameters)
{
    const auto session = VideoCoreSession::Make(416);
    session->Add(ann, L"Ann");
    session->Add(ben, L"Ben");
    const auto manager = session->GetParticipantManager();
    const auto widget = MakeWidget(session);
    const auto parameters = [&]
    {
        std::size_t count = 0;
        for (const auto& sent : endpoint->TakeSent())
        {
            count += sent.command.GetCommandType() == 41 ? 1 : 0;
        }
        return count;
    };
    manager->Received_MeetingCommand(
        Script::RegisterStream(30, session->Me(), klhelper::StreamType_Video));
    manager->Received_MeetingCommand(Script::Subscribe(30, ann, true));
    EXPECT_EQ(parameters(), 0u) << "no camera";

    auto camera = klmultimedia::CCamera::GetOrCreate(klmultimedia::CCamera::kModeAutomatic);
    // One captured picture gives the camera its encoder (4:2:2 'yuvs').
    std::vector<std::uint8_t> picture(640 * 480 * 2, 0x80);
    klmultimedia::CameraImageBuffer buffer;
    buffer.pixelFormat = 0x79757673;
    buffer.width = 640;
    buffer.height = 480;
    buffer.bytesPerRow = 640 * 2;
    buffer.baseAddress = picture.data();
    klmultimedia::CameraFrameProcessor(camera).UpdateVideoFormat(buffer);
    endpoint->TakeSent();

    manager->Received_MeetingCommand(Script::Subscribe(30, ben, true));
    EXPECT_EQ(parameters(), 1u) << "the late watcher";
    manager->Received_MeetingCommand(Script::Subscribe(30, ben, false));
    EXPECT_EQ(parameters(), 0u) << "a watcher that left";

    widget->RemoveSession(session);
    manager->Received_MeetingCommand(Script::Subscribe(30, ben, true));
    EXPECT_EQ(parameters(), 0u) << "a session the widget no longer follows";

    camera.reset();
    // The camera's events wait for the main thread, each holding the media
    // manager: they run here, so that no manager outlives the test.
    auto& loop = klplatform::MainLoop::Instance();
    loop.Post([&loop] { loop.Stop(0); });
    loop.Run();
}

TEST_F(VideoCoreTest, EachParticipantWaitsForItsOwnKeyFrame)
{
    const auto meeting = VideoCoreSession::Make(450);
    const auto widget = MakeWidget(meeting);
    widget->calls.clear();
    const struct
    {
        ParticipantIdentifier participant;
        bool keyFrame;
        bool shown;
    } frames[] = {
        {ann, false, false}, {ben, false, false}, {ann, true, true},  {ann, false, true},
        {ben, false, false}, {ben, true, true},   {ben, false, true}, {otherComputer, false, false},
    };
    std::vector<std::string> expected;
    for (const auto& f : frames)
    {
        const kltest::FakeDecodedPicture picture(16, 16, 100, f.keyFrame);
        widget->NewFrame(picture.frame, nullptr, meeting, f.participant);
        if (f.shown)
        {
            expected.push_back("frame " + VideoCoreProbe::Id(f.participant));
        }
    }
    EXPECT_EQ(widget->calls, expected);
}

// Inviting a partner by ID sends the invitation into the session's meeting
// and shows its pending tile under the request ID the service gave: named
// and pictured as the contact list knows the computer and its owner, else
// under its decimal ID without a picture. Without the service's answer
// there is no tile, and a widget without a session invites nobody.
TEST_F(VideoCoreTest, InvitingAPartnerShowsItsPendingTileUnderTheRequestID)
{
    std::vector<klgui::VideoMeetingInvitation> sent;
    klgui::VideoWidgetServices services;
    services.findComputer =
        [](std::uint32_t partnerID) -> std::optional<klgui::VideoInviteeComputer>
    {
        if (partnerID != 555)
        {
            return std::nullopt;
        }
        return klgui::VideoInviteeComputer{L"ann-laptop", L"Ann's laptop", 77, "https://p/77"};
    };
    services.invitePartner =
        [&sent](const klgui::VideoMeetingInvitation& invitation) -> std::optional<std::int32_t>
    {
        sent.push_back(invitation);
        if (invitation.partnerID == 999)
        {
            return std::nullopt;
        }
        return static_cast<std::int32_t>(40 + sent.size());
    };
    klgui::SetVideoWidgetServices(services);
    const auto meeting = VideoCoreSession::Make(460);
    const auto widget = MakeWidget(meeting);
    widget->calls.clear();

    widget->InviteByPartnerId(555, true);
    widget->InviteByPartnerId(666, false);
    widget->InviteByPartnerId(999, false);
    EXPECT_EQ(widget->calls,
              (std::vector<std::string>{"pending 555 'Ann's laptop' request 41 account 77 "
                                        "'https://p/77'",
                                        "pending 666 '666' request 42 account none ''"}));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].partnerName, L"ann-laptop");
    EXPECT_EQ(sent[0].meetingID, meeting->GetConnectParam()->meetingIdentifier.ToString());
    EXPECT_EQ(sent[0].meetingPassword, L"pw");
    EXPECT_EQ(sent[0].accountID, std::optional<std::uint32_t>(77));
    EXPECT_TRUE(sent[0].flag);
    EXPECT_EQ(sent[1].partnerName, L"");
    EXPECT_FALSE(sent[1].flag);
    // A meeting's widget invites into the meeting; once the session runs
    // as a video chat, into the chat.
    EXPECT_FALSE(sent[1].videoChat);
    meeting->GetParticipantManager()->SetAllCapabilitiesMode(true);
    widget->InviteByPartnerId(666, false);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[3].videoChat);
    sent.pop_back();

    auto alone = std::make_shared<VideoCoreProbe>();
    alone->SetSelf(alone);
    alone->InviteByPartnerId(555, true);
    EXPECT_TRUE(alone->calls.empty());
    EXPECT_EQ(sent.size(), 3u);
}

// A chosen contact's pending tile names its computers other than this one,
// in the contact's order, with the contact's account and picture; a chosen
// computer only its own ID, without account. Another kind of entry adds no
// tile. Withdrawing asks the service once per partner with the request ID.
TEST_F(VideoCoreTest, ChosenContactsAndComputersGetOnePendingTile)
{
    std::vector<std::pair<std::int32_t, std::uint32_t>> cancelled;
    klgui::VideoWidgetServices services;
    services.cancelInvitation = [&cancelled](std::int32_t requestID, std::uint32_t partnerID)
    { cancelled.emplace_back(requestID, partnerID); };
    klgui::SetVideoWidgetServices(services);
    const auto meeting = VideoCoreSession::Make(470);
    const auto widget = MakeWidget(meeting);
    widget->calls.clear();

    klgui::VideoInviteeContact contact;
    contact.kind = klgui::VideoInviteeContact::kKindContact;
    contact.displayName = L"Cy";
    contact.accountID = 88;
    contact.pictureBaseURL = "https://p/88";
    contact.computers = {{301, false}, {302, true}, {303, false}};
    widget->InviteContact(contact, 5);
    klgui::VideoInviteeContact computer = contact;
    computer.kind = klgui::VideoInviteeContact::kKindComputer;
    computer.displayName = L"Cy's desk";
    computer.computers = {{304, false}};
    widget->InviteContact(computer, 6);
    klgui::VideoInviteeContact group = contact;
    group.kind = 2;
    widget->InviteContact(group, 7);
    EXPECT_EQ(widget->calls,
              (std::vector<std::string>{"pending 301 303 'Cy' request 5 account 88 'https://p/88'",
                                        "pending 304 'Cy's desk' request 6 account none ''"}));

    widget->CancelInvitationRequests({301, 303}, 5);
    EXPECT_EQ(cancelled, (std::vector<std::pair<std::int32_t, std::uint32_t>>{{5, 301}, {5, 303}}));
}

// The own tile's microphone and speaker are those of the session's audio
// conference, looked up at every access: none at first (speaker off,
// microphone muted), then the conference the manager made for the session,
// then the one that replaced it.
TEST_F(VideoCoreTest, TheAudioAdapterFollowsTheSessionsConferenceWidget)
{
    using Model = klgui::KLWidgetAudioConferenceModel;
    const auto meeting = VideoCoreSession::Make(480);
    const auto widget = MakeWidget(meeting);
    const auto adapter = widget->GetAudioAdapter();
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Off);
    EXPECT_EQ(adapter->GetMicrophoneState(), Model::Muted);

    const auto manager = klgui::CWidgetManager::GetInstance();
    const auto conferenceOf = [&manager, &meeting]
    {
        return std::dynamic_pointer_cast<klgui::KLWidgetAudioConference>(
            manager->GetWidget(klgui::kWidgetTypeAudioConference, meeting));
    };
    manager->CreateWidget(klgui::kWidgetTypeAudioConference, nullptr, meeting, false, false, false,
                          false, -1, false);
    const auto first = conferenceOf();
    ASSERT_TRUE(first);
    first->GetModel()->SetSpeakerState(Model::On);
    EXPECT_EQ(adapter->GetSpeakerState(), Model::On);

    manager->RemoveSessionFromWidgets(klgui::kWidgetTypeAudioConference, meeting);
    ASSERT_FALSE(conferenceOf());
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Off);
    manager->CreateWidget(klgui::kWidgetTypeAudioConference, nullptr, meeting, false, false, false,
                          false, -1, false);
    const auto second = conferenceOf();
    ASSERT_TRUE(second);
    ASSERT_NE(second, first);
    second->GetModel()->SetSpeakerState(Model::Muted);
    EXPECT_EQ(adapter->GetSpeakerState(), Model::Muted);
    manager->RemoveSessionFromWidgets(klgui::kWidgetTypeAudioConference, meeting);
}

}  // namespace video_core_test
