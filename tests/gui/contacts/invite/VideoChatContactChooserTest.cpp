#include "gui/contacts/invite/VideoChatContactChooser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "core/identity/SessionIdentifier.h"
#include "gui/contacts/tree/BuddyChangeRecords.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "gui/widgets/video/VideoWidgetServices.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/views/ControlViews.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace video_chat_chooser_test
{

using klgui::KLWidgetVideoMediator;
using klgui::VideoChatContactChooser;
using klgui::VideoChatInvitee;
using klgui::VideoInviteeContact;

// One answer of the chooser to the video widget's callback.
struct ChooserAnswer
{
    bool accepted = false;
    std::int32_t requestID = 0;
    VideoInviteeContact contact;
};

class ChooserFixture : public ::testing::Test
{
protected:
    std::shared_ptr<VideoChatContactChooser> MakeChooser(std::uint32_t requestID = 61)
    {
        return VideoChatContactChooser::Create(
            [this] { return invitees; },
            [this, requestID](const klgui::CMeetingPocketmeet::Invitation& invitation)
            {
                sent.push_back(invitation);
                return requestID;
            });
    }
    // The video widget's "Invite contact" in a chat of meeting m123456789.
    void PostInvite()
    {
        const KLWidgetVideoMediator::InviteCallback callback =
            [this](bool accepted, std::int32_t requestID, const VideoInviteeContact& contact) {
                answers.push_back({accepted, requestID, contact});
            };
        klgui::NotificationCenter::DefaultCenter().Post(
            KLWidgetVideoMediator::kVideoChatInviteNotification,
            {{KLWidgetVideoMediator::kVideoChatInviteMeetingIdKey, std::wstring(L"m123456789")},
             {KLWidgetVideoMediator::kVideoChatInviteMeetingPasswordKey, std::wstring(L"pw")},
             {KLWidgetVideoMediator::kVideoChatInviteCallbackKey, callback}});
    }
    static std::shared_ptr<klplatform::PopUpView> ContactPopUp(
        const VideoChatContactChooser& chooser)
    {
        return klplatform::FindPopUp(chooser.GetWindow()->GetContentView(),
                                     VideoChatContactChooser::kContactPopUp);
    }

    kltest::GuiSettingsFixture settings;
    std::vector<VideoChatInvitee> invitees = {
        {L"Ann (laptop)", 1000002, 77, "https://p/77"},
        {L"Build server", 1000009, 0, ""},
    };
    std::vector<klgui::CMeetingPocketmeet::Invitation> sent;
    std::vector<ChooserAnswer> answers;
};

// The chosen computer gets one request into the chat, addressed to its
// contact's account; the widget hears the request number with the entry:
// a contact's computer as a contact with that one computer, a computer on
// its own as a computer.
TEST_F(ChooserFixture, InviteAsksTheChosenComputerIntoTheChat)
{
    const auto chooser = MakeChooser();
    for (const std::size_t chosen : {0u, 1u})
    {
        SCOPED_TRACE(chosen);
        PostInvite();
        ASSERT_TRUE(chooser->GetWindow()->IsVisible());
        const auto popUp = ContactPopUp(*chooser);
        ASSERT_TRUE(popUp);
        EXPECT_EQ(popUp->GetItems(), (std::vector<std::string>{"Ann (laptop)", "Build server"}));
        ASSERT_TRUE(popUp->Choose(static_cast<int>(chosen)));
        ASSERT_TRUE(chooser->GetWindow()->Press(VideoChatContactChooser::kInviteButton));
        EXPECT_FALSE(chooser->GetWindow()->IsVisible());
    }
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].meetingNumber,
              static_cast<std::uint32_t>(klhelper::MeetingIdentifier(L"m123456789").GetNumber()));
    EXPECT_EQ(sent[0].meetingPassword, L"pw");
    EXPECT_EQ(sent[0].partnerID, 1000002u);
    EXPECT_EQ(sent[0].partnerName, L"Ann (laptop)");
    EXPECT_TRUE(sent[0].videoChat);
    EXPECT_FALSE(sent[0].counterInvitation);
    EXPECT_EQ(sent[0].receiverAccountID, 77u);
    EXPECT_EQ(sent[1].receiverAccountID, 0u);

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[0].accepted);
    EXPECT_EQ(answers[0].requestID, 61);
    EXPECT_EQ(answers[0].contact.kind, VideoInviteeContact::kKindContact);
    EXPECT_EQ(answers[0].contact.accountID, std::optional<std::uint32_t>(77));
    EXPECT_EQ(answers[0].contact.pictureBaseURL, "https://p/77");
    ASSERT_EQ(answers[0].contact.computers.size(), 1u);
    EXPECT_EQ(answers[0].contact.computers[0].clientID, 1000002u);
    EXPECT_EQ(answers[1].contact.kind, VideoInviteeContact::kKindComputer);
    EXPECT_EQ(answers[1].contact.accountID, std::nullopt);
}

// Every way out but Invite answers "not accepted", once: Cancel, closing
// the window, a newer request to choose, and the chooser going away.
TEST_F(ChooserFixture, EveryOtherWayOutAnswersNotAcceptedOnce)
{
    auto chooser = MakeChooser();
    PostInvite();
    ASSERT_TRUE(chooser->GetWindow()->Press(VideoChatContactChooser::kCancelButton));
    PostInvite();
    chooser->GetWindow()->PerformClose();
    PostInvite();
    PostInvite();
    chooser.reset();
    ASSERT_EQ(answers.size(), 4u);
    for (const ChooserAnswer& answer : answers)
    {
        EXPECT_FALSE(answer.accepted);
        EXPECT_EQ(answer.requestID, 0);
    }
    EXPECT_TRUE(sent.empty());
}

// With nobody online the window says so and Invite cannot act; a request
// that was not sent leaves the window open with a notice and no answer.
TEST_F(ChooserFixture, NobodyOnlineOrNothingSentInvitesNobody)
{
    invitees.clear();
    const auto chooser = MakeChooser();
    PostInvite();
    EXPECT_EQ(
        chooser->GetWindow()->GetButtonUnavailableReason(VideoChatContactChooser::kInviteButton),
        VideoChatContactChooser::kNobodyOnlineReason);
    EXPECT_FALSE(chooser->GetWindow()->Press(VideoChatContactChooser::kInviteButton));
    EXPECT_TRUE(answers.empty());

    invitees = {{L"Ann (laptop)", 1000002, 77, ""}};
    const auto failing = MakeChooser(0);
    PostInvite();
    // Both choosers answer the notification: the first one lets its open
    // request go (not accepted) and shows Ann now.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(failing->GetWindow()->Press(VideoChatContactChooser::kInviteButton));
    EXPECT_TRUE(failing->GetWindow()->IsVisible());
    EXPECT_EQ(answers.size(), 1u);
}

// The contact list offers its online computers, a contact's with the
// contact's account, and never this machine or an offline computer.
TEST_F(ChooserFixture, TheContactListOffersItsOnlineComputersButThisOne)
{
    settings.Set(L"ClientIdOfSession", klhelper::PropertyValue(1000001));
    const auto root = klgui::CBListRoot::Create();
    klbuddytypes::GroupRecord group;
    group.groupID = 40;
    group.name = L"Work";
    root->AddGroup(group);
    klbuddytypes::EntryRecord ann;
    ann.entryID = 9003;
    ann.groupID = 40;
    ann.accountID = 77;
    ann.alias = L"Ann";
    ann.pictureBaseURL = "https://p/77";
    root->AddBuddy(ann);
    // A contact's listed machines are its signed-in computers.
    for (const std::uint32_t clientID : {1000002u, 1000001u})
    {
        klbuddytypes::MachineRecord machine;
        machine.entryID = 9003;
        machine.clientID = clientID;
        machine.machineID = clientID;
        root->AddMachine(machine);
    }
    klbuddytypes::EntryRecord desk;
    desk.entryID = 9004;
    desk.groupID = 40;
    desk.clientID = 1000009;
    desk.alias = L"Desk";
    root->AddBuddy(desk);
    klbuddytypes::ComputerStateRecord online;
    online.entryID = 9004;
    online.state = 1;
    root->ChangeComputerState(online);
    klbuddytypes::EntryRecord offline;
    offline.entryID = 9005;
    offline.groupID = 40;
    offline.clientID = 1000010;
    offline.alias = L"Old desk";
    root->AddBuddy(offline);
    klgui::CBListRoot::SetInstance(root);
    const auto found = VideoChatContactChooser::ContactListInvitees();
    klgui::CBListRoot::SetInstance(nullptr);
    std::vector<std::string> seen;
    for (const VideoChatInvitee& invitee : found)
    {
        seen.push_back(std::to_string(invitee.partnerID) + " account " +
                       std::to_string(invitee.accountID) + " " + invitee.pictureBaseURL);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"1000002 account 77 https://p/77", "1000009 account 0 "}));
}

}  // namespace video_chat_chooser_test
