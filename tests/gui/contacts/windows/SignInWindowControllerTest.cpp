#include "gui/contacts/windows/SignInWindowController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/panels/OpenPanel.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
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
        SignInWindowServices services;
        services.account = account;
        services.makeLoginKey = [this]
        {
            keys.push_back(std::make_shared<RecordingLoginKey>());
            return keys.back();
        };
        services.startChat = [this](std::uint32_t accountId) { chats.push_back(accountId); };
        services.uploadPicture =
            [this](const klui::Image& picture, SignInWindowServices::UploadFinished finished)
        {
            uploads.push_back(picture);
            uploadFinished = std::move(finished);
        };
        window = SignInWindowController::Create(std::move(services));
        window->ShowWindow();
    }

    // A line of standard input; its refusal, empty when it acted.
    std::string Line(const std::string& line)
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

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    std::vector<std::shared_ptr<RecordingLoginKey>> keys;
    std::vector<std::uint32_t> chats;
    std::vector<klui::Image> uploads;
    SignInWindowServices::UploadFinished uploadFinished;
    std::shared_ptr<SignInWindowController> window;
};

TEST_F(SignInWindowTest, LabelsAndButtonsFollowTheAccountsStateAndVisibility)
{
    struct Case
    {
        Account::LoginState state;
        Account::AccountVisibility visibility;
        std::string stateText;
        std::string visibilityText;
        // Why each button cannot act: Sign in, Sign out, the switch (by its
        // title), Chat.
        std::string signIn;
        std::string signOut;
        std::string switchTitle;
        std::string switchReason;
        std::string chat;
    };
    const std::vector<Case> cases = {
        {Account::LoggedOut, Account::Visible, "signed out", "online", "", "not signed in",
         "Invisible", "not signed in", "not signed in"},
        {Account::LoggingIn, Account::Visible, "signing in", "online", "a sign-in is under way", "",
         "Invisible", "not signed in", "not signed in"},
        {Account::LoggedIn, Account::Visible, "signed in as anna@loopback.test", "online",
         "already signed in", "", "Invisible", "", ""},
        {Account::LoggedIn, Account::Invisible, "signed in as anna@loopback.test", "invisible",
         "already signed in", "", "Visible", "", ""},
        {Account::WaitingForNetwork, Account::Visible, "waiting for the network", "online",
         "a sign-in is under way", "", "Invisible", "not signed in", "not signed in"},
        {Account::NoNetwork, Account::Visible, "offline", "online", "offline", "not signed in",
         "Invisible", "not signed in", "not signed in"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.stateText + ", " + row.visibilityText);
        account->SetVisibilityNow(row.visibility);
        account->SetLoginState(row.state, 3000001, L"anna@loopback.test");
        EXPECT_EQ(Label("State"), row.stateText);
        EXPECT_EQ(Label("Visibility"), row.visibilityText);
        EXPECT_EQ(Reason("Sign in"), row.signIn);
        EXPECT_EQ(Reason("Sign out"), row.signOut);
        EXPECT_EQ(Reason(row.switchTitle), row.switchReason);
        EXPECT_EQ(Reason(row.switchTitle == "Visible" ? "Invisible" : "Visible"), "<no button>");
        EXPECT_EQ(Reason("Chat"), row.chat);
    }
    // A press of a button that cannot act says why.
    account->SetLoginState(Account::LoggedOut);
    EXPECT_NE(Line("press Sign in Chat").find("not signed in"), std::string::npos);
    EXPECT_TRUE(account->calls.empty());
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
    EXPECT_EQ(Label("Notice"), "enter the name and the password");
}

TEST_F(SignInWindowTest, AFailedSignInShowsTheErrorsTextUntilTheNextSignIn)
{
    Line("set Sign in Name anna@loopback.test");
    Line("set Sign in Password wrong");
    Line("press Sign in Sign in");
    account->SetLoginState(Account::LoggingIn);
    EXPECT_EQ(Label("State"), "signing in");
    account->SetLoginState(Account::LoggedOut);
    ASSERT_TRUE(account->lastLoginCallback && account->lastLoginCallback->onError);
    account->lastLoginCallback->onError(
        klguibackend::ErrorCode(3, 2, L"The password is not correct."));
    EXPECT_EQ(Label("State"), "The password is not correct.");
    EXPECT_EQ(Reason("Sign in"), "");

    Line("set Sign in Password anna-pass-1");
    Line("press Sign in Sign in");
    EXPECT_EQ(Label("State"), "signed out");
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    EXPECT_EQ(Label("State"), "signed in as anna@loopback.test");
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
        Line("set Sign in Name ben@loopback.test");
        Line("set Sign in Password ben-pass-2");
        Line("press Sign in Sign in");
        account->SetLoginState(Account::LoggingIn);
    };

    // Typed before the service asked: handed over at once.
    {
        signIn();
        Line("set Sign in Code 246810");
        Completion completion;
        ask(completion);
        EXPECT_EQ(completion.calls, 1);
        EXPECT_EQ(completion.code, 246810);
        EXPECT_FALSE(completion.cancelled);
        EXPECT_EQ(Label("State"), "signing in");
        account->SetLoginState(Account::LoggedOut);
    }
    // Asked with the field empty: the state asks for it; something that is
    // no code keeps the prompt waiting; the next press hands it over once.
    {
        signIn();
        Completion completion;
        ask(completion);
        EXPECT_EQ(completion.calls, 0);
        EXPECT_EQ(Label("State"), "enter the code");
        EXPECT_EQ(Reason("Sign in"), "");
        for (const char* notACode : {"", "12a", "-5", "1234567890"})
        {
            SCOPED_TRACE(notACode);
            Line(std::string("set Sign in Code ") + notACode);
            Line("press Sign in Sign in");
            EXPECT_EQ(completion.calls, 0);
            EXPECT_EQ(Label("State"), "enter the code");
        }
        EXPECT_EQ(account->calls, (std::vector<std::string>{"Login", "Login"}));
        Line("set Sign in Code 246810");
        Line("press Sign in Sign in");
        EXPECT_EQ(completion.calls, 1);
        EXPECT_EQ(completion.code, 246810);
        EXPECT_EQ(Label("State"), "signing in");
        // No new sign-in was started by that press.
        EXPECT_EQ(account->calls, (std::vector<std::string>{"Login", "Login"}));
        Line("press Sign in Sign in");
        EXPECT_EQ(completion.calls, 1);
        account->SetLoginState(Account::LoggedOut);
    }
    // The window goes while the code is asked for: the sign-in is
    // cancelled, once.
    {
        signIn();
        Completion completion;
        ask(completion);
        window.reset();
        EXPECT_EQ(completion.calls, 1);
        EXPECT_TRUE(completion.cancelled);
    }
}

TEST_F(SignInWindowTest, SignOutVisibilityAndChatActOnTheAccount)
{
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    EXPECT_EQ(Line("press Sign in Invisible"), "");
    EXPECT_EQ(account->requestedVisibility, Account::Invisible);
    // One request at a time.
    EXPECT_EQ(Reason("Invisible"), "a change is under way");
    account->SetVisibilityNow(Account::Invisible);
    account->lastSuccessCallback->onResult(klguibackend::Success{});
    EXPECT_EQ(Label("Visibility"), "invisible");
    EXPECT_EQ(Reason("Visible"), "");

    // A refused change says so and lets the next one try.
    EXPECT_EQ(Line("press Sign in Visible"), "");
    account->lastSuccessCallback->onError(klguibackend::ErrorCode(6, 1, L"refused"));
    EXPECT_EQ(Label("Notice"), "visibility: refused");
    EXPECT_EQ(Reason("Visible"), "");

    struct ChatCase
    {
        const char* typed;
        std::vector<std::uint32_t> started;
        const char* notice;
    };
    const std::vector<ChatCase> chatCases = {
        {"3000002", {3000002}, ""},
        {"", {}, "enter the account ID to chat with"},
        {"30000x2", {}, "enter the account ID to chat with"},
        {"0", {}, "enter the account ID to chat with"},
        {"3000001", {}, "that is your own account"},
    };
    for (const ChatCase& row : chatCases)
    {
        SCOPED_TRACE(row.typed);
        chats.clear();
        Line(std::string("set Sign in Chat with ") + row.typed);
        EXPECT_EQ(Line("press Sign in Chat"), "");
        EXPECT_EQ(chats, row.started);
        EXPECT_EQ(Label("Notice"), *row.notice ? row.notice : "<none>");
    }

    account->calls.clear();
    EXPECT_EQ(Line("press Sign in Sign out"), "");
    EXPECT_EQ(account->calls, std::vector<std::string>{"Logout"});
}

// The texts of the error boxes on the screen.
std::vector<std::string> ErrorBoxTexts()
{
    std::vector<std::string> texts;
    const std::string title = klhelper::WStringToUtf8(TranslateStringID(L"IDS_ERROR"));
    for (const auto& shown : klplatform::HeadlessWindow::All())
    {
        if (shown->IsVisible() && shown->GetTitle() == title)
        {
            texts.push_back(shown->GetLabel("Message").value_or(""));
        }
    }
    return texts;
}

TEST_F(SignInWindowTest, PictureUploadsTheChosenFileAndSaysHowItWent)
{
    const std::string picture = "Picture\u2026";
    EXPECT_EQ(Reason(picture), "not signed in");
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    EXPECT_EQ(Reason(picture), "");
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "no ffmpeg";
    }
    kltest::TempDir dir;
    const std::string file = dir.File("anna.png");
    ASSERT_EQ(
        kltest::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=0x3366CC:s=300x200,format=rgb24", "-frames:v", "1", file})
            .exitStatus,
        0);
    auto& panel = klplatform::OpenPanel::Shared();
    panel.ClearAnswers();

    // Chosen and uploaded: one at a time, and the Notice says so.
    panel.QueueAnswer({file});
    EXPECT_EQ(Line("press Sign in " + picture), "");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].PixelWidth(), 300u);
    EXPECT_EQ(uploads[0].PixelHeight(), 200u);
    EXPECT_EQ(uploads[0].PixelAt(150, 100), 0xFF3366CCu);
    ASSERT_TRUE(panel.GetLastOptions());
    EXPECT_TRUE(panel.GetLastOptions()->canChooseFiles);
    EXPECT_FALSE(panel.GetLastOptions()->canChooseDirectories);
    EXPECT_FALSE(panel.GetLastOptions()->allowsMultipleSelection);
    EXPECT_EQ(Label("Notice"), "uploading the picture");
    EXPECT_EQ(Reason(picture), "an upload is under way");
    uploadFinished(true, std::nullopt);
    EXPECT_EQ(Label("Notice"), "picture uploaded");
    EXPECT_EQ(Reason(picture), "");
    EXPECT_TRUE(ErrorBoxTexts().empty());

    // A refused upload: the Notice and a box say why.
    panel.QueueAnswer({file});
    Line("press Sign in " + picture);
    InterfaceError refused;
    refused.code = 3;
    refused.description = L"The picture is too large.";
    uploadFinished(false, refused);
    EXPECT_EQ(Label("Notice"), "picture: The picture is too large.");
    EXPECT_EQ(ErrorBoxTexts(), std::vector<std::string>{"The picture is too large."});

    // A file that is no picture is not uploaded; a cancel does nothing.
    const std::string text = dir.File("notes.png");
    kltest::RunProcess({"sh", "-c", "echo hello > '" + text + "'"});
    panel.QueueAnswer({text});
    Line("press Sign in " + picture);
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(Label("Notice"), "picture: the file is no JPEG or PNG picture");
    EXPECT_EQ(ErrorBoxTexts().size(), 2u);
    panel.QueueAnswer({});
    Line("press Sign in " + picture);
    EXPECT_EQ(uploads.size(), 2u);
    // Nobody to choose: said, never silent.
    Line("press Sign in " + picture);
    EXPECT_EQ(Label("Notice"), "picture: nobody could choose a file");
    EXPECT_EQ(uploads.size(), 2u);
}

// The panel waits on the main loop, where the window can close and its
// last owner let go of the controller; the pressed button holds it until
// the panel answered.
TEST_F(SignInWindowTest, TheWindowMayCloseWhileThePanelWaits)
{
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    auto& panel = klplatform::OpenPanel::Shared();
    panel.ClearAnswers();
    const auto loop = klplatform::MainLoop::Create();
    panel.SetModalLoop(loop.get());
    const std::weak_ptr<SignInWindowController> weak = window;
    std::string pressed = "not pressed";
    loop->Post(
        [&]
        {
            pressed = Line("press Sign in Picture\u2026");
            loop->Stop(0);
        });
    loop->Post(
        [&]
        {
            Line("close Sign in");
            window.reset();
            EXPECT_EQ(Line("press Open Cancel"), "");
        });
    loop->Run();
    panel.SetModalLoop(nullptr);
    EXPECT_EQ(pressed, "");
    EXPECT_TRUE(weak.expired()) << "let go once the panel answered";
    EXPECT_TRUE(uploads.empty());
}

TEST(SignInWindowWithoutUploadTest, PictureIsUnavailableWithItsReason)
{
    const auto account = std::make_shared<kltest::FakeAccount>();
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    SignInWindowServices services;
    services.account = account;
    const auto window = SignInWindowController::Create(std::move(services));
    EXPECT_EQ(window->GetWindow()->GetButtonUnavailableReason("Picture\u2026"),
              "no picture upload in this program");
}

}  // namespace
}  // namespace klgui
