// The incoming session's widgets, presenter handover and remote audio.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "core/bytes/PropertyValue.h"
#include "core/bytes/ValueSerialization.h"
#include "core/wire/BCommand.h"
#include "core/wire/session/AskConfirmationCommand.h"
#include "gui/server/CServerControl.h"
#include "gui/server/CServerThreadInfo.h"
#include "gui/server/ServerMessageBoxes.h"
#include "gui/server/SessionWidgetStates.h"
#include "gui/server/panel/CMarkerOSX.h"
#include "gui/server/panel/MarkerController.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "media/remoteaudio/CRemoteAudioSender.h"
#include "participants/CParticipant.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/records/TQualitySettingsStruct.h"
#include "tests/gui/server/WidgetTestSupport.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/Polling.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace kltest
{
namespace
{

using klgui::CServerThreadInfo;
using klgui::CWidgetManager;
using klgui::SessionWidgetStates;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;

constexpr std::uint32_t kRemoteAudioBit = 0x20;

// The four state bytes as GetForWidgetType packs them.
constexpr std::uint32_t WidgetStateBytes(int available, int enabled, int expanded, int flash = 0)
{
    return static_cast<std::uint32_t>(available) | static_cast<std::uint32_t>(enabled) << 8 |
           static_cast<std::uint32_t>(expanded) << 16 | static_cast<std::uint32_t>(flash) << 24;
}

class IncomingWidgetsTest : public IncomingFixture
{
protected:
    IncomingWidgetsTest()
    {
        klgui::SetServerMessageBoxFactory(
            [this]
            {
                auto box = std::make_shared<NotingBox>();
                boxes.push_back(box);
                return box;
            });
    }
    ~IncomingWidgetsTest() override { klgui::SetServerMessageBoxFactory(nullptr); }

    // The partner's session with its capability bits.
    std::shared_ptr<CServerThreadInfo> Session(std::uint32_t sessionID, std::uint32_t mode,
                                               std::uint32_t capabilities = 0)
    {
        auto command = SessionInformation{sessionID, mode, 4711, L"", false, false}.Build();
        command->AddParamUInt(17, capabilities);
        EXPECT_TRUE(manager->HandleIpcCommand(command));
        return manager->FindServerThreadInfo(sessionID);
    }

    // The network side makes this computer's participant a presenter with
    // the rights of the subjects (use right), then synchronises.
    void MakeMeParticipant(const std::shared_ptr<CServerThreadInfo>& session, std::uint32_t roles,
                           const std::vector<std::uint32_t>& subjects, bool synchronise = true)
    {
        const ParticipantIdentifier me =
            session->GetParticipantManager()->GetMyParticipantIdentifier();
        FromPartner(session, ScriptedNetworkSide::Participant(me, roles, L"Me"));
        for (const std::uint32_t subject : subjects)
        {
            FromPartner(session, ScriptedNetworkSide::Rights(me, subject, 2));
        }
        if (synchronise)
        {
            FromPartner(session, ScriptedNetworkSide::SynchronizationComplete());
        }
    }

    void RaiseSynchronised(std::uint32_t sessionID)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(1000, static_cast<std::int32_t>(sessionID));
        klshared::CEventHub::GetInstance()->RaiseEvent(
            klshared::EVENT_MEETING_PARTICIPANT_MANAGER_SYNCHRONIZED, properties);
    }

    ManagedWidgets widgets;
    std::vector<std::shared_ptr<NotingBox>> boxes;
};

// --- The widget-state record.

TEST_F(IncomingWidgetsTest, TheRecordFollowsTheConnectionModeAndTheOwnRights)
{
    struct Case
    {
        const char* name;
        std::uint32_t mode;
        std::uint32_t roles;
        std::vector<std::uint32_t> rights;
        bool allCapabilities;
        bool sharedFiles;  // mode 1: synchronised participants, sharing allowed
        // audio, back monitor, chat, file share, session list, video, whiteboard
        std::array<std::uint32_t, 7> states;
        bool meetingList;
        const wchar_t* title;
    };
    const Case cases[] = {
        {"file transfer",
         5,
         0,
         {},
         false,
         false,
         {0, 0, 0, 0, WidgetStateBytes(1, 1, 0), 0, 0},
         false,
         L"IDS_WIDGET_SESSIONLIST_TITLE_RC"},
        {"remote control",
         1,
         0,
         {},
         false,
         false,
         {WidgetStateBytes(1, 0, 1), 0, WidgetStateBytes(1, 0, 1), WidgetStateBytes(0, 0, 0, 1),
          WidgetStateBytes(1, 1, 0), WidgetStateBytes(1, 0, 1), 0},
         false,
         L"IDS_WIDGET_SESSIONLIST_TITLE_RC"},
        {"remote control sharing files",
         1,
         klhelper::RolePresenter,
         {},
         false,
         true,
         {WidgetStateBytes(1, 0, 1), 0, WidgetStateBytes(1, 0, 1), WidgetStateBytes(1, 0, 0, 1),
          WidgetStateBytes(1, 1, 0), WidgetStateBytes(1, 0, 1), WidgetStateBytes(1, 0, 0)},
         false,
         L"IDS_WIDGET_SESSIONLIST_TITLE_RC"},
        {"meeting presenter",
         9,
         klhelper::RolePresenter,
         {4, 5},
         false,
         false,
         {WidgetStateBytes(0, 1, 1), WidgetStateBytes(1, 1, 0), WidgetStateBytes(1, 0, 1),
          WidgetStateBytes(0, 1, 1), WidgetStateBytes(1, 1, 0), WidgetStateBytes(1, 1, 1),
          WidgetStateBytes(1, 1, 1)},
         true,
         L"IDS_WIDGET_SESSIONLIST_TITLE"},
        {"meeting, all capabilities, audio right",
         9,
         klhelper::RolePresenter,
         {3},
         true,
         false,
         {WidgetStateBytes(1, 1, 0), WidgetStateBytes(1, 1, 1), WidgetStateBytes(0, 0, 1),
          WidgetStateBytes(0, 1, 1), WidgetStateBytes(1, 1, 1), WidgetStateBytes(0, 1, 1),
          WidgetStateBytes(0, 1, 1)},
         true,
         L"IDS_WIDGET_SESSIONLIST_TITLE"},
    };
    const int types[] = {2, 64, 1, 1024, 256, 8, 128};
    std::uint32_t sessionID = 100;
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const auto session = Session(++sessionID, entry.mode);
        ASSERT_TRUE(session);
        session->GetParticipantManager()->SetAllCapabilitiesMode(entry.allCapabilities);
        if (entry.roles != 0 || !entry.rights.empty())
        {
            MakeMeParticipant(session, entry.roles, entry.rights, false);
        }
        if (entry.sharedFiles)
        {
            session->GetConnectParam()->participantSynchronisation = true;
            session->GetConnectParam()->accessControl.SetShareFilesWithMe(0);
        }
        const SessionWidgetStates states = SessionWidgetStates::Build(*session);
        for (std::size_t index = 0; index < 7; ++index)
        {
            EXPECT_EQ(states.GetForWidgetType(types[index]), entry.states[index])
                << "type " << types[index];
        }
        EXPECT_EQ(states.GetForWidgetType(4), 0u);
        EXPECT_EQ(states.meetingSessionList, entry.meetingList);
        EXPECT_EQ(states.meeting, entry.mode == 9);
        EXPECT_EQ(states.sessionListTitle, entry.title);
        EXPECT_EQ(states.sessionListTitleAgain, entry.title);
    }
}

TEST_F(IncomingWidgetsTest, TheRecordIsOnlyTriedOnceTheParticipantsAreSynchronised)
{
    const auto session = Session(120, 9);
    SessionWidgetStates states;
    EXPECT_FALSE(states.TryBuild(*session));
    EXPECT_EQ(states.GetForWidgetType(256), 0u);
    MakeMeParticipant(session, klhelper::RolePresenter, {});
    EXPECT_TRUE(states.TryBuild(*session));
    EXPECT_EQ(states.GetForWidgetType(256), WidgetStateBytes(1, 1, 0));
}

// --- Widgets made from the record and by the partner's commands.

TEST_F(IncomingWidgetsTest, SynchronisationMakesTheOfferedWidgetsInTheirOrder)
{
    const auto control = klgui::CServerControl::GetOrCreateInstance();
    const auto session = Session(130, 9);
    // A remote-control session beside the meeting, not synchronised yet:
    // the meeting's widgets serve the meeting sessions only.
    const auto remote = Session(131, 1);
    MakeMeParticipant(session, klhelper::RolePresenter, {4});
    // Session list, back monitor, video, whiteboard; the rest is not
    // available or not enabled.
    EXPECT_EQ(widgets.Types(), (std::vector<klgui::WidgetType>{256, 64, 8, 128}));
    for (std::size_t index = 0; index < widgets.Count(); ++index)
    {
        const auto widget = widgets.Made(index);
        ASSERT_TRUE(widget);
        SCOPED_TRACE(widget->GetType());
        EXPECT_EQ(SessionIDsOf(*widget), std::vector<std::uint32_t>{130});
        EXPECT_EQ(widget->GetControl(), control);
        EXPECT_FALSE(widget->IsHidden());
        EXPECT_EQ(widget->Count("FlashTitle(5)"), 0);
    }
    // The record's third byte: video and whiteboard start collapsed.
    EXPECT_FALSE(widgets.Made(0)->IsCollapsed());
    EXPECT_TRUE(widgets.Made(2)->IsCollapsed());
    EXPECT_TRUE(widgets.Made(3)->IsCollapsed());
    EXPECT_EQ(control->GetWidgetViews().size(), 4u);
    // Of these only video and whiteboard have buttons.
    EXPECT_TRUE(ShowsButtonOf(*control, 8));
    EXPECT_TRUE(ShowsButtonOf(*control, 128));
    EXPECT_FALSE(ShowsButtonOf(*control, 1));
    EXPECT_EQ(control->GetAppliedWidgetStates().GetForWidgetType(8), WidgetStateBytes(1, 1, 1));

    // The remote-control session only has its session list to make: the
    // incoming side's one serves it. Once synchronised it joins the other
    // sessions' widgets too.
    RaiseSynchronised(131);
    RaiseSynchronised(131);
    ASSERT_EQ(widgets.Count(), 4u);
    for (std::size_t index = 0; index < widgets.Count(); ++index)
    {
        EXPECT_EQ(SessionIDsOf(*widgets.Made(index)), (std::vector<std::uint32_t>{130, 131}));
    }
}

TEST_F(IncomingWidgetsTest, ThePartnersWidgetCommandsMakeAndFeedTheirWidgets)
{
    LogFileCapture log;
    const auto control = klgui::CServerControl::GetOrCreateInstance();
    const auto session = Session(140, 1);

    FromPartner(session, PartnerCommand(6));  // no text
    EXPECT_EQ(widgets.Count(), 0u);
    auto chat = PartnerCommand(6);
    chat->AddParam(0, std::wstring(L"hello"));
    FromPartner(session, chat);
    ASSERT_EQ(widgets.Types(), std::vector<klgui::WidgetType>{1});
    const auto chatWidget = widgets.Last();
    EXPECT_EQ(SessionIDsOf(*chatWidget), std::vector<std::uint32_t>{140});
    EXPECT_FALSE(chatWidget->IsCollapsed());
    EXPECT_TRUE(ShowsButtonOf(*control, 1));
    // The chat widget of this build does not take messages yet, and says so.
    EXPECT_EQ(log.CountContaining("ReceivedChatMessage not implemented"), 1u);
    // A hidden chat comes back, flashing, for the next message.
    chatWidget->SetHiddenState(true);
    FromPartner(session, chat);
    EXPECT_EQ(widgets.Count(), 1u);
    EXPECT_FALSE(chatWidget->IsHidden());
    EXPECT_EQ(chatWidget->Count("FlashTitle(5)"), 1);
    EXPECT_EQ(log.CountContaining("ReceivedChatMessage not implemented"), 2u);

    // The audio conference: parameter 2's presence flashes it, the record
    // starts it collapsed in remote control, parameter 7 shows it.
    auto audio = PartnerCommand(48);
    AddByteParam(*audio, 2, 0);
    FromPartner(session, audio);
    const auto audioWidget = widgets.Last();
    EXPECT_EQ(audioWidget->GetType(), 2);
    EXPECT_TRUE(audioWidget->IsCollapsed());
    audioWidget->SetHiddenState(true);
    FromPartner(session, audio);
    EXPECT_TRUE(audioWidget->IsHidden());
    AddByteParam(*audio, 7, 1);
    FromPartner(session, audio);
    EXPECT_FALSE(audioWidget->IsHidden());
    EXPECT_EQ(log.CountContaining("HandleConferenceCallCommand not implemented"), 3u);

    // The whiteboard takes commands only while the session state is 1; it
    // is made again once closed.
    const auto userSettings = klshared::GetUserSettings();
    FromPartner(session, PartnerCommand(60));
    ASSERT_EQ(widgets.Last()->GetType(), 128);
    EXPECT_EQ(log.CountContaining("ReceivedDrawCommand not implemented"), 0u);
    userSettings->SetProperty(L"Current_Session_State", klhelper::PropertyValue(1), false,
                              klhelper::ChangedByLogic);
    FromPartner(session, PartnerCommand(60));
    EXPECT_EQ(widgets.Count(), 3u);
    EXPECT_EQ(log.CountContaining("ReceivedDrawCommand not implemented"), 1u);
    CWidgetManager::GetInstance()->RemoveSessionFromWidgets(klgui::kWidgetTypeWhiteboard, session);
    EXPECT_FALSE(widgets.Made(2));
    FromPartner(session, PartnerCommand(60));
    ASSERT_EQ(widgets.Count(), 4u);
    EXPECT_EQ(widgets.Last()->GetType(), 128);
    EXPECT_EQ(log.CountContaining("ReceivedDrawCommand not implemented"), 2u);
}

TEST_F(IncomingWidgetsTest, TheAudioConferenceWidgetIsMadeOnce)
{
    const auto session = Session(150, 9);
    const auto first = session->CreateAudioConferenceWidgetOnce();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetType(), 2);
    EXPECT_FALSE(session->CreateAudioConferenceWidgetOnce());
}

TEST_F(IncomingWidgetsTest, ARemoteFileMakesTheFileShareWidgetOnlyWithTheRight)
{
    LogFileCapture log;
    klgui::CServerControl::GetOrCreateInstance();
    const auto session = Session(160, 1);
    session->GetConnectParam()->accessControl.SetShareFilesWithMe(1);
    session->HandleNewRemoteFileInFileShareWidget();
    EXPECT_EQ(widgets.Count(), 0u);
    EXPECT_TRUE(log.Contains("HandleNewRemoteFileInFileShareWidget: insufficient rights!"));

    session->GetConnectParam()->accessControl.SetShareFilesWithMe(0);
    session->HandleNewRemoteFileInFileShareWidget();
    ASSERT_EQ(widgets.Types(), std::vector<klgui::WidgetType>{1024});
    const auto fileShare = widgets.Last();
    EXPECT_FALSE(fileShare->IsHidden());
    EXPECT_EQ(SessionIDsOf(*fileShare), std::vector<std::uint32_t>{160});

    // A meeting asks its participant manager; with the right it is served
    // by the same widget.
    const auto meeting = Session(161, 9);
    meeting->HandleNewRemoteFileInFileShareWidget();
    EXPECT_EQ(SessionIDsOf(*fileShare), std::vector<std::uint32_t>{160});
    const ParticipantIdentifier me = meeting->GetParticipantManager()->GetMyParticipantIdentifier();
    FromPartner(meeting, ScriptedNetworkSide::Participant(me, klhelper::RoleOrganizer, L"Me"));
    FromPartner(meeting, ScriptedNetworkSide::Rights(me, 11, 3));
    meeting->HandleNewRemoteFileInFileShareWidget();
    EXPECT_EQ(widgets.Count(), 1u);
    EXPECT_EQ(SessionIDsOf(*fileShare), (std::vector<std::uint32_t>{160, 161}));
}

TEST_F(IncomingWidgetsTest, ThePartnersInformationReachesOnlyTheWidgetsOfItsSession)
{
    const auto session = Session(165, 1);
    const auto other = Session(166, 1);
    const auto own = widgets.Make(klgui::kWidgetTypeChat, session);
    const auto shared = widgets.Make(klgui::kWidgetTypeVideo, other);
    const auto foreign = widgets.Make(klgui::kWidgetTypeChat, other);
    ASSERT_TRUE(own && shared && foreign);
    shared->AddSession(session);

    auto information = PartnerCommand(7);
    information->SetParticipantIdentifier(ParticipantIdentifier(0x0A000002, 3));
    FromPartner(session, information);
    EXPECT_EQ(own->Count("OnSessionChanged"), 1);
    EXPECT_EQ(shared->Count("OnSessionChanged"), 1);
    EXPECT_EQ(foreign->Count("OnSessionChanged"), 0);
}

// --- Widgets moving between sessions.

TEST_F(IncomingWidgetsTest, MovedWidgetsStopAtOneWithoutASingleLiveSession)
{
    LogFileCapture log;
    const auto control = klgui::CServerControl::GetOrCreateInstance();
    const auto old = Session(170, 1);
    const auto other = Session(173, 1);
    const auto session = Session(171, 1);
    const auto moved = widgets.Make(1, old);
    const auto shared = widgets.Make(8, old);
    shared->AddSession(other);
    const auto skipped = widgets.Make(2, old);
    ASSERT_TRUE(moved && shared && skipped);
    for (const auto& widget : {moved, shared, skipped})
    {
        widget->Clear();
    }

    session->RestoreClientWidgets({moved, shared, skipped});
    EXPECT_EQ(SessionIDsOf(*moved), std::vector<std::uint32_t>{171});
    EXPECT_EQ(moved->GetSessionKind(), klgui::kSessionKindIncoming);
    EXPECT_EQ(moved->GetControl(), control);
    // Hidden for the move and shown again; the chat's record collapses it.
    EXPECT_EQ(moved->Count("Hide(1)"), 1);
    EXPECT_EQ(moved->Count("Unhide(1)"), 1);
    EXPECT_FALSE(moved->IsHidden());
    EXPECT_TRUE(moved->IsCollapsed());
    const auto views = control->GetWidgetViews();
    EXPECT_NE(std::find(views.begin(), views.end(), moved), views.end());
    // A widget of two sessions stops the move: it and the rest stay.
    EXPECT_EQ(SessionIDsOf(*shared), (std::vector<std::uint32_t>{170, 173}));
    EXPECT_TRUE(shared->Calls().empty());
    EXPECT_EQ(SessionIDsOf(*skipped), std::vector<std::uint32_t>{170});
    EXPECT_TRUE(skipped->Calls().empty());
    EXPECT_TRUE(log.Contains("Not all widgets could be restored in RestoreClientWidgets()."));
    // The session list comes all the same, for this session; only meetings
    // get a back monitor.
    EXPECT_EQ(widgets.Types(), (std::vector<klgui::WidgetType>{1, 8, 2, 256}));
    EXPECT_EQ(SessionIDsOf(*widgets.Last()), std::vector<std::uint32_t>{171});

    const auto meeting = Session(172, 9);
    meeting->RestoreClientWidgets({});
    EXPECT_EQ(widgets.Types(), (std::vector<klgui::WidgetType>{1, 8, 2, 256, 64}));
    EXPECT_EQ(SessionIDsOf(*widgets.Last()), std::vector<std::uint32_t>{172});
}

// --- Presenter.

TEST_F(IncomingWidgetsTest, ASecondHandoverWhileANomineeIsStoredIsOnlyLogged)
{
    LogFileCapture log;
    const auto session = Session(180, 9);
    session->GetPseudoSocket()->SetEnabled(true);
    const auto list = widgets.Make(klgui::kWidgetTypeSessionList, session);
    ASSERT_TRUE(list);
    const ParticipantIdentifier requester(5, 180);
    const ParticipantIdentifier nominee(6, 180);
    auto request = [&](const ParticipantIdentifier& asker, const ParticipantIdentifier& named)
    {
        auto command = std::make_shared<BCommand>(9, 6, nullptr);
        command->AddParam(1, klhelper::SerializeParticipantIdentifier(asker));
        command->AddParam(100, klhelper::SerializeParticipantIdentifier(named));
        session->Received_MeetingRequestPresenterHandover(command);
    };
    const auto recorder = RecorderOf(0);
    recorder->recording = true;
    endpoint->TakeSent();
    request(requester, nominee);
    EXPECT_EQ(recorder->stops, 1);
    const auto asked = TakeSentOf(klhelper::askconfirmation::kType, 4);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].command.GetParamUInt(klhelper::askconfirmation::kParamSubject).second, 7u);
    EXPECT_EQ(klhelper::DeserializeParticipantIdentifier(
                  asked[0].command.GetParam(klhelper::askconfirmation::kParamTarget)),
              requester);
    EXPECT_EQ(asked[0].command.GetParamINT64(BCommand::kParamTargetParticipant).second,
              nominee.ToInt64());
    EXPECT_EQ(klshared::GetUserSettings()->GetInt64(L"ParticipantNominatedAsPresenter"),
              nominee.ToInt64());
    EXPECT_EQ(list->Count("Refresh(-1)"), 1);
    EXPECT_TRUE(log.Contains("requested Presenter handover to"));

    request(ParticipantIdentifier(7, 180), ParticipantIdentifier(8, 180));
    EXPECT_TRUE(TakeSentOf(klhelper::askconfirmation::kType, 4).empty());
    EXPECT_EQ(klshared::GetUserSettings()->GetInt64(L"ParticipantNominatedAsPresenter"),
              nominee.ToInt64());
    EXPECT_EQ(list->Count("Refresh(-1)"), 1);
    EXPECT_TRUE(log.Contains("while already a participant"));
}

TEST_F(IncomingWidgetsTest, ARefusedPresenterSwitchShowsTheDeniedBoxWithoutWaiting)
{
    const auto session = Session(190, 9);
    for (const int accepted : {-1, 1, 0})
    {
        auto command = std::make_shared<BCommand>(18, 6, nullptr);
        if (accepted >= 0)
        {
            AddByteParam(*command, 102, static_cast<std::uint8_t>(accepted));
        }
        session->Received_SwitchPresenter(command);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->title, L"IDS_PRESENTER_CHANGE_DENIED_CAPTION");
    EXPECT_EQ(boxes[0]->message, L"IDS_PRESENTER_CHANGE_DENIED_TEXT");
    EXPECT_EQ(boxes[0]->shown, 1);
    EXPECT_EQ(boxes[0]->modal, 0);
}

// --- Remote audio.

TEST_F(IncomingWidgetsTest, RemoteAudioRatesFollowTheQualityMode)
{
    const auto session = Session(200, 1, kRemoteAudioBit);
    const struct
    {
        std::uint32_t mode;
        std::uint32_t rate;
    } cases[] = {{0, 0}, {1, 125000}, {2, 32000}, {3, 0}, {7, 0}};
    klshared::TQualitySettingsStruct quality;
    for (const auto& entry : cases)
    {
        quality.QualityMode = entry.mode;
        EXPECT_EQ(session->ApplyRemoteAudioQuality(quality), entry.rate) << entry.mode;
    }
    // Made on the recorder's request with the session's quality, not
    // started; the session's quality settings reach its encoder, and the
    // automatic quality starts at the lowest step.
    quality.QualityMode = 1;
    session->SetQualitySettings(quality);
    const auto sender = session->GetRemoteAudioSource();
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->GetBitrate(), 125000u);
    EXPECT_FALSE(session->IsRemoteAudioRunning());
    for (const auto& [mode, bitRate] :
         {std::pair<std::uint32_t, std::uint32_t>{2, 32000}, {1, 125000}, {0, 32000}})
    {
        quality.QualityMode = mode;
        session->SetQualitySettings(quality);
        EXPECT_EQ(sender->GetBitrate(), bitRate) << mode;
    }
    EXPECT_EQ(session->GetRemoteAudioSource(), sender);
    int forwarded = 0;
    EXPECT_TRUE(session->ForwardToRemoteAudio([&](klmultimedia::CRemoteAudioSender& target)
                                              { forwarded += &target == sender.get(); }));
    EXPECT_EQ(forwarded, 1);
}

TEST_F(IncomingWidgetsTest, RemoteAudioStartsOnlyForAPartnerThatTakesIt)
{
    // Without the bit: display parameters start nothing, asking shows the
    // box modally.
    const auto plain = Session(210, 1);
    auto display = PartnerCommand(1);
    display->AddParamUInt(0, 800);
    display->AddParamUInt(1, 600);
    display->AddParamUInt(2, 32);
    FromPartner(plain, display);
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(plain->GetRemoteAudioSender());
    EXPECT_FALSE(plain->ForwardToRemoteAudio([](klmultimedia::CRemoteAudioSender&) {}));
    plain->StartRemoteAudio();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->title, L"IDS_FEATURE_NOT_AVAILABLE");
    EXPECT_EQ(boxes[0]->message, L"IDS_FEATURE_NOT_AVAILABLE_INFORMATION");
    EXPECT_EQ(boxes[0]->buttons[0], L"IDS_OK");
    EXPECT_EQ(boxes[0]->buttons[1], L"IDS_MORE_INFORMATION");
    EXPECT_TRUE(boxes[0]->second);
    EXPECT_EQ(boxes[0]->modal, 1);
    EXPECT_FALSE(plain->IsRemoteAudioRunning());

    // With it the display parameters start the sound; the socket's close
    // stops it.
    const auto taking = Session(211, 1, kRemoteAudioBit);
    FromPartner(taking, display);
    EXPECT_TRUE(taking->IsRemoteAudioRunning());
    const auto sender = taking->GetRemoteAudioSender();
    taking->StopRemoteAudio();
    EXPECT_FALSE(taking->IsRemoteAudioRunning());
    taking->StartRemoteAudio();
    EXPECT_TRUE(sender->IsStarted());
    taking->GetPseudoSocket()->Close(false);
    EXPECT_FALSE(sender->IsStarted());
    EXPECT_EQ(boxes.size(), 1u);
}

// The partner's display parameters of a remote-control session go to the
// desktop process; its connection information reaches this side, and
// starts the sound for a partner that takes it, once, and asks nothing.
TEST_F(IncomingWidgetsTest, ARemoteControlPartnersInformationStartsTheSoundItTakes)
{
    const struct
    {
        std::uint32_t mode;
        std::uint32_t bits;
        bool running;
    } cases[] = {
        {1, kRemoteAudioBit, true},
        {1, kRemoteAudioBit | 0x0A, true},
        {1, 0x08, false},
        // Meetings go by their sending setting, file transfers have no sound.
        {9, kRemoteAudioBit, false},
        {5, kRemoteAudioBit, false},
    };
    std::uint32_t sessionID = 240;
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(testing::Message() << entry.mode << " " << entry.bits);
        const auto session = Session(++sessionID, entry.mode, entry.bits);
        FromPartner(session, PartnerCommand(7));
        EXPECT_EQ(session->IsRemoteAudioRunning(), entry.running);
        if (!entry.running)
        {
            continue;
        }
        // Information sent again keeps the one sender going.
        const auto sender = session->GetRemoteAudioSender();
        FromPartner(session, PartnerCommand(7));
        EXPECT_EQ(session->GetRemoteAudioSender(), sender);
        EXPECT_TRUE(sender->IsStarted());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(IncomingWidgetsTest, MeetingsStartRemoteAudioWhenSendingItIsOn)
{
    const auto userSettings = klshared::GetUserSettings();
    const auto remote = Session(220, 1, kRemoteAudioBit);
    const auto meeting = Session(221, 9, kRemoteAudioBit);
    const auto deaf = Session(222, 9);
    for (const bool enabled : {false, true})
    {
        userSettings->SetProperty(klshared::UserSettingsKeys::MultiMedia_RemoteAudioSendEnabled,
                                  klhelper::PropertyValue(enabled), false,
                                  klhelper::ChangedByLogic);
        for (const auto& session : {remote, meeting, deaf})
        {
            session->StartMeetingRemoteAudio();
        }
        EXPECT_FALSE(remote->IsRemoteAudioRunning());
        EXPECT_EQ(meeting->IsRemoteAudioRunning(), enabled);
        EXPECT_FALSE(deaf->IsRemoteAudioRunning());
    }
    EXPECT_TRUE(boxes.empty());

    // Synchronisation runs the meeting start as its last step.
    meeting->StopRemoteAudio();
    RaiseSynchronised(221);
    EXPECT_TRUE(meeting->IsRemoteAudioRunning());
}

TEST_F(IncomingWidgetsTest, TheRecorderHearsTheStandInsSoundUntilItLetsGo)
{
    const auto session = Session(231, 1, kRemoteAudioBit);
    session->GetPseudoSocket()->SetEnabled(true);
    klgui::IRecordedSession& recorded = *session;
    std::mutex mutex;
    std::vector<int> heard;
    auto subscription = recorded.ConnectRemoteAudio(
        [&](const BCommand& command)
        {
            std::lock_guard<std::mutex> lock(mutex);
            heard.push_back(command.GetCommandType());
        });
    ASSERT_NE(subscription, nullptr);
    EXPECT_TRUE(subscription->IsConnected());
    {
        // The encoder's description at once.
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(heard, std::vector<int>{74});
    }
    // Once started, the listener alone keeps the server thread going: the
    // stand-in's sound arrives as audio data.
    session->StartRemoteAudio();
    EXPECT_TRUE(kltest::WaitUntil(
        [&]
        {
            std::lock_guard<std::mutex> lock(mutex);
            return std::count(heard.begin(), heard.end(), 73) >= 2;
        },
        std::chrono::seconds(10)));
    const auto sender = session->GetRemoteAudioSender();
    EXPECT_TRUE(sender->IsServerThreadRunning());
    subscription.reset();
    EXPECT_FALSE(sender->IsServerThreadRunning());
    EXPECT_EQ(recorded.ConnectRemoteAudio(nullptr), nullptr);
    session->StopRemoteAudio();
}

// --- Pointer markers.

class IncomingPointerTest : public IncomingWidgetsTest
{
protected:
    IncomingPointerTest() { klgui::CMarkerOSX::SetTimerSource(timers); }
    ~IncomingPointerTest() override { klgui::CMarkerOSX::SetTimerSource(nullptr); }

    std::shared_ptr<ManualTimerSource> timers = std::make_shared<ManualTimerSource>();
};

TEST_F(IncomingPointerTest, APointerCommandMovesTheParticipantsNamedMarker)
{
    const auto control = klgui::CServerControl::GetOrCreateInstance();
    const auto session = Session(240, 9);
    const ParticipantIdentifier partner(77, 240);
    FromPartner(session, ScriptedNetworkSide::Participant(partner, 0, L"Ann"));
    auto pointer = [&](bool withY, int x, int y)
    {
        auto command = PartnerCommand(15);
        command->AddParamUInt(0, static_cast<std::uint32_t>(x));
        if (withY)
        {
            command->AddParamUInt(1, static_cast<std::uint32_t>(y));
        }
        command->SetParticipantIdentifier(partner);
        FromPartner(session, command);
        mainThread.RunAll();
    };
    pointer(false, 10, 20);
    EXPECT_TRUE(control->GetMarkers().empty());

    pointer(true, 100, 200);
    ASSERT_EQ(control->GetMarkers().size(), 1u);
    const auto marker = std::static_pointer_cast<klgui::CMarkerOSX>(control->GetMarkers()[0]);
    const auto window = marker->GetController()->GetWindow();
    EXPECT_EQ(marker->GetController()->GetMarkerText(), session->GetParticipantName(partner, 60));
    EXPECT_TRUE(window->IsVisible());
    const klplatform::WindowFrame first = window->GetFrame();

    // A shared application moves the point by its window's origin.
    const auto userSettings = klshared::GetUserSettings();
    userSettings->SetProperty(L"ApplicationSelectionPID", klhelper::PropertyValue(42), false,
                              klhelper::ChangedByLogic);
    userSettings->SetProperty(L"ApplicationSelectionOriginX", klhelper::PropertyValue(30), false,
                              klhelper::ChangedByLogic);
    userSettings->SetProperty(L"ApplicationSelectionOriginY", klhelper::PropertyValue(40), false,
                              klhelper::ChangedByLogic);
    pointer(true, 100, 200);
    EXPECT_EQ(control->GetMarkers().size(), 1u);
    EXPECT_DOUBLE_EQ(window->GetFrame().x, first.x + 30);
    EXPECT_DOUBLE_EQ(window->GetFrame().y, first.y - 40);

    // Hidden after the pointer time-out.
    timers->Advance(std::chrono::milliseconds(
        userSettings->GetInt(klshared::UserSettingsKeys::Pres_PointerTimeout)));
    mainThread.RunAll();
    EXPECT_FALSE(window->IsVisible());
}

}  // namespace
}  // namespace kltest
