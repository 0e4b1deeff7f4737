#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/signals2/connection.hpp>

#include "app/events/NotificationCenter.h"
#include "gui/mainwindow/colors/KLColor.h"
#include "platform/application/windows/HeadlessWindow.h"

namespace klhelper
{
class PropertyValue;
}

namespace klplatform
{
class EditableFieldView;
class HeadlessView;
class HeadlessWindow;
class ImageView;
class TextView;
}  // namespace klplatform

namespace klgui
{

class IndicatorLightView;

// The base of the main window controllers. It shows what the main window
// says about this machine's reachability: the ID and the session password
// (posted by the main-window logic), the connection status with its image
// and the colour of the online indicator (the setting "CGSComplexStatus"),
// a beta logo and an update button; it offers the password field's menu
// actions, the proxy-credentials sheet, miniaturising from any thread and
// saving the window's visibility for the next start.
//
// Its window is a headless window titled by the subclass. The lower part of
// the window is this class's: the own ID in large type with the password
// beside it, the partner's ID and password fields (Connect is the default
// button), and a status bar with the status light, the status text and the
// online indicator. They print, in this order, as "ID", "Password",
// "Status", "Status image", "Indicator", "PartnerID" and "PartnerPassword"
// whenever they change while the window is shown. A subclass puts its own
// views above them (ReachabilityHeight) and grows the window to hold them.
//
// Threads: created, shown and destroyed on the main thread. The status
// record is applied on the thread that changed it (message and colour hop
// to the main thread); the password is set on the main thread, the ID on
// the posting thread.
class MainWindowControllerBase
{
public:
    // How the controller reaches the main thread; the defaults use the
    // process's main-thread dispatcher and, without one, run inline.
    struct MainThread
    {
        std::function<bool()> isMainThread;
        std::function<void(std::function<void()>)> post;
    };
    using ProxyCallback = std::function<void(bool accepted, const std::wstring& user,
                                             const std::wstring& password, bool save)>;

    // The tag of the password field, whose field editor shows the menu.
    static constexpr int kPasswordFieldTag = 1764;

    explicit MainWindowControllerBase(std::string title, MainThread mainThread = {});
    virtual ~MainWindowControllerBase();
    MainWindowControllerBase(const MainWindowControllerBase&) = delete;
    MainWindowControllerBase& operator=(const MainWindowControllerBase&) = delete;

    // Binds the indicator and the background, then loads the window (which
    // shields it from remote input). The subclass calls it first in its own.
    virtual void AwakeFromNib();
    void WindowDidLoad();

    virtual void ShowWindow();
    bool IsVisible() const;
    bool IsMiniaturized() const;
    int WindowNumber() const;
    // Spelled so, as the main-window logic calls it.
    void Minituarize();
    void Deminiaturize();

    // The status record: [state, message]; see ApplyStatusRecord.
    void ApplyStatusRecord(const std::vector<std::wstring>& record);

    void ShowProxyAuthentification(const std::wstring& description, const std::wstring& user,
                                   const std::wstring& password, ProxyCallback callback);

    // The password field's menu actions.
    void PasswordFieldCreateNewRandomPassword();
    void PasswordFieldDeactivateRandomPassword();
    void PasswordFieldCopyRandomPasswordToClipboard();
    void PasswordFieldSetPredefinedPassword();
    void ShowUpdateDialog();

    // The titles of the password field's menu; none for no menu.
    void SetPasswordContextMenu(std::optional<std::vector<std::string>> items);
    // What a right click into the control of that tag shows: the password
    // menu for the password field, nothing (the default editor) otherwise.
    std::optional<std::vector<std::string>> MenuForControl(int tag) const;

    std::wstring GetID() const;
    std::wstring GetPassword() const;
    std::wstring GetStatusMessage() const;
    std::string GetStatusImage() const;
    std::optional<Color> GetOnlineStatusColor() const;
    bool IsBetaLogoHidden() const;
    bool IsUpdateButtonHidden() const;
    const std::shared_ptr<klplatform::HeadlessWindow>& GetWindow() const { return m_window; }
    const KLColoredView& GetOnlineStatusIndicator() const { return m_indicator; }

    // The window's width and the height of this class's part at its bottom.
    static constexpr double kWindowWidth = 460;
    static constexpr double kReachabilityHeight = 250;

protected:
    // The main window's background is bound to the customised module's
    // colour; the generic product background is never installed.
    virtual void SetKLBackground() {}

    // The connect button of the partner fields ("PartnerID" and "Partner
    // Password", edited with "set" lines): it hands both to the main-window
    // bridge's connect with a password. A subclass that sets its own buttons
    // keeps this one among them.
    klplatform::HeadlessWindow::Button PartnerConnectButton();
    // Where the window's buttons sit beside the partner's password, with
    // the window's lower part raised by that many points (a pane below it).
    static klplatform::WindowFrame PartnerButtonsFrame(double raisedBy);

private:
    void ApplyStatusValue(const klhelper::PropertyValue& value);
    void PasswordDidUpdate(const Notification& notification);
    void IdDidUpdate(const Notification& notification);
    void SaveMainWindowState();
    void SetPassword(std::wstring password);
    void SetStatusMessage(std::wstring message);
    void SetOnlineStatusColor(std::optional<Color> color);
    void SetUpdateButtonHidden(bool hidden);
    void OnMainThread(std::function<void()> work);
    bool IsOnMainThread() const;
    void RefreshButtons();
    void BuildReachabilityViews();
    void AddPartnerFields();
    void ConnectToPartner();

    const MainThread m_mainThread;
    const std::shared_ptr<klplatform::HeadlessWindow> m_window;
    KLColoredView m_indicator;
    // The window's views (MainWindowViews.h); set up by the constructor.
    std::shared_ptr<klplatform::TextView> m_idText;
    std::shared_ptr<klplatform::TextView> m_passwordText;
    std::shared_ptr<klplatform::TextView> m_statusText;
    std::shared_ptr<klplatform::ImageView> m_statusLight;
    std::shared_ptr<IndicatorLightView> m_indicatorLight;
    std::shared_ptr<klplatform::HeadlessView> m_partnerGroup;
    std::shared_ptr<klplatform::EditableFieldView> m_partnerIDField;
    std::shared_ptr<klplatform::EditableFieldView> m_partnerPasswordField;
    mutable std::mutex m_mutex;
    std::wstring m_id;
    std::wstring m_password;
    std::wstring m_statusMessage;
    std::string m_statusImage;
    std::optional<Color> m_onlineStatusColor;
    bool m_betaLogoHidden = true;
    bool m_updateButtonHidden = true;
    bool m_miniaturized = false;
    bool m_loaded = false;
    std::optional<std::vector<std::string>> m_passwordMenu;
    // What the user typed into the partner fields; the password field is a
    // secure one, which never prints its text.
    std::string m_partnerID;
    std::string m_partnerPassword;
    std::vector<NotificationCenter::ObserverId> m_observers;
    boost::signals2::scoped_connection m_statusConnection;
};

}  // namespace klgui
