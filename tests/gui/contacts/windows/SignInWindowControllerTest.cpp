#include "gui/contacts/windows/SignInWindowController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/application/windows/HeadlessWindow.h"
#include "tests/support/gui/FakeAccount.h"

namespace klgui
{
namespace
{

namespace Account = klguibackend::Account;

// A login key that keeps what the window put in it.
class RecordingLoginKey : public Account::ILoginKey
{
public:
    void SetAutoLogin(bool on) override { autoLogin = on; }
    bool IsAutoLogin() const override { return autoLogin; }
    void SetAccountName(const std::wstring& value) override { name = value; }
    std::wstring GetAccountName() const override { return name; }
    void SetAccountId(std::uint32_t value) override { accountId = value; }
    std::uint32_t GetAccountId() const override { return accountId; }
    void SetPassword(const std::wstring& value) override { password = value; }
    void SetTwoFactorPrompt(Account::TwoFactorPrompt value) override { prompt = std::move(value); }
    std::wstring GetPasswordMask() const override { return password.empty() ? L"" : L"****"; }
    void SetLoginToken(const Account::LoginToken&) override {}
    bool IsComplete() const override { return !name.empty() && !password.empty(); }
    void SetInitialVisibility(std::int32_t value) override { visibility = value; }

    bool autoLogin = false;
    std::wstring name;
    std::uint32_t accountId = 0;
    std::wstring password;
    Account::TwoFactorPrompt prompt;
    std::int32_t visibility = -1;
};

// The window over a fake account, shown, acted on through the window
// layer's lines as a person's input arrives.
class SignInWindowTest : public ::testing::Test
{
protected:
    SignInWindowTest()
    {
        window = SignInWindowController::Create(Services());
        window->ShowWindow();
    }

    SignInWindowServices Services()
    {
        SignInWindowServices services;
        services.account = account;
        services.makeLoginKey = [this]
        {
            keys.push_back(std::make_shared<RecordingLoginKey>());
            return keys.back();
        };
        services.showAccount = [this] { ++accountShown; };
        return services;
    }

    // A line of standard input; its refusal, empty when it acted.
    static std::string Line(const std::string& line)
    {
        const auto answer = klplatform::HandleWindowCommandLine(line);
        return answer.acted ? "" : answer.refusal;
    }
    std::string Label(const std::string& name) const
    {
        return window->GetWindow()->GetLabel(name).value_or("<none>");
    }
    // "" when the button can act, else why not.
    std::string Reason(const std::string& title) const
    {
        const auto& headless = window->GetWindow();
        if (!headless->IsButtonEnabled(title).has_value())
        {
            return "<no button>";
        }
        return headless->GetButtonUnavailableReason(title);
    }
    void SignIn(const std::string& name, const std::string& password)
    {
        ASSERT_EQ(Line("set Sign in Name " + name), "");
        ASSERT_EQ(Line("set Sign in Password " + password), "");
        ASSERT_EQ(Line("press Sign in Sign in"), "");
    }

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::vector<std::shared_ptr<RecordingLoginKey>> keys;
    int accountShown = 0;
    std::shared_ptr<SignInWindowController> window;
};

TEST_F(SignInWindowTest, SignInIsTheDefaultButtonAndSaysWhyItCannotAct)
{
    EXPECT_EQ(window->GetWindow()->GetButtonTitles(),
              (std::vector<std::string>{"Cancel", "Sign in"}));
    struct Case
    {
        Account::LoginState state;
        std::string signIn;
        std::string notice;
    };
    const std::vector<Case> cases = {
        {Account::LoggedOut, "", "<none>"},
        {Account::LoggingIn, "a sign-in is under way", "Signing in\u2026"},
        {Account::WaitingForNetwork, "a sign-in is under way", "Waiting for the network\u2026"},
        {Account::NoNetwork, "offline", "<none>"},
        {Account::LoggedIn, "already signed in", "<none>"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.signIn);
        account->SetLoginState(row.state, 3000001, L"anna@loopback.test");
        EXPECT_EQ(Reason("Sign in"), row.signIn);
        EXPECT_EQ(Label("Notice"), row.notice);
    }
    // Signed in meanwhile, the dialog gave way to the account.
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(accountShown, 1);
    // Return presses Sign in wherever the focus is.
    account->SetLoginState(Account::LoggedOut);
    window->ShowWindow();
    Line("set Sign in Name anna@loopback.test");
    Line("set Sign in Password anna-pass-1");
    EXPECT_TRUE(window->GetWindow()->PressKey("\r"));
    EXPECT_EQ(account->calls, std::vector<std::string>{"Login"});
}

TEST_F(SignInWindowTest, SignInHandsTheTypedCredentialsToANewKeyAndKeepsNoPassword)
{
    EXPECT_EQ(Line("set Sign in Name anna@loopback.test"), "");
    EXPECT_EQ(Line("set Sign in Password anna-pass-1"), "");
    // The printed form never shows the password.
    EXPECT_EQ(Label("Password"), "****");
    EXPECT_EQ(Line("press Sign in Sign in"), "");

    ASSERT_EQ(keys.size(), 1U);
    ASSERT_EQ(account->calls, std::vector<std::string>{"Login"});
    EXPECT_EQ(account->lastKey, keys[0]);
    EXPECT_EQ(keys[0]->name, L"anna@loopback.test");
    EXPECT_EQ(keys[0]->password, L"anna-pass-1");
    EXPECT_TRUE(keys[0]->autoLogin);
    EXPECT_EQ(keys[0]->visibility, Account::Visible);
    EXPECT_TRUE(keys[0]->prompt);
    // The password left the window with the key.
    EXPECT_EQ(Label("Password"), "");

    // Without a name or a password nothing is asked of the account.
    account->calls.clear();
    EXPECT_EQ(Line("press Sign in Sign in"), "");
    EXPECT_TRUE(account->calls.empty());
    EXPECT_EQ(Label("Notice"), "Enter the name and the password.");
}

TEST_F(SignInWindowTest, AFailedSignInShowsTheErrorsTextUntilTheNextSignIn)
{
    SignIn("anna@loopback.test", "wrong");
    account->SetLoginState(Account::LoggingIn);
    EXPECT_EQ(Label("Notice"), "Signing in\u2026");
    account->SetLoginState(Account::LoggedOut);
    ASSERT_TRUE(account->lastLoginCallback && account->lastLoginCallback->onError);
    account->lastLoginCallback->onError(
        klguibackend::ErrorCode(3, 2, L"The password is not correct."));
    EXPECT_EQ(Label("Notice"), "The password is not correct.");
    EXPECT_EQ(Reason("Sign in"), "");
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(accountShown, 0);

    SignIn("anna@loopback.test", "anna-pass-1");
    EXPECT_EQ(Label("Notice"), "<none>");
}

TEST_F(SignInWindowTest, ASucceededSignInGivesWayToTheAccountAndSignedInShowsItInstead)
{
    SignIn("anna@loopback.test", "anna-pass-1");
    account->SetLoginState(Account::LoggingIn);
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    ASSERT_TRUE(account->lastLoginCallback && account->lastLoginCallback->onResult);
    account->lastLoginCallback->onResult(std::make_shared<Account::LoginResult>());
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(accountShown, 1);

    // A sign-in of the next start (its token, no window shown) shows nothing.
    account->lastLoginCallback->onResult(std::make_shared<Account::LoginResult>());
    EXPECT_EQ(accountShown, 1);

    // The process's window: while signed in, the account is shown instead.
    window.reset();
    SignInWindowController::InstallServices([this] { return Services(); });
    SignInWindowController::ShowShared();
    EXPECT_EQ(accountShown, 2);
    EXPECT_NE(Line("press Sign in Sign in"), "") << "no dialog while signed in";
    account->SetLoginState(Account::LoggedOut);
    SignInWindowController::ShowShared();
    EXPECT_EQ(accountShown, 2);
    EXPECT_EQ(Line("set Sign in Name anna@loopback.test"), "");
    SignInWindowController::ReleaseShared();
    SignInWindowController::InstallServices(nullptr);
}

// The dialog opened while the token of an automatic sign-in was still on its
// way: once that sign-in succeeds, the dialog gives way to the account, as
// its own sign-in does.
TEST_F(SignInWindowTest, AnAutomaticSignInThatEndsWhileTheDialogIsShownGivesWayToTheAccount)
{
    account->SetLoginState(Account::LoggingIn);
    ASSERT_TRUE(window->IsVisible());
    EXPECT_EQ(accountShown, 0);
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(accountShown, 1);
    account->SetLoginState(Account::LoggedOut);
}

TEST_F(SignInWindowTest, TheTwoFactorCodeComesFromTheCodeFieldAtOnceOrAtTheNextSignIn)
{
    struct Completion
    {
        std::int32_t code = -1;
        bool cancelled = false;
        int calls = 0;
    };
    const auto ask = [this](Completion& completion)
    {
        ASSERT_FALSE(keys.empty());
        keys.back()->prompt(
            [&completion](std::int32_t code, bool cancelled)
            {
                completion.code = code;
                completion.cancelled = cancelled;
                ++completion.calls;
            });
    };
    const auto signIn = [this]
    {
        SignIn("ben@loopback.test", "ben-pass-2");
        account->SetLoginState(Account::LoggingIn);
    };

    // The field shows only while the service asks for a code.
    EXPECT_EQ(Label("Code"), "<none>");
    // Asked with the field empty: the notice asks for it; something that is
    // no code keeps the prompt waiting; the next press hands it over once.
    {
        signIn();
        Completion completion;
        ask(completion);
        EXPECT_EQ(completion.calls, 0);
        EXPECT_EQ(Label("Code"), "");
        EXPECT_EQ(Label("Notice"), "Enter the code the service sent.");
        EXPECT_EQ(Reason("Sign in"), "");
        for (const char* notACode : {"", "12a", "-5", "1234567890"})
        {
            SCOPED_TRACE(notACode);
            Line(std::string("set Sign in Code ") + notACode);
            Line("press Sign in Sign in");
            EXPECT_EQ(completion.calls, 0);
            EXPECT_EQ(Label("Notice"), "Enter the code the service sent.");
        }
        EXPECT_EQ(account->calls, (std::vector<std::string>{"Login"}));
        Line("set Sign in Code 246810");
        Line("press Sign in Sign in");
        EXPECT_EQ(completion.calls, 1);
        EXPECT_EQ(completion.code, 246810);
        EXPECT_FALSE(completion.cancelled);
        EXPECT_EQ(Label("Notice"), "Signing in\u2026");
        EXPECT_EQ(Label("Code"), "<none>");
        // No new sign-in was started by that press.
        EXPECT_EQ(account->calls, (std::vector<std::string>{"Login"}));
        Line("press Sign in Sign in");
        EXPECT_EQ(completion.calls, 1);
        account->SetLoginState(Account::LoggedOut);
    }
    // Cancel while the code is asked for: the sign-in is cancelled, once,
    // and the dialog goes.
    {
        signIn();
        Completion completion;
        ask(completion);
        EXPECT_EQ(Line("press Sign in Cancel"), "");
        EXPECT_EQ(completion.calls, 1);
        EXPECT_TRUE(completion.cancelled);
        EXPECT_FALSE(window->IsVisible());
        account->SetLoginState(Account::LoggedOut);
        window->ShowWindow();
        EXPECT_EQ(Label("Code"), "<none>");
    }
    // The window goes while the code is asked for: cancelled, once.
    {
        signIn();
        Completion completion;
        ask(completion);
        window.reset();
        EXPECT_EQ(completion.calls, 1);
        EXPECT_TRUE(completion.cancelled);
    }
}

}  // namespace
}  // namespace klgui
