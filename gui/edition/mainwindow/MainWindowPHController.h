#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/events/NotificationCenter.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "gui/mainwindow/InterfaceError.h"
#include "settings/userdefaults/KLKeyValueObservable.h"

class InstantSupportInformation;

namespace klgui
{
class ChatViewController;
class MainWindowChatPane;
class ModuleBoxView;
}  // namespace klgui

namespace klplatform
{
class EditableFieldView;
}  // namespace klplatform

// The support edition's main window controller. Besides the base's ID,
// password and status it shows one content view fixed by the customised
// module (the plain explanation, the instant-support view, a name field, or
// name and problem description), signs the partner account in with the
// module's login token, obtains the instant-support session (the predefined
// code of the module, or a dynamic one created in its group) and starts it,
// keeps the customer's name and description on the server up to date, and
// holds the chat pane in which the chat with the partner account runs: while
// the module names a partner account ("CM_PartnerAccountID"), the pane is
// the chat view of this window. Closing its window ends the program through
// the shutdown given to it.
//
// Threads: created, used and destroyed on the main thread. User-defaults
// changes, contact-list answers and the instant-support notification may
// arrive on other threads: they are carried to the main thread through the
// hooks' post, and dropped there once the controller is gone. The token
// sign-in's completion may run on any thread; it must not destroy the
// controller (it only posts).
class MainWindowPHController : public klgui::MainWindowControllerBase
{
public:
    // The partner account's sign-in with a login token (the contact list's
    // token login). Its completion runs once, after LoginDidFinish became
    // true.
    class TokenSignIn
    {
    public:
        virtual ~TokenSignIn() = default;
        virtual void LoginAccountWithId(std::uint32_t accountId, const std::wstring& token,
                                        std::uint32_t tokenId,
                                        std::function<void(bool success)> requestFinished) = 0;
        virtual bool LoginDidFinish() const = 0;
        virtual void Shutdown() = 0;
    };

    // The contact list's chat processor, as far as the chat pane needs it.
    class ChatProcessor
    {
    public:
        virtual ~ChatProcessor() = default;
        // Starts the chat with the partner account in the window of that
        // number.
        virtual void StartCustomModuleChatWithWindowNumber(int windowNumber) = 0;
        virtual void CloseAllChats(bool force) = 0;
    };

    // Where the controller reaches what lies outside its layer. Every empty
    // member has a default: the main-thread dispatcher (inline without one),
    // the temporary contact, the session start of ServerGUIInterface, a
    // modal message box, the window's shutdown; a missing sign-in or chat
    // processor is logged as a warning.
    struct Hooks
    {
        std::function<void(std::function<void()>)> post;
        std::function<std::unique_ptr<TokenSignIn>()> makeTokenSignIn;
        std::shared_ptr<ChatProcessor> chat;
        std::function<void()> startTemporaryContact;
        // The local user's default name, for a new session name.
        std::function<std::wstring()> defaultMeetingName;
        std::function<bool(const std::wstring& sessionCode, bool showWaitingRoom,
                           std::optional<klgui::InterfaceError>* error)>
            startSession;
        std::function<void(const klgui::InterfaceError&)> showErrorModally;
        std::function<void()> terminate;
    };

    enum class ContentView
    {
        Explanation,
        InstantSupport,
        InstantSupportWithName,
        InstantSupportWithNameAndDescription
    };

    static constexpr const char* kEnableChatNotification = klgui::kMainWindowEnableChatNotification;
    static constexpr const char* kDisableChatNotification =
        klgui::kMainWindowDisableChatNotification;
    static constexpr const char* kInstantSupportChangedNotification =
        "BuddyClientReceivePHInstantSupportChangedNotification";
    // The user information of that notification holds an
    // InstantSupportInformation under this key.
    static constexpr const char* kInstantSupportInformationKey =
        "BuddyClientReceiveNotificationInstantSupportInformationKey";
    static constexpr double kChatViewHeight = 150.0;
    static constexpr double kClosedChatPaneHeight = 1.0;

    explicit MainWindowPHController(std::function<void()> shutdown, Hooks hooks = {});
    ~MainWindowPHController() override;

    void AwakeFromNib() override;
    // The window's close button.
    void CloseWindow();

    // The window's controls: sends the name and, with the description view,
    // the description.
    void UpdateInfo();
    void EnableChat();
    void DisableChat();
    void InstantSupportDidChange(const klgui::Notification& notification);

    void LoggedIntoAccount();
    void QueryPredefinedInstantSupportSession();
    void QueryDynamicInstantSupportSession();
    void UpdateWithInstantSupportInformation(const InstantSupportInformation& information);
    void SendInstantSupportData(bool withDescription);

    // Stored in the user defaults under "Meeting_UserName"; every change
    // through the setter sends the name to the server.
    std::wstring InstantSupportName() const;
    void SetInstantSupportName(const std::wstring& name);
    const std::wstring& InstantSupportDescription() const { return m_instantSupportDescription; }
    void SetInstantSupportDescription(const std::wstring& description);

    ContentView GetContentView() const { return m_contentView; }
    bool ShouldConnectAutomatically() const { return m_shouldConnectAutomatically; }
    bool IsChatPaneOpen() const { return m_chatPaneOpen; }
    // The chat view of the pane; made with the controller.
    const std::shared_ptr<klgui::ChatViewController>& GetChatViewController() const;
    double ChatPaneHeight() const { return m_chatPaneHeight; }
    const std::set<std::wstring>& LastSentInstantSupportNames() const
    {
        return m_lastSentInstantSupportNames;
    }
    const TokenSignIn* GetLogin() const { return m_login.get(); }

private:
    using Poster = std::function<void(std::function<void()>)>;
    // Carries work to the main thread, where it runs only while this
    // controller lives; safe to call after the controller is gone.
    Poster MainThreadPoster() const;
    void ObserveDefault(const std::wstring& key, void (MainWindowPHController::*reaction)());
    // The chat and instant-support notifications, handled on the main thread.
    void ObserveNotifications();
    void PartnerAccountDidChange();
    void LoggedInDidChange();
    void SessionNameDidChange();
    void ShutdownLogin();
    void ShowContentView();
    // The instant-support fields; what the user types goes to the session's
    // name and problem description.
    std::shared_ptr<klplatform::EditableFieldView> MakeNameField();
    std::shared_ptr<klplatform::EditableFieldView> MakeDescriptionField();
    // The button Return presses: it sends the name (and description).
    klplatform::HeadlessWindow::Button SendButton();
    void ShowHeader();
    // Moves the window's part below the module box up or down by the chat
    // pane's height and grows or shrinks the window by as much.
    void LayOutChatPane(bool open);

    std::function<void()> m_shutdown;
    Hooks m_hooks;
    // Work posted to the main thread runs only while this lives.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_shouldConnectAutomatically = true;
    ContentView m_contentView = ContentView::Explanation;
    bool m_chatPaneOpen = false;
    double m_chatPaneHeight = kClosedChatPaneHeight;
    std::wstring m_instantSupportDescription;
    std::set<std::wstring> m_lastSentInstantSupportNames;
    std::unique_ptr<TokenSignIn> m_login;
    std::vector<std::pair<KLKeyValueObservable::ObserverToken, std::wstring>> m_defaultsObservers;
    std::vector<klgui::NotificationCenter::ObserverId> m_notificationObservers;
    std::shared_ptr<klgui::ModuleBoxView> m_moduleBox;
    std::shared_ptr<klplatform::EditableFieldView> m_nameField;
    std::shared_ptr<klplatform::EditableFieldView> m_descriptionField;
    std::shared_ptr<klgui::MainWindowChatPane> m_chatPane;
};
