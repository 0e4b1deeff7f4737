// Draws the main window with its chat pane open through the desktop view:
// the module names a partner account, so the pane is the window's chat
// view; a line of the partner and one's own answer are in its history and
// a reply waits in its Message field. The window and its pane are the
// program's own; only the chat's lines come from here (no contact-list
// server). The window is grabbed as the desktop draws it (the "grab" line:
// the PNG and its report beside it). Runs where Qt finds a display, or
// offscreen (QT_QPA_PLATFORM=offscreen); the settings live under KL_HOME.
//
// Usage: kl_support_chat_window WINDOW.png
// Prints the window's lines; exits 0 when the picture was written, 1 when
// the window did not show in time, 2 on wrong arguments.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/events/NotificationCenter.h"
#include "gui/contacts/windows/BuddyChatView.h"
#include "gui/edition/mainwindow/MainWindowPHController.h"
#include "platform/application/loop/MainLoop.h"
#include "platform/application/qt/DesktopView.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "settings/classes/UserSettingsGUI.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/classes/UserSettingsResolver.h"
#include "settings/userdefaults/UserDefaultsMirror.h"
#include "tests/helpers/WindowShot.h"

namespace
{

// The pane's chat starts and ends here: nobody to reach.
class NoChatProcessor : public MainWindowPHController::ChatProcessor
{
public:
    void StartCustomModuleChatWithWindowNumber(int) override {}
    void CloseAllChats(bool) override {}
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("KL_RESOURCES_DIR", KL_SOURCE_RESOURCES_DIR, 0);
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s WINDOW.png\n", argv[0]);
        return 2;
    }
    const std::string picturePath = argv[1];
    int qtArgc = 1;
    if (!klplatform::StartDesktopView(qtArgc, argv))
    {
        return 1;
    }
    const auto settings = klgui::CreateUserSettingsGUI().first;
    klshared::SetUserSettings(settings);
    ::KLUserDefaults::SetUserSettingsResolverFactory(
        [] { return std::make_shared<klshared::KLUserDefaultsUserSettingsResolver>(); });
    ::KLUserDefaults::ResetKLUserDefaults();
    ::KLUserDefaults::GetKLUserDefaults()->SetUnsignedInteger(3000002, L"CM_PartnerAccountID");

    MainWindowPHController::Hooks hooks;
    hooks.chat = std::make_shared<NoChatProcessor>();
    hooks.startTemporaryContact = [] {};
    hooks.defaultMeetingName = [] { return std::wstring(L"Ann Example"); };
    auto controller = std::make_shared<MainWindowPHController>([] {}, hooks);
    klplatform::MainLoop& loop = klplatform::MainLoop::Instance();
    loop.Post(
        [&]
        {
            controller->AwakeFromNib();
            controller->ShowWindow();
            klgui::NotificationCenter::DefaultCenter().Post(
                MainWindowPHController::kEnableChatNotification);
            const auto pane = klgui::FindBuddyChatView(controller->WindowNumber());
            if (!pane)
            {
                return;
            }
            pane->SetSendMessageBlock([](const std::wstring&) {});
            pane->PrintMessage(L"Hello, how can I help you?", std::wstring(L"Supporter (10:15): "));
            pane->PrintMessage(L"The printer does not print.",
                               std::wstring(L"Ann Example (10:16): "));
            controller->GetWindow()->EditTextField("Message", "It says it is offline.");
        });
    int turns = 0;
    const auto window = controller->GetWindow();
    const int status = kltest::GrabWhenReady(
        loop, [&] { return window->IsVisible() && controller->IsChatPaneOpen() && ++turns > 3; },
        [&]
        {
            window->Print();
            return kltest::RunWindowCommand("grab " + std::to_string(window->GetNumber()) + " " +
                                            picturePath);
        },
        [] { return std::string("the main window did not open its chat pane"); });
    window->PerformClose();
    controller.reset();
    klplatform::StopDesktopView();
    ::KLUserDefaults::ResetKLUserDefaults();
    ::KLUserDefaults::SetUserSettingsResolverFactory(nullptr);
    klshared::SetUserSettings(nullptr);
    return status;
}
