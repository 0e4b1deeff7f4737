#include "program/services/SupportWindowHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/environment/UserNames.h"
#include "gui/contacts/chat/CBuddyChatProcessor.h"
#include "gui/contacts/chat/IBuddyChatWindow.h"
#include "gui/contacts/tree/BuddyTypes.h"
#include "gui/contacts/tree/CBListRoot.h"
#include "program/services/AccountFactory.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/FakeAccount.h"
#include "tests/support/gui/RecordingChatView.h"

namespace
{

// The sign-in the hooks make goes to the process's account; without one it
// says so and reports one failure.
TEST(SupportWindowHooksTest, TheTokenSignInWithoutAnAccountReportsOneFailure)
{
    ASSERT_EQ(nullptr, klgui::GetProcessAccount());
    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    const auto hooks = klgui::SupportWindowHooks([] {});
    auto signIn = hooks.makeTokenSignIn();
    ASSERT_NE(nullptr, signIn);
    std::vector<bool> outcomes;
    signIn->LoginAccountWithId(4711, L"token", 3,
                               [&](bool success) { outcomes.push_back(success); });
    EXPECT_EQ(std::vector<bool>{false}, outcomes);
    EXPECT_TRUE(signIn->LoginDidFinish());
    EXPECT_TRUE(log.Contains("no contact-list account, account 4711 stays signed out"))
        << log.Text();
    signIn->Shutdown();
}

// The adapter hands the main window's calls to the account's token sign-in.
TEST(SupportWindowHooksTest, TheTokenSignInSignsTheAccountInWithTheToken)
{
    const auto account = std::make_shared<kltest::FakeAccount>();
    klgui::AccountTokenSignIn signIn(account);
    int outcomes = 0;
    signIn.LoginAccountWithId(4711, L"token", 3,
                              [&](bool success) { outcomes += success ? 1 : 100; });
    ASSERT_EQ(std::vector<std::string>{"Login"}, account->calls);
    EXPECT_EQ(4711u, account->lastKey->GetAccountId());
    EXPECT_FALSE(signIn.LoginDidFinish());
    account->lastLoginCallback->onResult(nullptr);
    EXPECT_EQ(1, outcomes);
    EXPECT_TRUE(signIn.LoginDidFinish());
    account->SetLoginState(klguibackend::Account::LoggedIn, 4711);
    signIn.Shutdown();
    EXPECT_EQ((std::vector<std::string>{"Login", "Logout"}), account->calls);
}

TEST(SupportWindowHooksTest, TheDelegateGivesTheDefaultNameTheChatAndItsTemporaryContact)
{
    int temporaryContacts = 0;
    const auto hooks = klgui::SupportWindowHooks([&] { ++temporaryContacts; });
    ASSERT_TRUE(hooks.makeTokenSignIn && hooks.chat && hooks.defaultMeetingName &&
                hooks.startTemporaryContact);
    EXPECT_EQ(klshared::GetDefaultMeetingUserName(), hooks.defaultMeetingName());
    hooks.startTemporaryContact();
    EXPECT_EQ(1, temporaryContacts);

    // Without a chat processor the chat pane's calls do nothing.
    ASSERT_EQ(nullptr, klgui::CBuddyChatProcessor::Peek());
    hooks.chat->StartCustomModuleChatWithWindowNumber(7);
    hooks.chat->CloseAllChats(true);
}

// The main window's chat pane starts and ends its chat with the module's
// partner account through the process's chat processor.
TEST(SupportWindowHooksTest, TheChatPaneStartsAndEndsThePartnersChatInTheProcessor)
{
    kltest::GuiSettingsFixture settings;
    const auto processor = klgui::CBuddyChatProcessor::GetInstance();
    const auto root = std::make_shared<klgui::CBListRoot>();
    klbuddytypes::tAccountProperties own;
    own.accountID = 3000001;
    own.displayName = L"Ann";
    root->SetAccountProperties(own);
    klgui::ChatProcessorServices services;
    services.contactList = [root] { return root; };
    services.mainWindowExists = [] { return true; };
    processor->SetServices(std::move(services));
    const auto pane = kltest::RecordingChatView::Register(7);
    const auto hooks = klgui::SupportWindowHooks([] {});

    {
        kltest::LogFileCapture log(klhelper::LogLevelWarning);
        hooks.chat->StartCustomModuleChatWithWindowNumber(7);
        EXPECT_TRUE(log.Contains("the module names no partner account, no chat starts"))
            << log.Text();
        EXPECT_TRUE(processor->GetChatWindows().empty());
    }
    settings.Set(L"CM_PartnerAccountID", 3000002);
    hooks.chat->StartCustomModuleChatWithWindowNumber(7);
    ASSERT_EQ(1U, processor->GetChatWindows().size());
    const auto chat = processor->GetChatWindows()[0];
    ASSERT_EQ(1U, chat->GetRecipients().size());
    EXPECT_EQ(3000002U, chat->GetRecipients()[0].accountId);
    EXPECT_TRUE(pane->HasSendBlock());
    // Enabled again, the pane continues the chat it had.
    hooks.chat->StartCustomModuleChatWithWindowNumber(7);
    EXPECT_EQ(1U, processor->GetChatWindows().size());
    // The account's chat ends with the pane.
    hooks.chat->CloseAllChats(true);
    EXPECT_TRUE(processor->GetChatWindows().empty());
    klgui::CBuddyChatProcessor::Release();
}

}  // namespace
