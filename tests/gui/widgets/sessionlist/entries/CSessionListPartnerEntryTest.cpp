#include "gui/widgets/sessionlist/entries/CSessionListPartnerEntry.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui/widgets/sessionlist/CKLWidgetSessionListMac.h"
#include "tests/gui/widgets/sessionlist/entries/SessionListEntryFixture.h"

namespace sessionlist_entry_test
{

namespace keys = klshared::UserSettingsKeys;
using klgui::CSessionListPartnerEntry;

constexpr std::uint32_t kPartnerSessionID = 4100;
const ParticipantIdentifier kPartnerMe(410, kPartnerSessionID);
const ParticipantIdentifier kPartner(411, 2);

class PartnerEntryFixture : public SessionListEntryFixture
{
protected:
    // A two-party session of that side and mode with the partner.
    std::shared_ptr<EntrySession> MakeSession(
        int side, klshared::TConnectionMode mode = klshared::kRemoteControlConnection)
    {
        auto made = EntrySession::Make(kPartnerSessionID, mode, side, kPartnerMe);
        made->Add(kPartnerMe, kSpectator, L"Me");
        made->Add(kPartner, kPresenter, L"Partner");
        made->GetConnectParam()->accessControl =
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
        (side == klgui::kSessionKindIncoming ? incoming : outgoing).push_back(made);
        return made;
    }
    void SetSwitchSides(EntrySession& of, int value)
    {
        of.GetConnectParam()->accessControl.SetSwitchSides(value);
    }
};

// Whether the row offers a change of direction: a two-party session whose
// rules do not deny it, the partner presenting on the outgoing side, and an
// old partner only after a first change.
TEST_F(PartnerEntryFixture, ChangeOfDirectionIsOfferedWhereTheSessionAllowsIt)
{
    struct Case
    {
        const char* name;
        int side;
        std::uint32_t partnerRoles;
        bool thirdParticipant;
        int switchSides;
        std::int32_t partnerMajor;
        std::uint32_t directionChanged;
        bool offered;
    };
    const Case cases[] = {
        {"outgoing, partner presents", klgui::kSessionKindOutgoing, kPresenter, false, 0, 15, 0,
         true},
        {"outgoing, three participants", klgui::kSessionKindOutgoing, kPresenter, true, 0, 15, 0,
         false},
        {"outgoing, partner does not present", klgui::kSessionKindOutgoing, kSpectator, false, 0,
         15, 0, false},
        {"outgoing, switching denied", klgui::kSessionKindOutgoing, kPresenter, false, 2, 15, 0,
         false},
        {"outgoing, after confirmation", klgui::kSessionKindOutgoing, kPresenter, false, 1, 15, 0,
         true},
        {"version 9, no change yet", klgui::kSessionKindOutgoing, kPresenter, false, 0, 9, 0,
         false},
        {"version 9 after a change", klgui::kSessionKindOutgoing, kPresenter, false, 0, 9, 2, true},
        {"incoming", klgui::kSessionKindIncoming, kSpectator, false, 0, 15, 0, true},
        {"incoming, switching denied", klgui::kSessionKindIncoming, kSpectator, false, 2, 15, 0,
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        incoming.clear();
        outgoing.clear();
        const auto session = MakeSession(c.side);
        session->Add(kPartner, c.partnerRoles, L"Partner");
        if (c.thirdParticipant)
        {
            session->Add(ParticipantIdentifier(412, 3), kSpectator, L"Third");
        }
        SetSwitchSides(*session, c.switchSides);
        session->GetConnectParam()->partnerVersionMajor = c.partnerMajor;
        session->GetConnectParam()->directionChanged = c.directionChanged;
        const CSessionListPartnerEntry entry(session, kPartner);
        EXPECT_EQ(entry.CanChangeDirection(), c.offered);
    }
}

// Remote control of this computer: possible when both rules allow it, or
// the partner's asks for a confirmation and this computer's does not deny
// it; then on or off by the partner's input.
TEST_F(PartnerEntryFixture, RemoteControlStateFollowsBothRulesAndThePartnersInput)
{
    struct Case
    {
        int local;
        int applied;
        bool disabled;
        int state;
    };
    const Case cases[] = {
        {0, 0, false, 0}, {0, 0, true, 1},  {0, 1, false, 0}, {1, 1, true, 1},
        {2, 1, false, 2}, {1, 0, false, 2}, {0, 2, false, 2},
    };
    const auto session = MakeSession(klgui::kSessionKindIncoming);
    const CSessionListPartnerEntry entry(session, kPartner);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.local) + "/" + std::to_string(c.applied));
        incomingActions->localRemoteControl = c.local;
        incomingActions->appliedRemoteControl = c.applied;
        incomingActions->inputDisabled = c.disabled;
        EXPECT_EQ(entry.GetRemoteControlState(), c.state);
    }
    // The outgoing side has none.
    const auto other = EntrySession::Make(4101, klshared::kRemoteControlConnection,
                                          klgui::kSessionKindOutgoing, kPartnerMe);
    EXPECT_EQ(CSessionListPartnerEntry(other, kPartner).GetRemoteControlState(), 2);
}

// On an incoming session whose rules want a confirmation, a change of
// direction asks the partner (item 3) and waits in a box under the socket's
// ID; while it waits, another click asks nothing, and once the answer
// closed the box a click asks again.
TEST_F(PartnerEntryFixture, AConfirmedChangeOfDirectionAsksOnceAndWaitsInABox)
{
    const auto session = MakeSession(klgui::kSessionKindIncoming);
    SetSwitchSides(*session, 1);
    CSessionListPartnerEntry entry(session, kPartner);

    Act([&] { entry.ChangePresenter(); });
    ASSERT_EQ(incomingActions->requests.size(), 1u);
    EXPECT_EQ(incomingActions->requests[0].item, 3u);
    EXPECT_EQ(incomingActions->requests[0].participant, kPartner);
    EXPECT_EQ(incomingActions->requests[0].second, klhelper::InvalidParticipantIdentifier);
    EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), kPartner.ToInt64());
    const auto boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, Text(L"IDS_ACCESS_ACCESSCONTROL_CAPTION"));
    EXPECT_EQ(boxes[0].message, Text(L"IDS_ACCESS_WAITFORCONFIRMATION"));
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{Text(L"IDS_OK")}));

    // A change already running: only logged.
    Act([&] { entry.ChangePresenter(); });
    EXPECT_EQ(incomingActions->requests.size(), 1u);
    // The list's timer ended the change; the box still waits.
    SetSetting(keys::ParticipantStartedDirectionChange, 0);
    Act([&] { entry.ChangePresenter(); });
    EXPECT_EQ(incomingActions->requests.size(), 1u);
    EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), 0);

    // The answer arrived: the list closes the boxes of the session's ID.
    entry.CloseMessageBox(2, static_cast<int>(session->SocketID()));
    EXPECT_TRUE(OpenBoxes().empty());
    Act([&] { entry.ChangePresenter(); });
    EXPECT_EQ(incomingActions->requests.size(), 2u);
    EXPECT_EQ(OpenBoxes().size(), 1u);
    EXPECT_TRUE(notices.empty());
}

// In the running list: the partner's row starts the change of direction,
// the list's timer gives it up after the boxes' time-out and 5 s, and the
// answer (NotifyEntries with the socket's ID) closes the row's box.
TEST_F(PartnerEntryFixture, TheListsTimerEndsAChangeAndItsNotifyClosesTheBox)
{
    using std::chrono::seconds;
    settings->SetProperty(L"MsgBoxDefaultTimeout", klhelper::PropertyValue(10), false,
                          klhelper::ChangedByLogic);
    const auto session = MakeSession(klgui::kSessionKindIncoming);
    SetSwitchSides(*session, 1);
    const auto list = std::dynamic_pointer_cast<klgui::CKLWidgetSessionListMac>(
        klgui::CWidgetManager::GetInstance()->CreateWidget(klgui::kWidgetTypeSessionList, nullptr,
                                                           session, false, false, false, false, -1,
                                                           false));
    ASSERT_TRUE(list);
    list->SetTimerSource(timers);
    const auto entries = list->GetEntries();
    ASSERT_EQ(entries.count(kPartner), 1u);
    const auto row = entries.at(kPartner);

    Act([&] { row->ChangePresenter(); });
    EXPECT_EQ(incomingActions->requests.size(), 1u);
    EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), kPartner.ToInt64());
    EXPECT_EQ(OpenBoxes().size(), 1u);
    timers->Advance(seconds(14));
    EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), kPartner.ToInt64());
    timers->Advance(seconds(1));
    EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), 0);

    list->NotifyEntries(static_cast<int>(session->SocketID()) + 1);
    EXPECT_EQ(OpenBoxes().size(), 1u);
    list->NotifyEntries(static_cast<int>(session->SocketID()));
    EXPECT_TRUE(OpenBoxes().empty());
}

// The other ways a change of direction goes: without a confirmation rule
// the request is item 10 and nothing waits; file data moving anywhere
// shows only the notice; a request that did not go out shows no box; the
// outgoing side starts the change itself.
TEST_F(PartnerEntryFixture, ChangeOfDirectionWithoutConfirmationBusyOrOutgoing)
{
    const auto session = MakeSession(klgui::kSessionKindIncoming);
    {
        CSessionListPartnerEntry entry(session, kPartner);
        Act([&] { entry.ChangePresenter(); });
        ASSERT_EQ(incomingActions->requests.size(), 1u);
        EXPECT_EQ(incomingActions->requests[0].item, 10u);
        EXPECT_TRUE(OpenBoxes().empty());
        EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), kPartner.ToInt64());
    }
    for (const bool outgoingSide : {true, false})
    {
        SCOPED_TRACE(outgoingSide ? "outgoing busy" : "incoming transfer");
        SetSetting(keys::ParticipantStartedDirectionChange, 0);
        incomingActions->requests.clear();
        outgoingBusy = outgoingSide;
        incomingTransfer = !outgoingSide;
        notices.clear();
        CSessionListPartnerEntry entry(session, kPartner);
        Act([&] { entry.ChangePresenter(); });
        EXPECT_TRUE(incomingActions->requests.empty());
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].message, Text(L"IDS_FILETRANSFERISRUNNING"));
        EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), 0);
    }
    outgoingBusy = incomingTransfer = false;
    {
        SetSwitchSides(*session, 1);
        incomingActions->requestGoesOut = false;
        CSessionListPartnerEntry entry(session, kPartner);
        Act([&] { entry.ChangePresenter(); });
        EXPECT_EQ(incomingActions->requests.size(), 1u);
        EXPECT_TRUE(OpenBoxes().empty());
        EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), 0);
    }
    {
        const auto client = MakeSession(klgui::kSessionKindOutgoing);
        CSessionListPartnerEntry entry(client, kPartner);
        client->directionChangeAnswer = 0;
        Act([&] { entry.ChangePresenter(); });
        EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), 0);
        client->directionChangeAnswer = 1;
        Act([&] { entry.ChangePresenter(); });
        ASSERT_EQ(client->directionChanges.size(), 2u);
        EXPECT_TRUE(client->directionChanges[1].first);
        EXPECT_EQ(client->directionChanges[1].second,
                  static_cast<std::uint64_t>(kPartner.ToInt64()));
        EXPECT_EQ(Setting(keys::ParticipantStartedDirectionChange), kPartner.ToInt64());
    }
}

// Close: an incoming session removes the partner; an outgoing one whose
// partner presents closes its file-transfer window in mode 5 and removes a
// partner who does not present.
TEST_F(PartnerEntryFixture, CloseRemovesThePartnerOrClosesTheFileTransfer)
{
    {
        const auto session = MakeSession(klgui::kSessionKindIncoming);
        endpoint->TakeSent();
        CSessionListPartnerEntry(session, kPartner).Remove();
        const auto sent = endpoint->TakeSent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(Param(sent[0].command, 101), IdentifierBytes(411, 2));
        incoming.clear();
    }
    const auto client = MakeSession(klgui::kSessionKindOutgoing, klshared::kFileTransferConnection);
    endpoint->TakeSent();
    CSessionListPartnerEntry(client, kPartner).Remove();
    EXPECT_EQ(closedFileTransfers, (std::vector<std::uint32_t>{kPartnerSessionID}));
    EXPECT_TRUE(endpoint->TakeSent().empty());

    client->Add(kPartner, kSpectator, L"Partner");
    endpoint->TakeSent();
    CSessionListPartnerEntry(client, kPartner).Remove();
    const auto sent = endpoint->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Param(sent[0].command, 101), IdentifierBytes(411, 2));
    EXPECT_EQ(closedFileTransfers.size(), 1u);
}

// The connection information opened twice: the first window closes as the
// second opens, under the partner's name.
TEST_F(PartnerEntryFixture, ConnectionInformationReplacesTheWindowItOpenedBefore)
{
    const auto session = MakeSession(klgui::kSessionKindOutgoing);
    CSessionListPartnerEntry entry(session, kPartner);
    entry.ShowConnectionInfo();
    const std::weak_ptr<CountedConnectionInfo> first = lastConnectionInfo;
    ASSERT_FALSE(first.expired());
    EXPECT_TRUE(first.lock()->shown);
    EXPECT_EQ(first.lock()->name, entry.GetName());
    EXPECT_EQ(entry.GetName(), L"Partner (411)");
    entry.ShowConnectionInfo();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(*openConnectionInfos, 1);
    EXPECT_TRUE(lastConnectionInfo.lock()->shown);
}

// The partner's input on an incoming session: the row turns it off and
// asks to turn it on again; other sides leave it.
TEST_F(PartnerEntryFixture, RemoteControlSwitchesThePartnersInput)
{
    const auto session = MakeSession(klgui::kSessionKindIncoming);
    CSessionListPartnerEntry entry(session, kPartner);
    entry.SetRemoteControl(false);
    entry.SetRemoteControl(true);
    EXPECT_EQ(incomingActions->inputChanges, (std::vector<bool>{true, false}));

    const auto client = MakeSession(klgui::kSessionKindOutgoing);
    CSessionListPartnerEntry(client, kPartner).SetRemoteControl(false);
    EXPECT_EQ(incomingActions->inputChanges.size(), 2u);
}

}  // namespace sessionlist_entry_test
