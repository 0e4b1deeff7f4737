/*
 * Turns a widget's own box window into a top-level window, keeps its size and limits in step with
 * the widget, and gives the window back when either side closes. SetWidget is the hub: it
 * uninstalls the old widget (observers, window state) and installs the new one. Widget
 * notifications then drive resizing, expansion and closing, while the window's close handler goes
 * through PerformClose, which may ask the delegate. Both closing routes meet in Close, which takes
 * effect once. A controller has to be owned by a shared_ptr before ShowWindow, because the close
 * handler reaches it through a weak reference.
 */
#include "gui/widgets/standalone/WidgetStandaloneWindowController.h"

#include <algorithm>
#include <any>
#include <limits>
#include <utility>

#include <boost/signals2/connection.hpp>

#include "app/dispatch/MainThreadCall.h"
#include "gui/mainwindow/dialogs/DontGrabThisWindow.h"
#include "gui/widgets/base/KLWidgetMediator.h"
#include "gui/widgets/base/WidgetBaseViewController.h"
#include "gui/widgets/standalone/StandaloneWindowDelegate.h"
#include "platform/application/windows/WindowStack.h"

namespace klgui
{
// Named: the layer's unity batches share one scope.
namespace standalone_window
{

// An expanded widget's window may grow without limit.
constexpr double kUnlimitedSize = std::numeric_limits<float>::max();

// The sender may have stored its pointer as weak or shared, so both are tried. The pointer form of
// any_cast gives null on a type mismatch instead of throwing. A missing entry, another type or an
// expired widget all end in null.
std::shared_ptr<WidgetBaseViewController> NotificationObject(const Notification& notification)
{
    const auto found = notification.userInfo.find(WidgetBaseViewController::kNotificationObject);
    if (found == notification.userInfo.end())
    {
        return nullptr;
    }
    if (const auto* weak = std::any_cast<std::weak_ptr<WidgetBaseViewController>>(&found->second))
    {
        return weak->lock();
    }
    if (const auto* shared =
            std::any_cast<std::shared_ptr<WidgetBaseViewController>>(&found->second))
    {
        return *shared;
    }
    return nullptr;
}

}  // namespace standalone_window

WidgetStandaloneWindowController::WidgetStandaloneWindowController(
    std::shared_ptr<WidgetBaseViewController> widget, double x, double y)
    : WidgetStandaloneWindowController(std::move(widget), std::weak_ptr<StandaloneWindowDelegate>(),
                                       x, y)
{
}

// The kind of window is settled once: m_titled is declared before m_delegate, so expired() is read
// before the delegate is moved from. A delegate that dies later leaves the window titled.
WidgetStandaloneWindowController::WidgetStandaloneWindowController(
    std::shared_ptr<WidgetBaseViewController> widget,
    std::weak_ptr<StandaloneWindowDelegate> delegate, double x, double y)
    : m_titled(!delegate.expired()),
      m_delegate(std::move(delegate)),
      m_dontGrabThisWindow(std::make_unique<DontGrabThisWindow>())
{
    // The window starts where it was asked for, as large as the box is.
    if (widget)
    {
        // Only the size survives from this frame, since x and y are overwritten next. Without a
        // widget the size stays at the frame's default.
        m_origin = widget->GetWidgetFrame();
    }
    m_origin.x = x;
    m_origin.y = y;
    // Comes last because InstallWidget applies m_origin. It does not show the window yet, as
    // m_shown is still false, so weak_from_this is not needed during construction.
    SetWidget(std::move(widget));
}

WidgetStandaloneWindowController::~WidgetStandaloneWindowController()
{
    // The observers capture a bare `this`, so they must be removed before the members go;
    // SetWidget(nullptr) does that through UninstallWidget.
    m_titleConnection.reset();
    SetWidget(nullptr);
}

void WidgetStandaloneWindowController::SetInstance(
    std::shared_ptr<WidgetStandaloneWindowController> instance)
{
    // Storing the controller in itself makes a deliberate cycle. WindowWillClose breaks it; until
    // then the window needs no other owner.
    m_instance = std::move(instance);
}

std::shared_ptr<WidgetStandaloneWindowController> WidgetStandaloneWindowController::GetInstance()
    const
{
    return m_instance;
}

void WidgetStandaloneWindowController::InstallAsStandaloneWindowOpener()
{
    WidgetBaseViewController::SetStandaloneWindowOpener(
        [](const std::shared_ptr<WidgetBaseViewController>& widget, double x, double y)
        {
            const auto controller =
                std::make_shared<WidgetStandaloneWindowController>(widget, x, y);
            // The local pointer ends with this lambda, so without the self reference the
            // controller would be destroyed right after showing its window.
            controller->SetInstance(controller);
            controller->ShowWindow();
        });
}

bool WidgetStandaloneWindowController::IsFromWidget(const Notification& notification) const
{
    // The check of m_widget matters: without it, a notification carrying no widget would compare
    // null with null and count as a match.
    return m_widget && standalone_window::NotificationObject(notification) == m_widget;
}

void WidgetStandaloneWindowController::SetWidget(std::shared_ptr<WidgetBaseViewController> widget)
{
    if (widget == m_widget)
    {
        return;
    }
    // Uninstalling needs the old m_widget and its window, so it has to run before the new widget
    // is stored.
    UninstallWidget();
    m_widget = std::move(widget);
    InstallWidget();
}

void WidgetStandaloneWindowController::UninstallWidget()
{
    NotificationCenter& center = NotificationCenter::DefaultCenter();
    for (NotificationCenter::ObserverId* id :
         {&m_closeObserver, &m_standaloneCloseObserver, &m_sizeObserver, &m_expansionObserver})
    {
        // An id of 0 means no observer. Setting it back to 0 makes a second uninstall harmless.
        if (*id != 0)
        {
            center.RemoveObserver(*id);
            *id = 0;
        }
    }
    if (m_window && !m_closed)
    {
        // The box leaves a window that is still open (another widget takes
        // its place, or the controller goes): nothing of it reaches this
        // controller any more.
        LeaveWindow();
    }
    m_window = nullptr;
}

void WidgetStandaloneWindowController::LeaveWindow()
{
    // Set in ShowWindow only when a mediator took the window number, so a window that was not
    // shown is not taken off a list it was not on. The flag is cleared even if the mediator has
    // gone.
    if (m_blackListed)
    {
        if (const auto mediator = m_widget ? m_widget->GetWidgetMediator() : nullptr)
        {
            mediator->RemoveWindowNumberFromBlackListInMeeting(m_window->GetNumber());
        }
        m_blackListed = false;
    }
    m_dontGrabThisWindow->RemoveWindowID();
    // From here on a title-bar close no longer reaches this controller through the box's window.
    m_window->SetCloseHandler(nullptr);
    // A box a panel took back meanwhile stays shown there.
    if (m_window->GetDockPanel() == 0)
    {
        m_window->Hide();
    }
    // The default appearance and level 0 undo the borderless look and floating level that
    // InstallWidget set.
    m_window->SetAppearance(klplatform::WindowAppearance());
    m_window->SetLevel(0);
    if (m_widget && m_titled)
    {
        m_widget->SetWindowTitle(std::string());
    }
}

// Takes over the widget's own window: undocks it, dresses it as titled or floating, places it,
// then subscribes to the widget's notifications. The two calls after subscribing bring limits and
// size up to date without waiting for a first notification.
void WidgetStandaloneWindowController::InstallWidget()
{
    if (!m_widget)
    {
        return;
    }
    m_window = m_widget->GetWidgetWindow();
    // The box leaves every panel: it is a window of its own now.
    m_widget->DockInPanel(0);
    if (m_titled)
    {
        m_window->SetLevel(0);
        m_window->SetAppearance(klplatform::WindowAppearance());
        if (const auto delegate = m_delegate.lock())
        {
            m_widget->SetWindowTitle(delegate->GetTitle());
            // Weak captures keep the title slot from prolonging the life of delegate or widget;
            // the slot does nothing once either has gone.
            const std::weak_ptr<StandaloneWindowDelegate> weakDelegate = m_delegate;
            const std::weak_ptr<WidgetBaseViewController> weakWidget = m_widget;
            m_titleConnection =
                std::make_unique<boost::signals2::scoped_connection>(delegate->ConnectTitleChanged(
                    [weakDelegate, weakWidget]
                    {
                        const auto owner = weakDelegate.lock();
                        const auto widget = weakWidget.lock();
                        if (owner && widget)
                        {
                            widget->SetWindowTitle(owner->GetTitle());
                        }
                    }));
        }
    }
    else
    {
        klplatform::WindowAppearance appearance;
        appearance.borderless = true;
        appearance.hasShadow = true;
        m_window->SetAppearance(appearance);
        m_window->SetLevel(kFloatingWindowLevel);
    }
    // A widget installed later also starts at this frame from the constructor, not where the
    // former widget's window stood.
    m_widget->SetWidgetFrame(m_origin);
    // A titled window shows the session's title instead of the header.
    m_widget->SetHeaderHidden(m_titled);

    NotificationCenter& center = NotificationCenter::DefaultCenter();
    // Closing the widget and taking it back into a panel share this handler. LeaveWindow tells
    // them apart by the dock panel and hides the window only when no panel holds the box.
    const auto closed = [this](const Notification& notification)
    {
        if (IsFromWidget(notification))
        {
            WidgetClosed();
        }
    };
    m_standaloneCloseObserver =
        center.AddObserver(WidgetBaseViewController::kStandaloneCloseNotification, closed);
    m_closeObserver = center.AddObserver(WidgetBaseViewController::kCloseNotification, closed);
    m_sizeObserver = center.AddObserver(WidgetBaseViewController::kSizeChangedNotification,
                                        [this](const Notification& notification)
                                        {
                                            if (IsFromWidget(notification))
                                            {
                                                WidgetWasResized();
                                            }
                                        });
    m_expansionObserver =
        center.AddObserver(WidgetBaseViewController::kExpansionChangedNotification,
                           [this](const Notification& notification)
                           {
                               if (IsFromWidget(notification))
                               {
                                   ExpansionChanged();
                               }
                           });
    ExpansionChanged();
    WidgetWasResized();
    // False during construction. It is true when a widget is set after ShowWindow was called, and
    // then the new box must be shown as well.
    if (m_shown && !m_closed)
    {
        ShowWindow();
    }
}

void WidgetStandaloneWindowController::ExpansionChanged()
{
    if (!m_widget)
    {
        return;
    }
    m_showsResizeIndicator = m_widget->IsExpanded();
    UpdateWindowConstraints();
}

void WidgetStandaloneWindowController::UpdateWindowConstraints()
{
    if (!m_widget)
    {
        return;
    }
    const CSize minimum = m_widget->GetMinimumWidgetSize();
    m_minimumWidth = minimum.cx;
    m_minimumHeight = minimum.cy;
    // A collapsed widget's window cannot be resized.
    const bool expanded = m_widget->IsExpanded();
    // With a minimum of 200 × 40, a collapsed widget gets a maximum of 200 × 40 too, which fixes
    // its size; an expanded one keeps the minimum but has practically no maximum.
    m_maximumWidth = expanded ? standalone_window::kUnlimitedSize : m_minimumWidth;
    m_maximumHeight = expanded ? standalone_window::kUnlimitedSize : m_minimumHeight;
}

void WidgetStandaloneWindowController::WidgetWasResized()
{
    if (!m_widget || !m_window || m_resizing)
    {
        return;
    }
    // Laying the widget out may announce its size again.
    m_resizing = true;
    const klplatform::WindowFrame old = m_window->GetFrame();
    const CSize size = m_widget->GetWidgetSize();
    const CSize minimum = m_widget->GetMinimumWidgetSize();
    klplatform::WindowFrame frame = old;
    frame.width = std::max(size.cx, minimum.cx);
    frame.height = std::max(size.cy, minimum.cy);
    // The top edge stays where it was.
    frame.y = old.y + old.height - frame.height;
    UpdateWindowConstraints();
    m_showsResizeIndicator = m_widget->IsExpanded();
    // The box is the window: its frame is the window's.
    m_widget->SetWidgetFrame(frame);
    m_resizing = false;
}

void WidgetStandaloneWindowController::ShowWindow()
{
    // Remembered before the early return, so a widget that arrives later is shown by
    // InstallWidget.
    m_shown = true;
    if (!m_window || m_closed)
    {
        return;
    }
    // The window keeps this handler, so a strong reference would tie the controller's life to the
    // window's.
    const std::weak_ptr<WidgetStandaloneWindowController> weak = weak_from_this();
    m_window->SetCloseHandler(
        [weak]
        {
            if (const auto self = weak.lock())
            {
                self->PerformClose();
            }
        });
    m_window->Show();
    klplatform::MakeKeyAndOrderFront(m_window->GetNumber());
    if (const auto mediator = m_widget ? m_widget->GetWidgetMediator() : nullptr)
    {
        mediator->AddWindowNumberToBlackListInMeeting(m_window->GetNumber());
        m_blackListed = true;
    }
    m_dontGrabThisWindow->SetWindowID(m_window->GetNumber());
}

void WidgetStandaloneWindowController::PerformClose()
{
    if (WindowShouldClose())
    {
        Close();
    }
}

bool WidgetStandaloneWindowController::WindowShouldClose()
{
    const auto delegate = m_delegate.lock();
    // A delegate that has expired counts as none, so the window may close.
    return !delegate || delegate->ShouldCloseWindow(true);
}

void WidgetStandaloneWindowController::Close()
{
    // Lets the close run once, even if the widget's close notification follows a title-bar close,
    // so the delegate hears WindowDidClose a single time.
    if (m_closed)
    {
        return;
    }
    if (m_window)
    {
        LeaveWindow();
    }
    // Set before WindowWillClose so that a delegate calling Close again from WindowDidClose
    // returns at once. It also stops UninstallWidget from leaving the window a second time.
    m_closed = true;
    WindowWillClose();
}

void WidgetStandaloneWindowController::WindowWillClose()
{
    m_titleConnection.reset();
    // Released on a later turn, after the close has finished.
    if (m_instance)
    {
        // Moving the reference into the posted call empties m_instance at once while the object
        // stays alive for the delegate call below.
        MainThreadPoster()([instance = std::move(m_instance)]() mutable { instance.reset(); });
    }
    if (const auto delegate = m_delegate.lock())
    {
        delegate->WindowDidClose(false);
    }
}

// The window stays titled, but from now on it closes without a question and reports its closing to
// no one.
void WidgetStandaloneWindowController::ResetDelegate()
{
    m_delegate.reset();
    m_titleConnection.reset();
}

void WidgetStandaloneWindowController::WidgetClosed()
{
    // Close goes first because LeaveWindow still needs the widget and its window;
    // SetWidget(nullptr) drops both.
    Close();
    SetWidget(nullptr);
}

void WidgetStandaloneWindowController::Resize(double width, double height)
{
    if (!m_widget || !m_window)
    {
        return;
    }
    klplatform::WindowFrame frame = m_window->GetFrame();
    const double top = frame.y + frame.height;
    // std::clamp is undefined when the upper bound lies below the lower one, hence the inner max.
    // For a collapsed widget both bounds are equal, so any requested width yields the minimum.
    frame.width = std::clamp(width, m_minimumWidth, std::max(m_minimumWidth, m_maximumWidth));
    frame.height = std::clamp(height, m_minimumHeight, std::max(m_minimumHeight, m_maximumHeight));
    frame.y = top - frame.height;
    m_widget->SetWidgetFrame(frame);
    // WindowDidResize reads the size back from the window, so the new frame has to be applied
    // first.
    WindowDidResize();
}

// Carries the window's size over to the widget and tells others about it. Titled windows and
// collapsed widgets are left alone, so a collapsed height is not stored as the standalone size.
void WidgetStandaloneWindowController::WindowDidResize()
{
    // Only a floating window's size becomes the widget's.
    if (m_titled || !m_widget || !m_window || !m_widget->IsExpanded())
    {
        return;
    }
    klplatform::WindowFrame frame = m_window->GetFrame();
    m_widget->SetStandaloneWidgetWidth(frame.width);
    m_widget->SetStandaloneWidgetHeight(frame.height);
    m_widget->UpdateWidgetSize();
    // A window reaching above the visible screen is pulled back under it.
    const klplatform::WindowFrame visible = klplatform::MainScreenVisibleFrame();
    const double visibleTop = visible.y + visible.height;
    // With a visible top of 800, a window at y 600 and height 300 reaches 900 and is moved to y
    // 500. Its size is kept.
    if (frame.y + frame.height >= visibleTop)
    {
        frame.y = visibleTop - frame.height;
        m_widget->SetWidgetFrame(frame);
    }
    // This controller observes the same notification, so it can lead back into WidgetWasResized.
    m_widget->PostWidgetNotification(WidgetBaseViewController::kSizeChangedNotification);
}

}  // namespace klgui
