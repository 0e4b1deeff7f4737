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
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/control/IControl.h"
#include "gui/widgets/manager/PartnerWidgetSupport.h"
#include "gui/widgets/manager/WidgetFactoryTable.h"
#include "session/endpoint/CServerClientBaseGUI.h"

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

}  // namespace

struct CWidgetManager::Impl
{
    // Readers share it; RemoveSessionFromWidgets unlinks sessions beside
    // readers (one remover at a time, under removeLock) and takes it alone
    // only to erase the widgets left empty.
    std::shared_mutex widgetsLock;
    std::mutex removeLock;
    std::vector<std::shared_ptr<IKLWidget>> widgets;

    std::mutex pendingLock;
    std::vector<WidgetType> pendingTypes;
    // The thread that holds a type's creation mutex: a nested request of
    // that type on the same thread would wait for itself.
    std::map<WidgetType, std::thread::id> creatingThreads;

    std::mutex typeLocksLock;
    std::map<WidgetType, std::shared_ptr<std::mutex>> typeLocks;

    std::vector<std::shared_ptr<IKLWidget>> CopyWidgets()
    {
        std::shared_lock<std::shared_mutex> lock(widgetsLock);
        return widgets;
    }

    void Append(const std::shared_ptr<IKLWidget>& widget)
    {
        std::unique_lock<std::shared_mutex> lock(widgetsLock);
        widgets.push_back(widget);
    }

    std::shared_ptr<std::mutex> TypeLock(WidgetType type)
    {
        std::lock_guard<std::mutex> lock(typeLocksLock);
        auto& typeLock = typeLocks[type];
        if (!typeLock)
        {
            typeLock = std::make_shared<std::mutex>();
        }
        return typeLock;
    }

    std::shared_ptr<IKLWidget> FindVideoWidgetOf(
        const std::shared_ptr<CServerClientBaseGUI>& session)
    {
        std::shared_lock<std::shared_mutex> lock(widgetsLock);
        for (const auto& widget : widgets)
        {
            if (widget->GetType() == kWidgetTypeVideo && widget->HasSessions() &&
                widget->GetSession() == session)
            {
                return widget;
            }
        }
        return nullptr;
    }
};

namespace
{

// Marks a type pending for one CreateClientWidget; the call that marked it
// removes the mark when it ends, whatever the outcome.
class PendingMark
{
public:
    PendingMark(std::mutex& lock, std::vector<WidgetType>& pending, WidgetType type)
        : m_lock(lock), m_pending(pending), m_type(type)
    {
    }
    ~PendingMark()
    {
        if (!m_marked)
        {
            return;
        }
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), m_type), m_pending.end());
    }
    PendingMark(const PendingMark&) = delete;
    PendingMark& operator=(const PendingMark&) = delete;

    // False when the type is pending and the caller skips pending types.
    bool Enter(bool skipIfPending)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const bool pending =
            std::find(m_pending.begin(), m_pending.end(), m_type) != m_pending.end();
        if (pending)
        {
            return !skipIfPending;
        }
        m_pending.push_back(m_type);
        m_marked = true;
        return true;
    }

private:
    std::mutex& m_lock;
    std::vector<WidgetType>& m_pending;
    const WidgetType m_type;
    bool m_marked = false;
};

// Holds a type's creation mutex and notes the holding thread.
class TypeCreation
{
public:
    TypeCreation(std::shared_ptr<std::mutex> typeLock, std::mutex& threadsLock,
                 std::map<WidgetType, std::thread::id>& threads, WidgetType type)
        : m_typeLock(std::move(typeLock)),
          m_threadsLock(threadsLock),
          m_threads(threads),
          m_type(type)
    {
    }
    ~TypeCreation() { Release(); }
    TypeCreation(const TypeCreation&) = delete;
    TypeCreation& operator=(const TypeCreation&) = delete;

    // False, without waiting, when this thread holds the type already.
    bool Acquire()
    {
        {
            std::lock_guard<std::mutex> guard(m_threadsLock);
            const auto found = m_threads.find(m_type);
            if (found != m_threads.end() && found->second == std::this_thread::get_id())
            {
                return false;
            }
        }
        m_typeLock->lock();
        std::lock_guard<std::mutex> guard(m_threadsLock);
        m_threads[m_type] = std::this_thread::get_id();
        m_held = true;
        return true;
    }

    void Release()
    {
        if (!m_held)
        {
            return;
        }
        {
            std::lock_guard<std::mutex> guard(m_threadsLock);
            m_threads.erase(m_type);
        }
        m_held = false;
        m_typeLock->unlock();
    }

private:
    const std::shared_ptr<std::mutex> m_typeLock;
    std::mutex& m_threadsLock;
    std::map<WidgetType, std::thread::id>& m_threads;
    const WidgetType m_type;
    bool m_held = false;
};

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
                // Waiting would be for this very thread (a widget's hook asking
                // for a widget of the type being made).
                klhelper::Log(klhelper::LogFormat(L"WidgetManager.CreateClientWidget: widget "
                                                  L"type %1% is being made on this thread; "
                                                  L"the nested request is answered empty") %
                                  type,
                              klhelper::LogLevelWarning);
                return;
            }

            std::shared_ptr<IKLWidget> reused;
            if (type == kWidgetTypeVideo)
            {
                reused = m_impl->FindVideoWidgetOf(session);
            }
            else if (type == kWidgetTypeAudioConference)
            {
                reused = GetWidget(type, session);
            }

            const Services services = CurrentServices();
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
            const std::uint32_t state =
                services.widgetState ? services.widgetState(*session, type) : 0;
            const auto showAsAsked = [&](const std::shared_ptr<IKLWidget>& widget)
            {
                if ((state & kStateHiddenBit) != 0)
                {
                    HideWidget(widget);
                }
                else
                {
                    ShowWidget(widget, activate ? kShowActivated : 0);
                }
            };

            if (reused)
            {
                if (show)
                {
                    showAsAsked(reused);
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
                    showAsAsked(widget);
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

std::shared_ptr<IKLWidget> CWidgetManager::CreateWidget(
    WidgetType type, const std::shared_ptr<IControl>& control,
    const std::shared_ptr<CServerClientBaseGUI>& session, bool flash, bool collapsed, bool reuse,
    bool atFront, int sessionMask, bool hide)
{
    std::shared_ptr<IKLWidget> result;
    ManagerCallOnMainThread(
        [&]
        {
            std::shared_ptr<IKLWidget> widget;
            if (reuse)
            {
                std::shared_lock<std::shared_mutex> lock(m_impl->widgetsLock);
                for (const auto& each : m_impl->widgets)
                {
                    if (each->GetSessionKind() == kSessionKindIncoming && each->GetType() == type &&
                        (!each->IsSessionBound() || (session && each->IsSessionAttached(session))))
                    {
                        widget = each;
                        break;
                    }
                }
            }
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
