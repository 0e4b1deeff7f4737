#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace klgui
{
struct TrayNotificationData;
}

// What the application shell asks of the main-window logic. The logic
// itself (klgui::CMainWindow) lives with the edition's window controller,
// above the layers it reaches (the incoming side, the outgoing manager, the
// preferences); the shell holds it through this interface. Main thread.
class IMainWindow
{
public:
    virtual ~IMainWindow() = default;
    virtual void ShowWindow() = 0;
    virtual bool IsVisible() const = 0;
    // Stops the GUI state objects and lets go of the window controller.
    virtual void Shutdown() = 0;
    // Shows the notice as a notification window, or updates the window that
    // shows its notify ID when the notice allows it; any other notice gets a
    // fresh notify ID, stored in the record. Any thread. A main window without
    // notification windows logs the notice at warning level instead.
    virtual void ShowTrayNotification(const std::shared_ptr<klgui::TrayNotificationData>& data);
    // Closes the notification windows of that notify ID. Any thread.
    virtual void DismissTrayNotification(std::uint32_t notificationId);
    // Miniaturises the main window (a meeting starts) and brings it back.
    virtual void Minimize() = 0;
    virtual void Restore() = 0;
    // A session with the partner ended that belongs in the recently used
    // partners, with its connection mode. A main window without that list
    // ignores it. On the thread where the session ended (any).
    virtual void NotifySessionEvent(const std::wstring& /*partnerId*/,
                                    std::uint32_t /*connectionMode*/)
    {
    }
};

// The process-wide main-window logic; empty before the start-up and after the
// shutdown. Readers take a counted copy. Any thread.
std::shared_ptr<IMainWindow> GetMainWindow();
void SetMainWindow(std::shared_ptr<IMainWindow> mainWindow);

// What the main window's logic and controller ask of the application
// delegate: to show the main window, whether the application is terminating,
// and to quit without asking the shutdown-confirmation handlers. The
// delegate installs them at launch and clears them when it goes; until then
// the window shows itself and nothing terminates. Any thread.
struct MainWindowDelegateHooks
{
    std::function<void()> showMainWindow;
    std::function<bool()> isTerminating;
    std::function<void(bool withoutConfirmation)> setShutdownWithoutConfirmation;
};
MainWindowDelegateHooks GetMainWindowDelegateHooks();
void SetMainWindowDelegateHooks(MainWindowDelegateHooks hooks);
