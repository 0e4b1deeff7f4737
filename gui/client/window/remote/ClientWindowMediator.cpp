#include "gui/client/window/remote/ClientWindowMediator.h"

#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "app/dispatch/MainThreadDispatcher.h"
#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/client/controller/CClient.h"

#include "gui/client/controller/CollaborationInfo.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/tabs/ClientTab.h"
#include "gui/client/window/tabs/ClientTabTitleGenerator.h"
#include "gui/widgets/base/IKLWidget.h"

#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/base/WidgetBaseViewController.h"

#include "gui/widgets/standalone/WidgetStandaloneWindowController.h"

namespace klgui
{
namespace
{

struct MediatorHooks
{
    std::mutex mutex;
    ClientRemoteProperties::MainThreadPoster poster;
    ClientWindowMediator::WaitingRoomHook waitingRoom;
    ClientWindowMediator::ConnectionInfoHook connectionInfo;
    ClientWindowMediator::ConnectionInfoHook sessionComment;
};

MediatorHooks& TheMediatorHooks()
{
    static MediatorHooks hooks;
    return hooks;
}

ClientRemoteProperties::MainThreadPoster MediatorPoster()
{
    MediatorHooks& hooks = TheMediatorHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    return hooks.poster;
}

// The answers of the leave-or-end question.
constexpr int kCollaborationCancelled = 0;
constexpr int kCollaborationEndForEverybody = 2;

}  // namespace

void ClientWindowMediator::SetMainThreadPoster(ClientRemoteProperties::MainThreadPoster poster)
{
    MediatorHooks& hooks = TheMediatorHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.poster = std::move(poster);
}

void ClientWindowMediator::PostToMainThread(std::function<void()> work)
{
    if (const auto poster = MediatorPoster())
    {
        poster(std::move(work));
    }
    else
    {
        MainThreadDispatcher::GetInstance()->Post(work);
    }
}

void ClientWindowMediator::SetWaitingRoomHook(WaitingRoomHook hook)
{
    MediatorHooks& hooks = TheMediatorHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.waitingRoom = std::move(hook);
}

void ClientWindowMediator::SetConnectionInfoHook(ConnectionInfoHook hook)
{
    MediatorHooks& hooks = TheMediatorHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.connectionInfo = std::move(hook);
}

std::shared_ptr<ClientWindowMediator> ClientWindowMediator::Create(
    const std::weak_ptr<ClientTab>& tab, const std::shared_ptr<CClient>& client)
{
    std::shared_ptr<ClientWindowMediator> mediator(new ClientWindowMediator(tab, client));
    return mediator;
}

ClientWindowMediator::ClientWindowMediator(const std::weak_ptr<ClientTab>& tab,
                                           const std::shared_ptr<CClient>& client)
    : m_tab(tab),
      m_remoteProperties(ClientRemoteProperties::Create(client, MediatorPoster())),
      m_viewMediator(ClientViewMediator::Create(client))
{
}

ClientWindowMediator::~ClientWindowMediator() = default;

std::shared_ptr<CClient> ClientWindowMediator::Client() const
{
    const auto tab = m_tab.lock();
    return tab ? tab->GetClient() : nullptr;
}

std::shared_ptr<klshared::CConnectParam> ClientWindowMediator::ConnectParam() const
{
    const auto client = Client();
    return client ? client->GetConnectParam() : nullptr;
}

std::uint32_t ClientWindowMediator::ConnectionMode() const
{
    const auto param = ConnectParam();
    return param ? static_cast<std::uint32_t>(param->GetConnectionMode()) : 0;
}

std::shared_ptr<ClientWindowController> ClientWindowMediator::GetClientWindowController() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_clientWindowController;
}

std::shared_ptr<ClientWindowController> ClientWindowMediator::MakeClientWindowController()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_clientWindowController)
        {
            return m_clientWindowController;
        }
    }
    auto controller = ClientWindowController::Create(weak_from_this());
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_clientWindowController)
    {
        m_clientWindowController = std::move(controller);
    }
    return m_clientWindowController;
}

void ClientWindowMediator::SetDisplayMode(unsigned mode)
{
    unsigned old = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = m_displayMode;
        m_displayMode = mode;
    }
    WaitingRoomHook waitingRoom;
    {
        MediatorHooks& hooks = TheMediatorHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        waitingRoom = hooks.waitingRoom;
    }
    const auto self = shared_from_this();
    switch (mode)
    {
        case kDisplayClientWindow:
        {
            const auto controller = MakeClientWindowController();
            // The first time, the window shows once the first screen size
            // arrives.
            if (old != kDisplayClientWindow)
            {
                controller->BringToFront();
                if (waitingRoom)
                {
                    waitingRoom(self, false);
                }
            }
            break;
        }
        case kDisplayWaitingRoom:
            if (old != kDisplayWaitingRoom)
            {
                if (waitingRoom)
                {
                    waitingRoom(self, true);
                }
                // Made now, unshown: the tab's window has its number while the
                // session is set up.
                MakeClientWindowController()->OrderOut();
            }
            break;
        case kDisplayWidgetWindow:
        {
            // The widget's box lives on the main thread; the setter waits.
            const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
            if (mainThread && !mainThread->IsMainThread())
            {
                mainThread->Call([self] { self->ShowWidgetStandaloneWindow(); });
            }
            else
            {
                ShowWidgetStandaloneWindow();
            }
            break;
        }
        case kDisplayNone:
            if (const auto controller = GetClientWindowController())
            {
                controller->OrderOut();
            }
            if (const auto standalone = GetWidgetStandaloneWindowController())
            {
                const auto window = standalone->GetWindow();
                if (window && window->GetDockPanel() == 0)
                {
                    window->Hide();
                }
            }
            if (waitingRoom)
            {
                waitingRoom(self, false);
            }
            break;
        default:
            break;
    }
}

std::shared_ptr<WidgetStandaloneWindowController>
ClientWindowMediator::GetWidgetStandaloneWindowController() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_widgetStandaloneWindowController;
}

std::shared_ptr<WidgetBaseViewController> ClientWindowMediator::Widget() const
{
    const auto tab = m_tab.lock();
    const auto widget = tab ? tab->GetWidget() : nullptr;
    const auto view =
        widget ? std::dynamic_pointer_cast<IKLWidgetViewMac>(widget->GetView()) : nullptr;
    return view ? view->GetViewController() : nullptr;
}

void ClientWindowMediator::ShowWidgetStandaloneWindow()
{
    const auto widget = Widget();
    if (!widget)
    {
        return;
    }
    std::shared_ptr<WidgetStandaloneWindowController> previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_widgetStandaloneWindowController;
    }
    std::shared_ptr<WidgetStandaloneWindowController> controller;
    if (previous && !previous->IsClosed() && previous->GetWidget() == widget)
    {
        // The window shows this widget already: shown again, not doubled
        // over the same box.
        controller = previous;
    }
    else
    {
        if (previous)
        {
            // It closes without telling: the session's windows stay.
            previous->ResetDelegate();
            previous->Close();
        }
        const std::weak_ptr<StandaloneWindowDelegate> delegate = shared_from_this();
        controller = std::make_shared<WidgetStandaloneWindowController>(widget, delegate, 0, 0);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_widgetStandaloneWindowController = controller;
    }
    widget->SetExpanded(true);
    widget->SetHidden(false);
    widget->SetDraggable(false);
    widget->SetDockable(false);
    if (const auto window = controller->GetWindow())
    {
        window->Center();
        widget->SetWidgetFrame(window->GetFrame());
    }
    controller->ShowWindow();
}

unsigned ClientWindowMediator::GetDisplayMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_displayMode;
}

std::string ClientWindowMediator::GetTitle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

void ClientWindowMediator::UpdateTitle()
{
    const auto tab = m_tab.lock();
    const auto client = Client();
    if (!tab || !client)
    {
        return;
    }
    const std::string title = klhelper::WStringToUtf8(ClientTabTitleGenerator::GenerateTitle(
        tab->GetContentMode(), client, client->GetConnectParam()));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (title == m_title)
        {
            return;
        }
        m_title = title;
    }
    m_titleChanged();
}

boost::signals2::connection ClientWindowMediator::ConnectTitleChanged(
    const std::function<void()>& slot)
{
    return m_titleChanged.connect(slot);
}

bool ClientWindowMediator::IsWindowVisible() const
{
    const auto controller = GetClientWindowController();
    const auto standalone = GetWidgetStandaloneWindowController();
    const auto window = standalone ? standalone->GetWindow() : nullptr;
    return (controller && controller->IsVisible()) || (window && window->IsVisible());
}

void ClientWindowMediator::ShowReconnectWindow()
{
    if (const auto controller = GetClientWindowController())
    {
        controller->ShowReconnectWindow();
    }
}

void ClientWindowMediator::HideReconnectWindow()
{
    if (const auto controller = GetClientWindowController())
    {
        controller->HideReconnectWindow();
    }
}

bool ClientWindowMediator::IsClosing() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_closing;
}

bool ClientWindowMediator::ShouldCloseWindow(bool ask)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing)
        {
            return true;
        }
        if (ask && m_asking)
        {
            // The question on screen decides; a second one is not asked.
            return false;
        }
    }
    const auto client = Client();
    const auto param = client ? client->GetConnectParam() : nullptr;
    if (!ask || !param)
    {
        return true;
    }
    const std::uint32_t mode = param->GetConnectionMode();
    if (mode != kRemoteControlMode && mode != kMeetingMode && mode != kRemoteSupportMode)
    {
        return true;
    }
    CollaborationInfo info;
    if (!GetCollaborationInfo(*param, info) || !info.ask)
    {
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asking = true;
    }
    const int choice = AskEndCollaboration(*client, info.question);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_asking = false;
    }
    if (choice == kCollaborationCancelled)
    {
        return false;
    }
    if (choice == kCollaborationEndForEverybody)
    {
        m_forceEndCollaboration = true;
    }
    return true;
}

void ClientWindowMediator::CloseWindows()
{
    const auto controller = GetClientWindowController();
    const auto standalone = GetWidgetStandaloneWindowController();
    if (controller)
    {
        controller->Close();
    }
    if (standalone)
    {
        const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
        if (mainThread && !mainThread->IsMainThread())
        {
            mainThread->Call([standalone] { standalone->Close(); });
        }
        else
        {
            standalone->Close();
        }
    }
    if (!controller && !standalone)
    {
        // The tab learns that the session's windows are gone in any case.
        WindowDidClose(false);
    }
}

void ClientWindowMediator::WindowDidClose(bool closeOthers)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing)
        {
            return;
        }
        m_closing = true;
    }
    m_windowsClosed();
    if (const auto tab = m_tab.lock())
    {
        tab->OnWindowClosed(closeOthers);
    }
}

boost::signals2::connection ClientWindowMediator::ConnectWindowsClosed(
    const std::function<void()>& slot)
{
    return m_windowsClosed.connect(slot);
}

void ClientWindowMediator::SessionRecorderStateChanged(std::uint32_t sessionId, int state)
{
    const auto client = Client();
    if (!client || client->GetSessionID() != sessionId)
    {
        return;
    }
    m_recording = state == 1;
    if (const auto controller = GetClientWindowController())
    {
        controller->Refresh();
    }
}

bool ClientWindowMediator::IsInputAllowed() const
{
    const auto client = Client();
    return client && client->IsInputAllowed();
}

bool ClientWindowMediator::IsRemoteControlMode() const
{
    return ConnectionMode() == kRemoteControlMode;
}

bool ClientWindowMediator::IsSessionPlayerMode() const
{
    return ConnectionMode() == kSessionPlayerMode;
}

bool ClientWindowMediator::IsMeetingMode() const
{
    return ConnectionMode() == kMeetingMode;
}

bool ClientWindowMediator::IsRemoteSupportMode() const
{
    return ConnectionMode() == kRemoteSupportMode;
}

bool ClientWindowMediator::IsMultiRemoteControlAllowed() const
{
    const auto client = Client();
    return client && client->IsMultiRemoteControlAllowed();
}

std::string ClientWindowMediator::NameForMonitorWithIndex(int index) const
{
    const auto client = Client();
    if (!client || index < 0)
    {
        return std::string();
    }
    return klhelper::WStringToUtf8(client->getRemote_NameForMonitor(index));
}

std::shared_ptr<DisplayQualitySettings> ClientWindowMediator::QualitySettings() const
{
    return m_remoteProperties->GetDisplayQualitySettings().Copy();
}

void ClientWindowMediator::OpenConnectionInfo()
{
    ConnectionInfoHook hook;
    {
        MediatorHooks& hooks = TheMediatorHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        hook = hooks.connectionInfo;
    }
    if (!hook)
    {
        klhelper::Log(L"ClientWindowMediator: the connection information window is not available",
                      klhelper::LogLevelWarning);
        return;
    }
    hook(shared_from_this());
}

void ClientWindowMediator::SetSessionCommentHook(ConnectionInfoHook hook)
{
    MediatorHooks& hooks = TheMediatorHooks();
    std::lock_guard<std::mutex> lock(hooks.mutex);
    hooks.sessionComment = std::move(hook);
}

void ClientWindowMediator::OpenSessionComment()
{
    ConnectionInfoHook hook;
    {
        MediatorHooks& hooks = TheMediatorHooks();
        std::lock_guard<std::mutex> lock(hooks.mutex);
        hook = hooks.sessionComment;
    }
    if (!hook)
    {
        klhelper::Log(L"ClientWindowMediator: the session comment is not available",
                      klhelper::LogLevelWarning);
        return;
    }
    hook(shared_from_this());
}

void ClientWindowMediator::ResetMediator()
{
    m_reset();
    std::shared_ptr<ClientWindowController> controller;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        controller = m_clientWindowController;
    }
    if (controller)
    {
        controller->ResetMediator();
    }
    if (const auto standalone = GetWidgetStandaloneWindowController())
    {
        standalone->ResetDelegate();
    }
}

boost::signals2::connection ClientWindowMediator::ConnectReset(const std::function<void()>& slot)
{
    return m_reset.connect(slot);
}

}  // namespace klgui
