/*
 * Computes the texts of the ID and password labels from the user settings and posts them as
 * notifications, and forwards window operations, tray notices and the proxy sheet to the objects
 * that show them. Create builds the logic and attaches the link's command handler. The first
 * SetWindowController then connects the settings and starts the state manager, and from there each
 * settings change leads to UpdatePassword or UpdateIDLabel, which read the settings afresh. The
 * controller is shared between threads under m_controllerMutex, so methods take a copy through
 * GetWindowController and work without one when it is empty. Shutdown undoes this wiring.
 */
#include "gui/edition/mainwindow/CMainWindow.h"

#include <boost/format.hpp>

#include "app/events/NotificationCenter.h"
#include "app/mainwindow/TrayNotification.h"
#include "app/text/IDText.h"
#include "app/text/TranslateStringID.h"
#include "core/logging/Logging.h"
#include "core/net/NetworkAddress.h"
#include "gui/client/window/CInstantSupportInfoWindow.h"
#include "gui/edition/ipc/MainWindowGuiCommandHandler.h"
#include "gui/edition/mainwindow/MainWindowControllerBase.h"
#include "gui/edition/mainwindow/MainWindowNotifications.h"
#include "gui/mainwindow/notifications/NotificationPool.h"
#include "gui/mainwindow/state/CIDLabelContent.h"
#include "gui/server/CServerGUI.h"
#include "ipc/InterProcessBase.h"
#include "platform/application/loop/Application.h"
#include "settings/classes/UserSettings.h"
#include "settings/classes/UserSettingsKeys.h"
#include "settings/store/SettingsIpcEndpoint.h"

namespace klgui
{
namespace
{

// The settings behind the password label, in the order they are connected.
const wchar_t* const kPasswordKeys[] = {L"SessionPasswordText",
                                        L"PermanentPassword",
                                        L"Security_PasswordStrength",
                                        L"ClientIdOfSession",
                                        L"Is_Logged_In",
                                        L"General_DirectLAN",
                                        L"LanOnly",
                                        L"NetworkAvail",
                                        L"Security_AcceptIncoming",
                                        L"CPHPasswordData"};

// "Security_PasswordStrength" with which no dynamic password is in use.
constexpr int kNoDynamicPassword = 3;
// The information value that tells the service a server password is set.
constexpr std::uint32_t kServerPasswordInfo = 21;

// The separator is put in front of each address once the text is no longer empty: "A" and "B" give
// "A; B". An empty list gives an empty text, not the "-" used elsewhere for no value.
std::wstring JoinAddresses(const std::vector<std::wstring>& addresses)
{
    std::wstring text;
    for (const auto& address : addresses)
    {
        text += (text.empty() ? L"" : L"; ") + address;
    }
    return text;
}

}  // namespace

std::shared_ptr<CMainWindow> CMainWindow::Create()
{
    return Create(Options{});
}

std::shared_ptr<CMainWindow> CMainWindow::Create(Options options)
{
    klhelper::Log(L"CMainWindow::Create()", klhelper::LogLevelInfo);
    // Outgoing instant-support logins show this interface's waiting room.
    CInstantSupportInfoWindow::SetFactory(&CInstantSupportInfoWindow::Create);
    auto mainWindow = std::make_shared<CMainWindow>(std::move(options));
    // The handler takes a weak reference to the window, so it can only be made once the shared_ptr
    // exists. The window owns the handler and the handler does not own the window, which avoids a
    // cycle. Without an endpoint no handler is made.
    if (const auto endpoint = klinterprocessbase::InterProcessBase::GetEndpoint())
    {
        mainWindow->m_commandHandler = MainWindowGuiCommandHandler::Create(mainWindow, endpoint);
    }
    return mainWindow;
}

// Members are initialised in the order of their declaration. The state manager reads
// m_options.state, so m_options must stay declared before m_stateManager.
CMainWindow::CMainWindow(Options options)
    : m_options(std::move(options)),
      m_stateManager(CGUIStateManager::Create(klinterprocessbase::InterProcessBase::GetEndpoint(),
                                              m_options.state))
{
}

CMainWindow::~CMainWindow() = default;

std::shared_ptr<CMainWindow> CMainWindow::Get()
{
    // Empty as well when the process-wide main window is of another class, so callers have to
    // check the result.
    return std::dynamic_pointer_cast<CMainWindow>(GetMainWindow());
}

void CMainWindow::ShowWindow()
{
    if (const auto controller = GetWindowController())
    {
        controller->ShowWindow();
    }
}

bool CMainWindow::IsVisible() const
{
    const auto controller = GetWindowController();
    return controller && controller->IsVisible();
}

void CMainWindow::Shutdown()
{
    klhelper::Log(L"CMainWindow::Shutdown()", klhelper::LogLevelInfo);
    // The settings are disconnected first, so that no later change starts a label update while the
    // rest is taken down.
    m_connections.clear();
    m_stateManager->StopAll();
    // The controller may be destroyed while this lock is held. The mutex is not recursive, so the
    // controller's destructor must not call GetWindowController.
    std::lock_guard<std::mutex> lock(m_controllerMutex);
    m_controller.reset();
}

void CMainWindow::ShowTrayNotification(const std::shared_ptr<TrayNotificationData>& data)
{
    if (!data)
    {
        return;
    }
    const auto pool = NotificationPool::SharedInstance();
    // An identifier that the pool accepts for reuse is kept; otherwise the record gets a fresh
    // one. It is written back into the caller's record, where it can be read for a later
    // DismissTrayNotification.
    if (!pool->CanBeReused(data->identifier, data->flags))
    {
        // The atomic increment hands each calling thread its own number. After 4294967295 the
        // counter wraps to 0 and the loop below draws again, giving 1.
        std::uint32_t fresh = ++m_notificationCounter;
        // 0 names no notice: after a wrap of the counter skip it.
        while (fresh == 0)
        {
            fresh = ++m_notificationCounter;
        }
        data->identifier = fresh;
    }
    // The handlers as they are now: an owner that changes the record shows it
    // again, which replaces the shown notice and with it these copies. Each
    // block keeps the record alive.
    const auto closeAction = data->closeHandler;
    const auto clickAction = data->clickHandler;
    // Dividing by 1000.0 instead of 1000 keeps fractions of a second: 2500 milliseconds become
    // 2.5.
    pool->ShowNotificationFromTrayNotification(
        data->text, data->infoTitle, data->identifier, data->timeoutMilliseconds / 1000.0,
        data->state == 1,
        [data, closeAction]
        {
            (void)data;
            if (closeAction)
            {
                closeAction();
            }
        },
        [data, clickAction]
        {
            (void)data;
            if (clickAction)
            {
                clickAction();
            }
        },
        data->flags, data->accountId, data->accountPictureURL,
        static_cast<unsigned>(data->iconType));
}

void CMainWindow::DismissTrayNotification(std::uint32_t notificationId)
{
    NotificationPool::SharedInstance()->DismissNotificationWithId(notificationId);
}

void CMainWindow::SetWindowController(std::shared_ptr<MainWindowControllerBase> controller)
{
    {
        // The lock covers the assignment only. The code below calls into settings, notifications
        // and the state manager, and anything there that asked for GetWindowController would
        // deadlock if the mutex were still held.
        std::lock_guard<std::mutex> lock(m_controllerMutex);
        m_controller = std::move(controller);
    }
    // The flag is not reset by Shutdown, so a controller set after it is stored but the settings
    // are not connected again.
    if (m_labelStarted)
    {
        return;
    }
    m_labelStarted = true;
    const auto settings = klshared::GetUserSettings();
    if (settings)
    {
        // The slots live as long as the connections, and the window owns those. A strong reference
        // in a slot would keep the window alive through its own connections.
        std::weak_ptr<CMainWindow> weakSelf = weak_from_this();
        const auto updatePassword = [weakSelf](const std::wstring&, const klhelper::PropertyValue&)
        {
            if (const auto self = weakSelf.lock())
            {
                self->UpdatePassword(false);
            }
        };
        // One slot serves all the keys. It ignores which key changed and its new value, because
        // UpdatePassword reads everything it needs again.
        for (const wchar_t* key : kPasswordKeys)
        {
            m_connections.emplace_back(settings->ConnectValueChanged(key, updatePassword));
        }
    }
    // Posts the first password text only after the slots are connected, so a change made in
    // between is not lost.
    UpdatePassword(false);
    if (settings)
    {
        std::weak_ptr<CMainWindow> weakSelf = weak_from_this();
        // Connected before the state manager starts, so a label content chosen during the start
        // already reaches UpdateIDLabel. No ID text is posted directly from here; it follows from
        // a change of this setting.
        m_connections.emplace_back(settings->ConnectIntChanged(L"CGSIDLabelContent",
                                                               [weakSelf](const std::wstring&, int)
                                                               {
                                                                   if (const auto self =
                                                                           weakSelf.lock())
                                                                   {
                                                                       self->UpdateIDLabel();
                                                                   }
                                                               }));
    }
    // Added before StartAll so that the listener is in place when the states begin to report.
    m_stateManager->AddListener(std::make_shared<CIDLabelContent>(m_options.state.executor));
    m_stateManager->StartAll();
}

std::shared_ptr<MainWindowControllerBase> CMainWindow::GetWindowController() const
{
    std::lock_guard<std::mutex> lock(m_controllerMutex);
    return m_controller;
}

std::int64_t CMainWindow::GetWindowHandle() const
{
    const auto controller = GetWindowController();
    return controller ? static_cast<std::int64_t>(controller->WindowNumber()) : 0;
}

void CMainWindow::Minimize()
{
    if (const auto controller = GetWindowController())
    {
        controller->Minituarize();
    }
}

void CMainWindow::Restore()
{
    if (const auto controller = GetWindowController())
    {
        controller->Deminiaturize();
    }
}

void CMainWindow::QuitWithoutConfirmation()
{
    if (const auto setWithoutConfirmation =
            GetMainWindowDelegateHooks().setShutdownWithoutConfirmation)
    {
        // Has to come before Terminate, which would otherwise begin the shutdown with the
        // confirmations still on. The hook may be unset, in which case the application is just
        // asked to terminate.
        setWithoutConfirmation(true);
    }
    klplatform::Application::Instance().Terminate();
}

void CMainWindow::NotifySessionEvent(const std::wstring& partnerId, std::uint32_t connectionMode)
{
    const char* notification = nullptr;
    switch (connectionMode)
    {
        case 1:
        case 5:
        case 6:
            notification = kMainWindowAddMostRecentlyUsedItemRemoteControlNotification;
            break;
        case 9:
            notification = kMainWindowAddMostRecentlyUsedItemMeetingNotification;
            break;
        default:
            return;
    }
    NotificationCenter::DefaultCenter().Post(
        notification, {{kMainWindowAddMostRecentlyUsedItemNotificationIdKey, partnerId},
                       {kMainWindowAddMostRecentlyUsedItemNotificationModeKey, connectionMode}});
}

void CMainWindow::EnableChat(bool enable)
{
    NotificationCenter::DefaultCenter().Post(enable ? kMainWindowEnableChatNotification
                                                    : kMainWindowDisableChatNotification);
}

// The password is shown only if incoming connections are accepted, a dynamic password is in use
// and a partner could reach this machine. Missing settings count as no.
bool CMainWindow::ShouldShowDynamicPassword() const
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return false;
    }
    const int id = settings->GetInt(L"ClientIdOfSession");
    const bool ka = settings->GetBool(L"Is_Logged_In");
    const bool lanAllowed = settings->GetBool(L"General_DirectLAN");
    const bool lanOnly = settings->GetBool(L"LanOnly");
    const bool networkState = settings->GetBool(L"NetworkAvail");
    const bool allowIncoming = settings->GetBool(L"Security_AcceptIncoming");
    const bool dynPw = settings->GetInt(L"Security_PasswordStrength") != kNoDynamicPassword;

    // In LAN-only mode the network state alone decides, so a logged-in client with an ID is still
    // unreachable when the network is down. Otherwise either route is enough: with id 0 and no
    // login, lanAllowed and networkState both true still make it reachable.
    const bool reachable =
        lanOnly ? networkState : ((id != 0 && ka) || (lanAllowed && networkState));
    if (allowIncoming && dynPw && reachable)
    {
        return true;
    }
    // Only a refusal is logged, with all seven inputs, so the log shows which condition failed.
    klhelper::Log(klhelper::LogFormat(L"CMainWindow::ShouldShowDynamicPassword(): dynPw=%1% "
                                      L"allowIncoming=%2% id=%3% ka=%4% lanAllowed=%5% "
                                      L"lanOnly=%6% networkState=%7%") %
                      dynPw % allowIncoming % id % ka % lanAllowed % lanOnly % networkState,
                  klhelper::LogLevelInfo);
    return false;
}

// Posts one of three texts: the notice that incoming connections are refused, the session
// password, or "-" when no password applies or there are no settings. The refusal notice takes
// precedence over the others.
void CMainWindow::UpdatePassword(bool generateNew)
{
    if (generateNew)
    {
        // Generation comes before the settings are read, so the text below is taken from their
        // state after it.
        if (const auto server = GetServerGUI())
        {
            server->GenerateNewSessionPassword(1);
        }
    }
    const auto settings = klshared::GetUserSettings();
    std::wstring text = L"-";
    if (settings)
    {
        // This runs on each update, not only when the server password changes, so the service may
        // be told the same thing repeatedly.
        if (!settings->GetString(L"ServerPasswordAES").empty())
        {
            if (const auto endpoint = klshared::GetSettingsIpcEndpoint())
            {
                klshared::SendInfoValue(*endpoint, kServerPasswordInfo, 1);
            }
        }
        // With incoming connections accepted and strength 3, the text stays "-". The strength is
        // tested before ShouldShowDynamicPassword, although that method tests it too, which spares
        // a log entry when no dynamic password is in use.
        if (!settings->GetBool(L"Security_AcceptIncoming"))
        {
            text = TranslateStringID(L"IDS_NO_INCOMING_CONNECTIONS");
        }
        else if (settings->GetInt(L"Security_PasswordStrength") != kNoDynamicPassword &&
                 ShouldShowDynamicPassword())
        {
            // A customised design's predefined password would read "****";
            // this build carries no customised design.
            text = settings->GetString(L"SessionPasswordText");
        }
    }
    PostText(kMainWindowPasswordDidUpdateNotification, text);
}

void CMainWindow::UpdateIDLabel()
{
    const auto settings = klshared::GetUserSettings();
    if (!settings)
    {
        return;
    }
    // Values other than 0, 1 and 2 post nothing, so the label keeps its last text.
    switch (settings->GetInt(L"CGSIDLabelContent"))
    {
        case 0:
            ShowID(L"-");
            return;
        case 1:
            ShowID(GetFormattedID());
            return;
        case 2:
        {
            std::wstring text = L"-";
            if (settings->GetBool(L"NetworkAvail") && settings->GetBool(L"General_DirectLAN"))
            {
                // Reached only with a network and LAN connections allowed; otherwise the label
                // reads "-". If the source finds no address, the posted text is empty.
                text = JoinAddresses(m_options.localAddresses ? m_options.localAddresses()
                                                              : klhelper::LocalIPVector());
            }
            ShowID(text);
            // The LAN form is the only one that refreshes the password label too. UpdatePassword
            // does not call back into UpdateIDLabel, so this cannot loop.
            UpdatePassword(false);
            return;
        }
        default:
            return;
    }
}

std::wstring CMainWindow::GetFormattedID() const
{
    const auto settings = klshared::GetUserSettings();
    const int id = settings ? settings->GetInt(L"ClientIdOfSession") : 0;
    if (id == 0)
    {
        return L"-";
    }
    // The setting is a signed int, so an ID above 2147483647 is held as a negative number. The
    // cast restores it: -1294967296 becomes 3000000000.
    std::wstring text = std::to_wstring(static_cast<std::uint32_t>(id));
    klclientbase::FormatIDWithSpaces(text);
    // The settings exist here, because without them the ID would be 0 and the method would have
    // returned. The suffix is added after the spacing step, which therefore sees digits only.
    if (settings->GetBool(L"Uses_CustomServer"))
    {
        text += L"@" + settings->GetString(L"Gatewayname");
    }
    return text;
}

void CMainWindow::ShowID(const std::wstring& text)
{
    PostText(kMainWindowIdDidUpdateNotification, text);
}

void CMainWindow::PostText(const char* notification, const std::wstring& text)
{
    NotificationCenter::DefaultCenter().Post(notification, {{kNotificationObjectKey, text}});
}

std::wstring CMainWindow::ProxyAuthentificationDescription(const std::wstring& proxy,
                                                           const std::wstring& message)
{
    // boost::wformat throws when a translated template is malformed or its placeholders do not
    // match the single argument given. The catch then returns a fixed English sentence in place of
    // the whole description, leaving out the proxy and the message, so the sheet can still be
    // shown.
    try
    {
        std::wstring description =
            (boost::wformat(TranslateStringID(L"IDS_PROXY_AUTH_DESCRIPTION_TEMPLATE")) % proxy)
                .str();
        if (!message.empty())
        {
            description +=
                L" " +
                (boost::wformat(TranslateStringID(L"IDS_PROXY_AUTH_DESCRIPTION_MESSAGE")) % message)
                    .str();
        }
        return description;
    }
    catch (const std::exception&)
    {
        klhelper::Log(
            L"CMainWindow::ShowProxyAuthentification() invalid format string after "
            L"translation",
            klhelper::LogLevelError);
        return L"Proxy authentication required";
    }
}

void CMainWindow::ShowProxyAuthentification(const std::wstring& proxy, const std::wstring& message,
                                            ProxyAnswer answer, const std::wstring& user,
                                            const std::wstring& password)
{
    const auto controller = GetWindowController();
    // Without a controller no sheet appears and `answer` is never called, so callers must not wait
    // for it.
    if (!controller)
    {
        return;
    }
    controller->ShowProxyAuthentification(
        ProxyAuthentificationDescription(proxy, message), user, password,
        [answer](bool accepted, const std::wstring& userName, const std::wstring& secret, bool save)
        {
            // Calling an empty std::function throws, so the sheet gets this wrapper and a caller
            // may pass no answer function.
            if (answer)
            {
                answer(accepted, userName, secret, save);
            }
        });
}

}  // namespace klgui
