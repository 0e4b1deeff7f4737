#include "gui/client/window/tabs/ClientTab.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/dispatch/MainThreadCall.h"
#include "gui/client/controller/CClient.h"
#include "gui/client/panel/ClientControlOSX.h"
#include "gui/client/screen/CRemoteDesktop.h"
#include "gui/client/screen/CRemoteDesktopPanel.h"
#include "gui/client/screen/view/ClientViewMediator.h"
#include "gui/client/window/ClientWindowBase.h"
#include "gui/client/window/controllers/ClientWindowController.h"
#include "gui/client/window/remote/ClientWindowMediator.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/control/IControl.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"
#include "session/CEventHub.h"
#include "session/CEventProperties.h"
#include "session/EventType.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{

constexpr std::uint32_t kTabRemoteControl = 1;
constexpr std::uint32_t kTabSessionPlayer = 7;
constexpr std::uint32_t kTabMeeting = 9;
constexpr std::uint32_t kTabRemoteSupport = 10;
constexpr int kTabWaitingState = 1;

}  // namespace

int ClientTab::ModeForConnection(std::uint32_t connectionMode, bool allCapabilities)
{
    switch (connectionMode)
    {
        case kTabRemoteControl:
            return kRemoteControl;
        case kTabSessionPlayer:
            return kSessionPlayer;
        case kTabMeeting:
            return allCapabilities ? kMeetingWidgets : kMeeting;
        case kTabRemoteSupport:
            return kRemoteSupport;
        default:
            return kNoTab;
    }
}

int ClientTab::GetTabKind(int mode)
{
    switch (mode)
    {
        case kRemoteControl:
        case kSessionPlayer:
        case kMeeting:
            return 0;
        case kRemoteSupport:
            return 1;
        default:
            return 2;
    }
}

std::shared_ptr<ClientTab> ClientTab::Create(int mode, const std::weak_ptr<CClient>& session,
                                             const std::weak_ptr<ClientWindowBase>& window)
{
    auto tab = std::make_shared<ClientTab>(mode, session, window);
    tab->CreateMediator();
    return tab;
}

ClientTab::ClientTab(int mode, std::weak_ptr<CClient> session,
                     std::weak_ptr<ClientWindowBase> window)
    : m_mode(mode), m_session(std::move(session)), m_window(std::move(window))
{
}

ClientTab::~ClientTab()
{
    if (m_recorderEvents)
    {
        GetHub()->UnregisterEvent(klshared::EVENT_SESSION_RECORDER_STATE_CHANGED, this);
    }
    std::shared_ptr<ClientWindowMediator> mediator;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        mediator = std::move(m_mediator);
    }
    if (mediator)
    {
        mediator->ResetMediator();
    }
}

void ClientTab::CreateMediator()
{
    auto mediator = ClientWindowMediator::Create(weak_from_this(), m_session.lock());
    const auto view = mediator->GetClientViewMediator();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mediator = std::move(mediator);
    }
    // The tab first, then the panel: once the link has its panel, a remote
    // screen shown in it can be given the tab.
    SetClientTab(weak_from_this());
    SetPanel(view ? view->GetRemoteDesktopPanel() : nullptr);
    m_recorderEvents =
        GetHub()->RegisterEvent(klshared::EVENT_SESSION_RECORDER_STATE_CHANGED, shared_from_this());
}

std::shared_ptr<ClientWindowMediator> ClientTab::GetMediator() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mediator;
}

std::shared_ptr<CRemoteDesktopPanel> ClientTab::GetRemoteDesktopPanel() const
{
    if (m_closed)
    {
        return nullptr;
    }
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    return view ? view->GetRemoteDesktopPanel() : nullptr;
}

void ClientTab::SetState(int state)
{
    m_state = state;
    const auto mediator = GetMediator();
    if (!mediator)
    {
        return;
    }
    switch (m_mode)
    {
        case kSessionPlayer:
            mediator->SetDisplayMode(ClientWindowMediator::kDisplayClientWindow);
            return;
        case kMeetingWidgets:
            mediator->SetDisplayMode(ClientWindowMediator::kDisplayWidgetWindow);
            return;
        default:
            break;
    }
    const auto window = GetWindow();
    bool widgetTabBeside = false;
    for (const auto& tab :
         window ? window->GetTabs() : std::vector<std::shared_ptr<ClientTabBase>>())
    {
        widgetTabBeside = widgetTabBeside || tab->GetContentMode() == kMeetingWidgets;
    }
    if (!widgetTabBeside && (state == 0 || state == kTabWaitingState))
    {
        mediator->SetDisplayMode(state == 0 ? ClientWindowMediator::kDisplayClientWindow
                                            : ClientWindowMediator::kDisplayWaitingRoom);
    }
}

std::shared_ptr<ClientControlOSX> ClientTab::GetSessionPanel() const
{
    // A recording played back has no control panel.
    if (m_mode == kSessionPlayer)
    {
        return nullptr;
    }
    const auto client = GetClient();
    return client ? std::dynamic_pointer_cast<ClientControlOSX>(client->GetControl()) : nullptr;
}

void ClientTab::Activate()
{
    // The link stays active while the window's current tab changes: a new
    // screen size of a tab in the background does not bring it forward.
    m_active = true;
    if (const auto window = GetWindow())
    {
        window->ActivateTab(shared_from_this());
        return;
    }
    ActivateInWindow();
}

bool ClientTab::ActivateInWindow()
{
    // The panel of the active tab's session is the enabled one; a meeting's
    // shows with it.
    if (const auto panel = GetSessionPanel())
    {
        panel->Enable();
        const auto mediator = GetMediator();
        if (mediator && mediator->IsMeetingMode() && m_state != 1)
        {
            panel->Show();
        }
        panel->Refresh();
    }
    if (const auto mediator = GetMediator())
    {
        mediator->UpdateTitle();
        if (const auto controller = mediator->GetClientWindowController())
        {
            controller->Refresh();
        }
    }
    return true;
}

void ClientTab::DeactivateInWindow()
{
    // Each tab has a window of its own here: a tab in the background keeps
    // it, so that the user can still bring it forward; only its session's
    // panel gives way. A closed tab leaves the panel to the session's other
    // screens.
    const auto panel = GetSessionPanel();
    if (!panel)
    {
        return;
    }
    const auto client = GetClient();
    const auto others =
        client ? client->GetClientTabs() : std::vector<std::weak_ptr<ClientTabBase>>();
    const bool otherScreens =
        std::any_of(others.begin(), others.end(), [](const auto& each) { return !each.expired(); });
    if (m_closed && otherScreens)
    {
        return;
    }
    panel->Disable();
}

bool ClientTab::IsWindowMiniaturized() const
{
    // The window stack answers from any thread.
    const auto mediator = GetMediator();
    const auto controller = mediator ? mediator->GetClientWindowController() : nullptr;
    const auto window = controller ? controller->GetWindow() : nullptr;
    return window && klplatform::IsMiniaturized(window->GetNumber());
}

std::shared_ptr<IControl> ClientTab::GetControlForTab() const
{
    const auto client = GetClient();
    if (auto control = client ? client->GetControl() : nullptr)
    {
        return control;
    }
    if (m_mode != kMeetingWidgets)
    {
        return nullptr;
    }
    const auto widget = GetWidget();
    const auto session = widget ? widget->GetSession() : nullptr;
    return session ? session->GetControlPanel() : nullptr;
}

void ClientTab::SetWidget(const std::weak_ptr<IKLWidget>& widget)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_widget = widget;
}

std::shared_ptr<IKLWidget> ClientTab::GetWidget() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_widget.lock();
}

void ClientTab::CloseWindow(bool ask)
{
    const auto mediator = GetMediator();
    if (!mediator)
    {
        OnWindowClosed(false);
        return;
    }
    if (mediator->ShouldCloseWindow(ask))
    {
        HideCannotGrabScreenMessage();
        mediator->CloseWindows();
    }
}

std::shared_ptr<CRemoteDesktop> ClientTab::DetachRemoteDesktop()
{
    const auto mediator = GetMediator();
    const auto view = mediator ? mediator->GetClientViewMediator() : nullptr;
    const auto panel = view ? view->GetRemoteDesktopPanel() : nullptr;
    const std::shared_ptr<CRemoteDesktop> remoteDesktop =
        panel ? panel->GetRemoteDesktop() : nullptr;
    if (!remoteDesktop)
    {
        return nullptr;
    }
    panel->SetRemoteDesktop(std::weak_ptr<CRemoteDesktop>());
    remoteDesktop->SetClientTab(std::weak_ptr<ClientTabBase>());
    return remoteDesktop;
}

void ClientTab::OnWindowClosed(bool closeOthers)
{
    if (m_closed.exchange(true))
    {
        return;
    }
    // Kept alive until the session and the window have heard of it.
    const auto self = shared_from_this();
    if (m_recorderEvents.exchange(false))
    {
        GetHub()->UnregisterEvent(klshared::EVENT_SESSION_RECORDER_STATE_CHANGED, this);
    }
    const auto mediator = GetMediator();
    const bool force = mediator && mediator->IsForceEndCollaboration();
    // A meeting shown only by its widgets whose window the user closed ends
    // here; when the session ends on its own, it closes the window itself.
    auto session = m_session.lock();
    const bool leaveMeeting = m_mode == kMeetingWidgets && session && !session->IsClosed();
    if (leaveMeeting)
    {
        if (const auto control = GetControlForTab())
        {
            PostCloseAllConnections(control);
        }
    }
    if (session)
    {
        auto properties = std::make_shared<klshared::CEventProperties>();
        properties->SetUInt(klshared::PROPERTY_SESSION_ID, session->GetSessionID());
        klshared::CEventHub::GetInstance()->RaiseEvent(klshared::EVENT_REMOTE_CONTROL_GUI_CLOSED,
                                                       properties);
        session->RemoveTab(self);
        // The panel lets go of the screen first, so the session closes it
        // instead of asking the tab again.
        const auto remoteDesktop = DetachRemoteDesktop();
        if (remoteDesktop)
        {
            session->CloseRemoteDesktop(remoteDesktop, force);
        }
        // It has no remote screen whose end would leave the meeting.
        if (leaveMeeting)
        {
            session->CloseByUser(force);
        }
        // Not held while the window lets go of the tab.
        session.reset();
    }
    // The closed tab shows no screen any more; its window's panel goes with
    // the mediator.
    SetPanel(nullptr);
    if (const auto window = GetWindow())
    {
        window->RemoveTab(this);
        if (closeOthers)
        {
            for (const auto& other : window->GetTabs())
            {
                if (const auto tab = std::dynamic_pointer_cast<ClientTab>(other))
                {
                    tab->CloseWindow(true);
                }
            }
        }
    }
}

void ClientTab::PostCloseAllConnections(const std::shared_ptr<IControl>& control)
{
    // The panel may ask the user first, so not inside the window's close.
    if (const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall())
    {
        mainThread->PostAsync([control] { control->CloseAllConnections(); });
        return;
    }
    control->CloseAllConnections();
}

bool ClientTab::IsScaled() const
{
    const auto mediator = GetMediator();
    const auto controller = mediator ? mediator->GetClientWindowController() : nullptr;
    const int mode = controller ? controller->GetScalingMode() : 0;
    return mode == 1 || mode == 3;
}

void ClientTab::SetScalingMode(int mode)
{
    const std::weak_ptr<ClientTab> weak = weak_from_this();
    ClientWindowMediator::PostToMainThread(
        [weak, mode]
        {
            const auto tab = weak.lock();
            const auto mediator = tab ? tab->GetMediator() : nullptr;
            if (const auto controller = mediator ? mediator->GetClientWindowController() : nullptr)
            {
                controller->SetScalingMode(mode);
            }
        });
}

bool ClientTab::FlushPendingMouseMove(int intervalMilliseconds)
{
    const auto panel = GetRemoteDesktopPanel();
    return panel && panel->SendPendingMouseMove(static_cast<std::uint32_t>(intervalMilliseconds));
}

void ClientTab::Close(int)
{
    OnWindowsThread([](ClientTab& tab) { tab.CloseWindow(false); });
}

void ClientTab::OnWindowsThread(std::function<void(ClientTab&)> work)
{
    // A session ends on its own thread, and its windows belong to the main
    // thread: closed and let go of there, their controls never go while the
    // main thread still tells them a change. The tab is held, not weakly:
    // the session lets go of it right after, and the last reference must
    // fall on the main thread too.
    const std::shared_ptr<MainThreadCall> mainThread = GetMainThreadCall();
    if (mainThread && !mainThread->IsMainThread())
    {
        mainThread->PostAsync([tab = shared_from_this(), work = std::move(work)] { work(*tab); });
        return;
    }
    work(*this);
}

void ClientTab::SetPartnerName(const std::wstring& name)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_partnerName = name;
    }
    OnWindowsThread(
        [](ClientTab& tab)
        {
            if (const auto mediator = tab.GetMediator())
            {
                mediator->UpdateTitle();
            }
        });
}

std::wstring ClientTab::GetPartnerName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_partnerName;
}

void ClientTab::Refresh()
{
    // The remote screen refreshes its tab from the client thread, and the
    // window's labels belong to the main thread: written from both, the
    // client thread's could land last with a size the main thread has
    // already replaced.
    OnWindowsThread(
        [](ClientTab& tab)
        {
            const auto mediator = tab.GetMediator();
            if (!mediator)
            {
                return;
            }
            if (const auto controller = mediator->GetClientWindowController())
            {
                controller->Refresh();
            }
            else
            {
                mediator->UpdateTitle();
            }
        });
}

std::int64_t ClientTab::GetWindowNumber() const
{
    const auto mediator = GetMediator();
    const auto controller = mediator ? mediator->GetClientWindowController() : nullptr;
    return controller ? controller->GetWindow()->GetNumber() : 0;
}

void ClientTab::ShowWindowIfHidden()
{
    const auto mediator = GetMediator();
    const auto controller = mediator ? mediator->GetClientWindowController() : nullptr;
    if (controller && !controller->IsVisible())
    {
        controller->ShowWindow();
    }
}

void ClientTab::RequestClose(bool)
{
    OnWindowsThread(
        [](ClientTab& tab)
        {
            if (const auto mediator = tab.GetMediator())
            {
                mediator->CloseWindows();
            }
            else
            {
                tab.OnWindowClosed(false);
            }
        });
}

void ClientTab::SetForceEndCollaboration(bool force)
{
    if (const auto mediator = GetMediator())
    {
        mediator->SetForceEndCollaboration(force);
    }
}

void ClientTab::UpdateRemoteDesktopSize()
{
    const std::weak_ptr<ClientTab> weak = weak_from_this();
    ClientWindowMediator::PostToMainThread(
        [weak]
        {
            const auto tab = weak.lock();
            const auto mediator = tab ? tab->GetMediator() : nullptr;
            if (const auto controller = mediator ? mediator->GetClientWindowController() : nullptr)
            {
                controller->UpdateRemoteDesktopSize();
            }
        });
}

void ClientTab::ShowReconnectWindow()
{
    if (const auto mediator = GetMediator())
    {
        mediator->ShowReconnectWindow();
    }
}

void ClientTab::HideReconnectWindow()
{
    if (const auto mediator = GetMediator())
    {
        mediator->HideReconnectWindow();
    }
}

void ClientTab::HandleEvent(klshared::eEventType type,
                            std::shared_ptr<klshared::CEventProperties> properties)
{
    if (type != klshared::EVENT_SESSION_RECORDER_STATE_CHANGED || !properties)
    {
        return;
    }
    if (const auto mediator = GetMediator())
    {
        mediator->SessionRecorderStateChanged(
            properties->GetUInt(klshared::PROPERTY_SESSION_ID),
            static_cast<int>(properties->GetUInt(klshared::PROPERTY_SESSION_RECORDER_STATE)));
    }
}

}  // namespace klgui
