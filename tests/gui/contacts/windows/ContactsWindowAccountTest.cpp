/*
 * Drives the contacts window through typed command lines and reads back its printed labels, with a
 * fake account in place of a real one. The fixture hands the controller a set of services whose
 * callbacks only record what was asked, so a test presses a button, looks at the recorded sign-in,
 * chat or upload, and then gives the answer itself. Answers come through the account's last
 * callback or the stored upload callback, which lets the tests look at the window while a request
 * is still open.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "gui/contacts/windows/ContactsWindowController.h"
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

// The contacts window's account bar and the account's own actions over a
// fake account, without a contact list.
class ContactsWindowAccountTest : public ::testing::Test
{
protected:
    ContactsWindowAccountTest()
    {
        window = ContactsWindowController::Create(Services());
        window->ShowWindow();
    }

    // The callbacks capture the fixture and write to its members, so the controller must not call
    // them once the fixture is gone. The root callback yields a null tree, which is how the window
    // comes to have no contact list.
    ContactsWindowServices Services()
    {
        ContactsWindowServices services;
        services.account = account;
        services.root = [] { return std::shared_ptr<CBListRoot>(); };
        services.signIn = [this] { ++signIns; };
        services.startChat = [this](std::uint32_t accountId) { chats.push_back(accountId); };
        services.uploadPicture =
            [this](const klui::Image& picture, ContactsWindowServices::UploadFinished finished)
        {
            uploads.push_back(picture);
            // Kept instead of called: the upload stays under way until the test calls
            // uploadFinished, with success or with an error.
            uploadFinished = std::move(finished);
        };
        return services;
    }

    // Gives one command line to the windows and returns its refusal, or an empty string when it
    // acted. Comparing with "" therefore asserts that the command worked.
    static std::string Line(const std::string& line)
    {
        const auto answer = klplatform::HandleWindowCommandLine(line);
        return answer.acted ? "" : answer.refusal;
    }
    std::string Label(const std::string& name) const
    {
        return window->GetWindow()->GetLabel(name).value_or("<none>");
    }
    std::string Reason(const std::string& title) const
    {
        return window->GetWindow()->GetButtonUnavailableReason(title);
    }
    // The printed line of the bar's button, without its size.
    std::string BarButton() const
    {
        // The button changes its title with the account's state, so both titles are looked up and
        // the first one printed wins. A printed line containing "disabled" adds a suffix, so a
        // greyed button does not pass for a usable one.
        for (const char* title :
             {ContactsWindowController::kSignOut, ContactsWindowController::kSignIn})
        {
            if (const auto line = window->GetWindow()->GetLabel(std::string("Button ") + title))
            {
                return std::string(title) +
                       (line->find("disabled") != std::string::npos ? " (disabled)" : "");
            }
        }
        return "<none>";
    }
    std::shared_ptr<klplatform::HeadlessWindow> Sheet() const
    {
        // Sheets are windows of their own in the global list; the one wanted is visible and names
        // this window's number as its parent. Null means that no sheet is open.
        for (const auto& shown : klplatform::HeadlessWindow::All())
        {
            if (shown->IsVisible() && shown->GetSheetParent() == window->GetWindow()->GetNumber())
            {
                return shown;
            }
        }
        return nullptr;
    }

    std::shared_ptr<kltest::FakeAccount> account = std::make_shared<kltest::FakeAccount>();
    int signIns = 0;
    std::vector<std::uint32_t> chats;
    std::vector<klui::Image> uploads;
    ContactsWindowServices::UploadFinished uploadFinished;
    // The last member, so it is destroyed first, while the members its callbacks write to still
    // exist.
    std::shared_ptr<ContactsWindowController> window;
};

TEST_F(ContactsWindowAccountTest, TheBarFollowsTheAccountsStateAndVisibility)
{
    // One account state and visibility, then the texts expected for the light, the visibility
    // field, the bar's button and the reason why Chat is unavailable. An empty chat reason means
    // that Chat can be pressed.
    struct Case
    {
        Account::LoginState state;
        Account::AccountVisibility visibility;
        std::string light;
        std::string visibilityShown;
        std::string button;
        std::string chat;
    };
    // The button does not simply follow being signed in: while signing in or waiting for the
    // network it already offers "Sign out", yet visibility and chat stay unavailable. With no
    // network it offers "Sign in" again.
    const std::vector<Case> cases = {
        {Account::LoggedOut, Account::Visible, "signed out",
         "Online \u25be (unavailable: not signed in)", "Sign in\u2026", "not signed in"},
        {Account::LoggingIn, Account::Visible, "signing in",
         "Online \u25be (unavailable: not signed in)", "Sign out", "not signed in"},
        {Account::LoggedIn, Account::Visible, "signed in as anna@loopback.test", "Online \u25be",
         "Sign out", ""},
        {Account::LoggedIn, Account::Invisible, "signed in as anna@loopback.test",
         "Invisible \u25be", "Sign out", ""},
        {Account::WaitingForNetwork, Account::Visible, "waiting for the network",
         "Online \u25be (unavailable: not signed in)", "Sign out", "not signed in"},
        {Account::NoNetwork, Account::Visible, "offline",
         "Online \u25be (unavailable: not signed in)", "Sign in\u2026", "not signed in"},
    };
    // The rows share one window, so each also checks the change from the row before.
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.light + ", " + row.visibilityShown);
        account->SetVisibilityNow(row.visibility);
        account->SetLoginState(row.state, 3000001, L"anna@loopback.test");
        EXPECT_EQ(Label("State"), row.light);
        EXPECT_EQ(Label("Visibility"), row.visibilityShown);
        EXPECT_EQ(BarButton(), row.button);
        EXPECT_EQ(Reason(ContactsWindowController::kChat), row.chat);
    }
    // Signed out, the bar's button opens the sign-in dialog.
    account->SetLoginState(Account::LoggedOut);
    EXPECT_EQ(Line("press Contacts Sign in\u2026"), "");
    EXPECT_EQ(signIns, 1);
    // Signing in goes through the signIn service; the window itself makes no call on the account.
    EXPECT_TRUE(account->calls.empty());
}

TEST_F(ContactsWindowAccountTest, SignOutVisibilityAndChatActOnTheAccount)
{
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    EXPECT_EQ(Line("set Contacts Visibility Invisible"), "");
    EXPECT_EQ(account->requestedVisibility, Account::Invisible);
    // One request at a time.
    EXPECT_EQ(Label("Visibility"), "Invisible \u25be (unavailable: a change is under way)");
    account->SetVisibilityNow(Account::Invisible);
    // The change counts as under way until this callback answers. The account's new visibility is
    // set first, so the label has the right value to show when the reason disappears.
    account->lastSuccessCallback->onResult(klguibackend::Success{});
    EXPECT_EQ(Label("Visibility"), "Invisible \u25be");

    // A refused change says so, shows what holds and lets the next one try.
    EXPECT_EQ(Line("set Contacts Visibility Online"), "");
    account->lastSuccessCallback->onError(klguibackend::ErrorCode(6, 1, L"refused"));
    EXPECT_EQ(Label("Notice"), "visibility: refused");
    EXPECT_EQ(Label("Visibility"), "Invisible \u25be");

    struct ChatCase
    {
        const char* typed;
        std::vector<std::uint32_t> started;
        const char* notice;
    };
    // Only the first row starts a chat. Empty text, a letter among the digits and zero share one
    // refusal, while 3000001 is a valid number refused because it is the account signed in above.
    const std::vector<ChatCase> chatCases = {
        {"3000002", {3000002}, "<none>"},
        {"", {}, "enter the account ID to chat with"},
        {"30000x2", {}, "enter the account ID to chat with"},
        {"0", {}, "enter the account ID to chat with"},
        {"3000001", {}, "that is your own account"},
    };
    for (const ChatCase& row : chatCases)
    {
        SCOPED_TRACE(row.typed);
        chats.clear();
        ASSERT_EQ(Line("press Contacts Chat\u2026"), "");
        ASSERT_TRUE(Sheet());
        Line(std::string("set Chat Account ID ") + row.typed);
        EXPECT_EQ(Line("press Chat Chat"), "");
        EXPECT_EQ(chats, row.started);
        const auto sheet = Sheet();
        EXPECT_EQ(sheet ? sheet->GetLabel("Notice").value_or("<none>") : "<none>", row.notice);
        if (sheet)
        {
            // A sheet left by a refused row is closed here, so the next row starts with a sheet of
            // its own.
            EXPECT_EQ(Line("press Chat Cancel"), "");
        }
    }

    // Forgets the calls recorded so far, so the list below holds just what signing out caused.
    account->calls.clear();
    EXPECT_EQ(Line("press Contacts Sign out"), "");
    EXPECT_EQ(account->calls, std::vector<std::string>{"Logout"});
}

// The texts of the error boxes on the screen.
std::vector<std::string> ErrorBoxTexts()
{
    std::vector<std::string> texts;
    // Boxes are recognised by their translated title. Nothing here closes them, so the texts add
    // up over a test.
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

TEST_F(ContactsWindowAccountTest, PictureUploadsTheChosenFileAndSaysHowItWent)
{
    const std::string picture = ContactsWindowController::kPicture;
    EXPECT_EQ(Reason(picture), "not signed in");
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    EXPECT_EQ(Reason(picture), "");
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "no ffmpeg";
    }
    kltest::TempDir dir;
    const std::string file = dir.File("anna.png");
    // Makes a single frame of 300 by 200 pixels in one colour. PNG keeps colours exactly, so the
    // pixel at (150, 100) can be compared without tolerance: 0x3366CC with full alpha in front is
    // 0xFF3366CC.
    ASSERT_EQ(
        kltest::RunProcess({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "color=c=0x3366CC:s=300x200,format=rgb24", "-frames:v", "1", file})
            .exitStatus,
        0);
    auto& panel = klplatform::OpenPanel::Shared();
    // The panel is shared by the whole process; answers queued elsewhere must not be taken for
    // this test's.
    panel.ClearAnswers();

    // Chosen and uploaded: one at a time, and the Notice says so.
    panel.QueueAnswer({file});
    EXPECT_EQ(Line("press Contacts " + picture), "");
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
    Line("press Contacts " + picture);
    InterfaceError refused;
    refused.code = 3;
    refused.description = L"The picture is too large.";
    uploadFinished(false, refused);
    EXPECT_EQ(Label("Notice"), "picture: The picture is too large.");
    EXPECT_EQ(ErrorBoxTexts(), std::vector<std::string>{"The picture is too large."});

    // A file that is no picture is not uploaded; a cancel does nothing.
    const std::string text = dir.File("notes.png");
    // The name ends in .png but the content is plain text, so the refusal has to come from reading
    // the file.
    kltest::RunProcess({"sh", "-c", "echo hello > '" + text + "'"});
    panel.QueueAnswer({text});
    Line("press Contacts " + picture);
    // Still the two uploads from above; the text file added none.
    EXPECT_EQ(uploads.size(), 2u);
    EXPECT_EQ(Label("Notice"), "picture: the file is no JPEG or PNG picture");
    // The box of the refused upload is still on the screen, and the text file adds the second.
    EXPECT_EQ(ErrorBoxTexts().size(), 2u);
    // An empty list is the user's cancel. That differs from having no answer queued at all, which
    // the last press of this test runs into.
    panel.QueueAnswer({});
    Line("press Contacts " + picture);
    EXPECT_EQ(uploads.size(), 2u);
    // Nobody to choose: said, never silent.
    Line("press Contacts " + picture);
    EXPECT_EQ(Label("Notice"), "picture: nobody could choose a file");
    EXPECT_EQ(uploads.size(), 2u);
}

// The panel waits on the main loop, where the window can close and its
// last owner let go of the controller; the pressed button holds it until
// the panel answered.
TEST_F(ContactsWindowAccountTest, TheWindowMayCloseWhileThePanelWaits)
{
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    auto& panel = klplatform::OpenPanel::Shared();
    panel.ClearAnswers();
    const auto loop = klplatform::MainLoop::Create();
    // With a loop set and no answer queued, the panel waits on that loop, so work posted to it can
    // run in the middle of the button press.
    panel.SetModalLoop(loop.get());
    const std::weak_ptr<ContactsWindowController> weak = window;
    // Starts as a text no command returns here, so the check for "" also proves that the posted
    // press ran to its end.
    std::string pressed = "not pressed";
    loop->Post(
        [&]
        {
            pressed = Line(std::string("press Contacts ") + ContactsWindowController::kPicture);
            loop->Stop(0);
        });
    // Posted second, so it runs while the first function is still inside the press. It closes the
    // window, drops the test's reference and cancels the panel, which lets the press return and
    // reach Stop.
    loop->Post(
        [&]
        {
            Line("close Contacts");
            window.reset();
            EXPECT_EQ(Line("press Open Cancel"), "");
        });
    loop->Run();
    // The shared panel outlives the local loop and must not keep a pointer to it.
    panel.SetModalLoop(nullptr);
    EXPECT_EQ(pressed, "");
    EXPECT_TRUE(weak.expired()) << "let go once the panel answered";
    EXPECT_TRUE(uploads.empty());
}

TEST(ContactsWindowWithoutServicesTest, PictureAndChatAreUnavailableWithTheirReasons)
{
    const auto account = std::make_shared<kltest::FakeAccount>();
    // Signed in on purpose: otherwise "not signed in" could be the reason given, and the missing
    // services would not show.
    account->SetLoginState(Account::LoggedIn, 3000001, L"anna@loopback.test");
    // startChat and uploadPicture stay empty; the window has to notice this and keep their buttons
    // unavailable.
    ContactsWindowServices services;
    services.account = account;
    services.root = [] { return std::shared_ptr<CBListRoot>(); };
    const auto window = ContactsWindowController::Create(std::move(services));
    EXPECT_EQ(window->GetWindow()->GetButtonUnavailableReason(ContactsWindowController::kPicture),
              "no picture upload in this program");
    EXPECT_EQ(window->GetWindow()->GetButtonUnavailableReason(ContactsWindowController::kChat),
              "no chat in this program");
}

}  // namespace
}  // namespace klgui
