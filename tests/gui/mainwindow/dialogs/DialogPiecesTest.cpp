#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/AboutController.h"
#include "gui/mainwindow/boxes/MessageBoxEnvironment.h"
#include "gui/mainwindow/dialogs/DialogBaseWindowController.h"
#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"
#include "gui/mainwindow/dialogs/password/PasswordObfuscator.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "tests/app/dispatch/MainThreadTestLoop.h"
#include "tests/gui/support/GuiSettingsFixture.h"

namespace klgui
{
namespace
{

// A modal run, a sheet and a plain window each end in their own way; the
// code reaches whoever opened the dialog.
TEST(DialogBaseWindowControllerTest, TheDialogEndsTheWayItWasOpened)
{
    kltest::MainThreadTestLoop main;
    SetMainThreadCall(main.call);
    MessageBoxEnvironment::Set({main.loop.get(), nullptr});
    const auto dialog = std::make_shared<DialogBaseWindowController>("Dialog");
    EXPECT_EQ(dialog->BackgroundID(), 2);
    EXPECT_TRUE(dialog->ScaleBackground());

    int modalCode = -1;
    bool visibleRightAfterTheRun = false;
    bool visibleLater = true;
    main.loop->PostDelayed(std::chrono::seconds(20), [&main] { main.loop->Stop(1); });
    main.RunWith(
        [&]
        {
            main.loop->Post([&dialog] { dialog->CloseDialogOK(); });
            modalCode = dialog->RunModal();
            visibleRightAfterTheRun = dialog->GetWindow()->IsVisible();
            main.loop->Post(
                [&]
                {
                    visibleLater = dialog->GetWindow()->IsVisible();
                    main.loop->Stop(0);
                });
        });
    EXPECT_EQ(modalCode, 1);
    EXPECT_TRUE(visibleRightAfterTheRun) << "the window closes after the run returned";
    EXPECT_FALSE(visibleLater);
    SetMainThreadCall(nullptr);
    MessageBoxEnvironment::Set({});

    const auto parent = klplatform::HeadlessWindow::Create("Parent");
    std::vector<int> sheetCodes;
    dialog->BeginSheet(parent->GetNumber(),
                       [&sheetCodes](int code) { sheetCodes.push_back(code); });
    EXPECT_TRUE(dialog->IsSheet());
    EXPECT_EQ(dialog->GetWindow()->GetSheetParent(), parent->GetNumber());
    dialog->CloseDialogCancel();
    EXPECT_EQ(sheetCodes, std::vector<int>{0});
    EXPECT_FALSE(dialog->IsSheet());
    EXPECT_EQ(dialog->GetWindow()->GetSheetParent(), 0);
    EXPECT_FALSE(dialog->GetWindow()->IsVisible());

    dialog->ShowWindow();
    dialog->CloseDialogOK();
    EXPECT_FALSE(dialog->GetWindow()->IsVisible());
    EXPECT_EQ(sheetCodes, std::vector<int>{0}) << "a plain window reports no code";
}

TEST(PasswordObfuscatorTest, TheFieldShowsOnePlaceholderPerCharacter)
{
    PasswordObfuscator obfuscator;
    EXPECT_EQ(obfuscator.GetPrivatePassword(), L"");
    EXPECT_EQ(obfuscator.GetDisplayPassword(), L"");
    obfuscator.SetPrivatePassword(L"secret7");
    EXPECT_EQ(obfuscator.GetDisplayPassword(), L"*******");
    obfuscator.SetDisplayPassword(L"abc");
    EXPECT_EQ(obfuscator.GetPrivatePassword(), L"abc");
    EXPECT_EQ(obfuscator.GetDisplayPassword(), L"***");

    const PasswordObfuscator same(L"abc");
    const PasswordObfuscator copy = obfuscator;
    EXPECT_EQ(same, obfuscator);
    EXPECT_EQ(same.Hash(), obfuscator.Hash());
    EXPECT_EQ(copy, obfuscator);
    EXPECT_NE(PasswordObfuscator(L"other"), obfuscator);
}

// Edits are read against the placeholders the field showed; a prefilled
// password is dropped by the first edit, which keeps only what was typed.
TEST(PasswordObfuscatorTest, EditsKeepWhatTheUserTyped)
{
    struct Case
    {
        const wchar_t* prefilled;
        std::vector<std::wstring> fieldContents;
        std::wstring password;
    };
    for (const Case& c : std::vector<Case>{
             {L"abc", {L"***x"}, L"x"},
             {L"abc", {L"x***"}, L"x"},
             {L"abc", {L"xyz"}, L"xyz"},
             {L"abc", {L"**"}, L""},
             {L"", {L"a*"}, L"a*"},
             {L"", {L"abc", L"***d"}, L"abcd"},
             {L"", {L"abc", L"*X**"}, L"aXbc"},
             {L"", {L"abcd", L"***"}, L"abc"},
             {L"abc", {L"***x", L"*y"}, L"xy"},
         })
    {
        PasswordObfuscator obfuscator(c.prefilled);
        for (const std::wstring& content : c.fieldContents)
        {
            obfuscator.SetDisplayPassword(content);
        }
        EXPECT_EQ(obfuscator.GetPrivatePassword(), c.password)
            << klhelper::WStringToUtf8(c.prefilled) << " then "
            << klhelper::WStringToUtf8(c.fieldContents.back());
        EXPECT_EQ(obfuscator.GetDisplayPassword(), std::wstring(c.password.size(), L'*'));
    }
}

class DontGrabThisWindowTest : public ::testing::Test
{
protected:
    std::vector<int> Listed()
    {
        const auto value = m_settings.Settings().GetPropertyValue(L"GrabExcludeWindowNrList");
        return value.Kind() == klhelper::PropertyKindIntVector ? boost::get<std::vector<int>>(value)
                                                               : std::vector<int>{};
    }

    kltest::GuiSettingsFixture m_settings;
};

TEST_F(DontGrabThisWindowTest, ANumberIsListedOnceAndLeavesWithTheFirstTokenReleased)
{
    m_settings.Set(L"GrabExcludeWindowNrList", klhelper::PropertyValue(std::vector<int>{5}));
    auto first = std::make_unique<DontGrabThisWindow>(41);
    auto second = std::make_unique<DontGrabThisWindow>();
    second->SetWindowID(41);
    EXPECT_EQ(Listed(), (std::vector<int>{5, 41}));
    first.reset();
    EXPECT_EQ(Listed(), std::vector<int>{5}) << "gone although the second token lives";

    // A change of number keeps the old one until the token goes.
    second->SetWindowID(42);
    EXPECT_EQ(Listed(), (std::vector<int>{5, 42}));
    second->SetWindowID(43);
    EXPECT_EQ(Listed(), (std::vector<int>{5, 42, 43}));
    second.reset();
    EXPECT_EQ(Listed(), (std::vector<int>{5, 42}));
}

TEST(AboutControllerTest, TheWindowShowsVersionDateAndOwnIDButNoServerID)
{
    kltest::GuiSettingsFixture settings;
    settings.Set(L"ClientIdOfSession", 123456789);
    settings.Set(L"ClientIDOfServer", 777);
    settings.Set(L"Version", std::wstring(L"10.0.41404 PH"));
    settings.Set(L"Build_Time", std::wstring(L"Dec 17 2026 10:00:00"));

    const auto about = std::make_shared<AboutController>();
    about->SetInstance(about);
    about->ShowAboutWindow();
    const auto window = about->GetWindow();
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetLabel("Version"), "Version 10.0.41404 PH");
    EXPECT_EQ(window->GetLabel("Date"), "Built Dec 17 2026 10:00:00");
    EXPECT_EQ(window->GetLabel("ID"), "123456789");
    EXPECT_EQ(window->GetLabel("Server ID"), std::nullopt);
    EXPECT_TRUE(about->GetHideServerID());
    EXPECT_FALSE(about->GetHideUserID());

    // Closing the window releases the controller's hold on itself.
    const std::weak_ptr<AboutController> watch = about;
    EXPECT_TRUE(
        klplatform::HandleWindowCommandLine("close " + std::to_string(window->GetNumber())));
    EXPECT_FALSE(window->IsVisible());
    EXPECT_FALSE(about->HasInstance());
}

}  // namespace
}  // namespace klgui
