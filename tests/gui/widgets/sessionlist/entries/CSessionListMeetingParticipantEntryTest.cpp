#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"
#include "tests/gui/widgets/sessionlist/entries/SessionListEntryFixture.h"

namespace sessionlist_entry_test
{

namespace keys = klshared::UserSettingsKeys;
using klgui::CSessionListMyselfParticipantEntry;

constexpr std::uint32_t kMyselfSessionID = 4200;
const ParticipantIdentifier kMyself(0x01020304, kMyselfSessionID);
const ParticipantIdentifier kMyselfPresenter(0x0A0B0C0D, 0x11223344u);

class MyselfEntryFixture : public SessionListEntryFixture
{
protected:
    MyselfEntryFixture()
    {
        session->Add(kMyself, kOrganizer | kSpectator, L"Me");
        endpoint->TakeSent();
    }

    const std::shared_ptr<EntrySession> session = EntrySession::Make(
        kMyselfSessionID, klshared::kMeetingConnection, klgui::kSessionKindOutgoing, kMyself);
    CSessionListMyselfParticipantEntry entry{session, kMyself};
};

// Asking to present while nobody presents: type 9 to the network side
// (class 2) with 2 = 4, the socket's stamps, and the socket disabled until
// the network side appointed the presenter. A second request while the
// first is pending sends nothing.
TEST_F(MyselfEntryFixture, SelfNominationWithoutPresenterSendsTheNominationAndDisablesTheSocket)
{
    entry.ChangePresenter();
    const auto sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    const BCommand& nomination = sent[0];
    EXPECT_EQ(nomination.GetCommandType(), 9);
    EXPECT_EQ(Param(nomination, 254), (Bytes{2}));
    EXPECT_EQ(Param(nomination, 2), U32(4));
    EXPECT_EQ(Param(nomination, 252), U32(kMyselfSessionID));
    EXPECT_EQ(Param(nomination, 251), U32(136));
    std::set<int> numbers;
    for (int number = 0; number < 256; ++number)
    {
        if (nomination.HasParam(static_cast<std::uint8_t>(number)))
        {
            numbers.insert(number);
        }
    }
    EXPECT_EQ(numbers, (std::set<int>{2, 251, 252, 254}));
    EXPECT_FALSE(session->GetPseudoSocket()->IsEnabled());
    EXPECT_EQ(Setting(keys::ParticipantNominatedAsPresenter), kMyself.ToInt64());

    session->GetPseudoSocket()->SetEnabled(true);
    entry.ChangePresenter();
    EXPECT_TRUE(SocketCommands().empty());
    EXPECT_TRUE(session->GetPseudoSocket()->IsEnabled());
}

// Asking to present while another participant presents: type 18 of the
// meeting (class 6) with 100 = this participant, 4 = 0, 2 = the presenter,
// each identifier low word first; the socket stays enabled.
TEST_F(MyselfEntryFixture, SelfNominationWithAPresenterAsksForTheHandover)
{
    session->Add(kMyselfPresenter, kPresenter, L"Presenter");
    entry.ChangePresenter();
    const auto sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    const BCommand& handover = sent[0];
    EXPECT_EQ(handover.GetCommandType(), 18);
    EXPECT_EQ(Param(handover, 254), (Bytes{6}));
    EXPECT_EQ(Param(handover, 100),
              (Bytes{0x68, 0x10, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01}));  // 4200, 0x01020304
    EXPECT_EQ(Param(handover, 4), U32(0));
    EXPECT_EQ(Param(handover, 2), (Bytes{0x44, 0x33, 0x22, 0x11, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(Param(handover, 252), U32(kMyselfSessionID));
    EXPECT_TRUE(session->GetPseudoSocket()->IsEnabled());
}

// An organiser who holds the presenter role shows its screen at the start
// when the meeting's automatic screen sharing is on and it shows nothing
// yet: the nomination of a meeting without a presenter (type 9, 2 = 4), and
// its own presentation state 1. Any other case asks for nothing.
TEST_F(MyselfEntryFixture, AnOrganisingPresenterStartsShowingItsScreenOnAutostart)
{
    struct Case
    {
        const char* name;
        std::uint32_t roles;
        bool autostart;
        int sessionState;
        bool starts;
    };
    const Case cases[] = {
        {"organiser and presenter", kOrganizer | kPresenter, true, 3, true},
        {"automatic sharing off", kOrganizer | kPresenter, false, 3, false},
        {"already showing", kOrganizer | kPresenter, true, 1, false},
        {"presenter only", kPresenter, true, 3, false},
        {"organiser only", kOrganizer | kSpectator, true, 3, false},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.name);
        SetSetting(keys::ParticipantNominatedAsPresenter,
                   klhelper::InvalidParticipantIdentifier.ToInt64());
        settings->SetProperty(keys::Current_Session_State,
                              klhelper::PropertyValue(each.sessionState), false,
                              klhelper::ChangedByLogic);
        settings->SetProperty(keys::AccessControl_AC_Pres_Autostart,
                              klhelper::PropertyValue(each.autostart), false,
                              klhelper::ChangedByLogic);
        session->Add(kMyself, each.roles, L"Me");
        session->GetParticipantManager()->SetParticipantParam104(kMyself, 2);
        session->GetPseudoSocket()->SetEnabled(true);
        endpoint->TakeSent();

        EXPECT_EQ(entry.StartPresentationOnAutostart(), each.starts);
        const auto sent = SocketCommands();
        if (!each.starts)
        {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].GetCommandType(), 9);
        EXPECT_EQ(Param(sent[0], 254), (Bytes{2}));
        EXPECT_EQ(Param(sent[0], 2), U32(4));
        EXPECT_EQ(session->GetParticipantManager()->GetMyParticipant().GetParam104(), 1u);
    }
}

// A nomination is pending until the list's timer gives it up (the boxes'
// time-out and 5 s); then the own row may ask again.
TEST_F(MyselfEntryFixture, TheListsNominationTimerEndsAPendingNomination)
{
    using std::chrono::seconds;
    settings->SetProperty(L"MsgBoxDefaultTimeout", klhelper::PropertyValue(20), false,
                          klhelper::ChangedByLogic);
    const auto list = std::dynamic_pointer_cast<klgui::CKLWidgetSessionListMac>(
        klgui::CWidgetManager::GetInstance()->CreateWidget(klgui::kWidgetTypeSessionList, nullptr,
                                                           session, false, false, false, false, -1,
                                                           false));
    ASSERT_TRUE(list);
    list->SetTimerSource(timers);
    entry.ChangePresenter();
    EXPECT_EQ(SocketCommands().size(), 1u);
    session->GetPseudoSocket()->SetEnabled(true);
    timers->Advance(seconds(24));
    entry.ChangePresenter();
    EXPECT_TRUE(SocketCommands().empty());
    timers->Advance(seconds(1));
    EXPECT_EQ(Setting(keys::ParticipantNominatedAsPresenter), 0);
    entry.ChangePresenter();
    EXPECT_EQ(SocketCommands().size(), 1u);
}

// Renaming oneself: an empty name changes nothing; a new one goes to the
// meeting and is kept for later meetings.
TEST_F(MyselfEntryFixture, RenamingOneselfSendsTheNameAndKeepsIt)
{
    settings->SetProperty(keys::Meeting_UserName, klhelper::PropertyValue(L"Old"), false,
                          klhelper::ChangedByLogic);
    endpoint->TakeSent();
    entry.SetEditName(L"");
    EXPECT_EQ(settings->GetString(keys::Meeting_UserName), L"Old");
    EXPECT_TRUE(endpoint->TakeSent().empty());

    entry.SetEditName(L"New name");
    EXPECT_EQ(settings->GetString(keys::Meeting_UserName), L"New name");
    bool renamed = false;
    for (const auto& sent : endpoint->TakeSent())
    {
        renamed = renamed || (sent.command.GetParamString(124).second == L"New name");
    }
    EXPECT_TRUE(renamed);
}

// What the own row offers: an organizer who does not present may ask to
// present, a presenter not; never close, rename always; the meeting ID and
// lock only in a meeting with permission 4, the password with permission 5;
// the connection information only with detailed logging.
TEST_F(MyselfEntryFixture, TheOwnRowOffersWhatTheOwnRolesAndPermissionsAllow)
{
    EXPECT_TRUE(entry.CanAssignRole(klgui::ISessionListParticipantEntry::kRolePresenter) ==
                session->GetParticipantManager()->CanBecomePresenter(kMyself));
    EXPECT_FALSE(entry.CanRemove());
    EXPECT_TRUE(entry.CanRename());
    EXPECT_TRUE(entry.CanInvite());
    EXPECT_TRUE(entry.CanSetEverybodyVisible());
    EXPECT_FALSE(entry.CanSeeMeetingId());
    EXPECT_FALSE(entry.CanSeeMeetingPassword());
    session->Apply(Manager::BuildGeneralRightCommand(kMyself, 4, true));
    EXPECT_TRUE(entry.CanSeeMeetingId());
    EXPECT_FALSE(entry.CanSeeMeetingPassword());
    session->Apply(Manager::BuildGeneralRightCommand(kMyself, 5, true));
    EXPECT_TRUE(entry.CanSeeMeetingPassword());

    session->Add(kMyself, kPresenter | kOrganizer, L"Me");
    EXPECT_FALSE(entry.CanAssignRole(klgui::ISessionListParticipantEntry::kRolePresenter));

    const auto remote = EntrySession::Make(4201, klshared::kRemoteControlConnection,
                                           klgui::kSessionKindOutgoing, kMyself);
    remote->Add(kMyself, kOrganizer, L"Me");
    remote->Apply(Manager::BuildGeneralRightCommand(kMyself, 4, true));
    EXPECT_FALSE(CSessionListMyselfParticipantEntry(remote, kMyself).CanSeeMeetingId());
}

}  // namespace sessionlist_entry_test
