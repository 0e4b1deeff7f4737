/*
 * Carries the panel's state over to its window and back. Most methods first ask the mediator for
 * the window controller and do little or nothing when there is none. Button flags become a list of
 * types from which the controller rebuilds its bar, and a pressed type is mapped to the widget to
 * show. The widget-view list normally dictates the order of the boxes in the window; after a drop
 * the direction turns round and the list is rebuilt from the window. The mutex guards the panel's
 * own fields and is not recursive, so methods release it before they call others that take it.
 */
#include "gui/widgets/control/CControlMac.h"

#include <algorithm>
#include <utility>

#include "core/logging/Logging.h"
#include "core/text/TextConversion.h"
#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/base/IKLWidget.h"
#include "gui/widgets/base/IKLWidgetView.h"
#include "gui/widgets/base/IKLWidgetViewMac.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/base/WidgetMainThread.h"
#include "gui/widgets/base/WidgetTypes.h"
#include "gui/widgets/control/BaseControlMediator.h"
#include "gui/widgets/control/BaseControlWindowController.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "session/endpoint/CServerClientBaseGUI.h"

namespace klgui
{
namespace
{

// The partner text of the header, as the recorder names partners too.
constexpr std::uint32_t kHeaderNameOptions = 60;

// The number is the one kept by StoreConnectionMode. Its initial 0, like a number without a case,
// gives "Incoming session".
std::string PanelModeText(std::uint32_t mode)
{
    switch (mode)
    {
        case 1:
            return "Remote control";
        case 5:
            return "File transfer";
        case 6:
            return "VPN";
        case 9:
            return "Meeting";
        case 10:
            return "Remote support";
        default:
            return "Incoming session";
    }
}

// The widget each button type opens.
const std::pair<int, WidgetType> kPanelButtonWidgets[] = {
    {1, kWidgetTypeVideo},     {2, kWidgetTypeAudioConference}, {3, kWidgetTypeChat},
    {4, kWidgetTypeFileShare}, {5, kWidgetTypeWhiteboard},
};

// The widget buttons that the bar can show, in bar order.
constexpr int kWidgetButtonTypes[] = {1, 2, 3, 4, 5};

// The box (view controller) of a view that is a platform widget view.
std::shared_ptr<WidgetBaseViewController> BoxOf(const std::shared_ptr<IKLWidgetView>& view)
{
    // The cast gives null for an empty pointer as well as for a view of another kind, so callers
    // can pass the result of lock() unchecked.
    const auto platformView = std::dynamic_pointer_cast<IKLWidgetViewMac>(view);
    return platformView ? platformView->GetViewController() : nullptr;
}

}  // namespace

CControlMac::CControlMac() = default;

CControlMac::~CControlMac() = default;

void CControlMac::SetTimerSource(std::shared_ptr<GuiTimerSource> timers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read only when CreateView makes a mediator; a source set later is not passed on to the
    // mediator that already exists.
    m_timers = std::move(timers);
}

void CControlMac::CreateView(const std::string& name)
{
    std::shared_ptr<GuiTimerSource> timers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second call while the mediator exists changes nothing, not even the stored name.
        if (m_mediator)
        {
            return;
        }
        // Stored before anything is made and kept by Destroy, because Show needs it to make the
        // view again.
        m_viewName = name;
        timers = m_timers ? m_timers : GuiTimerSource::MainLoop();
    }
    // Throws bad_weak_ptr for a panel that no shared pointer owns.
    const std::shared_ptr<IControl> self = shared_from_this();
    // Filled by reference from the lambda below, which works because RunOnWidgetMainThread waits
    // until it has run.
    std::shared_ptr<BaseControlMediator> mediator;
    RunOnWidgetMainThread(
        [&] {
            mediator =
                BaseControlMediator::Create(self, klhelper::WStringToUtf8(GetName()), timers);
        });
    // The name stays stored, so a later Show tries again.
    if (!mediator)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mediator = mediator;
        // Flags set before this point are overwritten: a view made again after Destroy starts
        // without its earlier widget buttons.
        for (int button = kButtonCloseAll; button < kButtonMenu; ++button)
        {
            m_buttonFlags[button] = false;
        }
        m_buttonFlags[kButtonMenu] = true;
    }
    // Has to follow the storing of the mediator, through which UpdateButtons finds the controller,
    // and the release of the mutex, which it takes again.
    UpdateButtons();
    // Through the panel's refresh: a derived panel leaves the header as it
    // is while it is disabled.
    Refresh();
    if (const auto controller = GetWindowController())
    {
        controller->SetName(name);
    }
}

std::shared_ptr<BaseControlMediator> CControlMac::GetMediator() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The returned copy keeps the mediator alive for the caller even if Destroy drops it on
    // another thread meanwhile.
    return m_mediator;
}

std::shared_ptr<BaseControlWindowController> CControlMac::GetWindowController() const
{
    const auto mediator = GetMediator();
    // Null at either step gives null, so callers need only one check for a missing mediator or
    // controller.
    return mediator ? mediator->GetController() : nullptr;
}

std::shared_ptr<klplatform::HeadlessWindow> CControlMac::GetWindow() const
{
    const auto controller = GetWindowController();
    return controller ? controller->GetWindow() : nullptr;
}

std::string CControlMac::GetViewName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viewName;
}

std::int64_t CControlMac::GetWindowNumber() const
{
    const auto window = GetWindow();
    return window ? window->GetNumber() : 0;
}

bool CControlMac::HasController() const
{
    return GetWindowController() != nullptr;
}

bool CControlMac::IsVisible() const
{
    const auto controller = GetWindowController();
    return controller && controller->IsVisible();
}

bool CControlMac::IsMinimized() const
{
    const auto controller = GetWindowController();
    return controller && controller->IsMinimized();
}

void CControlMac::StoreConnectionMode(std::uint32_t mode)
{
    // Leaves the header as it is; the new text appears with the next UpdateHeader.
    m_connectionMode = mode;
}

void CControlMac::UpdateHeader()
{
    const auto controller = GetWindowController();
    if (!controller)
    {
        return;
    }
    const auto session = GetSession();
    // Without a session the partner text is empty, but the kind of session is still written.
    controller->UpdateControlHeader(
        PanelModeText(m_connectionMode),
        session ? klhelper::WStringToUtf8(session->GetPartnerName(kHeaderNameOptions))
                : std::string());
}

void CControlMac::Show()
{
    // Counted before the checks, so a call that finds no view counts too.
    ++m_shows;
    const std::string viewName = GetViewName();
    // An empty name means that CreateView never got as far as storing one; then nothing is made
    // and the call ends with the warning below.
    if (!HasController() && !viewName.empty())
    {
        // Destroyed when its last session went: a panel that is made once
        // per process would otherwise never show again.
        CreateView(viewName);
    }
    const auto controller = GetWindowController();
    if (!controller)
    {
        klhelper::Log(L"CControlMac::Show: the panel has no view", klhelper::LogLevelWarning);
        return;
    }
    Refresh();
    // Capturing by reference is enough here because the call waits; Close posts its task and has
    // to copy the pointer.
    RunOnWidgetMainThread([&controller] { controller->ShowWindow(); });
    if (m_connectionMode == kMeetingMode)
    {
        // Close takes the number off under the same test, so the mode must not change between the
        // two calls if the entry is to go.
        SetWindowInMeetingBlacklist(controller->GetWindow()->GetNumber(), true);
    }
}

void CControlMac::Close()
{
    const auto controller = GetWindowController();
    if (!controller)
    {
        return;
    }
    if (m_connectionMode == kMeetingMode)
    {
        SetWindowInMeetingBlacklist(controller->GetWindow()->GetNumber(), false);
    }
    if (IsWidgetMainThread())
    {
        controller->CloseWindow();
    }
    else
    {
        // The copied pointer keeps the controller alive until the task runs, which matters when
        // Destroy drops the mediator right after this.
        PostToWidgetMainThread([controller] { controller->CloseWindow(); });
    }
}

void CControlMac::Destroy()
{
    // Has to come first, since Close reaches the window through the mediator that is moved out
    // below.
    Close();
    // Declared outside the locked block so that the mediator is released after the mutex. Its
    // teardown closes the window, and a call back into this panel would otherwise block on the
    // mutex.
    std::shared_ptr<BaseControlMediator> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped = std::move(m_mediator);
    }
    // The mediator closes its window controller as it goes.
}

void CControlMac::SetWindowInMeetingBlacklist(std::int64_t windowNumber, bool add)
{
    // The widgets' windows and the panels' share one blacklist, the incoming
    // side's, which its GUI installs.
    if (add)
    {
        KLWidgetMediator::AddWindowNumberToBlackList(windowNumber);
    }
    else
    {
        KLWidgetMediator::RemoveWindowNumberFromBlackList(windowNumber);
    }
}

void CControlMac::SetButtonEnabled(int buttonType, bool enabled)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_buttonFlags[buttonType] = enabled;
    }
    // Called after the block because GetButtonBar locks the same mutex.
    UpdateButtons();
}

bool CControlMac::IsButtonEnabled(int buttonType)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lookup enters a missing type as false, which is why this query is not const.
    return m_buttonFlags[buttonType];
}

std::vector<int> CControlMac::GetButtonBar() const
{
    std::vector<int> kinds;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The fixed array sets the order, not the order of enabling: with 3 enabled first and then 1,
    // the result is 1, 3 and the menu.
    for (const int kind : kWidgetButtonTypes)
    {
        const auto found = m_buttonFlags.find(kind);
        if (found != m_buttonFlags.end() && found->second)
        {
            kinds.push_back(kind);
        }
    }
    // Added without looking at its flag, so disabling the menu button does not take it off the
    // bar.
    kinds.push_back(kMenuButtonKind);
    return kinds;
}

void CControlMac::UpdateButtons()
{
    const auto controller = GetWindowController();
    if (!controller)
    {
        return;
    }
    // Read on the calling thread: a posted update carries the buttons as they were at this call,
    // not as they are when it runs.
    std::vector<int> types = GetButtonBar();
    // The types and the bar in this order, as they were asked for; on the
    // main thread at once, so that the bar prints with the change.
    const auto update = [controller, types = std::move(types)]
    {
        controller->SetButtonTypes(types);
        controller->CreateButtons();
    };
    if (IsWidgetMainThread())
    {
        update();
    }
    else
    {
        PostToWidgetMainThread(update);
    }
}

int CControlMac::WidgetTypeOfButton(int buttonType)
{
    for (const auto& [button, widget] : kPanelButtonWidgets)
    {
        if (button == buttonType)
        {
            return widget;
        }
    }
    // Works as "no widget", on which OnControlButtonSelected does nothing.
    return 0;
}

// Other items, such as the submenu's kinds 4 to 6, have no effect here.
void CControlMac::OnControlMenuSelected(int item)
{
    if (item == kMenuSessionList)
    {
        ShowWidget(kWidgetTypeSessionList);
    }
    else if (item == kMenuBackMonitor)
    {
        ShowWidget(kWidgetTypeBackMonitor);
    }
}

void CControlMac::OnControlButtonSelected(int buttonType)
{
    const int widgetType = WidgetTypeOfButton(buttonType);
    if (widgetType != 0)
    {
        ShowWidget(widgetType);
    }
}

void CControlMac::SetSelfReference(const std::shared_ptr<CControlMac>& self)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // From here on the panel owns itself, and it stays in memory without outside owners until the
    // reference is moved out in Shutdown.
    m_selfReference = self;
}

void CControlMac::Shutdown()
{
    Close();
    // Outlives the lock on purpose: if this is the last reference, the panel and its mutex are
    // destroyed when it goes, and the mutex must be unlocked by then.
    std::shared_ptr<CControlMac> released;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        released = std::move(m_selfReference);
    }
    // The panel may go with this reference: nothing of it is touched after.
}

std::vector<std::shared_ptr<IKLWidgetView>> CControlMac::GetWidgetViews() const
{
    std::vector<std::shared_ptr<IKLWidgetView>> views = IControl::GetWidgetViews();
    views.erase(std::remove_if(views.begin(), views.end(),
                               [](const std::shared_ptr<IKLWidgetView>& view)
                               { return !view->HasViewController(); }),
                views.end());
    return views;
}

void CControlMac::ApplyWidgetOrder()
{
    if (const auto controller = GetWindowController())
    {
        // The lock is held while the window takes the order, so that the
        // order it gets is the list's.
        std::lock_guard<std::recursive_mutex> lock(GetViewLock());
        std::vector<std::shared_ptr<WidgetBaseViewController>> order;
        // Views that expired or have no platform box are passed over, so the window's order can be
        // shorter than the list.
        for (const auto& entry : GetViewList())
        {
            if (auto box = BoxOf(entry.lock()))
            {
                order.push_back(std::move(box));
            }
        }
        controller->SortWidgetsWithOrder(order);
    }
    // Runs without a window too, so the buttons still follow the list.
    EnableButtonsOfShownWidgets();
}

void CControlMac::RemoveExpiredWidgetViews()
{
    // A view that went leaves its box behind in the window, undocked and
    // without a widget: the window lets go of it too.
    if (const auto controller = GetWindowController())
    {
        for (const auto& box : controller->GetWidgetViews())
        {
            const auto mediator = box->GetWidgetMediator();
            // Two cases count as gone: the box has lost its mediator, or the mediator has lost its
            // view.
            if (!mediator || !mediator->GetWidgetView())
            {
                controller->RemoveWidget(box);
            }
        }
    }
    IControl::RemoveExpiredWidgetViews();
}

void CControlMac::AddWidgetView(const std::weak_ptr<IKLWidgetView>& view, bool inFront)
{
    // Only a change of the list reaches the window: a view added twice
    // would otherwise be laid out twice.
    if (!InsertWidgetView(view, inFront))
    {
        return;
    }
    const auto controller = GetWindowController();
    const auto box = BoxOf(view.lock());
    // The view stays in the list even when it goes no further here; a later ApplyWidgetOrder hands
    // its box over once both exist.
    if (!controller || !box)
    {
        return;
    }
    if (inFront)
    {
        controller->AddWidgetInFront(box);
    }
    else
    {
        controller->AddWidget(box);
    }
}

void CControlMac::RemoveWidgetView(const std::weak_ptr<IKLWidgetView>& view)
{
    // Comes before the checks, so the list shrinks without a window too. For a view that has
    // already expired no box can be found here; RemoveExpiredWidgetViews clears that one.
    EraseWidgetView(view);
    const auto controller = GetWindowController();
    const auto box = BoxOf(view.lock());
    if (controller && box)
    {
        controller->RemoveWidget(box);
    }
}

void CControlMac::WidgetDropped(const std::shared_ptr<IKLWidgetView>& view, int /*position*/)
{
    const auto controller = GetWindowController();
    if (!view || !controller)
    {
        return;
    }
    // Held from the reading of the window until the order is applied, so that no other change of
    // the list falls in between and gets overwritten.
    std::lock_guard<std::recursive_mutex> lock(GetViewLock());
    std::vector<std::shared_ptr<WidgetBaseViewController>> boxes;
    RunOnWidgetMainThread([&] { boxes = controller->GetWidgetViews(); });
    std::vector<std::weak_ptr<IKLWidgetView>>& list = GetViewList();
    list.clear();
    for (const auto& box : boxes)
    {
        const auto mediator = box ? box->GetWidgetMediator() : nullptr;
        // A box without a view still leaves an empty entry, which ApplyWidgetOrder skips.
        list.push_back(mediator ? std::shared_ptr<IKLWidgetView>(mediator->GetWidgetView())
                                : std::shared_ptr<IKLWidgetView>());
    }
    // Still under the lock, which is recursive for this.
    ApplyWidgetOrder();
}

void CControlMac::SortWidgets(const std::vector<std::shared_ptr<IKLWidgetView>>& order)
{
    if (!HasController())
    {
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(GetViewLock());
        std::vector<std::weak_ptr<IKLWidgetView>>& list = GetViewList();
        std::vector<std::shared_ptr<IKLWidget>> sorted;
        for (const auto& wanted : order)
        {
            const auto found = std::find_if(list.begin(), list.end(),
                                            [&wanted](const std::weak_ptr<IKLWidgetView>& entry)
                                            {
                                                const auto held = entry.lock();
                                                // Testing held first keeps a null in the wanted
                                                // order from matching an expired entry, as both
                                                // would compare equal.
                                                return held && held == wanted && WidgetOfView(held);
                                            });
            if (found != list.end())
            {
                sorted.push_back(WidgetOfView(found->lock()));
                // Taking the match out means that a view named twice is placed once, and that the
                // loop below sees only the views not asked for.
                list.erase(found);
            }
        }
        for (const auto& entry : list)
        {
            const auto widget = WidgetOfView(entry.lock());
            if (!widget)
            {
                // An entry without a widget is left out for good, since the list is refilled from
                // the sorted widgets alone.
                continue;
            }
            if (widget->GetType() != kWidgetTypeBackMonitor)
            {
                sorted.push_back(widget);
                continue;
            }
            // The back monitor stays at the top, under a session list.
            const bool belowList =
                !sorted.empty() && sorted.front()->GetType() == kWidgetTypeSessionList;
            // With session list and chat asked for, and video and back monitor left over, the
            // result is session list, back monitor, chat, video. If chat alone leads, the back
            // monitor goes before it. One that was named in the order keeps its place there.
            sorted.insert(belowList ? sorted.begin() + 1 : sorted.begin(), widget);
        }
        list.clear();
        for (const auto& widget : sorted)
        {
            list.push_back(widget->GetView());
        }
    }
    // The block above has ended, so other threads can change the list before this call locks it
    // again; the window gets the list as it is then.
    ApplyWidgetOrder();
}

void CControlMac::HideWidget(const std::shared_ptr<IKLWidget>& widget)
{
    if (widget)
    {
        // A widget without a view passes null on, which ends at the box check in HideWidgetView.
        HideWidgetView(widget->GetView());
    }
}

void CControlMac::UnhideWidget(const std::shared_ptr<IKLWidget>& widget)
{
    if (widget)
    {
        UnhideWidgetView(widget->GetView());
    }
}

void CControlMac::HideWidgetView(const std::shared_ptr<IKLWidgetView>& view)
{
    const auto controller = GetWindowController();
    const auto box = BoxOf(view);
    if (!controller || !box)
    {
        return;
    }
    RunOnWidgetMainThread([&] { controller->HideWidget(box); });
    // Hiding does not touch the list, so the view keeps its position there for when it is shown
    // again.
    ApplyWidgetOrder();
}

void CControlMac::UnhideWidgetView(const std::shared_ptr<IKLWidgetView>& view)
{
    const auto controller = GetWindowController();
    const auto box = BoxOf(view);
    if (!controller || !box)
    {
        return;
    }
    RunOnWidgetMainThread([&] { controller->UnhideWidget(box); });
    // Follows the unhiding so that the order and the buttons are worked out with the widget shown.
    ApplyWidgetOrder();
}

}  // namespace klgui
