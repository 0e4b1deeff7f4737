#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/mainwindow/IMainWindow.h"
#include "gui/mainwindow/state/CGUIStateManager.h"

namespace klshared
{
class CConnectParam;
class IMessageBox;
}  // namespace klshared

namespace klgui
{

class MainWindowControllerBase;
class MainWindowGuiCommandHandler;

// The logic behind the main window: the texts of the ID label and of the
// password label, recomputed whenever a setting behind them changes and
// posted as "MainWindowIdDidUpdateNotification" and
// "MainWindowPasswordDidUpdateNotification"; the GUI state manager and the
// ID label state; the proxy-credentials request; the window operations.
//
// Threads: created and shut down on the main thread; the label operations
// run on the thread that changed a setting (the settings call their slots
// synchronously) and post from there; the controller hops to the main
// thread itself.
class CMainWindow : public IMainWindow, public std::enable_shared_from_this<CMainWindow>
{
public:
    using ProxyAnswer = std::function<void(bool accepted, const std::wstring& user,
                                           const std::wstring& password, bool save)>;
    using AddressSource = std::function<std::vector<std::wstring>()>;

    struct Options
    {
        CGUIStateManager::Options state;
        // The machine's local IPv4 addresses, for the LAN form of the ID.
        AddressSource localAddresses;
        // The connection mode of a running incoming session with the partner
        // of that ID text, if there is one; the incoming-session manager's
        // when empty.
        std::function<std::optional<std::uint32_t>(const std::wstring&)> findIncomingSessionMode;
    };

    // Makes the logic and its GUI state manager and its receiver of the
    // link's main-window commands, both registered at the process-wide
    // service link.
    static std::shared_ptr<CMainWindow> Create();
    static std::shared_ptr<CMainWindow> Create(Options options);
    explicit CMainWindow(Options options);
    ~CMainWindow() override;

    // The process-wide logic (GetMainWindow) as this class; empty when none.
    static std::shared_ptr<CMainWindow> Get();

    void ShowWindow() override;
    bool IsVisible() const override;
    void Shutdown() override;
    // Notices through the notification pool; the fresh notify IDs count up
    // from 1 (any thread, hence atomic).
    void ShowTrayNotification(const std::shared_ptr<TrayNotificationData>& data) override;
    void DismissTrayNotification(std::uint32_t notificationId) override;

    // Keeps the controller, connects the settings behind the labels, shows
    // the password, then starts the ID label state. Once; later calls only
    // replace the controller.
    void SetWindowController(std::shared_ptr<MainWindowControllerBase> controller);
    std::shared_ptr<MainWindowControllerBase> GetWindowController() const;
    // The main window's number as the core's 64-bit window handle; 0 without one.
    std::int64_t GetWindowHandle() const;
    void Minimize() override;
    void Restore() override;
    // Tells the application delegate to skip the shutdown confirmations and
    // asks the application to terminate. Any thread.
    void QuitWithoutConfirmation();
    // A session with that partner ended that belongs in the most-recently-used
    // list: modes 1, 5 and 6 post
    // "MainWindowAddMostRecentlyUsedItemRemoteControlNotification", mode 9
    // "MainWindowAddMostRecentlyUsedItemMeetingNotification", with the partner
    // ID text (std::wstring) and the mode (std::uint32_t) under their keys;
    // other modes post nothing (names in MainWindowNotifications.h). On the
    // calling thread.
    void NotifySessionEvent(const std::wstring& partnerId, std::uint32_t connectionMode) override;
    // Opens ("MainWindowEnableChatNotification") or closes
    // ("MainWindowDisableChatNotification") the main window's chat pane. On
    // the calling thread; posters move it to the main thread.
    void EnableChat(bool enable);

    // A text the network side addresses to the main window (control type
    // 77); this edition has no use for it.
    void ReceivedText(std::uint32_t /*kind*/, const std::wstring& /*text*/) {}

    void UpdatePassword(bool generateNew);
    bool ShouldShowDynamicPassword() const;
    void UpdateIDLabel();
    std::wstring GetFormattedID() const;
    void ShowID(const std::wstring& text);

    // The network side needs proxy credentials: the controller shows its
    // credentials sheet; `answer` hears (accepted, user, password, save).
    void ShowProxyAuthentification(const std::wstring& proxy, const std::wstring& message,
                                   ProxyAnswer answer, const std::wstring& user,
                                   const std::wstring& password);
    // The description of that sheet.
    static std::wstring ProxyAuthentificationDescription(const std::wstring& proxy,
                                                         const std::wstring& message);

    // The main window's connect actions: the checks (meeting IDs, the
    // access rules, an illegal or the own ID, a connection already being
    // made, a session the partner already has), then the outgoing
    // connection through the outgoing session manager. Connect answers false
    // only for a meeting the access rules refuse. Main thread: the boxes
    // they may show are modal.
    bool Connect(const std::wstring& partnerId, const std::wstring& password,
                 std::uint32_t connectionMode);
    void ConnectWithParams(const std::shared_ptr<klshared::CConnectParam>& connectParam);
    // Whether a new connection with these parameters may go ahead beside a
    // session with the same partner (asking the user where the modes call
    // for it).
    bool CheckMultipleConnections(const klshared::CConnectParam& param) const;
    // The connection mode of a running outgoing session with the partner of
    // that ID text, if there is one.
    static std::optional<std::uint32_t> FindOutgoingSessionMode(const std::wstring& partnerIDText);
    static std::optional<std::uint32_t> FindIncomingSessionMode(const std::wstring& partnerIDText);

    const std::shared_ptr<CGUIStateManager>& GetGUIStateManager() const { return m_stateManager; }

private:
    void PostText(const char* notification, const std::wstring& text);
    // A box with one OK button that does not wait for its answer.
    void ShowOkNotice(const std::wstring& messageId, const std::wstring& titleId);

    const Options m_options;
    const std::shared_ptr<CGUIStateManager> m_stateManager;
    std::shared_ptr<MainWindowGuiCommandHandler> m_commandHandler;
    mutable std::mutex m_controllerMutex;
    std::shared_ptr<MainWindowControllerBase> m_controller;
    std::vector<boost::signals2::scoped_connection> m_connections;
    bool m_labelStarted = false;
    std::vector<std::shared_ptr<klshared::IMessageBox>> m_notices;  // under m_controllerMutex
    std::atomic<std::uint32_t> m_notificationCounter{0};
};

}  // namespace klgui
