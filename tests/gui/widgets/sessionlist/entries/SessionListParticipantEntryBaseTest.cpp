#include "gui/widgets/sessionlist/entries/SessionListParticipantEntryBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "gui/widgets/sessionlist/entries/CSessionListMeetingParticipantEntry.h"
#include "gui/widgets/sessionlist/entries/CSessionListPartnerEntry.h"
#include "gui/widgets/sessionlist/entries/CSessionListPartnerParticipantEntry.h"
#include "tests/gui/widgets/sessionlist/entries/SessionListEntryFixture.h"

namespace sessionlist_entry_test
{

using Entry = klgui::ISessionListParticipantEntry;

constexpr std::uint32_t kBaseSessionID = 4400;
const ParticipantIdentifier kBaseMe(440, kBaseSessionID);
const ParticipantIdentifier kBaseOther(441, 7);
constexpr std::uint32_t kOtherAccount = 5150;

class EntryBaseFixture : public SessionListEntryFixture
{
protected:
    // The three kinds of row over one session each: the partner of a remote
    // control, the own row and another participant of a meeting, where the
    // local participant organizes and presents.
    struct Rows
    {
        std::shared_ptr<EntrySession> remote;
        std::shared_ptr<EntrySession> meeting;
        std::shared_ptr<Entry> partner;
        std::shared_ptr<Entry> myself;
        std::shared_ptr<Entry> other;
    };
    Rows MakeRows()
    {
        Rows rows;
        rows.remote = EntrySession::Make(kBaseSessionID, klshared::kRemoteControlConnection,
                                         klgui::kSessionKindIncoming, kBaseMe);
        rows.meeting = EntrySession::Make(kBaseSessionID + 1, klshared::kMeetingConnection,
                                          klgui::kSessionKindOutgoing, kBaseMe);
        for (const auto& session : {rows.remote, rows.meeting})
        {
            session->Add(kBaseMe, kOrganizer | kPresenter, L"Me", 99);
            session->Add(kBaseOther, kSpectator, L"Other", kOtherAccount);
        }
        rows.remote->GetConnectParam()->partnerVersionMajor = 15;
        rows.remote->GetConnectParam()->accessControl =
            klclientbase::RCAccessControl(klclientbase::RCAccessControl::kCustomProfile);
        rows.remote->GetConnectParam()->accessControl.SetSwitchSides(0);
        for (const auto& session : {rows.remote, rows.meeting})
        {
            session->Apply(Manager::BuildRightsCommand(kBaseOther, 3, 6));
            for (const auto& id : {kBaseMe, kBaseOther})
            {
                session->Apply(Manager::BuildMeetingAccessControlCommand(
                    id, klclientbase::MeetingAccessControl(0)));
            }
        }
        rows.partner = std::make_shared<klgui::CSessionListPartnerEntry>(rows.remote, kBaseOther);
        rows.myself =
            std::make_shared<klgui::CSessionListMyselfParticipantEntry>(rows.meeting, kBaseMe);
        rows.other = std::make_shared<klgui::CSessionListPartnerParticipantEntry>(
            rows.meeting, kBaseOther, kBaseMe);
        incoming.push_back(rows.remote);
        return rows;
    }
};

// Every question of the row on a live session, and its neutral answer
// once the session is gone: false, 0, 2 for the states, the unknown
// partner's name, an empty edit name. Columns: partner, own row, other
// participant.
TEST_F(EntryBaseFixture, EveryQuestionHasItsAnswerAndItsNeutralAnswerWithoutTheSession)
{
    using Query = std::function<std::string(const Entry&)>;
    const auto flag = [](bool value) { return std::string(value ? "yes" : "no"); };
    const auto number = [](long long value) { return std::to_string(value); };
    struct Row
    {
        const char* name;
        Query query;
        std::string live[3];
        std::string gone[3];
    };
    const std::string unknown = Text(L"IDS_UNKNOWN_REMOTE_PARTNER_NAME");
    const Row rows[] = {
        {"identifier",
         [&](const Entry& e) { return number(e.GetParticipantIdentifier().ToInt64()); },
         {number(kBaseOther.ToInt64()), number(kBaseMe.ToInt64()), number(kBaseOther.ToInt64())},
         {number(kBaseOther.ToInt64()), number(kBaseMe.ToInt64()), number(kBaseOther.ToInt64())}},
        {"visible",
         [&](const Entry& e) { return flag(e.IsVisible()); },
         {"yes", "yes", "yes"},
         {"no", "no", "no"}},
        {"name",
         [](const Entry& e) { return klhelper::WStringToUtf8(e.GetName()); },
         {"Other (441)", "Me (Presenter)", "Other"},
         {unknown, unknown, unknown}},
        {"record",
         [&](const Entry& e) { return flag(e.GetParticipant().IsValid()); },
         {"yes", "yes", "yes"},
         {"no", "no", "no"}},
        {"chat",
         [&](const Entry& e) { return number(e.GetChatState(0)); },
         {"0", "2", "0"},
         {"2", "2", "2"}},
        {"organizer authority",
         [&](const Entry& e) { return flag(e.HasLocalAuthority(1)); },
         {"no", "yes", "yes"},
         {"no", "no", "no"}},
        {"remote control",
         [&](const Entry& e) { return number(e.GetRemoteControlState()); },
         {"0", "2", "1"},
         {"2", "2", "2"}},
        {"rights",
         [&](const Entry& e) { return flag(e.HasRights(3, 2)); },
         {"no", "no", "yes"},
         {"no", "no", "no"}},
        {"remove",
         [&](const Entry& e) { return flag(e.CanRemove()); },
         {"yes", "no", "yes"},
         {"no", "no", "no"}},
        {"change direction",
         [&](const Entry& e) { return flag(e.CanChangeDirection()); },
         {"yes", "no", "no"},
         {"no", "no", "no"}},
        {"invite",
         [&](const Entry& e) { return flag(e.CanInvite()); },
         {"no", "yes", "no"},
         {"no", "no", "no"}},
        {"everybody visible",
         [&](const Entry& e) { return flag(e.CanSetEverybodyVisible()); },
         {"no", "yes", "no"},
         {"no", "no", "no"}},
        {"organizer role",
         [&](const Entry& e) { return flag(e.CanAssignRole(4)); },
         {"no", "no", "yes"},
         {"no", "no", "no"}},
        {"rename",
         [&](const Entry& e) { return flag(e.CanRename()); },
         {"no", "yes", "yes"},
         {"no", "yes", "no"}},
        {"meeting entry",
         [&](const Entry& e) { return flag(e.IsMeetingEntry()); },
         {"no", "yes", "yes"},
         {"no", "yes", "yes"}},
        {"kind",
         [&](const Entry& e) { return number(e.GetEntryKind()); },
         {"2", "1", "0"},
         {"2", "1", "0"}},
        {"edit name",
         [](const Entry& e) { return klhelper::WStringToUtf8(e.GetEditName()); },
         {"", "Me", "Other"},
         {"", "", ""}},
        {"account",
         [&](const Entry& e) { return number(e.GetAccountID()); },
         {number(kOtherAccount), "99", number(kOtherAccount)},
         {"0", "0", "0"}},
        {"add to contacts",
         [&](const Entry& e) { return flag(e.CanAddToContacts()); },
         {"yes", "no", "yes"},
         {"no", "no", "no"}},
    };
    Rows made = MakeRows();
    const Entry* entries[3] = {made.partner.get(), made.myself.get(), made.other.get()};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_EQ(row.query(*entries[column]), row.live[column]) << "live, column " << column;
        }
    }

    incoming.clear();
    made.remote.reset();
    made.meeting.reset();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (int column = 0; column < 3; ++column)
        {
            EXPECT_EQ(row.query(*entries[column]), row.gone[column]) << "gone, column " << column;
        }
    }
    // Actions do nothing.
    endpoint->TakeSent();
    for (const auto& entry : {made.partner, made.myself, made.other})
    {
        Act(
            [&]
            {
                entry->ChangePresenter();
                entry->Remove();
                entry->SetRemoteControl(true);
                entry->NominateOrganizer();
                entry->SetRights(3, 2, true);
                entry->SetEditName(L"x");
                entry->ShowConnectionInfo();
                entry->OpenChat();
                entry->AddToContacts();
            });
    }
    EXPECT_TRUE(endpoint->TakeSent().empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(OpenBoxes().empty());
    EXPECT_TRUE(addedContacts.empty());
    EXPECT_EQ(*openConnectionInfos, 0);
}

// Adding the participant's account to the contacts is offered only with a
// contact tree that is signed in, for a participant other than oneself
// with an account that is not a contact yet, and a synchronised group that
// is not shared to put it in.
TEST_F(EntryBaseFixture, AddingToTheContactsNeedsAnAccountTheTreeAndAGroup)
{
    Rows made = MakeRows();
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        bool offered;
    };
    const Case cases[] = {
        {"all holds", [] {}, true},
        {"no contact tree", [this] { contactListExists = false; }, false},
        {"signed out", [this] { signedIn = false; }, false},
        {"already a contact", [this] { contacts.insert(kOtherAccount); }, false},
        {"no unshared synchronised group", [this] { group.reset(); }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        contactListExists = signedIn = true;
        contacts.clear();
        group = 77;
        made.meeting->Add(kBaseOther, kSpectator, L"Other", kOtherAccount);
        addedContacts.clear();
        c.arrange();
        EXPECT_EQ(made.other->CanAddToContacts(), c.offered);
        made.other->AddToContacts();
        EXPECT_EQ(addedContacts.size(), c.offered ? 1u : 0u);
    }
    group = 77;
    addedContacts.clear();
    made.other->AddToContacts();
    ASSERT_EQ(addedContacts.size(), 1u);
    EXPECT_EQ(addedContacts[0], std::make_pair(kOtherAccount, 77u));
    // Oneself never, even with an account; nor a participant without one.
    EXPECT_FALSE(made.myself->CanAddToContacts());
    const ParticipantIdentifier guest(442, 8);
    made.meeting->Add(guest, kSpectator, L"Guest");
    klgui::CSessionListPartnerParticipantEntry guestRow(made.meeting, guest, kBaseMe);
    EXPECT_EQ(guestRow.GetAccountID(), 0u);
    EXPECT_FALSE(guestRow.CanAddToContacts());
}

}  // namespace sessionlist_entry_test
