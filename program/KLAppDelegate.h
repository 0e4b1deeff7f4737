#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/application/loop/Application.h"
#include "platform/application/notifications/DistributedNotificationCenter.h"
#include "platform/application/windows/input/StandardInputLines.h"

#include "app/url/ProtocolParser.h"

class AccountWrapper;
class BuddyAccountProperties;
class BuddyAccountReadOnlyProperties;
class BuddyClientReceiveListener;
class KLProcessLock;
class MainWindowPHController;
namespace kldatatransceiver
{
class PasteboardDownloadController;
class PasteboardDownloadItem;
}  // namespace kldatatransceiver
class ProtocolParserDummy;
class URLStarterBridge;
class KLUserDefaults;

namespace klplatform
{
struct HeadlessMenu;
class StatusItem;
}  // namespace klplatform

namespace klgui
{
class CMain;
}

// A party that may want the user to confirm quitting.
class IShutdownConfirmationHandler
{
public:
    virtual ~IShutdownConfirmationHandler() = default;
    virtual bool NeedsConfirmation() = 0;
    // True when the user agrees to quit.
    virtual bool AskForConfirmation() = 0;
};

// The application delegate of the interface process: whether this process may
// run (one instance per user), the signals, the application object's start-up
// and shutdown, the main window, the menu actions and the notifications by
// which instances talk to each other. Main thread, except where noted.
class KLAppDelegate : public klplatform::ApplicationDelegate
{
public:
    KLAppDelegate();
    ~KLAppDelegate() override;
    KLAppDelegate(const KLAppDelegate&) = delete;
    KLAppDelegate& operator=(const KLAppDelegate&) = delete;

    // The delegate of the running application, or null.
    static KLAppDelegate* Current();

    // Launch and termination.
    void AwakeFromNib();
    void ApplicationWillFinishLaunching() override;
    void ContinueApplicationLaunch(const std::optional<std::wstring>& permanentPassword);
    void ApplicationDidFinishLaunching() override;
    void ApplicationReceivedQuitAppleEvent(const std::string& reason);
    bool ShouldTerminate();
    void Shutdown();
    TerminateReply ApplicationShouldTerminate() override;
    void ApplicationWillTerminate() override;

    void RegisterSignalsHandler();
    static void ImportOldSettings();
    static bool ExistsSettings();
    static bool IsPasswordDefined();
    bool NeedsSetup() const { return false; }
    void RegisterPreferencePanes();
    void SetShutdownWithoutConfirmation(bool withoutConfirmation);
    void RegisterShutdownConfirmationHandler(std::shared_ptr<IShutdownConfirmationHandler> handler);

    // Menu actions.
    void AboutKolmarinth();
    void InviteToRemoteControl();
    void OpenLogFiles();
    void OpenWebSite();
    void OpenWebHelp();
    void SendFeedback();
    void SendBetaFeedback();
    void TellAFriend();
    void ExitKolmarinth();
    void ShowPreferences();
    void ShowMainWindow();
    // This program wants no menu-bar item.
    bool WantsMenuBarItem() const { return false; }
    bool IsStatusItemVisible() const { return m_statusIcon != nullptr; }
    // Gives the menu-bar item the images that "MonochromeIcon" asks for, on
    // the main loop; nothing without an item.
    void UpdateMenuBarItemImage();
    // The menu the menu-bar item opens.
    std::shared_ptr<klplatform::HeadlessMenu> GetStatusItemMenu() const { return m_statusItemMenu; }
    void SetStatusItemMenu(std::shared_ptr<klplatform::HeadlessMenu> menu)
    {
        m_statusItemMenu = std::move(menu);
    }
    // The menu-bar item; while one is set, a change of "MonochromeIcon" or
    // "CGSTrayState" updates its images.
    std::shared_ptr<klplatform::StatusItem> GetStatusIcon() const { return m_statusIcon; }
    void SetStatusIcon(std::shared_ptr<klplatform::StatusItem> item);

    // Notifications and the hand-over between instances.
    static void PostComeToForegroundNotification();
    static void PostShutdownServiceNotification();
    static void PostShutdownDesktopNotification();
    void ComeToForeground();
    void PasteboardFileProviderStartDownload(
        const std::shared_ptr<kldatatransceiver::PasteboardDownloadItem>& item);
    void ChatMessageReceived(bool notifyUser);
    // The support edition's temporary contact, started by its main window
    // for a customised module without a service queue.
    void StartCustomPockethelpBuddyLogin();

    // Activation.
    void ApplicationDidBecomeActive() override;
    bool ApplicationShouldHandleReopen();
    bool ApplicationOpenFile(const std::string&) { return false; }

    // Parsers of URL calls, registered with the URL intake.
    void RegisterURLProtocolParser(const ProtocolParser::ParserClass& parserClass);
    void UnregisterURLProtocolParser(const ProtocolParser::ParserClass& parserClass);

    // State.
    bool IsTerminating() const { return m_terminating; }
    bool IsInSetup() const { return m_inSetup; }
    bool ShouldAskUserForConfirmation() const { return m_shouldAskUserForConfirmation; }
    bool ShouldRestart() const { return m_shouldRestart; }
    // The process's exit status as the launch decided it: 0, or 1 when the
    // launch was refused.
    int ExitStatus() const { return m_exitStatus; }
    bool ShouldShowNearbyDebugWindow() const { return m_shouldShowNearbyDebugWindow; }
    std::shared_ptr<klgui::CMain> GetMain() const { return m_main; }
    void SetMain(std::shared_ptr<klgui::CMain> main);
    std::shared_ptr<AccountWrapper> GetAccount() const { return m_account; }
    void SetAccount(std::shared_ptr<AccountWrapper> account) { m_account = std::move(account); }
    std::shared_ptr<MainWindowPHController> GetMainWindowController() const
    {
        return m_mainWindowController;
    }
    void SetMainWindowController(std::shared_ptr<MainWindowPHController> controller)
    {
        m_mainWindowController = std::move(controller);
    }
    // The last step of the launch: shows the main window, which an agent
    // shows only when "ShowMainWindowDuringNextStartup" asks for it; the
    // request is then cleared.
    void ShowMainWindowAtLaunch();
    std::shared_ptr<ProtocolParser> GetProtocolParser() const { return m_protocolParser; }
    // The model of the options pane's account section, for readers.
    std::shared_ptr<const BuddyAccountReadOnlyProperties> GetBuddyAccountReadOnlyProperties() const;
    // Takes the values of an edited copy of that model and pushes them.
    void PushBuddyAccountProperties(const BuddyAccountProperties& edited);

private:
    // The account model reloads when the contact list signs in or out.
    void StartObservingBuddyLoginState();
    void StopObservingBuddyLoginState();
    // The single-instance locks of a launch that is not the agent's: false
    // when the launch ends here (no private folder for the locks, or another
    // instance runs and the launch brought no password).
    bool TakeInstanceLocks(bool withPassword);
    // The main window's controller, loaded and handed to the password
    // prompt and the main window.
    void CreateMainWindowController();
    void StartObservingNotifications();
    void StopObservingNotifications();
    void StopObservingMenuBarItemDefaults();
    void HandleSignal(int signal);

    std::vector<std::shared_ptr<IShutdownConfirmationHandler>> m_shutdownConfirmationHandlers;
    bool m_shouldAskUserForConfirmation = true;
    bool m_terminating = false;
    bool m_inSetup = false;
    bool m_shouldShowNearbyDebugWindow = false;
    bool m_shouldRestart = false;
    int m_exitStatus = 0;
    std::shared_ptr<klgui::CMain> m_main;
    std::shared_ptr<URLStarterBridge> m_urlStarterBridge;
    std::shared_ptr<AccountWrapper> m_account;
    std::shared_ptr<BuddyAccountProperties> m_buddyAccountProperties;
    std::shared_ptr<BuddyClientReceiveListener> m_buddyClientReceiveListener;
    std::shared_ptr<KLProcessLock> m_sessionLock;
    std::shared_ptr<MainWindowPHController> m_mainWindowController;
    klplatform::StandardInputLines m_standardInput;
    std::shared_ptr<ProtocolParser> m_protocolParser;
    std::shared_ptr<ProtocolParserDummy> m_protocolParserDummy;
    std::shared_ptr<kldatatransceiver::PasteboardDownloadController> m_pasteboardDownloadController;
    std::vector<std::uint64_t> m_observations;
    std::shared_ptr<klplatform::HeadlessMenu> m_statusItemMenu;
    std::shared_ptr<klplatform::StatusItem> m_statusIcon;
    // The user defaults the menu-bar item's keys are observed on, and the
    // observations by key.
    std::shared_ptr<KLUserDefaults> m_observedDefaults;
    std::vector<std::pair<std::uint64_t, std::wstring>> m_defaultsObservations;
    std::shared_ptr<KLUserDefaults> m_buddyLoginStateDefaults;
    std::uint64_t m_buddyLoginStateObservation = 0;
    // This process's end of the notifications between the user's processes.
    std::shared_ptr<klplatform::DistributedNotificationCenter> m_distributedCenter;
    std::vector<klplatform::DistributedNotificationCenter::ObserverId> m_distributedObservations;
};
