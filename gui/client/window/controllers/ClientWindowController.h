#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/ui/Images.h"
#include "gui/client/window/controllers/ClientWindowBaseController.h"
#include "gui/mainwindow/session/ClientWindowToolbarBaseController.h"

namespace klplatform
{
struct KeyInput;
struct PointerInput;
}  // namespace klplatform

namespace klshared
{
class Keyboard;
}

namespace klgui
{

class ClientWindowToolbarController;
class CMessageBoxImpl;
class ReconnectSheet;
class RemoteControlWindowLayout;

// The remote-control window of an outgoing session: the toolbar along the
// top, the partner's screen scaled into the window (or at actual pixels)
// below it, a status bar along the bottom, the menus, and everything the
// user does there. The status bar prints the remote screen's state
// ("Screen", "Monitor", "Cursor", "Input", "Quality", "Recording", "Lock at
// end") before the toolbar and the menus; a click into the
// view reaches the partner as a press and release of the left button at
// that point of the partner's screen, typed text and keys go to the
// partner's keyboard, "snapshot" writes the screen as a picture. Every
// action goes through the mediator.
//
// Made only through Create. Threads: the main thread (the headless window's
// handlers run on the thread that acts as the user); the mediator is held
// weakly.
class ClientWindowController : public ClientWindowBaseController, public ToolbarWindowController
{
public:
    // The toolbar's tags that reach ToolbarClicked.
    static constexpr int kCloseTag = 10;
    static constexpr int kSwitchSidesTag = 21;
    static constexpr int kRequestRemoteControlTag = 22;
    static constexpr int kRequestRemoteControlItemTag = 50;
    static constexpr int kCtrlAltDelTag = 23;
    static constexpr int kCtrlAltDelItemTag = 90;
    static constexpr int kLockWorkstationTag = 24;
    static constexpr int kAudioConferenceTag = 41;
    static constexpr int kVideoTag = 42;
    static constexpr int kChatTag = 43;
    static constexpr int kNextMonitorTag = 80;
    static constexpr int kSessionCommentTag = 110;
    static constexpr int kRemoteUpdateTag = 120;

    static std::shared_ptr<ClientWindowController> Create(
        const std::weak_ptr<ClientWindowMediator>& mediator);
    explicit ClientWindowController(const std::weak_ptr<ClientWindowMediator>& mediator);
    ~ClientWindowController() override;

    void ResetMediator() override;
    void SetHasToolbar(bool hasToolbar) override;
    const std::shared_ptr<ClientWindowToolbarController>& GetToolbarController() const
    {
        return m_toolbarController;
    }

    // ToolbarWindowController.
    std::shared_ptr<klplatform::HeadlessWindow> GetToolbarWindow() const override;
    std::shared_ptr<KLObservableObject> GetToolbarModel() const override;
    // The action of a toolbar tag (a menu entry's or a segment's); other
    // tags do nothing.
    void ToolbarClicked(int tag) override;

    // The window's title, labels and menus show the session's state now.
    void Refresh();

    // The actions of the window's toolbar and menus.
    void ActionsCAD();
    void ActionsRebootLogoff();
    void ActionsRebootReboot();
    void ActionsRebootRebootSafemode();
    void ActionsSwitchSides();
    // Locking without support or control permission explains itself in a
    // sheet titled `title` and sends nothing.
    void ActionsLockWorkstation(const std::string& title);
    void ActionsLockWorkstationSessionEnd(const std::string& title);
    void AvChat();
    void AvAudioConference();
    void AvVideo();
    void AvWhiteboard();
    void FileTransfer();
    void FileShare();
    // 0 automatic, 1 quality, 2 speed, 3 custom.
    void UseQuality(int mode);
    void ViewQualityEditCustom();
    void ViewRefresh();
    void ViewRemoveWallpaper();
    // -1 all monitors.
    void ViewMonitor(int monitor);
    // The next monitor; after the last one the first.
    void ViewNextMonitor();
    void ViewScreenResolution(klui::ImageSize size);
    void ExtrasConnectionInfo();
    void ExtrasRemoteUpdate();
    void WinUIEvent(std::uint32_t event);
    void ToolbarRequestRemoteControl();
    void ToolbarSessionComment();
    // In full screen the window leaves it first and closes once it has left.
    void ToolbarClose();
    // Start (1), pause (2) or stop (3) recording the session.
    void SessionRecorder(int request);

    void ShowReconnectWindow();
    void HideReconnectWindow();
    // The window stopped being the key window while shown: the partner
    // releases the keys still held.
    void WindowDidResignKey();

    // A click at (x, y) of the window's content, from its bottom left.
    bool ClickAt(double x, double y);

protected:
    void StateChanged() override;
    void FrameChanged() override;
    // The toolbar hides while full screen auto-hides it; the View menu's
    // entry follows.
    void FullScreenChanged() override;

private:
    // The mediator's action, while there is a mediator.
    void OnMediator(void (ClientWindowMediator::*action)());
    void OpenWidget(int type);
    void OpenWindowHandlers();
    bool SendPointer(const klplatform::PointerInput& input);
    bool SendKey(const klplatform::KeyInput& input);
    bool TypeText(const std::string& text);
    // False with the reason in `why`, in words for the person who asked.
    bool WriteSnapshot(const std::string& path, std::string& why);
    // The point of the view in the partner's bitmap pixels (bottom left).
    bool ViewPointToBitmap(double x, double y, double& bitmapX, double& bitmapY) const;
    void ShowSheet(const std::string& title, const std::wstring& message);
    // Makes the keyboard ask this window (once per keyboard, on its first
    // key combination for a partner that takes them) whether key
    // combinations are forwarded.
    void AskAboutKeyCombinationsFor(klshared::Keyboard& keyboard);
    // Asks on a sheet and stores the answer in "KeyboardSendKeyCombinations".
    void AskForwardKeyCombinations();
    std::wstring NoControlPermissionMessage() const;
    void UpdateLabels();
    void UpdateMenus();

    std::shared_ptr<ClientWindowToolbarController> m_toolbarController;
    std::unique_ptr<RemoteControlWindowLayout> m_layout;
    std::unique_ptr<ReconnectSheet> m_reconnectSheet;
    int m_resignedKeyObserver = 0;
    // The sheet that explains an action the partner cannot take, kept until
    // the next one.
    std::shared_ptr<CMessageBoxImpl> m_sheet;
    // The modifier keys as the partner last heard of them.
    std::uint32_t m_sentModifierFlags = 0;
    // The mouse buttons held down over the remote screen (PointerInput's
    // button values): a move while one is held is a drag with it.
    int m_heldButtons = 0;
};

}  // namespace klgui
