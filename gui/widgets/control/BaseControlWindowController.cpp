#include "gui/widgets/control/BaseControlWindowController.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <limits>
#include <utility>

#include "app/environment/ProductWebSite.h"

#include "core/logging/Logging.h"

#include "gui/mainwindow/timers/GuiTimerSource.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/control/BaseControlMediating.h"

#include "gui/widgets/control/ControlPanelButtonBar.h"
#include "gui/widgets/control/ControlPanelLayout.h"
#include "platform/application/desktop/Displays.h"

#include "platform/application/windows/menus/WindowsMenu.h"
#include "platform/application/windows/views/ButtonView.h"

#include "platform/application/windows/views/ControlViews.h"
#include "platform/application/windows/views/DisplayViews.h"

namespace klgui
{
namespace
{

using namespace controlpanel;

// The header's lines and the bar sit inside the header with this margin.
constexpr double kHeaderMargin = 8.0;

constexpr const char* kObjectKey = WidgetBaseViewController::kNotificationObject;

// The footer link shows the web site's address without its scheme.
std::string FooterLinkTitle()
{
    const std::string address = kProductWebSiteAddress;
    const auto scheme = address.find("://");
    return scheme == std::string::npos ? address : address.substr(scheme + 3);
}

BaseControlWindowController::Box LockedObject(const Notification& notification)
{
    const auto found = notification.userInfo.find(kObjectKey);
    if (found == notification.userInfo.end())
    {
        return nullptr;
    }
    if (const auto* weak = std::any_cast<std::weak_ptr<WidgetBaseViewController>>(&found->second))
    {
        return weak->lock();
    }
    if (const auto* strong =
            std::any_cast<std::shared_ptr<WidgetBaseViewController>>(&found->second))
    {
        return *strong;
    }
    return nullptr;
}

// A box that can dock but shows in a window of its own.
bool ShowsAlone(const BaseControlWindowController::Box& box)
{
    return box->IsDockable() && !box->IsDocked();
}

void PostStandaloneClose(const BaseControlWindowController::Box& box)
{
    NotificationCenter::DefaultCenter().Post(
        WidgetBaseViewController::kStandaloneCloseNotification,
        {{kObjectKey, std::weak_ptr<WidgetBaseViewController>(box)}});
}
}  // namespace

// Screen reconfigurations come on the thread that raises them, perhaps with
// the raising lock held: the watch hands them to the timer source and never
// holds the controller there, so the controller's end (which removes the
// listener) never runs inside the listener.
struct BaseControlWindowController::ScreenWatch
{
    std::weak_ptr<BaseControlWindowController> controller;
    std::shared_ptr<GuiTimerSource> timers;
    std::mutex mutex;
    std::unique_ptr<GuiTimer> pending;

    void Schedule(const std::shared_ptr<ScreenWatch>& self)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (pending)
        {
            return;
        }
        pending = timers->Start(std::chrono::milliseconds(0),
                                [self]
                                {
                                    std::unique_ptr<GuiTimer> fired;
                                    {
                                        std::lock_guard<std::mutex> firedLock(self->mutex);
                                        fired = std::move(self->pending);
                                    }
                                    if (const auto owner = self->controller.lock())
                                    {
                                        owner->ScreenChanged();
                                    }
                                });
    }
};

std::shared_ptr<BaseControlWindowController> BaseControlWindowController::Create(
    std::weak_ptr<BaseControlMediating> mediator, const std::string& title,
    std::shared_ptr<GuiTimerSource> timers)
{
    auto controller = std::make_shared<BaseControlWindowController>(
        PrivateTag{}, std::move(mediator), title, std::move(timers));
    controller->Start();
    return controller;
}

BaseControlWindowController::BaseControlWindowController(
    PrivateTag, std::weak_ptr<BaseControlMediating> mediator, const std::string& title,
    std::shared_ptr<GuiTimerSource> timers)
    : m_window(klplatform::HeadlessWindow::Create(title)),
      m_timers(timers ? std::move(timers) : GuiTimerSource::MainLoop()),
      m_mediator(std::move(mediator))
{
}

void BaseControlWindowController::Start()
{
    m_window->SetLevel(kFloatingWindowLevel);
    m_window->SetFrame({0, 0, TargetedWindowWidth(), kInitialPanelHeight});
    BuildViews();
    m_window->SetFrame(DefaultPosition(m_window->GetFrame(), WindowScreenVisibleFrame()));
    // At the visible frame's top right, inside it, wherever the desktop
    // would put a new window.
    m_window->ShowAtFrame();
    const std::weak_ptr<BaseControlWindowController> weak = shared_from_this();
    m_window->SetCloseHandler(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                if (const auto mediator = self->GetMediator())
                {
                    mediator->CloseAllConnections();
                }
            }
        });
    m_window->SetDropHandler(
        [weak](std::int64_t dragged, double y)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return false;
            }
            for (const Box& box : self->GetWidgetViews())
            {
                if (box->GetWidgetWindow()->GetNumber() == dragged)
                {
                    return self->DropWidget(box, y);
                }
            }
            return false;
        });
    ObserveNotifications();
    // The header's first arrangement.
    SetNeedsArrange(nullptr);
}

BaseControlWindowController::~BaseControlWindowController()
{
    StopObserving();
    std::vector<Box> boxes;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        boxes.swap(m_widgetList);
    }
    for (const Box& box : boxes)
    {
        if (ShowsAlone(box))
        {
            PostStandaloneClose(box);
        }
        UndockFromHere(box);
    }
    m_window->SetDropHandler(nullptr);
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
    klplatform::RemoveFromWindowsMenu(m_window->GetNumber());
}

void BaseControlWindowController::ObserveNotifications()
{
    const std::weak_ptr<BaseControlWindowController> weak = shared_from_this();
    auto& center = NotificationCenter::DefaultCenter();
    const auto arrangeWith = [weak](bool withObject, bool onlyDocked)
    {
        return [weak, withObject, onlyDocked](const Notification& notification)
        {
            const auto self = weak.lock();
            if (!self)
            {
                return;
            }
            const Box box = withObject ? LockedObject(notification) : nullptr;
            if (onlyDocked && (!box || !box->IsDocked()))
            {
                return;
            }
            self->SetNeedsArrange(box);
        };
    };
    std::vector<NotificationCenter::ObserverId> observers = {
        center.AddObserver(WidgetBaseViewController::kArrangeNotification,
                           arrangeWith(true, false)),
        center.AddObserver(WidgetBaseViewController::kSizeChangedNotification,
                           arrangeWith(true, true)),
        center.AddObserver(WidgetBaseViewController::kCloseNotification, arrangeWith(false, false)),
        center.AddObserver(kShowWindowNotification,
                           [weak](const Notification&)
                           {
                               if (const auto self = weak.lock())
                               {
                                   self->ShowWindow();
                               }
                           }),
    };
    auto watch = std::make_shared<ScreenWatch>();
    watch->controller = weak;
    watch->timers = m_timers;
    const auto listener = klplatform::AddDisplayReconfigurationListener(
        [watch](std::uint32_t, std::uint32_t flags)
        {
            // The change is complete only after its begin phase.
            if ((flags & klplatform::kDisplayBeginConfigurationFlag) == 0)
            {
                watch->Schedule(watch);
            }
        });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observers = std::move(observers);
    m_displayListener = listener;
    m_screenWatch = std::move(watch);
}

void BaseControlWindowController::StopObserving()
{
    std::vector<NotificationCenter::ObserverId> observers;
    std::uint64_t listener = 0;
    std::shared_ptr<ScreenWatch> watch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        observers.swap(m_observers);
        listener = std::exchange(m_displayListener, 0);
        watch = std::move(m_screenWatch);
    }
    for (const auto id : observers)
    {
        NotificationCenter::DefaultCenter().RemoveObserver(id);
    }
    if (listener != 0)
    {
        klplatform::RemoveDisplayReconfigurationListener(listener);
    }
    if (watch)
    {
        std::unique_ptr<GuiTimer> pending;
        {
            std::lock_guard<std::mutex> lock(watch->mutex);
            pending = std::move(watch->pending);
        }
    }
}

void BaseControlWindowController::BuildViews()
{
    auto title = std::make_shared<klplatform::HeadlessView>("View", "Header");
    auto session =
        std::make_shared<klplatform::TextView>("Session", "", klplatform::TextStyle::Headline);
    auto partner = std::make_shared<klplatform::TextView>("Partner", "");
    partner->SetSelectable(true);
    // Shown by the first header update.
    session->SetHidden(true);
    partner->SetHidden(true);
    auto bar = std::make_shared<ControlPanelButtonBar>();
    auto lines = std::make_shared<klplatform::StackView>(klplatform::StackAxis::Vertical, 4);
    lines->AddArranged(session);
    lines->AddArranged(partner);
    lines->AddArranged(bar);
    lines->SetFrame({kStripWidth, kHeaderMargin / 2, kWidgetContentWidth - kHeaderMargin,
                     kHeaderHeight - kHeaderMargin});
    lines->SetAutoresizingMask(klplatform::kViewWidthSizable | klplatform::kViewHeightSizable);
    title->AddSubview(lines);

    auto strip = std::make_shared<klplatform::HeadlessView>("View", "Strip");
    // A picture in the narrow strip: its tool tip says what it does.
    auto minimise = std::make_shared<klplatform::ImageButtonView>(
        kStripButtonName, klplatform::PictureStates{kMinimisePicture, {}, {}, {}}, kMinimiseTitle);
    const std::weak_ptr<BaseControlWindowController> weak = shared_from_this();
    minimise->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->HideControl();
            }
        });
    strip->AddSubview(minimise);

    auto widgetArea = std::make_shared<klplatform::HeadlessView>("View", "Widgets");

    // The footer under the boxes links to the product's web site.
    auto footerLink = std::make_shared<klplatform::ButtonView>(FooterLinkTitle());
    footerLink->SetBordered(false);
    footerLink->SetToolTip(kProductWebSiteAddress);
    footerLink->SetAction(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->OpenFooterLink();
            }
        });

    // Drawn larger than the panel arranged itself (a person's own size),
    // the header and the strip's button stay at the top with the boxes
    // below them, and the footer at the bottom.
    title->SetAutoresizingMask(klplatform::kViewMinYMargin);
    strip->SetAutoresizingMask(klplatform::kViewHeightSizable);
    minimise->SetAutoresizingMask(klplatform::kViewMinYMargin);
    widgetArea->SetAutoresizingMask(klplatform::kViewHeightSizable);

    const auto content = m_window->GetContentView();
    content->AddSubview(title);
    content->AddSubview(strip);
    content->AddSubview(widgetArea);
    content->AddSubview(footerLink);
    m_titleView = std::move(title);
    m_miniaturizeView = std::move(strip);
    m_widgetContentView = std::move(widgetArea);
    m_sessionText = std::move(session);
    m_partnerText = std::move(partner);
    m_buttonBar = std::move(bar);
    m_minimiseButton = std::move(minimise);
    m_footerLink = std::move(footerLink);
    ArrangeBaseControlViews();
    CreateButtons();
}

std::shared_ptr<BaseControlMediating> BaseControlWindowController::GetMediator() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mediator.lock();
}

void BaseControlWindowController::ResetMediator()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mediator.reset();
}

void BaseControlWindowController::SetName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_name = name;
}

std::string BaseControlWindowController::GetName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_name;
}

std::string BaseControlWindowController::Description() const
{
    return "BaseControlWindowController <" + GetName() + ">";
}

// --- The list.

bool BaseControlWindowController::IsInList(const Box& box) const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return std::find(m_widgetList.begin(), m_widgetList.end(), box) != m_widgetList.end();
}

bool BaseControlWindowController::IsDockedHere(const Box& box) const
{
    return box->GetWidgetWindow()->GetDockPanel() == m_window->GetNumber();
}

void BaseControlWindowController::DockHere(const Box& box)
{
    if (box->GetWidgetWindow()->GetDockPanel() != m_window->GetNumber())
    {
        box->DockInPanel(m_window->GetNumber());
    }
    box->SetWidgetContentWidth(kWidgetContentWidth);
    // A docked box draws inside the panel; it is shown there, so that a
    // person reaches its header.
    const auto window = box->GetWidgetWindow();
    if (!window->IsVisible())
    {
        window->Show();
    }
}

void BaseControlWindowController::UndockFromHere(const Box& box)
{
    if (IsDockedHere(box))
    {
        // Out of the panel, and no window of its own either.
        box->RemoveFromPanel();
    }
}

void BaseControlWindowController::InsertWidget(const Box& box, bool inFront)
{
    if (!box)
    {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        // Held already: it keeps its one place, so that it is laid out once.
        if (std::find(m_widgetList.begin(), m_widgetList.end(), box) == m_widgetList.end())
        {
            m_widgetList.insert(inFront ? m_widgetList.begin() : m_widgetList.end(), box);
        }
    }
    box->SetWidgetContentWidth(kWidgetContentWidth);
    if (box->IsDockable())
    {
        DockHere(box);
    }
    SetNeedsArrange(box);
}

void BaseControlWindowController::AddWidget(const Box& box)
{
    InsertWidget(box, false);
}

void BaseControlWindowController::AddWidgetInFront(const Box& box)
{
    InsertWidget(box, true);
}

void BaseControlWindowController::RemoveWidget(const Box& box)
{
    if (!box)
    {
        return;
    }
    if (ShowsAlone(box))
    {
        PostStandaloneClose(box);
    }
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        const auto found = std::find(m_widgetList.begin(), m_widgetList.end(), box);
        if (found != m_widgetList.end())
        {
            m_widgetList.erase(found);
            removed = true;
        }
    }
    if (removed)
    {
        UndockFromHere(box);
    }
    SetNeedsArrange(nullptr);
}

void BaseControlWindowController::HideWidget(const Box& box)
{
    if (!box)
    {
        return;
    }
    if (!IsInList(box))
    {
        box->SetHidden(true);
        return;
    }
    if (ShowsAlone(box))
    {
        DockHere(box);
        PostStandaloneClose(box);
    }
    box->SetHidden(true);
    SetNeedsArrange(nullptr);
}

void BaseControlWindowController::UnhideWidget(const Box& box)
{
    if (!box)
    {
        return;
    }
    if (IsInList(box))
    {
        if (box->IsDockable() && !IsDockedHere(box))
        {
            DockHere(box);
            PostStandaloneClose(box);
        }
        box->SetHidden(false);
        SetNeedsArrange(nullptr);
        return;
    }
    const auto window = box->GetWidgetWindow();
    if (window->GetDockPanel() != 0 || window->IsVisible())
    {
        return;
    }
    klhelper::Log(
        L"BaseControlWindowController::UnhideWidget: a box outside the panel has no "
        L"window of its own here",
        klhelper::LogLevelWarning);
}

void BaseControlWindowController::SetWidgetViews(const std::vector<Box>& boxes)
{
    std::vector<Box> old;
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        old = m_widgetList;
    }
    for (const Box& box : old)
    {
        if (std::find(boxes.begin(), boxes.end(), box) == boxes.end())
        {
            if (ShowsAlone(box))
            {
                PostStandaloneClose(box);
            }
            UndockFromHere(box);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        m_widgetList.clear();
        for (const Box& box : boxes)
        {
            if (box &&
                std::find(m_widgetList.begin(), m_widgetList.end(), box) == m_widgetList.end())
            {
                m_widgetList.push_back(box);
            }
        }
    }
    SetNeedsArrange(nullptr);
}

std::vector<BaseControlWindowController::Box> BaseControlWindowController::GetWidgetViews() const
{
    std::lock_guard<std::mutex> lock(m_listMutex);
    return m_widgetList;
}

std::vector<BaseControlWindowController::Box> BaseControlWindowController::VisibleDockedWidgets()
    const
{
    std::vector<Box> visible;
    for (const Box& box : GetWidgetViews())
    {
        if (!box->IsHidden() && box->IsDocked())
        {
            visible.push_back(box);
        }
    }
    return visible;
}

std::vector<BaseControlWindowController::Box> BaseControlWindowController::ExpandedDockedWidgets()
    const
{
    std::vector<Box> expanded;
    for (const Box& box : VisibleDockedWidgets())
    {
        if (box->IsExpanded())
        {
            expanded.push_back(box);
        }
    }
    return expanded;
}

void BaseControlWindowController::SortWidgetsWithOrder(const std::vector<Box>& order)
{
    {
        std::lock_guard<std::mutex> lock(m_listMutex);
        if (m_widgetList == order)
        {
            return;
        }
        const auto rank = [&order](const Box& box)
        {
            const auto found = std::find(order.begin(), order.end(), box);
            return found == order.end() ? std::numeric_limits<std::size_t>::max()
                                        : static_cast<std::size_t>(found - order.begin());
        };
        std::stable_sort(m_widgetList.begin(), m_widgetList.end(),
                         [&rank](const Box& a, const Box& b) { return rank(a) < rank(b); });
    }
    SetNeedsArrange(nullptr);
}

// --- The window.

void BaseControlWindowController::ShowWindow()
{
    m_window->SetFrame(DefaultPosition(m_window->GetFrame(), WindowScreenVisibleFrame()));
    ArrangeBaseControlViews();
    UpdateContextMenu();
    m_window->Show();
    klplatform::AddToWindowsMenu(m_window);
}

void BaseControlWindowController::CloseWindow()
{
    m_window->Hide();
    klplatform::RemoveFromWindowsMenu(m_window->GetNumber());
}

void BaseControlWindowController::CloseControl()
{
    StopObserving();
    std::unique_ptr<GuiTimer> pending;
    Box changed;
    {
        std::lock_guard<std::mutex> lock(m_arrangeMutex);
        m_closed = true;
        pending = std::move(m_arrangeTimer);
        changed = std::move(m_lastChangedWidget);
        m_lastChangedWidget = nullptr;
    }
    // Cancelled and released outside the lock.
    pending.reset();
    CloseWindow();
}

void BaseControlWindowController::UpdateControlHeader(const std::string& sessionKind,
                                                      const std::string& partner)
{
    m_sessionText->SetText(sessionKind);
    m_partnerText->SetText(partner);
    m_sessionText->SetHidden(false);
    m_partnerText->SetHidden(false);
}

bool BaseControlWindowController::IsVisible() const
{
    return m_window->IsVisible();
}

// --- The strip.

double BaseControlWindowController::TargetedWindowWidth() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_minimized ? kStripWidth : kPanelWidth;
}

bool BaseControlWindowController::IsMinimized() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_minimized;
}

klplatform::WindowFrame BaseControlWindowController::WindowScreenVisibleFrame() const
{
    const std::vector<klplatform::WindowFrame> screens = klplatform::GetVisibleDisplayFrames();
    const auto index = ScreenOfFrame(m_window->GetFrame(), screens);
    return index ? screens[*index] : klplatform::WindowFrame{};
}

klplatform::WindowFrame BaseControlWindowController::CurrentScreenVisibleFrame() const
{
    const std::vector<klplatform::WindowFrame> screens = klplatform::GetVisibleDisplayFrames();
    std::optional<klplatform::WindowFrame> own;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        own = m_minimizedScreen;
    }
    if (own && std::find(screens.begin(), screens.end(), *own) != screens.end())
    {
        return *own;
    }
    return screens.empty() ? klplatform::WindowFrame{} : screens.front();
}

void BaseControlWindowController::SetMinimized(bool minimized)
{
    const klplatform::WindowFrame current = m_window->GetFrame();
    const klplatform::WindowFrame screen = WindowScreenVisibleFrame();
    klplatform::WindowFrame target;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_minimized == minimized)
        {
            return;
        }
        m_minimized = minimized;
        m_minimizedScreen = screen;
        if (minimized)
        {
            m_maximizedRightOffset = screen.x + screen.width - current.x;
            target = MinimisedPosition(current, screen);
        }
        else
        {
            target = RestoredPosition(current, screen, m_maximizedRightOffset);
        }
    }
    m_window->SetFrame(target);
    ArrangeBaseControlViews();
    UpdateMinimiseButton();
}

void BaseControlWindowController::UpdateMinimiseButton()
{
    const bool minimized = IsMinimized();
    m_minimiseButton->SetToolTip(minimized ? kRestoreTitle : kMinimiseTitle);
    m_minimiseButton->SetPictures({minimized ? kRestorePicture : kMinimisePicture, {}, {}, {}});
}

void BaseControlWindowController::ScreenChanged()
{
    if (!IsMinimized())
    {
        return;
    }
    const klplatform::WindowFrame screen = CurrentScreenVisibleFrame();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_maximizedRightOffset = kPanelWidth;
    }
    m_window->SetFrame(MinimisedPosition(m_window->GetFrame(), screen));
}

}  // namespace klgui
