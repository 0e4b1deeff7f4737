#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "app/events/NotificationCenter.h"
#include "app/text/TranslateStringID.h"
#include "core/identity/SessionIdentifier.h"
#include "core/text/TextConversion.h"
#include "core/wire/BCommand.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/widgets/manager/CWidgetManager.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListEntry.h"
#include "gui/widgets/sessionlist/KLWidgetSessionListMediator.h"
#include "gui/widgets/sessionlist/entries/ISessionListParticipantEntry.h"
#include "gui/widgets/sessionlist/entries/SessionListServices.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/channel/CPseudoSocket.h"
#include "session/connect/CConnectParam.h"
#include "session/endpoint/CServerClientBaseGUI.h"
#include "session/participants/CParticipantManager.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ManualTimerSource.h"
#include "tests/support/FakeIpcEndpoint.h"
#include "tests/support/ScriptedNetworkSide.h"

namespace session_list_widget_test
{

using klgui::CKLWidgetSessionList;
using klgui::CKLWidgetSessionListMac;
using klgui::ISessionListParticipantEntry;
using klhelper::BCommand;
using klhelper::ParticipantIdentifier;
using Settings = std::vector<std::pair<std::uint32_t, bool>>;

constexpr std::uint32_t kOrganizer = klhelper::RoleOrganizer;
constexpr std::uint32_t kPresenter = klhelper::RolePresenter;
constexpr std::uint32_t kSpectator = klhelper::RoleSpectator;

// A session of the outgoing side with its own channel and a synchronised
// participant manager; the own participant's low half is the session ID,
// as the network side makes it (the manager's events carry it).
class ListSession : public klgui::CServerClientBaseGUI
{
public:
    static std::shared_ptr<ListSession> Make(std::uint32_t sessionID,
                                             klshared::TConnectionMode mode)
    {
        auto param = klshared::CreateConnectParam(nullptr, false);
        param->sessionID = sessionID;
        param->connectionMode = mode;
        auto session = std::make_shared<ListSession>(param);
        session->SetSelfReference(session);
        auto socket = klshared::CPseudoSocket::Create();
        socket->SetSocketID(sessionID);
        session->SetPseudoSocket(socket);
        const auto manager = param->GetParticipantManager();
        manager->SetMyParticipantIdentifier(session->Me());
        manager->SetSynchronisationRunning();
        manager->Received_MeetingCommand(kltest::ScriptedNetworkSide::SynchronizationComplete());
        return session;
    }

    explicit ListSession(std::shared_ptr<klshared::CConnectParam> param)
        : CServerClientBaseGUI(std::move(param))
    {
    }
    int GetEndpointSide() const override { return klgui::kSessionKindOutgoing; }
    klclientbase::RCAccessControl GetAccessControl() const override
    {
        return klclientbase::RCAccessControl();
    }

    ParticipantIdentifier Me() const { return ParticipantIdentifier(7, GetSessionID()); }
    void Add(const ParticipantIdentifier& id, std::uint32_t roles, const std::wstring& name)
    {
        GetParticipantManager()->AddOrUpdateParticipant(
            *kltest::ScriptedNetworkSide::Participant(id, roles, name));
    }
    // A participant asks to join the locked meeting.
    void Waiting(const ParticipantIdentifier& id, const std::wstring& name,
                 std::uint32_t accountID = 0)
    {
        GetParticipantManager()->GetPendingParticipants().PendingParticipantChanged(
            klclientbase::PendingParticipantsList::BuildPendingParticipantCommand(
                klhelper::PendingParticipantChangeEnums::Add, id, name, 0, accountID,
                klclientbase::PendingParticipantsList::EncodePictureURL("")));
    }
    void NoLongerWaiting(const ParticipantIdentifier& id)
    {
        GetParticipantManager()->GetPendingParticipants().PendingParticipantChanged(
            klclientbase::PendingParticipantsList::BuildPendingParticipantCommand(
                klhelper::PendingParticipantChangeEnums::Remove, id, L"", 0, 0,
                klhelper::ByteArray()));
    }
};

// The meeting settings the manager asked the network side for.
Settings SettingsAskedFor(kltest::FakeIpcEndpoint& endpoint)
{
    Settings asked;
    for (const auto& sent : endpoint.TakeSent())
    {
        const BCommand& command = sent.command;
        if (command.GetCommandType() == 11 && command.GetParamUChar(100).second == 245)
        {
            asked.emplace_back(command.GetParamUInt(160).second,
                               command.GetParamUChar(161).second != 0);
        }
    }
    return asked;
}

// Every text of a view tree, one after the other.
std::string TextsOf(const klplatform::ViewDescription& view)
{
    std::string texts = view.text + "\n";
    for (const auto& child : view.children)
    {
        texts += TextsOf(child);
    }
    return texts;
}

class SessionListWidgetTest : public ::testing::Test
{
protected:
    ~SessionListWidgetTest() override
    {
        widget.reset();
        klgui::CWidgetManager::ReleaseInstance();
    }

    std::shared_ptr<ListSession> Meeting()
    {
        const auto meeting = ListSession::Make(410, klshared::kMeetingConnection);
        meeting->Add(meeting->Me(), kOrganizer | kPresenter | kSpectator, L"Me");
        meeting->Add(ann, kSpectator, L"Ann");
        return meeting;
    }
    std::shared_ptr<CKLWidgetSessionListMac> MakeWidget(
        const std::shared_ptr<ListSession>& attached)
    {
        auto made = std::dynamic_pointer_cast<CKLWidgetSessionListMac>(
            klgui::CWidgetManager::GetInstance()->CreateWidgetByType(klgui::kWidgetTypeSessionList,
                                                                     nullptr, attached, false));
        made->AddSession(attached);
        endpoint->TakeSent();
        return made;
    }
    std::shared_ptr<klgui::KLWidgetSessionListMediator> Mediator() const
    {
        return std::dynamic_pointer_cast<klgui::KLWidgetSessionListMediator>(widget->GetMediator());
    }
    // "<kind> <participant>" of the widget's entries, in participant order.
    std::vector<std::string> EntryKinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& [participant, entry] : widget->GetEntries())
        {
            EXPECT_EQ(entry->GetParticipantIdentifier(), participant);
            kinds.push_back(std::to_string(entry->GetEntryKind()) + " " +
                            std::to_string(participant.ToInt64()));
        }
        return kinds;
    }
    // "<participant>[ pending]" of the mediator's rows, in the order made.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (const auto& row : Mediator()->GetEntries())
        {
            rows.push_back(std::to_string(row->GetParticipantIdentifier().ToInt64()) +
                           (row->IsPending() ? " pending" : ""));
        }
        return rows;
    }
    void Raise(klshared::eEventType type, std::uint32_t sessionID,
               const ParticipantIdentifier& participant)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetInt(klshared::PROPERTY_SESSION_ID, static_cast<std::int32_t>(sessionID));
        properties->SetInt64(klshared::PROPERTY_PARTICIPANT_ID, participant.ToInt64());
        klshared::CEventHub::GetInstance()->RaiseEvent(type, properties);
    }
    static std::string Id(const ParticipantIdentifier& participant)
    {
        return std::to_string(participant.ToInt64());
    }

    const std::shared_ptr<kltest::FakeIpcEndpoint> endpoint =
        std::make_shared<kltest::FakeIpcEndpoint>(4, 1 | 2);
    kltest::ScopedSessionEndpoint installed{endpoint};
    const ParticipantIdentifier ann{1000001, 11};
    const ParticipantIdentifier ben{1000002, 12};
    const ParticipantIdentifier cy{1000003, 13};
    std::shared_ptr<CKLWidgetSessionListMac> widget;
};

// The entry follows the participant and the session's mode: outside
// meetings the partner's row alone (the own participant is not listed), in
// a meeting the own row, which is the myself entry, and the others' rows.
// The box has one row per entry.
TEST_F(SessionListWidgetTest, TheEntryKindFollowsTheParticipantAndTheMode)
{
    const auto remoteControl = ListSession::Make(400, klshared::kRemoteControlConnection);
    remoteControl->Add(remoteControl->Me(), kPresenter, L"Me");
    remoteControl->Add(ann, kSpectator, L"Ann");
    const auto meeting = Meeting();
    const struct
    {
        const char* name;
        std::shared_ptr<ListSession> session;
        std::vector<std::string> kinds;
        bool myself;
    } cases[] = {
        {"remote control", remoteControl, {"2 " + Id(ann)}, false},
        {"meeting", meeting, {"1 " + Id(meeting->Me()), "0 " + Id(ann)}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        widget = MakeWidget(c.session);
        EXPECT_EQ(EntryKinds(), c.kinds);
        const auto myself = widget->GetMyselfEntry().lock();
        EXPECT_EQ(myself != nullptr, c.myself);
        if (myself)
        {
            EXPECT_EQ(myself, widget->GetEntries().at(c.session->Me()));
        }
        EXPECT_EQ(Mediator()->GetEntries().size(), c.kinds.size());
        widget.reset();
    }
}

// A participant added twice keeps one entry (the newer object, which the
// row is given) and one row; removal takes both. Events of a session the
// list does not serve change nothing, and neither does any event once the
// panel closes the connections.
TEST_F(SessionListWidgetTest, EventsKeepOneEntryAndOneRowPerParticipant)
{
    const auto meeting = Meeting();
    widget = MakeWidget(meeting);
    const auto first = widget->GetEntries().at(ann);

    Raise(klshared::EVENT_MEETING_NEW_PARTICIPANT, meeting->GetSessionID(), ann);
    const auto entries = widget->GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_NE(entries.at(ann), first);
    EXPECT_EQ(first->GetSession().lock(), meeting);
    const auto rows = Mediator()->EntriesWithParticipantIdentifier(ann);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->GetEntry(), entries.at(ann));

    meeting->Add(ben, kSpectator, L"Ben");
    EXPECT_EQ(Rows(), (std::vector<std::string>{Id(meeting->Me()), Id(ann), Id(ben)}));
    Raise(klshared::EVENT_MEETING_REMOVED_PARTICIPANT, meeting->GetSessionID(), ann);
    EXPECT_EQ(Rows(), (std::vector<std::string>{Id(meeting->Me()), Id(ben)}));
    EXPECT_EQ(widget->GetEntries().count(ann), 0u);

    Raise(klshared::EVENT_MEETING_NEW_PARTICIPANT, meeting->GetSessionID() + 1, cy);
    widget->OnConnectionClosing(false);
    Raise(klshared::EVENT_MEETING_NEW_PARTICIPANT, meeting->GetSessionID(), cy);
    EXPECT_EQ(widget->GetEntries().count(cy), 1u);
    widget->OnConnectionClosing(true);
    Raise(klshared::EVENT_MEETING_REMOVED_PARTICIPANT, meeting->GetSessionID(), cy);
    meeting->Add(ben, kSpectator, L"Ben again");
    EXPECT_EQ(widget->GetEntries().count(cy), 1u);
    EXPECT_EQ(Rows(), (std::vector<std::string>{Id(meeting->Me()), Id(ben), Id(cy)}));
}

// Waiting participants come into the pending map and get a pending row; a
// pending row that gets the admitted participant's entry is that
// participant's row and is no longer pending, and the end of the waiting
// then leaves it (only rows still pending go). A refused participant's row
// goes with its waiting.
TEST_F(SessionListWidgetTest, APendingRowBecomesTheAdmittedParticipantsRow)
{
    const auto meeting = Meeting();
    meeting->GetParticipantManager()->GetPendingParticipants().SetEnabled(true);
    widget = MakeWidget(meeting);
    meeting->Waiting(ben, L"Ben", 77);
    meeting->Waiting(cy, L"Cy");
    const auto pending = widget->GetPendingParticipants();
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_EQ(pending.at(ben).name, L"Ben");
    EXPECT_EQ(pending.at(ben).accountID, 77);
    EXPECT_EQ(Rows(), (std::vector<std::string>{Id(meeting->Me()), Id(ann), Id(ben) + " pending",
                                                Id(cy) + " pending"}));
    EXPECT_TRUE(widget->GetEntries().count(ben) == 0);

    // Ben is admitted: he joins before his waiting ends.
    meeting->Add(ben, kSpectator, L"Ben");
    meeting->NoLongerWaiting(ben);
    // Cy is refused.
    meeting->NoLongerWaiting(cy);
    EXPECT_TRUE(widget->GetPendingParticipants().empty());
    EXPECT_EQ(Rows(), (std::vector<std::string>{Id(meeting->Me()), Id(ann), Id(ben)}));
    EXPECT_EQ(Mediator()->EntriesWithParticipantIdentifier(ben)[0]->GetEntry(),
              widget->GetEntries().at(ben));
}

// Locking sends setting 5 on; unlocking without waiting participants sends
// it off at once. With waiting participants a box asks first, naming the
// first (lowest) of them and how many others wait: Cancel keeps the
// meeting locked, Allow unlocks it.
TEST_F(SessionListWidgetTest, UnlockingAsksFirstWhileParticipantsWait)
{
    const auto meeting = Meeting();
    meeting->GetParticipantManager()->GetPendingParticipants().SetEnabled(true);
    widget = MakeWidget(meeting);
    widget->LockMeeting();
    EXPECT_EQ(SettingsAskedFor(*endpoint), (Settings{{5, true}}));
    EXPECT_TRUE(widget->IsMeetingLocked());
    EXPECT_TRUE(Mediator()->IsMeetingLocked());
    widget->OnUnlockMeeting();
    EXPECT_EQ(SettingsAskedFor(*endpoint), (Settings{{5, false}}));
    EXPECT_FALSE(Mediator()->IsMeetingLocked());

    const auto timers = std::make_shared<kltest::ManualTimerSource>();
    const std::string title =
        klhelper::WStringToUtf8(TranslateStringID(L"IDS_MEETING_WAITING_CAPTION"));
    const struct
    {
        const char* name;
        std::vector<std::pair<ParticipantIdentifier, std::wstring>> waiting;
        const wchar_t* answer;
        std::string text;
        Settings asked;
    } cases[] = {
        {"one waits, cancelled",
         {{ben, L"Ben"}},
         L"IDS_CANCEL",
         "Ben is waiting to join. Unlock the meeting and let Ben in?",
         {}},
        {"three wait, allowed",
         {{cy, L"Cy"}, {ben, L"Ben"}, {ParticipantIdentifier(1000004, 14), L"Di"}},
         L"IDS_FT_ALLOW",
         "Ben and 2 others are waiting to join. Unlock the meeting and let them all in?",
         {{5, false}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        widget->LockMeeting();
        endpoint->TakeSent();
        for (const auto& [id, name] : c.waiting)
        {
            meeting->Waiting(id, name);
        }
        kltest::MainThreadTestLoop main;
        SetMainThreadCall(main.call);
        klgui::MessageBoxEnvironment::Set({main.loop.get(), timers});
        bool pressed = false;
        std::string shown;
        main.RunWith(
            [&]
            {
                widget->OnUnlockMeeting();
                main.loop->Post(
                    [&]
                    {
                        const auto box = klplatform::HeadlessWindow::Find(title);
                        if (box)
                        {
                            shown = TextsOf(box->GetContentView()->DescribeTree());
                            pressed =
                                box->Press(klhelper::WStringToUtf8(TranslateStringID(c.answer)));
                        }
                        main.loop->Post([&] { main.loop->Stop(0); });
                    });
            });
        klgui::MessageBoxEnvironment::Set({});
        SetMainThreadCall(nullptr);
        EXPECT_TRUE(pressed);
        EXPECT_NE(shown.find(c.text), std::string::npos) << shown;
        EXPECT_EQ(SettingsAskedFor(*endpoint), c.asked);
        for (const auto& [id, name] : c.waiting)
        {
            meeting->NoLongerWaiting(id);
        }
    }
}

// The header menu offers the everybody-visible option to the meeting's
// organizer, checked by setting 3; choosing it asks for the opposite. A
// remote-control session's list offers nothing.
TEST_F(SessionListWidgetTest, TheEverybodyVisibleOptionTogglesSettingThree)
{
    const auto remoteControl = ListSession::Make(400, klshared::kRemoteControlConnection);
    remoteControl->Add(remoteControl->Me(), kPresenter, L"Me");
    remoteControl->Add(ann, kSpectator, L"Ann");
    widget = MakeWidget(remoteControl);
    EXPECT_TRUE(widget->GetMenuItems().empty());

    const auto meeting = Meeting();
    widget = MakeWidget(meeting);
    for (const bool before : {false, true})
    {
        SCOPED_TRACE(before);
        const auto items = widget->GetMenuItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].identifier, CKLWidgetSessionList::kMenuEverybodyVisible);
        EXPECT_EQ(items[0].titleId, L"IDS_EVERYBODYVISIBLE_OPTION");
        EXPECT_EQ(items[0].selected, before);
        widget->OnWidgetMenuItem(CKLWidgetSessionList::kMenuEverybodyVisible);
        EXPECT_EQ(SettingsAskedFor(*endpoint), (Settings{{3, !before}}));
    }
    widget->OnWidgetMenuItem(9);
    EXPECT_TRUE(SettingsAskedFor(*endpoint).empty());
}

// The nomination and direction-change timers give up a pending request
// after the boxes' time-out plus 5 s: arming again moves the firing, the
// stop of the nomination timer (NotifyEntries) keeps the setting.
TEST_F(SessionListWidgetTest, TheResetTimersGiveUpAfterTheBoxTimeoutAndFiveSeconds)
{
    using std::chrono::seconds;
    kltest::GuiSettingsFixture fixture;
    const auto settings = klshared::GetUserSettings();
    ASSERT_TRUE(settings);
    settings->SetProperty(L"MsgBoxDefaultTimeout", 10, false, klhelper::ChangedByLogic);
    const auto timers = std::make_shared<kltest::ManualTimerSource>();
    widget = MakeWidget(Meeting());
    widget->SetTimerSource(timers);
    const std::int64_t invalid = klhelper::InvalidParticipantIdentifier.ToInt64();
    const auto stored = [&](const wchar_t* key) { return settings->GetInt64(key); };
    const auto nominate = [&](const wchar_t* key)
    {
        settings->SetProperty(key, klhelper::PropertyValue(ann.ToInt64()), false,
                              klhelper::ChangedByLogic);
    };
    namespace Keys = klshared::UserSettingsKeys;

    nominate(Keys::ParticipantNominatedAsPresenter);
    nominate(Keys::ParticipantStartedDirectionChange);
    widget->StartNominationTimer();
    widget->StartDirectionChangeTimer();
    timers->Advance(seconds(10));
    widget->StartNominationTimer();
    timers->Advance(seconds(5));
    EXPECT_EQ(stored(Keys::ParticipantStartedDirectionChange), invalid);
    EXPECT_EQ(stored(Keys::ParticipantNominatedAsPresenter), ann.ToInt64());
    timers->Advance(seconds(10));
    EXPECT_EQ(stored(Keys::ParticipantNominatedAsPresenter), invalid);

    nominate(Keys::ParticipantNominatedAsPresenter);
    widget->StartNominationTimer();
    widget->NotifyEntries(3);
    timers->Advance(seconds(60));
    EXPECT_EQ(stored(Keys::ParticipantNominatedAsPresenter), ann.ToInt64());
    EXPECT_EQ(timers->Pending(), 0u);
}

// The box's Invite opens the mail through the installed composer with the
// session's meeting (a new meeting without a number), the password the own
// participant may see and the conference-call text: empty unless the main
// mode offers a conference call, the user's own text with selection 2. With
// a signed-in account the box posts the invite notification instead, whose
// receiver calls the notification's callback.
TEST_F(SessionListWidgetTest, TheInvitationCarriesTheMeetingAndTheConferenceText)
{
    kltest::GuiSettingsFixture settings;
    std::vector<std::wstring> composed;
    klgui::SessionListServices services;
    services.composeMeetingInvitation = [&](const klhelper::MeetingIdentifier& meeting,
                                            const std::wstring& password,
                                            const std::wstring& conference)
    {
        composed.push_back(meeting.ToString() + L"|" + password + L"|" + conference);
        return true;
    };
    klgui::SetSessionListServices(services);
    const auto meeting = Meeting();
    meeting->GetConnectParam()->meetingPassword = L"secret";
    // The own participant may see the password (general right 5).
    meeting->GetParticipantManager()->Received_MeetingCommand(
        kltest::ScriptedNetworkSide::GeneralRight(meeting->Me(), 5, true));
    widget = MakeWidget(meeting);
    const struct
    {
        const char* name;
        int mainMode;
        int selection;
        std::wstring expected;
    } cases[] = {
        {"no conference call", 0, 2, L"SPECIAL_ID_NEW_MEETING|secret|"},
        {"the user's own text", 1, 2, L"SPECIAL_ID_NEW_MEETING|secret|Call 123"},
        {"the session's text", 1, 0, L"SPECIAL_ID_NEW_MEETING|secret|"},
    };
    settings.Set(L"CustomConferenceText", L"Call 123");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        settings.Set(L"AudioConference_MainMode", c.mainMode);
        settings.Set(L"ConferenceSelection", c.selection);
        Mediator()->InviteParticipants();
        ASSERT_EQ(composed.size(), 1u);
        EXPECT_EQ(composed[0], c.expected);
        composed.clear();
    }
    meeting->GetConnectParam()->meetingIdentifier = klhelper::MeetingIdentifier(L"m12345678");
    widget->InviteParticipants();
    EXPECT_EQ(composed, std::vector<std::wstring>{L"m12-345-678|secret|"});

    int called = 0;
    klgui::NotificationCenter::DefaultCenter().Post(
        klgui::KLWidgetSessionListMediator::kInviteNotification,
        {{klgui::KLWidgetSessionListMediator::kNotificationCallback,
          std::function<void()>([&] { ++called; })}});
    EXPECT_EQ(called, 1);
    klgui::SetSessionListServices({});
}

// Allow and Deny of a waiting participant's row reach the participant
// manager's pending list, which asks the network side (sub-type 236, 3 to
// admit, 4 to refuse, the participant in 201); a row of another list is
// not this list's to decide.
TEST_F(SessionListWidgetTest, AllowAndDenyOfAPendingRowAskTheNetworkSide)
{
    const auto meeting = Meeting();
    meeting->GetParticipantManager()->GetPendingParticipants().SetEnabled(true);
    widget = MakeWidget(meeting);
    meeting->Waiting(ben, L"Ben");
    meeting->Waiting(cy, L"Cy");
    endpoint->TakeSent();
    auto& center = klgui::NotificationCenter::DefaultCenter();
    const auto post = [&](const char* name, const ParticipantIdentifier& participant)
    {
        const auto rows = Mediator()->EntriesWithParticipantIdentifier(participant);
        ASSERT_EQ(rows.size(), 1u);
        center.Post(name, {{klgui::KLWidgetSessionListMediator::kNotificationObject, rows[0]}});
    };
    post(klgui::KLWidgetSessionListMediator::kPendingAcceptNotification, ben);
    post(klgui::KLWidgetSessionListMediator::kPendingDenyNotification, cy);
    const auto stranger = std::make_shared<klgui::KLWidgetSessionListEntry>(
        ParticipantIdentifier(1000009, 19), L"Stranger", 0, "");
    center.Post(klgui::KLWidgetSessionListMediator::kPendingAcceptNotification,
                {{klgui::KLWidgetSessionListMediator::kNotificationObject, stranger}});

    std::vector<std::string> decisions;
    for (const auto& sent : endpoint->TakeSent())
    {
        const BCommand& command = sent.command;
        if (command.GetCommandType() == 11 && command.GetParamUChar(100).second == 236)
        {
            decisions.push_back(std::to_string(command.GetParamUInt(200).second) + " " +
                                std::to_string(command.GetParamINT64(201).second));
        }
    }
    EXPECT_EQ(decisions, (std::vector<std::string>{"3 " + Id(ben), "4 " + Id(cy)}));
}

}  // namespace session_list_widget_test
