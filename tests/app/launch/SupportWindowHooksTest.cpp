#include "app/launch/SupportWindowHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/environment/UserNames.h"
#include "app/launch/AccountFactory.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/gui/FakeAccount.h"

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

    kltest::LogFileCapture log(klhelper::LogLevelWarning);
    hooks.chat->StartCustomModuleChatWithWindowNumber(7);
    EXPECT_TRUE(log.Contains("no chat starts in window 7")) << log.Text();
    hooks.chat->CloseAllChats(true);
}

}  // namespace
