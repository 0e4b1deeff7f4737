#include "gui/widgets/sessionlist/entries/CSessionListPartnerParticipantEntry.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/widgets/chat/IKLWidgetChat.h"
#include "tests/gui/widgets/sessionlist/entries/SessionListEntryFixture.h"
#include "tests/support/gui/RecordingWidget.h"

namespace sessionlist_entry_test
{

namespace keys = klshared::UserSettingsKeys;
using klgui::CSessionListPartnerParticipantEntry;

constexpr std::uint32_t kOtherSessionID = 4300;
const ParticipantIdentifier kOtherMe(430, kOtherSessionID);
const ParticipantIdentifier kOther(0x00000431, 0x00000005u);
const ParticipantIdentifier kOtherPresenter(0x00000432, 0x00000006u);

class OtherParticipantFixture : public SessionListEntryFixture
{
protected:
    OtherParticipantFixture()
    {
        settings->SetProperty(L"MsgBoxDefaultTimeout", klhelper::PropertyValue(45), false,
                              klhelper::ChangedByLogic);
        MakeSession(klgui::kSessionKindOutgoing);
    }
    // A meeting with the other participant, which runs the client version
    // given (a participant's version is the one it announced first).
    void MakeSession(int side, std::uint32_t version = kCurrentVersion,
                     std::uint32_t myRoles = kOrganizer | kPresenter)
    {
        entry.reset();
        session = EntrySession::Make(kOtherSessionID, klshared::kMeetingConnection, side, kOtherMe);
        session->Add(kOtherMe, myRoles, L"Me");
        session->Add(kOther, kSpectator, L"Other", {}, version);
        for (const auto& id : {kOtherMe, kOther})
        {
            session->Apply(Manager::BuildMeetingAccessControlCommand(
                id, klclientbase::MeetingAccessControl(0)));
        }
        socketsOfParticipants[kOther.ToInt64()] = session->GetPseudoSocket();
        entry = std::make_unique<CSessionListPartnerParticipantEntry>(session, kOther, kOtherMe);
        endpoint->TakeSent();
    }

    std::shared_ptr<EntrySession> session;
    std::unique_ptr<CSessionListPartnerParticipantEntry> entry;
};

// The hand-over checks the participant's client first: version code 24
// without flag bits gets the old-version notice and nothing else; 25 and
// codes with bit 2 or 4 go on.
TEST_F(OtherParticipantFixture, HandOverToAnOldClientOnlyExplainsWhy)
{
    struct Case
    {
        std::uint32_t version;
        bool proceeds;
    };
    const Case cases[] = {{24, false}, {1, false}, {25, true}, {2, true}, {4, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SetSetting(keys::ParticipantNominatedAsPresenter, 0);
        notices.clear();
        MakeSession(klgui::kSessionKindOutgoing, c.version, kOrganizer);
        Act([&] { entry->ChangePresenter(); });
        const auto sent = SocketCommands();
        if (c.proceeds)
        {
            EXPECT_EQ(sent.size(), 1u);
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(Setting(keys::ParticipantNominatedAsPresenter), kOther.ToInt64());
        }
        else
        {
            EXPECT_TRUE(sent.empty());
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].title, Text(L"IDS_PARTNER_HAS_OLD_VERSION_CAPTION"));
            EXPECT_EQ(notices[0].message, Text(L"IDS_PRESENTER_HANDOVER_OLD_VERSION"));
            EXPECT_EQ(Setting(keys::ParticipantNominatedAsPresenter), 0);
        }
    }
}

// Nobody presents: the participant is asked to take over (type 22, item 7,
// this participant in 3, the box time-out in 5) through the session that
// holds it, and a box waits under that socket's ID.
TEST_F(OtherParticipantFixture, HandOverWhileNobodyPresentsAsksTheParticipantAndWaits)
{
    session->Add(kOtherMe, kOrganizer, L"Me");
    Act([&] { entry->ChangePresenter(); });
    const auto sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    const BCommand& request = sent[0];
    EXPECT_EQ(request.GetCommandType(), 22);
    EXPECT_EQ(Param(request, 254), (Bytes{4}));
    EXPECT_EQ(Param(request, 245), U32(1));
    EXPECT_EQ(Param(request, 247), IdentifierBytes(0x431, 5));
    EXPECT_EQ(Param(request, 1), U32(7));
    EXPECT_EQ(Param(request, 3), IdentifierBytes(430, kOtherSessionID));
    EXPECT_EQ(Param(request, 5), U32(45));
    EXPECT_EQ(Param(request, 252), U32(kOtherSessionID));
    const auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, Text(L"IDS_PRESENTER_HANDOVER"));
    EXPECT_EQ(boxes[0].message, Text(L"IDS_ACCESS_WAITFORCONFIRMATION"));
    entry->CloseMessageBox(2, static_cast<int>(kOtherSessionID));
    EXPECT_TRUE(OpenBoxes().empty());
}

// Another participant presents: type 18 with the presenter in 2 goes
// through the presenter's session; without a session for the presenter
// nothing goes and no box opens.
TEST_F(OtherParticipantFixture, HandOverFromAnotherPresenterGoesThroughThePresentersSession)
{
    session->Add(kOtherMe, kOrganizer, L"Me");
    session->Add(kOtherPresenter, kPresenter, L"Presenter");
    Act([&] { entry->ChangePresenter(); });
    EXPECT_TRUE(SocketCommands().empty());
    EXPECT_TRUE(OpenBoxes().empty());

    SetSetting(keys::ParticipantNominatedAsPresenter, 0);
    auto presenters = klshared::CPseudoSocket::Create();
    presenters->SetSocketID(4399);
    socketsOfParticipants[kOtherPresenter.ToInt64()] = presenters;
    Act([&] { entry->ChangePresenter(); });
    const auto sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetCommandType(), 18);
    EXPECT_EQ(Param(sent[0], 254), (Bytes{6}));
    EXPECT_EQ(Param(sent[0], 100), IdentifierBytes(0x431, 5));
    EXPECT_EQ(Param(sent[0], 4), U32(0));
    EXPECT_EQ(Param(sent[0], 2), IdentifierBytes(0x432, 6));
    EXPECT_EQ(Param(sent[0], 252), U32(4399));
    ASSERT_EQ(OpenBoxes().size(), 1u);
    entry->CloseMessageBox(2, 4399);
    EXPECT_TRUE(OpenBoxes().empty());
}

// On an incoming session the hand-over is a confirmation request (item 7);
// a second click while its box waits asks nothing.
TEST_F(OtherParticipantFixture, HandOverOnAnIncomingSessionAsksOncePerWaitingBox)
{
    MakeSession(klgui::kSessionKindIncoming);
    incoming.push_back(session);
    Act([&] { entry->ChangePresenter(); });
    ASSERT_EQ(incomingActions->requests.size(), 1u);
    EXPECT_EQ(incomingActions->requests[0].item, 7u);
    EXPECT_EQ(incomingActions->requests[0].participant, kOther);
    EXPECT_EQ(OpenBoxes().size(), 1u);
    SetSetting(keys::ParticipantNominatedAsPresenter, 0);
    Act([&] { entry->ChangePresenter(); });
    EXPECT_EQ(incomingActions->requests.size(), 1u);
    EXPECT_TRUE(SocketCommands().empty());
}

// Organizer: an old client gets its notice and no role; a current one the
// organizer bit added to its roles.
TEST_F(OtherParticipantFixture, OrganizerAssignmentChecksTheVersionAndAddsTheRole)
{
    MakeSession(klgui::kSessionKindOutgoing, 24);
    Act([&] { entry->NominateOrganizer(); });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, Text(L"IDS_ASSIGN_ORGANIZER_OLD_VERSION"));
    EXPECT_TRUE(endpoint->TakeSent().empty());

    MakeSession(klgui::kSessionKindOutgoing);
    Act([&] { entry->NominateOrganizer(); });
    EXPECT_EQ(notices.size(), 1u);
    bool roleSent = false;
    for (const auto& sent : endpoint->TakeSent())
    {
        const BCommand& command = sent.command;
        if (Param(command, 120) == IdentifierBytes(0x431, 5))
        {
            roleSent = true;
            EXPECT_EQ(command.GetParamUInt(121).second, kSpectator | kOrganizer);
        }
    }
    EXPECT_TRUE(roleSent);
}

// Remote control of this computer by the participant: only a presenter
// may change it; an old client gets its notice; switching it off sets the
// session's rule to denied and tells the participant (19, 0 = 1).
TEST_F(OtherParticipantFixture, RemoteControlIsTheLocalPresentersToGiveOrTakeBack)
{
    session->GetConnectParam()->accessControl =
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
    session->Add(kOtherMe, kOrganizer, L"Me");
    endpoint->TakeSent();
    Act([&] { entry->SetRemoteControl(true); });
    Act([&] { entry->SetRemoteControl(false); });
    EXPECT_TRUE(SocketCommands().empty());
    EXPECT_TRUE(notices.empty());

    MakeSession(klgui::kSessionKindOutgoing, 24);
    session->GetConnectParam()->accessControl =
        klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
    Act([&] { entry->SetRemoteControl(true); });
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, Text(L"IDS_ENABLE_REMOTECONTROL_OLD_VERSION"));
    EXPECT_TRUE(SocketCommands().empty());

    Act([&] { entry->SetRemoteControl(false); });
    const auto sent = SocketCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].GetCommandType(), 19);
    EXPECT_EQ(Param(sent[0], 245), U32(1));
    EXPECT_EQ(Param(sent[0], 247), IdentifierBytes(0x431, 5));
    EXPECT_EQ(Param(sent[0], 0), (Bytes{1}));
    EXPECT_EQ(session->GetConnectParam()->accessControl.GetRemoteControl(), 2);
}

// The chat item: always for kind 0; for kind 1 by the local participant's
// chat right; the rename item only for an organizer.
TEST_F(OtherParticipantFixture, ChatStateAndRenameFollowTheLocalParticipantsRights)
{
    EXPECT_EQ(entry->GetChatState(0), 0);
    EXPECT_EQ(entry->GetChatState(1), 1);
    EXPECT_EQ(entry->GetChatState(2), 2);
    session->Apply(Manager::BuildRightsCommand(kOtherMe, 5, 2));
    EXPECT_EQ(entry->GetChatState(1), 0);
    EXPECT_TRUE(entry->CanRename());
    session->Add(kOtherMe, kSpectator, L"Me");
    EXPECT_FALSE(entry->CanRename());
}

// A chat widget that records whom it was asked to address.
class RecordingChatWidget : public kltest::BasicRecordingWidget<klgui::IKLWidgetChat>
{
public:
    using BasicRecordingWidget::BasicRecordingWidget;
    void UpdateParticipantList() override {}
    void SelectChatPartner(const ParticipantIdentifier& participant) override
    {
        selected.push_back(participant);
    }
    void PrintMessage(const std::wstring&, const std::wstring&, int) override {}

    std::vector<ParticipantIdentifier> selected;
};

// The chat item of a row on the incoming side: the session's chat widget
// is made in its panel when there is none, shown with a flash, its input
// focused and the participant chosen as the addressee; the next time the
// same widget is used.
TEST_F(OtherParticipantFixture, ChatOpensTheSessionsChatWithTheParticipantAddressed)
{
    MakeSession(klgui::kSessionKindIncoming);
    std::vector<std::shared_ptr<RecordingChatWidget>> made;
    klgui::CWidgetManager::SetWidgetCreatorForTests(
        [&made](klgui::WidgetType type, const std::shared_ptr<klgui::IControl>& control,
                bool collapsed,
                std::shared_ptr<klgui::IKLWidgetView>& view) -> std::shared_ptr<klgui::IKLWidget>
        {
            if (type != klgui::kWidgetTypeChat)
            {
                return nullptr;
            }
            auto widget = std::make_shared<RecordingChatWidget>(type, control, collapsed);
            view = widget;
            made.push_back(widget);
            return widget;
        });
    entry->OpenChat();
    entry->OpenChat();
    klgui::CWidgetManager::SetWidgetCreatorForTests(nullptr);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->selected, (std::vector<ParticipantIdentifier>{kOther, kOther}));
    EXPECT_EQ(made[0]->Count("SetFocus"), 2);
    EXPECT_TRUE(made[0]->IsSessionAttached(session));
}

// Removal: the participant leaves the meeting, offered only to an
// organizer.
TEST_F(OtherParticipantFixture, RemovalSendsTheParticipantOutOfTheMeeting)
{
    EXPECT_TRUE(entry->CanRemove());
    entry->Remove();
    bool removed = false;
    for (const auto& sent : endpoint->TakeSent())
    {
        removed = removed || (sent.command.GetCommandType() == 5 &&
                              Param(sent.command, 101) == IdentifierBytes(0x431, 5));
    }
    EXPECT_TRUE(removed);
    MakeSession(klgui::kSessionKindOutgoing, kCurrentVersion, kPresenter);
    EXPECT_FALSE(entry->CanRemove());
}

}  // namespace sessionlist_entry_test
