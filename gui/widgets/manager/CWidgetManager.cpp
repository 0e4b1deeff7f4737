#include "gui/widgets/manager/CWidgetManager.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "app/dispatch/MainThreadCall.h"
#include "core/logging/Logging.h"
#include "gui/mainwindow/boxes/CMessageBoxImpl.h"

#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/CWidgetManagerImpl.h"
#include "gui/widgets/manager/PartnerWidgetSupport.h"
#include "gui/widgets/manager/WidgetCreationGuards.h"
#include "gui/widgets/manager/WidgetFactoryTable.h"

namespace klgui
{
namespace
{

// Bits of a type's state word (byte 2: start collapsed, byte 3: keep hidden).
constexpr std::uint32_t kStateCollapsedBit = 1u << 16;
constexpr std::uint32_t kStateHiddenBit = 1u << 24;
// The header flashes five seconds when a widget is shown.
constexpr int kFlashSeconds = 5;
constexpr int kShowActivated = CWidgetManager::kShowExpand | CWidgetManager::kShowFlash;
constexpr int kShowOpened =
    CWidgetManager::kShowFlashIfExpanded | CWidgetManager::kShowFlashIfHidden;
constexpr int kAllIncomingSessions = -1;
// The single standard button of the partner's old-version box.
constexpr int kOkButton = 1;

std::mutex g_instanceMutex;
std::shared_ptr<CWidgetManager> g_instance;

std::mutex g_hooksMutex;
CWidgetManager::Services g_services;
CWidgetManager::WidgetCreator g_testCreator;

CWidgetManager::Services CurrentServices()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_services;
}

CWidgetManager::WidgetCreator CurrentTestCreator()
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    return g_testCreator;
}

// Work for the main thread, the caller waiting: through the process-wide
// instance, inline without one (start-up and shutdown run on the main
// thread). A call the main loop dropped unrun (its run ended: shutdown) or
// that failed is logged and leaves the caller's result empty.
void ManagerCallOnMainThread(const std::function<void()>& work)
{
    try
    {
        if (const auto mainThread = GetMainThreadCall())
        {
            mainThread->Call(work);
        }
        else
        {
            work();
        }
    }
    catch (const std::exception& error)
    {
        klhelper::LogException(
            klhelper::LogFormat(L"CWidgetManager: the main thread's work failed"), error);
    }
}

void ManagerPostToMainThread(const std::function<void()>& work)
{
    if (const auto mainThread = GetMainThreadCall())
    {
        mainThread->Post(work);
    }
    else
    {
        work();
    }
}

bool IsOfType(const IKLWidget& widget, WidgetType type)
{
    return type == kAllWidgetTypes || widget.GetType() == type;
}

void SortPanel(const std::shared_ptr<IControl>& control)
{
    if (control)
    {
        control->SortWidgets({});
    }
}

// Waiting would be for this very thread (a widget's hook asking for a widget
// of the type being made).
void LogNestedCreation(WidgetType type)
{
    klhelper::Log(klhelper::LogFormat(L"WidgetManager.CreateClientWidget: widget "
                                      L"type %1% is being made on this thread; "
                                      L"the nested request is answered empty") %
                      type,
                  klhelper::LogLevelWarning);
}

// The session's control panel, made through the services when it has none.
std::shared_ptr<IControl> ControlPanelOf(const std::shared_ptr<CServerClientBaseGUI>& session,
                                         const CWidgetManager::Services& services)
{
    std::shared_ptr<IControl> control = session->GetControlPanel();
    if (!control)
    {
        klhelper::Log(L"WidgetManager.CreateClientWidget: control window pointer is NULL",
                      klhelper::LogLevelInfo);
        if (services.makeClientPanel)
        {
            control = services.makeClientPanel(session);
            session->SetControlPanel(control);
        }
    }
    return control;
}

}  // namespace

void CWidgetManager::SetServices(Services services)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_services = std::move(services);
}

void CWidgetManager::SetWidgetCreatorForTests(WidgetCreator creator)
{
    std::lock_guard<std::mutex> lock(g_hooksMutex);
    g_testCreator = std::move(creator);
}

std::shared_ptr<CWidgetManager> CWidgetManager::GetInstance()
{
    if (auto instance = std::atomic_load(&g_instance))
    {
        return instance;
    }
    std::lock_guard<std::mutex> lock(g_instanceMutex);
    if (auto instance = std::atomic_load(&g_instance))
    {
        return instance;
    }
    auto instance = std::make_shared<CWidgetManager>();
    std::atomic_store(&g_instance, instance);
    return instance;
}

void CWidgetManager::ReleaseInstance()
{
    std::shared_ptr<CWidgetManager> released;
    {
        std::lock_guard<std::mutex> lock(g_instanceMutex);
        released = std::atomic_exchange(&g_instance, std::shared_ptr<CWidgetManager>());
    }
    // The widgets go outside the static mutex: a widget's destruction may
    // wait for the main thread, which may be asking for the instance.
    released.reset();
}

CWidgetManager::CWidgetManager() : m_impl(std::make_unique<Impl>()) {}

CWidgetManager::~CWidgetManager()
{
    // Widgets are released outside the lock (their views may wait for the
    // main thread).
    std::vector<std::shared_ptr<IKLWidget>> widgets;
    {
        std::unique_lock<std::shared_mutex> lock(m_impl->widgetsLock);
        widgets.swap(m_impl->widgets);
    }
}

void CWidgetManager::ShowWidget(const std::shared_ptr<IKLWidget>& widget, int flags)
{
    const std::shared_ptr<IKLWidgetView> view = widget ? widget->GetView() : nullptr;
    if (!view)
    {
        return;
    }
    const bool wasHidden = view->IsHidden();
    if (wasHidden)
    {
        ManagerPostToMainThread([view] { view->Unhide(false); });
    }
    bool expanded = false;
    if (view->IsCollapsed() && (flags & (kShowExpand | kShowExpandToo)) != 0)
    {
        view->SetCollapsed(false);
        expanded = true;
    }
    if ((flags & kShowFlash) != 0 || ((flags & kShowFlashIfHidden) != 0 && wasHidden) ||
        ((flags & kShowFlashIfExpanded) != 0 && expanded))
    {
        view->FlashTitle(kFlashSeconds);
    }
    if (wasHidden || expanded)
    {
        SortPanel(view->GetControl());
    }
}

void CWidgetManager::HideWidget(const std::shared_ptr<IKLWidget>& widget)
{
    const std::shared_ptr<IKLWidgetView> view = widget ? widget->GetView() : nullptr;
    if (!view || view->IsHidden())
    {
        return;
    }
    ManagerPostToMainThread([view] { view->Hide(false); });
    SortPanel(view->GetControl());
}

std::shared_ptr<IKLWidget> CWidgetManager::GetWidget(
    WidgetType type, const std::shared_ptr<CServerClientBaseGUI>& session)
{
    std::shared_lock<std::shared_mutex> lock(m_impl->widgetsLock);
    for (const auto& widget : m_impl->widgets)
    {
        if (widget->GetType() == type && (!session || widget->IsSessionAttached(session)))
        {
            return widget;
        }
    }
    return nullptr;
}

std::shared_ptr<IKLWidget> CWidgetManager::CreateClientWidget(
    WidgetType type, const std::shared_ptr<CServerClientBaseGUI>& session, bool atFront,
    bool activate, bool show, bool skipIfPending)
{
    std::shared_ptr<IKLWidget> result;
    ManagerCallOnMainThread(
        [&]
        {
            if (!session)
            {
                return;
            }
            PendingMark pending(m_impl->pendingLock, m_impl->pendingTypes, type);
            if (!pending.Enter(skipIfPending))
            {
                return;
            }
            TypeCreation creation(m_impl->TypeLock(type), m_impl->pendingLock,
                                  m_impl->creatingThreads, type);
            if (!creation.Acquire())
            {
                LogNestedCreation(type);
                return;
            }

            const std::shared_ptr<IKLWidget> reused = ReusableClientWidget(type, session);
            const Services services = CurrentServices();
            const std::shared_ptr<IControl> control = ControlPanelOf(session, services);
            const std::uint32_t state =
                services.widgetState ? services.widgetState(*session, type) : 0;

            if (reused)
            {
                if (show)
                {
                    ShowAsAsked(reused, state, activate);
                }
                result = reused;
                return;
            }

            std::shared_ptr<IKLWidget> widget =
                CreateWidgetByType(type, control, session, !activate);
            if (!widget)
            {
                klhelper::Log(klhelper::LogFormat(L"Client-Widget %1% could not be created") % type,
                              klhelper::LogLevelInfo);
                return;
            }
            m_impl->Append(widget);
            creation.Release();

            if (const auto view = widget->GetView())
            {
                view->SetCollapsed((state & kStateCollapsedBit) != 0);
                if (control)
                {
                    control->AddWidgetView(view, atFront);
                }
                if (show)
                {
                    ShowAsAsked(widget, state, activate);
                }
                SortPanel(control);
            }
            if (!widget->IsSessionAttached(session))
            {
                widget->AddSession(session);
            }
            result = widget;
        });
    return result;
}

std::shared_ptr<IKLWidget> CWidgetManager::ReusableClientWidget(
    WidgetType type, const std::shared_ptr<CServerClientBaseGUI>& session)
{
    if (type == kWidgetTypeVideo)
    {
        return m_impl->FindVideoWidgetOf(session);
    }
    if (type == kWidgetTypeAudioConference)
    {
        return GetWidget(type, session);
    }
    return nullptr;
}

void CWidgetManager::ShowAsAsked(const std::shared_ptr<IKLWidget>& widget, std::uint32_t state,
                                 bool activate)
{
    if ((state & kStateHiddenBit) != 0)
    {
        HideWidget(widget);
    }
    else
    {
        ShowWidget(widget, activate ? kShowActivated : 0);
    }
}

std::shared_ptr<IKLWidget> CWidgetManager::CreateWidget(
    WidgetType type, const std::shared_ptr<IControl>& control,
    const std::shared_ptr<CServerClientBaseGUI>& session, bool flash, bool collapsed, bool reuse,
    bool atFront, int sessionMask, bool hide)
{
    std::shared_ptr<IKLWidget> result;
    ManagerCallOnMainThread(
        [&]
        {
            std::shared_ptr<IKLWidget> widget =
                reuse ? m_impl->FindIncomingWidget(type, session) : nullptr;
            if (widget)
            {
                if (session && !widget->IsSessionAttached(session))
                {
                    widget->AddSession(session);
                }
            }
            else
            {
                widget = CreateWidgetByType(type, control, session, collapsed);
                if (!widget)
                {
                    return;
                }
                if (const auto view = widget->GetView())
                {
                    view->SetCollapsed(collapsed);
                    if (hide)
                    {
                        view->Hide(false);
                    }
                    if (control)
                    {
                        control->AddWidgetView(view, atFront);
                        SortPanel(control);
                    }
                }
                m_impl->Append(widget);
                if (flash)
                {
                    ShowWidget(widget, kShowOpened);
                }
            }

            if (control && control->IsMinimized())
            {
                control->Show();
            }

            if (!reuse)
            {
                if (session && !widget->IsSessionAttached(session))
                {
                    widget->AddSession(session);
                }
            }
            else if (type == kWidgetTypeSessionList)
            {
                if (session && !widget->IsSessionAttached(session))
                {
                    widget->AddSession(session);
                }
            }
            else if (const auto attach = CurrentServices().attachIncomingSessions)
            {
                attach(widget, sessionMask, {});
            }
            else
            {
                klhelper::Log(
                    L"WidgetManager.CreateWidget: no incoming-session manager to attach "
                    L"the widget to its sessions",
                    klhelper::LogLevelWarning);
            }
            result = widget;
        });
    return result;
}

std::shared_ptr<IKLWidget> CWidgetManager::CreateWidgetByType(
    WidgetType type, const std::shared_ptr<IControl>& control,
    const std::shared_ptr<CServerClientBaseGUI>& session, bool collapsed)
{
    std::shared_ptr<IKLWidget> result;
    ManagerCallOnMainThread(
        [&]
        {
            if (session && session->GetEndpointSide() == kSessionKindOutgoing &&
                IsWidgetSupportedByPartner(*session, type) == kWidgetNotSupported)
            {
                klhelper::Log(klhelper::LogFormat(
                                  L"Partner does not support this widget. ( widgetType = %1%)") %
                                  type,
                              klhelper::LogLevelInfo);
                const auto box = CMessageBoxImpl::FromIds(L"IDS_BUDDY_OLDVERSION",
                                                          L"IDS_WIDGETS_FEATURE_NOT_AVAILABLE",
                                                          kOkButton, 0, 0, 0, 0, 0);
                session->AddMessageBox(box);
                box->Show();
                return;
            }

            std::shared_ptr<IKLWidgetView> view;
            std::shared_ptr<IKLWidget> widget;
            if (const WidgetCreator creator = CurrentTestCreator())
            {
                widget = creator(type, control, collapsed, view);
            }
            else
            {
                widget = MakeWidgetOfType(type, control, session, collapsed, view);
            }
            if (!widget)
            {
                klhelper::Log(klhelper::LogFormat(L"Widget Type %1% not implemented!") % type,
                              klhelper::LogLevelError);
                return;
            }

            if (type == kWidgetTypeVideo)
            {
                std::shared_ptr<CServerClientBaseGUI> videoSession = session;
                if (!videoSession)
                {
                    if (const auto first = CurrentServices().firstIncomingSession)
                    {
                        videoSession = first();
                    }
                }
                widget->AddSession(videoSession);
            }
            else if ((type == kWidgetTypeWhiteboard || type == kWidgetTypeSessionList) && session)
            {
                widget->AddSession(session);
            }

            widget->SetSelf(widget);
            if (widget->GetSessionKind() == kSessionKindUnset)
            {
                widget->StoreSessionKind(session ? session->GetEndpointSide()
                                                 : kSessionKindIncoming);
            }
            if (view)
            {
                widget->SetView(view);
                view->CreateView();
            }
            widget->InitWidget();
            result = widget;
        });
    return result;
}

void CWidgetManager::RemoveSessionFromWidgets(WidgetType type,
                                              const std::weak_ptr<CServerClientBaseGUI>& session)
{
    // Dropped widgets are released after the lock: destroying a widget view
    // waits for the main thread, which may be waiting for this lock.
    std::vector<std::shared_ptr<IKLWidget>> dropped;
    {
        std::lock_guard<std::mutex> removing(m_impl->removeLock);
        {
            std::shared_lock<std::shared_mutex> lock(m_impl->widgetsLock);
            for (const auto& widget : m_impl->widgets)
            {
                if (!IsOfType(*widget, type))
                {
                    continue;
                }
                widget->RemoveSession(session);
                if (!widget->HasSessions())
                {
                    dropped.push_back(widget);
                }
            }
        }
        if (!dropped.empty())
        {
            // A widget may have gained a session between the two locks: it stays.
            std::unique_lock<std::shared_mutex> lock(m_impl->widgetsLock);
            auto& widgets = m_impl->widgets;
            widgets.erase(std::remove_if(widgets.begin(), widgets.end(),
                                         [&dropped](const std::shared_ptr<IKLWidget>& widget)
                                         {
                                             return !widget->HasSessions() &&
                                                    std::find(dropped.begin(), dropped.end(),
                                                              widget) != dropped.end();
                                         }),
                          widgets.end());
        }
    }
    dropped.clear();
}

std::vector<std::shared_ptr<IKLWidget>> CWidgetManager::GetWidgetsOfSession(
    const std::weak_ptr<CServerClientBaseGUI>& session, WidgetType type)
{
    std::vector<std::shared_ptr<IKLWidget>> found;
    std::shared_lock<std::shared_mutex> lock(m_impl->widgetsLock);
    for (const auto& widget : m_impl->widgets)
    {
        if (IsOfType(*widget, type) && widget->IsSessionAttached(session))
        {
            found.push_back(widget);
        }
    }
    return found;
}

std::vector<std::shared_ptr<IKLWidget>> CWidgetManager::GetWidgetsOfType(WidgetType type)
{
    std::vector<std::shared_ptr<IKLWidget>> found;
    std::shared_lock<std::shared_mutex> lock(m_impl->widgetsLock);
    for (const auto& widget : m_impl->widgets)
    {
        if (IsOfType(*widget, type))
        {
            found.push_back(widget);
        }
    }
    return found;
}

void CWidgetManager::NotifySessionChanged(const std::weak_ptr<CServerClientBaseGUI>& session)
{
    for (const auto& widget : m_impl->CopyWidgets())
    {
        if (widget->IsSessionAttached(session))
        {
            widget->OnSessionChanged(session);
        }
    }
}

void CWidgetManager::NotifyWidgetViewsOfType(WidgetType type, int value)
{
    for (const auto& widget : GetWidgetsOfType(type))
    {
        if (const auto view = widget->GetView())
        {
            view->Refresh(value);
        }
    }
}

void CWidgetManager::NotifyWidgetViewsOfSession(WidgetType type,
                                                const std::weak_ptr<CServerClientBaseGUI>& session)
{
    for (const auto& widget : GetWidgetsOfSession(session, type))
    {
        if (const auto view = widget->GetView())
        {
            view->Refresh(-1);
        }
    }
}

void CWidgetManager::RestoreServerWidget(bool flash, const std::shared_ptr<IKLWidget>& widget,
                                         bool attachAll,
                                         const std::weak_ptr<CServerClientBaseGUI>& session,
                                         const std::weak_ptr<CServerClientBaseGUI>& replaced)
{
    if (!widget)
    {
        klhelper::Log(L"CWidgetManager::RestoreServerWidget(): Widget is NULL - Nothing restored.",
                      klhelper::LogLevelInfo);
        return;
    }
    const Services services = CurrentServices();
    const std::shared_ptr<IControl> serverPanel =
        services.incomingPanel ? services.incomingPanel() : nullptr;
    if (!serverPanel)
    {
        return;
    }
    widget->SetSessionKind(kSessionKindIncoming);
    const std::shared_ptr<IKLWidgetView> view = widget->GetView();
    if (view && !serverPanel->HasWidgetOfType(widget->GetType()))
    {
        serverPanel->AddWidgetView(view, false);
        SortPanel(serverPanel);
    }
    if (!view)
    {
        klhelper::Log(L"Widget is not of KLWidgetView type. Widge not shown.",
                      klhelper::LogLevelInfo);
        return;
    }
    const std::shared_ptr<CServerClientBaseGUI> live = session.lock();
    if (live)
    {
        if (const auto control = live->GetControlPanel())
        {
            view->SetControl(control);
        }
    }
    if (flash)
    {
        ShowWidget(widget, kShowOpened);
    }
    if (serverPanel->IsMinimized())
    {
        serverPanel->Show();
    }
    if (attachAll)
    {
        if (services.attachIncomingSessions)
        {
            services.attachIncomingSessions(widget, kAllIncomingSessions, replaced);
        }
        else
        {
            klhelper::Log(
                L"CWidgetManager::RestoreServerWidget(): no incoming-session manager to "
                L"attach the widget to its sessions",
                klhelper::LogLevelWarning);
        }
    }
    else if (!widget->IsSessionAttached(session))
    {
        widget->AddSession(session, replaced);
    }
}

void CWidgetManager::RestoreClientWidget(const std::shared_ptr<IKLWidget>& widget,
                                         const std::weak_ptr<CServerClientBaseGUI>& session,
                                         const std::weak_ptr<CServerClientBaseGUI>& replaced)
{
    if (!widget)
    {
        klhelper::Log(L"widget null in RestoreClientWidget(). Nothing restored.",
                      klhelper::LogLevelInfo);
        return;
    }
    widget->SetSessionKind(kSessionKindOutgoing);
    const std::shared_ptr<IKLWidgetView> view = widget->GetView();
    const std::shared_ptr<CServerClientBaseGUI> live = session.lock();
    const std::shared_ptr<IControl> control = live ? live->GetControlPanel() : nullptr;
    if (view)
    {
        if (const auto current = view->GetControl())
        {
            current->RemoveWidgetView(view);
        }
        if (control)
        {
            view->SetControl(control);
        }
    }
    if (!widget->IsSessionAttached(session))
    {
        widget->AddSession(session, replaced);
    }
    if (control && view)
    {
        control->AddWidgetView(view, false);
    }
}

void CWidgetManager::OpenWidget(const std::shared_ptr<CServerClientBaseGUI>& session,
                                WidgetType type, bool createIfMissing, bool atFront)
{
    if (!session)
    {
        return;
    }
    if (session->GetEndpointSide() == kSessionKindOutgoing)
    {
        std::shared_ptr<IKLWidget> widget = GetWidget(type, session);
        if (!widget && createIfMissing)
        {
            widget = CreateClientWidget(type, session, atFront, true, true, false);
        }
        const std::shared_ptr<IKLWidgetView> view = widget ? widget->GetView() : nullptr;
        if (!view)
        {
            return;
        }
        ShowWidget(widget, kShowOpened);
        view->SetFocus();
        view->ShowControl();
        if (view->IsCollapsed())
        {
            view->ToggleExpansion();
        }
        return;
    }
    const std::shared_ptr<IKLWidget> widget =
        CreateWidget(type, session->GetControlPanel(), session, true, false, true, false,
                     kAllIncomingSessions, false);
    ShowWidget(widget, kShowOpened);
}

}  // namespace klgui
