#include "gui/mainwindow/dialogs/password/PasswordDialogController.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/text/TranslateStringID.h"
#include "core/text/TextConversion.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowView.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/gui/support/GuiSettingsFixture.h"
#include "tests/gui/support/ShownViews.h"

namespace klgui
{
namespace
{

using Menu = PasswordDialogController::Menu;
using Lines = std::vector<std::string>;

// The "  Name: value" lines of the window as it prints now.
Lines PrintedLines(klplatform::HeadlessWindow& window)
{
    testing::internal::CaptureStdout();
    window.Print();
    std::istringstream printed(testing::internal::GetCapturedStdout());
    Lines lines;
    for (std::string line; std::getline(printed, line);)
    {
        if (line.rfind("  ", 0) == 0 && line.find(": ") != std::string::npos &&
            line.rfind("  Background", 0) != 0)
        {
            lines.push_back(line.substr(2));
        }
    }
    return lines;
}

using kltest::CollectShownTexts;
using View = PasswordDialogController::View;

class PasswordDialogTest : public ::testing::Test
{
protected:
    std::shared_ptr<PasswordDialogController> Open(const std::wstring& password, int lastAC = 0,
                                                   bool administrator = false)
    {
        auto dialog = std::make_shared<PasswordDialogController>(
            password, lastAC, [administrator] { return administrator; });
        dialog->BeginSheet(m_parent->GetNumber(), [this](int code) { m_codes.push_back(code); });
        return dialog;
    }

    kltest::GuiSettingsFixture m_settings;
    std::shared_ptr<klplatform::HeadlessWindow> m_parent =
        klplatform::HeadlessWindow::Create("Main");
    std::vector<int> m_codes;
};

TEST_F(PasswordDialogTest, TheProfileIsLockedByAnOptionsPasswordMissingAdminRightsOrAMeeting)
{
    struct Case
    {
        const wchar_t* optionsPassword;
        bool adminRightsRequired;
        bool administrator;
        int mode;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{L"", false, false, 1, true},
                                           {L"", false, false, 9, false},
                                           {L"secret", false, true, 1, false},
                                           {L"secret", false, true, 5, false},
                                           {L"", true, false, 1, false},
                                           {L"", true, true, 1, true},
                                           {L"", true, true, 9, false}})
    {
        m_settings.Set(L"OptionsPasswordAES", std::wstring(c.optionsPassword));
        m_settings.Set(L"Security_Adminrights", c.adminRightsRequired);
        const auto dialog = Open(L"pw", 0, c.administrator);
        dialog->SetConnectionMode(c.mode);
        EXPECT_EQ(dialog->GetAccessControlEnabled(), c.enabled)
            << "mode " << c.mode << ", admin " << c.administrator;
        dialog->CloseDialogCancel();
    }
}

TEST_F(PasswordDialogTest, TheSheetPrintsItsLinesAsBeforeAndShowsNoInternalValue)
{
    const auto dialog = Open(L"abc");
    dialog->SetConnectionMode(9);
    const auto& window = dialog->GetWindow();
    const std::string info = klhelper::WStringToUtf8(TranslateStringID(L"IDS_AUTH_TEXT"));
    EXPECT_EQ(PrintedLines(*window), (Lines{"Password: ***", "Info: " + info, "View: simple",
                                            "Access control: Presentation \u25be (disabled)",
                                            "Button Details: 96x28", "Buttons: [Cancel] [OK]"}));

    // What the desktop view draws: the explanation, the secret field and the
    // buttons; no record rows and none of the internal values.
    const klplatform::WindowState state = window->GetState();
    EXPECT_EQ(state.sheetParent, m_parent->GetNumber());
    EXPECT_LE(state.frame.width, 1024);
    EXPECT_LE(state.frame.height, 768);
    Lines shown;
    CollectShownTexts(state.content, shown);
    EXPECT_EQ(shown,
              (Lines{"****", "Password", info, "Access control", "Details", "Cancel", "OK"}));
    ASSERT_FALSE(state.content.children.empty());
    EXPECT_NE(state.content.children.front().name, "Record");
    const auto& field = state.content.children.front();
    EXPECT_EQ(field.kind, klplatform::ViewKind::SecureField);
    EXPECT_TRUE(field.secret);
    dialog->CloseDialogCancel();
}

TEST_F(PasswordDialogTest, TypedSecretsNeverPrintAndTheSystemLoginTakesAUserName)
{
    const auto dialog = Open(L"");
    dialog->SetConnectionMode(1);
    const auto& window = dialog->GetWindow();
    window->Show();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(window->EditTextField("Password", "hunter22"));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.find("hunter22"), std::string::npos) << printed;
    EXPECT_EQ(dialog->GetPassword(), L"hunter22");
    EXPECT_EQ(window->GetLabel("Password"), "********");
    // The field is read against what it showed: one more character typed
    // after the placeholders keeps the password before it.
    ASSERT_TRUE(window->EditTextField("Password", "********!"));
    EXPECT_EQ(dialog->GetPassword(), L"hunter22!");
    EXPECT_FALSE(window->EditTextField("User name", "admin")) << "only the system login has one";

    dialog->SetAdvancedState(1);
    dialog->ChangeAuthentication(1);
    ASSERT_TRUE(window->EditTextField("User name", "admin"));
    EXPECT_EQ(dialog->GetUsername(), L"admin");
    const Lines lines = PrintedLines(*window);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[2], "View: advanced, system login");
    EXPECT_EQ(lines[lines.size() - 2], "User name: admin") << "after the lines it always had";
    dialog->CloseDialogOK();
    EXPECT_EQ(m_codes, std::vector<int>{1});
    EXPECT_EQ(dialog->GetPassword(), L"hunter22!");
}

TEST_F(PasswordDialogTest, TheModeChoosesTheProfile)
{
    const auto remote = Open(L"pw", 3);
    remote->SetConnectionMode(1);
    EXPECT_EQ(remote->GetAccessControl().GetAccessControlType(), 3) << "the last selection stays";
    const auto meeting = Open(L"pw", 3);
    meeting->SetConnectionMode(9);
    EXPECT_EQ(meeting->GetAccessControl().GetAccessControlType(), 4);

    // The stored record's file-transfer value picks the file-transfer
    // profile: the preset's value, or the custom one.
    const struct
    {
        int storedProfile;
        int customFileTransfer;
        unsigned profile;
        const char* shown;
    } cases[] = {{0, 2, 5, "File transfer full access"},
                 {1, 0, 6, "File transfer confirm all"},
                 {3, 0, 5, "File transfer full access"},
                 {3, 2, 6, "File transfer confirm all"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.storedProfile);
        m_settings.Set(L"AccessControl\\AC_Client_AccessControlType", c.storedProfile);
        m_settings.Set(L"AccessControl\\AC_Client_Custom_FileTransferAccess", c.customFileTransfer);
        const auto dialog = Open(L"pw");
        dialog->SetConnectionMode(5);
        EXPECT_EQ(dialog->GetAccessControl().GetAccessControlType(), c.profile);
        EXPECT_EQ(dialog->GetWindow()->GetLabel("Access control"),
                  std::string(c.shown) + " \u25be");
    }
}

TEST_F(PasswordDialogTest, OkRefusesWithTheReasonInTheInfoLine)
{
    const auto text = [](const wchar_t* id) { return TranslateStringID(id); };
    struct Case
    {
        int advancedState;
        unsigned authenticationType;
        const wchar_t* username;
        const wchar_t* password;
        std::wstring info;  // empty: the dialog closes with 1
    };
    const std::wstring shortPassword = [&text]
    {
        std::wstring formatted = text(L"IDS_WINLOGIN_SHORT_PASSWORD");
        const auto at = formatted.find(L"%1%");
        return at == std::wstring::npos ? formatted : formatted.replace(at, 3, L"6");
    }();
    for (const Case& c : std::vector<Case>{
             {1, 1, L"admin", L"12345", shortPassword},
             {1, 1, L"admin", L"123456", L""},
             {1, 1, L"", L"123456", text(L"IDS_WINLOGIN_REQUIRED")},
             {1, 0, L"", L"", text(L"IDS_EMPTYPASSWORD")},
             {0, 1, L"", L"", text(L"IDS_EMPTYPASSWORD")},
             {0, 0, L"", L"x", L""},
         })
    {
        m_codes.clear();
        const auto dialog = Open(L"");
        dialog->SetConnectionMode(1);
        dialog->SetAdvancedState(c.advancedState);
        dialog->ChangeAuthentication(c.authenticationType);
        dialog->SetUsername(c.username);
        dialog->SetPasswordField(c.password);
        dialog->CloseDialogOK();
        if (c.info.empty())
        {
            EXPECT_EQ(m_codes, std::vector<int>{1}) << klhelper::WStringToUtf8(c.password);
            EXPECT_EQ(dialog->GetPassword(), c.password);
        }
        else
        {
            EXPECT_TRUE(m_codes.empty()) << klhelper::WStringToUtf8(c.password);
            EXPECT_EQ(dialog->GetInfoText(), c.info);
            EXPECT_EQ(dialog->GetWindow()->GetLabel("Info"), klhelper::WStringToUtf8(c.info));
            EXPECT_TRUE(dialog->GetWindow()->IsVisible());
            dialog->CloseDialogCancel();
            EXPECT_EQ(m_codes, std::vector<int>{0});
        }
    }
}

TEST_F(PasswordDialogTest, TheInfoLineFollowsTheAuthenticationAndIsNeverEmpty)
{
    const auto dialog = Open(L"pw");
    EXPECT_EQ(dialog->GetInfoText(), TranslateStringID(L"IDS_AUTH_TEXT"));
    dialog->SetInfoText(L"");
    EXPECT_EQ(dialog->GetInfoText(), TranslateStringID(L"IDS_AUTH_TEXT"));
    for (const auto& [loginType, id] :
         std::vector<std::pair<int, const wchar_t*>>{{0, L"IDS_WINDOWS_LOGIN_DENIED"},
                                                     {1, L"IDS_WINDOWS_LOGIN_ADMINONLY"},
                                                     {2, L"IDS_WINDOWS_LOGIN_TEXT"},
                                                     {-1, L"IDS_WINDOWS_LOGIN_UNAVAILABLE"}})
    {
        dialog->SetWindowsLoginType(loginType);
        dialog->ChangeAuthentication(1);
        EXPECT_EQ(dialog->GetInfoText(), TranslateStringID(id));
    }
    dialog->SetWindowsLoginType(5);
    dialog->ChangeAuthentication(1);
    EXPECT_EQ(dialog->GetInfoText(), TranslateStringID(L"IDS_WINDOWS_LOGIN_UNAVAILABLE"))
        << "another login type keeps the text";
    dialog->ChangeAuthentication(0);
    EXPECT_EQ(dialog->GetInfoText(), TranslateStringID(L"IDS_AUTH_TEXT"));
}

TEST(PasswordDialogMenuTest, MenusAndViewsPerModeAndState)
{
    for (const auto& [mode, menu] : std::vector<std::pair<int, Menu>>{{-1, Menu::None},
                                                                      {0, Menu::RemoteControl},
                                                                      {1, Menu::RemoteControl},
                                                                      {2, Menu::None},
                                                                      {3, Menu::None},
                                                                      {4, Menu::None},
                                                                      {5, Menu::FileTransfer},
                                                                      {6, Menu::RemoteControl},
                                                                      {9, Menu::Meeting},
                                                                      {10, Menu::RemoteControl},
                                                                      {11, Menu::None}})
    {
        EXPECT_EQ(PasswordDialogController::MenuForConnectionMode(mode), menu) << mode;
    }

    kltest::GuiSettingsFixture settings;
    PasswordDialogController dialog(L"", 0, [] { return false; });
    EXPECT_EQ(dialog.ViewForState(), View::Normal);
    dialog.ChangeAuthentication(1);
    EXPECT_EQ(dialog.ViewForState(), View::Normal);
    dialog.SetAdvancedState(1);
    EXPECT_EQ(dialog.ViewForState(), View::PasswordWindow);
    dialog.ChangeAuthentication(0);
    EXPECT_EQ(dialog.ViewForState(), View::PasswordKolmarinth);
    dialog.ChangeAuthentication(2);
    EXPECT_EQ(dialog.ViewForState(), View::None);
}

}  // namespace
}  // namespace klgui
