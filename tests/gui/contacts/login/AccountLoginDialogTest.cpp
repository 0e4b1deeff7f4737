// The account's login dialog logic and its glue: the boxes that answer a
// sign-in and a sign-out, the failures as the interface's error values, the
// login-key wrapper's values, and the two-factor challenge asked through
// the sign-in window or cancelled when none is shown (against the loopback
// account service).
#include "gui/contacts/login/AccountLogin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/account/AccountBackend.h"
#include "gui/contacts/login/AccountLoginKeyWrapper.h"
#include "gui/contacts/login/AccountLoginOSX.h"
#include "gui/contacts/login/AccountWrapper.h"
#include "gui/contacts/login/TwoFactorAuthCallbackWrapper.h"
#include "gui/contacts/windows/ContactsWindowController.h"
#include "gui/contacts/windows/SignInWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestBytes.h"
#include "tests/support/gui/AccountAtLoopbackService.h"
#include "tests/support/gui/FakeAccount.h"

namespace kllogindialogtest
{

namespace Account = klguibackend::Account;
using klguibackend::ErrorCode;

std::string Text(const wchar_t* id)
{
    return klhelper::WStringToUtf8(TranslateStringID(id));
}

// A message box on the screen: its title, text and buttons.
struct ShownBox
{
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    std::shared_ptr<klplatform::HeadlessWindow> window;
};

std::vector<ShownBox> BoxesShown()
{
    std::vector<ShownBox> boxes;
    for (const auto& window : klplatform::HeadlessWindow::All())
    {
        const auto message = window->GetLabel("Message");
        if (window->IsVisible() && message)
        {
            boxes.push_back({window->GetTitle(), *message, window->GetButtonTitles(), window});
        }
    }
    return boxes;
}

// "xdg-open" from PATH is a script that records the addresses it is asked
// to open, one a line.
class OpenedUrls
{
public:
    OpenedUrls() : m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        const std::string script = m_dir.File("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << m_dir.File("opened")
                              << "'\n";
        chmod(script.c_str(), 0755);
        setenv("PATH", (m_dir.Path() + ":" + m_oldPath).c_str(), 1);
    }
    ~OpenedUrls() { setenv("PATH", m_oldPath.c_str(), 1); }
    std::string Opened() const { return kltest::ReadText(m_dir.File("opened")); }

private:
    kltest::TempDir m_dir;
    std::string m_oldPath;
};

// An AccountLogin over a fake account with a real detached key, recording
// what reached its four callbacks.
class AccountLoginDialogTest : public ::testing::Test
{
protected:
    AccountLoginDialogTest()
    {
        login.SetLoginSuccessCallback([this] { heard.push_back("login succeeded"); });
        login.SetLoginFailureCallback(
            [this](const klgui::InterfaceError& error)
            {
                heard.push_back("login failed");
                errors.push_back(error);
            });
        login.SetLogoutSuccessCallback([this] { heard.push_back("logout succeeded"); });
        login.SetLogoutFailureCallback(
            [this](const klgui::InterfaceError& error)
            {
                heard.push_back("logout failed");
                errors.push_back(error);
            });
        login.SetAccount(AccountWrapper::CreateWithAccount(account));
        login.CreateLoginKey(true);
        login.GetAccountLoginKey()->SetLoginName(L"anna@loopback.test");
        login.GetAccountLoginKey()->SetPassword(L"anna-pass-1");
    }
    ~AccountLoginDialogTest() override { CloseBoxes(); }

    static void CloseBoxes()
    {
        for (const ShownBox& box : BoxesShown())
        {
            box.window->Press(box.buttons.front());
        }
    }

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    AccountLogin login;
    std::vector<std::string> heard;
    std::vector<klgui::InterfaceError> errors;
    OpenedUrls urls;
};

TEST_F(AccountLoginDialogTest, TheResultsNumberShowsTheValidationReminderBeforeTheSuccess)
{
    const std::string resend = Text(L"IDS_RESEND_VALIDATION_MAIL");
    const struct
    {
        const char* what;
        std::shared_ptr<Account::LoginResult> result;
        std::size_t boxes;
    } cases[] = {
        {"no reminder", std::make_shared<Account::LoginResult>(Account::LoginResult{0}), 0},
        {"three days left", std::make_shared<Account::LoginResult>(Account::LoginResult{3}), 1},
        {"no result", nullptr, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        heard.clear();
        login.Login();
        ASSERT_EQ(account->lastKey, login.GetAccountLoginKey()->GetAccountLoginKey());
        account->lastLoginCallback->onResult(c.result);
        EXPECT_EQ(heard, std::vector<std::string>{"login succeeded"});
        const auto boxes = BoxesShown();
        ASSERT_EQ(boxes.size(), c.boxes);
        if (c.boxes == 1)
        {
            EXPECT_EQ(boxes[0].title, Text(L"IDS_BUDDY_INFO_TITLE"));
            EXPECT_NE(boxes[0].message.find(" 3 "), std::string::npos) << boxes[0].message;
            EXPECT_NE(boxes[0].message.find('"' + resend + '"'), std::string::npos)
                << boxes[0].message;
            EXPECT_EQ(boxes[0].message.find('%'), std::string::npos) << boxes[0].message;
            // Laid out from the right: resend first, the default.
            EXPECT_EQ(boxes[0].buttons,
                      (std::vector<std::string>{Text(L"IDS_BUTTON_IGNORE"), resend}));
            // Ignoring opens nothing.
            EXPECT_TRUE(boxes[0].window->Press(Text(L"IDS_BUTTON_IGNORE")));
            EXPECT_TRUE(BoxesShown().empty());
            EXPECT_EQ(urls.Opened(), "");
        }
    }
}

TEST_F(AccountLoginDialogTest, ARefusedSignInShowsTheBoxOfItsKindAndReachesTheFailureCallback)
{
    const std::string resend = Text(L"IDS_RESEND_VALIDATION_MAIL");
    const struct
    {
        const char* what;
        ErrorCode error;
        // The box's title and buttons; none when empty.
        std::string title;
        std::vector<std::string> buttons;
    } cases[] = {
        {"not validated",
         ErrorCode(34, ErrorCode::CategoryServer, L"Validate the address."),
         Text(L"IDS_BUDDY_ERROR_TITLE"),
         {Text(L"IDS_BUTTON_CLOSE"), resend}},
        {"wrong password",
         ErrorCode(3, ErrorCode::CategoryServer, L"The password is wrong."),
         Text(L"IDS_ERROR"),
         {Text(L"IDS_OK")}},
        {"server error without text", ErrorCode(3, ErrorCode::CategoryServer), "", {}},
        {"local error", ErrorCode(5, ErrorCode::CategoryBackend, L"No answer in time."), "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        heard.clear();
        errors.clear();
        login.Login();
        account->lastLoginCallback->onError(c.error);
        const auto boxes = BoxesShown();
        if (c.title.empty())
        {
            EXPECT_TRUE(boxes.empty());
        }
        else
        {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, c.title);
            EXPECT_EQ(boxes[0].message, klhelper::WStringToUtf8(c.error.GetText()));
            EXPECT_EQ(boxes[0].buttons, c.buttons);
        }
        ASSERT_EQ(heard, std::vector<std::string>{"login failed"});
        EXPECT_EQ(errors[0].domain, "com.kolmarinth.accountError");
        EXPECT_EQ(errors[0].code, c.error.GetCode());
        EXPECT_EQ(errors[0].recoverySuggestion, c.error.GetText());
        CloseBoxes();
    }
    EXPECT_EQ(urls.Opened(), "");
}

TEST_F(AccountLoginDialogTest, ResendOpensTheConsolesValidationPageInTheInterfacesLanguage)
{
    login.Login();
    account->lastLoginCallback->onError(
        ErrorCode(34, ErrorCode::CategoryServer, L"Validate the address."));
    const auto boxes = BoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    // Resend is the box's default button.
    EXPECT_TRUE(boxes[0].window->PressKey("\r"));
    EXPECT_EQ(urls.Opened(), "https://login.kolmarinth.com/validation.aspx?lng=en\n");
    EXPECT_TRUE(BoxesShown().empty());
}

TEST_F(AccountLoginDialogTest, ASignOutFailureShowsItsOkBoxEvenWithoutText)
{
    for (const std::wstring& text : {std::wstring(L"The session is gone."), std::wstring()})
    {
        SCOPED_TRACE(klhelper::WStringToUtf8(text));
        heard.clear();
        errors.clear();
        login.Logout();
        ASSERT_EQ(account->calls.back(), "Logout");
        account->lastSuccessCallback->onError(ErrorCode(9, ErrorCode::CategoryServer, text));
        const auto boxes = BoxesShown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, Text(L"IDS_ERROR"));
        EXPECT_EQ(boxes[0].message, klhelper::WStringToUtf8(text));
        EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{Text(L"IDS_OK")});
        EXPECT_EQ(heard, std::vector<std::string>{"logout failed"});
        EXPECT_EQ(errors.at(0).code, 9);
        EXPECT_EQ(errors.at(0).recoverySuggestion, text);
        CloseBoxes();
    }
    heard.clear();
    login.Logout();
    account->lastSuccessCallback->onResult(klguibackend::Success{});
    EXPECT_EQ(heard, std::vector<std::string>{"logout succeeded"});
    EXPECT_TRUE(BoxesShown().empty());
}

TEST_F(AccountLoginDialogTest, OutcomesAfterTheOwnerWentReachNobody)
{
    auto owned = std::make_unique<AccountLogin>();
    int calls = 0;
    owned->SetLoginFailureCallback([&calls](const klgui::InterfaceError&) { ++calls; });
    owned->SetAccount(AccountWrapper::CreateWithAccount(account));
    owned->CreateLoginKey(true);
    owned->Login();
    const auto callback = account->lastLoginCallback;
    owned.reset();
    callback->onError(ErrorCode(3, ErrorCode::CategoryServer, L"late"));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(BoxesShown().empty());

    // Without an account the sign-in fails at once as a local failure.
    AccountLogin alone;
    alone.SetLoginFailureCallback([&calls](const klgui::InterfaceError&) { ++calls; });
    alone.CreateLoginKey(true);
    alone.Login();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(BoxesShown().empty());
}

// A login key that keeps what reached it.
class RecordingKey : public Account::ILoginKey
{
public:
    void SetAutoLogin(bool on) override { autoLogin = on; }
    bool IsAutoLogin() const override { return autoLogin; }
    void SetAccountName(const std::wstring& value) override { name = value; }
    std::wstring GetAccountName() const override { return name; }
    void SetAccountId(std::uint32_t value) override { accountId = value; }
    std::uint32_t GetAccountId() const override { return accountId; }
    void SetPassword(const std::wstring& value) override { password = value; }
    void SetTwoFactorPrompt(Account::TwoFactorPrompt) override {}
    std::wstring GetPasswordMask() const override { return L""; }
    void SetLoginToken(const Account::LoginToken& value) override { token = value; }
    bool IsComplete() const override { return complete; }
    void SetInitialVisibility(std::int32_t value) override { visibility = value; }

    bool autoLogin = false;
    std::wstring name;
    std::uint32_t accountId = 0;
    std::wstring password;
    Account::LoginToken token;
    bool complete = false;
    std::int32_t visibility = -1;
};

TEST(AccountLoginKeyWrapperTest, TheValuesGoThroughTheKeyAndNothingHappensWithoutOne)
{
    const auto key = std::make_shared<RecordingKey>();
    AccountLoginKeyWrapper wrapper(key);
    EXPECT_EQ(wrapper.GetAccountLoginKey(), key);
    wrapper.SetAutoLoginEnabled(true);
    wrapper.SetLoginName(L"ben@loopback.test");
    wrapper.SetAccountId(4100002);
    wrapper.SetPassword(L"ben-pass-2");
    wrapper.SetToken(Account::LoginToken{17, L"token-text", L"token-secret"});
    wrapper.SetAccountVisibility(Account::Invisible);
    EXPECT_TRUE(key->autoLogin);
    EXPECT_EQ(key->name, L"ben@loopback.test");
    EXPECT_EQ(key->accountId, 4100002u);
    EXPECT_EQ(key->password, L"ben-pass-2");
    EXPECT_EQ(key->token.tokenId, 17u);
    EXPECT_EQ(key->token.token, L"token-text");
    EXPECT_EQ(key->token.tokenSecret, L"token-secret");
    EXPECT_EQ(key->visibility, Account::Invisible);
    EXPECT_TRUE(wrapper.IsAutoLoginEnabled());
    EXPECT_EQ(wrapper.GetLoginName(), L"ben@loopback.test");
    EXPECT_EQ(wrapper.GetAccountId(), 4100002u);
    for (const bool complete : {false, true})
    {
        key->complete = complete;
        EXPECT_EQ(wrapper.IsLoginDataAvailable(), complete);
    }

    // The backend's own key answers through the wrapper as well.
    const auto backendKey = Account::CreateLoginKey(true);
    AccountLoginKeyWrapper backendWrapper(backendKey);
    backendWrapper.SetAccountId(4100003);
    EXPECT_EQ(backendWrapper.GetAccountId(), 4100003u);
    EXPECT_FALSE(backendWrapper.IsLoginDataAvailable()) << "no credentials yet";
    backendWrapper.SetToken(Account::LoginToken{18, L"token-text", L"token-secret"});
    EXPECT_TRUE(backendWrapper.IsLoginDataAvailable());

    AccountLoginKeyWrapper none;
    AccountLoginKeyWrapper emptyKey{std::shared_ptr<Account::ILoginKey>()};
    for (AccountLoginKeyWrapper* empty : {&none, &emptyKey})
    {
        empty->SetAutoLoginEnabled(true);
        empty->SetLoginName(L"x");
        empty->SetAccountId(1);
        empty->SetPassword(L"p");
        empty->SetToken(Account::LoginToken{1, L"t", L"s"});
        empty->SetAccountVisibility(1);
        EXPECT_EQ(empty->GetAccountLoginKey(), nullptr);
        EXPECT_FALSE(empty->IsAutoLoginEnabled());
        EXPECT_EQ(empty->GetLoginName(), L"");
        EXPECT_EQ(empty->GetAccountId(), 0u);
        EXPECT_FALSE(empty->IsLoginDataAvailable());
    }
}

// The real account over the loopback account service, whose account "tara"
// wants a two-factor code.
class LoginAgainstTheServiceTest : public ::testing::Test
{
protected:
    static constexpr std::uint32_t kMachineId = 1000079;
    static constexpr std::int32_t kCode = 246810;

    LoginAgainstTheServiceTest() { m_at.CreateAccount(); }
    ~LoginAgainstTheServiceTest() override
    {
        for (const ShownBox& box : BoxesShown())
        {
            box.window->Press(box.buttons.front());
        }
        m_window.reset();
        m_contacts.reset();
    }

    void Drain() { m_at.Drain(); }

    // The sign-in window over the account, shown.
    void ShowWindow()
    {
        klgui::SignInWindowServices services;
        services.account = m_account;
        services.makeLoginKey = [] { return Account::CreateLoginKey(true); };
        // The signed-in account shows in a contacts window of its own.
        services.showAccount = [this]
        {
            klgui::ContactsWindowServices contacts;
            contacts.account = m_account;
            contacts.root = [] { return std::shared_ptr<klgui::CBListRoot>(); };
            m_contacts = klgui::ContactsWindowController::Create(std::move(contacts));
            m_contacts->ShowWindow();
        };
        m_window = klgui::SignInWindowController::Create(std::move(services));
        m_window->ShowWindow();
    }
    void Line(const std::string& line)
    {
        const auto answer = klplatform::HandleWindowCommandLine(line);
        EXPECT_TRUE(answer.acted) << line << ": " << answer.refusal;
    }
    std::string Label(const std::string& name) const
    {
        return m_window->GetWindow()->GetLabel(name).value_or("<none>");
    }

    kltest::AccountAtLoopbackService m_at{kltest::AccountAtLoopbackService::AccountAlone(
        kMachineId,
        {*kltest::AccountServiceFixture::ParseAccount("tara:tara-pw:code=" + std::to_string(kCode)),
         *kltest::AccountServiceFixture::ParseAccount("uwe:uwe-pw")})};
    kltest::AccountServiceAnswers& m_service = m_at.Service();
    const std::shared_ptr<klguibackend::Detail::Account>& m_account = m_at.GetAccount();
    std::shared_ptr<klgui::SignInWindowController> m_window;
    std::shared_ptr<klgui::ContactsWindowController> m_contacts;
};

TEST_F(LoginAgainstTheServiceTest, TheShownSignInWindowAsksForTheCodeAndTheSignInGoesThrough)
{
    ShowWindow();
    Line("set Sign in Name tara");
    Line("set Sign in Password tara-pw");
    Line("press Sign in Sign in");
    Drain();
    EXPECT_EQ(Label("Notice"), "Enter the code the service sent.");
    EXPECT_EQ(m_account->GetLoginState(), Account::LoggingIn);
    Line("set Sign in Code " + std::to_string(kCode));
    Line("press Sign in Sign in");
    Drain();
    EXPECT_TRUE(m_account->IsLoggedIn());
    EXPECT_TRUE(BoxesShown().empty());
    // The dialog gave way to the account's window, which says its state.
    EXPECT_FALSE(m_window->IsVisible());
    ASSERT_TRUE(m_contacts);
    EXPECT_EQ(m_contacts->GetWindow()->GetLabel("State").value_or("<none>"), "signed in as tara");

    // Sign out there: the service ends the session.
    Line("press Contacts Sign out");
    Drain();
    EXPECT_FALSE(m_service.GetService().IsSignedIn(L"tara"));
    EXPECT_EQ(m_account->GetLoginState(), Account::LoggedOut);
}

TEST_F(LoginAgainstTheServiceTest, WithoutAShownWindowTheChallengeIsCancelledAndTheOwnerHearsIt)
{
    // A window that is not shown asks nothing.
    klgui::SignInWindowServices services;
    services.account = m_account;
    const auto hidden = klgui::SignInWindowController::Create(std::move(services));

    AccountLogin login;
    std::vector<klgui::InterfaceError> failures;
    int successes = 0;
    login.SetLoginSuccessCallback([&successes] { ++successes; });
    login.SetLoginFailureCallback([&failures](const klgui::InterfaceError& error)
                                  { failures.push_back(error); });
    login.SetAccount(AccountWrapper::CreateWithAccount(m_account));
    login.CreateLoginKey(true);
    login.GetAccountLoginKey()->SetLoginName(L"tara");
    login.GetAccountLoginKey()->SetPassword(L"tara-pw");
    kltest::LogFileCapture log(klhelper::LogLevelError);
    login.Login();
    Drain();
    EXPECT_TRUE(log.Contains("TwoFactorAuthDialogOSX::ShowDialog called from within PH or PM"));
    EXPECT_EQ(successes, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].domain, "com.kolmarinth.accountError");
    EXPECT_EQ(m_account->GetLoginState(), Account::LoggedOut);
    EXPECT_FALSE(m_service.GetService().IsSignedIn(L"tara"));
    EXPECT_TRUE(BoxesShown().empty()) << "a cancelled prompt is no server error";
}

TEST_F(LoginAgainstTheServiceTest, TheServersNotValidatedAnswerShowsItsTextWithResend)
{
    m_service.GetService().FailNext(4, kltest::AccountServiceFixture::Fault::Error, 34);
    ShowWindow();
    Line("set Sign in Name uwe");
    Line("set Sign in Password uwe-pw");
    Line("press Sign in Sign in");
    Drain();
    EXPECT_FALSE(m_account->IsLoggedIn());
    const auto boxes = BoxesShown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, Text(L"IDS_BUDDY_ERROR_TITLE"));
    const std::string resend = Text(L"IDS_RESEND_VALIDATION_MAIL");
    EXPECT_NE(boxes[0].message.find(resend), std::string::npos) << boxes[0].message;
    EXPECT_EQ(boxes[0].buttons, (std::vector<std::string>{Text(L"IDS_BUTTON_CLOSE"), resend}));
    // The dialog's notice says it too.
    EXPECT_EQ(Label("Notice"), boxes[0].message);
}

}  // namespace kllogindialogtest
