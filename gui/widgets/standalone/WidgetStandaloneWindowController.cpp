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
#include "gui/widgets/standalone/ClientWindowDelegate.h"
#include "platform/application/windows/WindowStack.h"

namespace klgui
{
namespace
{

// An expanded widget's window may grow without limit.
constexpr double kUnlimitedSize = std::numeric_limits<float>::max();

std::shared_ptr<WidgetBaseViewController> NotificationObject(const Notification& notification)
{
    const auto found = notification.userInfo.find("object");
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

}  // namespace

WidgetStandaloneWindowController::WidgetStandaloneWindowController(
    std::shared_ptr<WidgetBaseViewController> widget, double x, double y)
    : WidgetStandaloneWindowController(std::move(widget), std::weak_ptr<ClientWindowDelegate>(),
                                       x, y)
{
}

WidgetStandaloneWindowController::WidgetStandaloneWindowController(
    std::shared_ptr<WidgetBaseViewController> widget, std::weak_ptr<ClientWindowDelegate> delegate,
    double x, double y)
    : m_titled(!delegate.expired()),
      m_delegate(std::move(delegate)),
      m_dontGrabThisWindow(std::make_unique<DontGrabThisWindow>())
{
    // The window starts where it was asked for, as large as the box is.
    m_origin.x = x;
    m_origin.y = y;
    if (widget)
    {
        const klplatform::WindowFrame box = widget->GetWidgetFrame();
        m_origin.width = box.width;
        m_origin.height = box.height + TitleBarHeight();
    }
    SetWidget(std::move(widget));
}

WidgetStandaloneWindowController::~WidgetStandaloneWindowController()
{
    m_titleConnection.reset();
    if (!m_closed)
    {
        // Let go without a close (the owner replaced it): the window keeps
        // nothing that reaches this controller.
        if (m_window)
        {
            m_window->SetCloseHandler(nullptr);
        }
    }
    SetWidget(nullptr);
}

void WidgetStandaloneWindowController::SetInstance(
    std::shared_ptr<WidgetStandaloneWindowController> instance)
{
    m_instance = std::move(instance);
}

std::shared_ptr<WidgetStandaloneWindowController> WidgetStandaloneWindowController::GetInstance()
    const
{
    return m_instance;
}

double WidgetStandaloneWindowController::TitleBarHeight() const
{
    return m_titled ? kTitleBarHeight : 0.0;
}

bool WidgetStandaloneWindowController::IsFromWidget(const Notification& notification) const
{
    return m_widget && NotificationObject(notification) == m_widget;
}

void WidgetStandaloneWindowController::SetWidget(std::shared_ptr<WidgetBaseViewController> widget)
{
    if (widget == m_widget)
    {
        return;
    }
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
        if (*id != 0)
        {
            center.RemoveObserver(*id);
            *id = 0;
        }
    }
}

void WidgetStandaloneWindowController::InstallWidget()
{
    if (!m_widget)
    {
        return;
    }
    m_window = m_widget->GetWidgetWindow();
    if (m_window)
    {
        // The box leaves every panel: it is a window of its own now.
        m_window->SetDockPanel(0);
        if (m_titled)
        {
            m_window->SetLevel(0);
            m_window->SetAppearance(klplatform::WindowAppearance());
            if (const auto delegate = m_delegate.lock())
            {
                m_window->SetTitle(delegate->GetTitle());
                std::weak_ptr<ClientWindowDelegate> weakDelegate = m_delegate;
                std::weak_ptr<klplatform::HeadlessWindow> weakWindow = m_window;
                m_titleConnection = std::make_unique<boost::signals2::scoped_connection>(
                    delegate->ConnectTitleChanged(
                        [weakDelegate, weakWindow]
                        {
                            const auto owner = weakDelegate.lock();
                            const auto window = weakWindow.lock();
                            if (owner && window)
                            {
                                window->SetTitle(owner->GetTitle());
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
        m_window->SetFrame(m_origin);
    }
    // A titled window shows the session's title instead of the header.
    m_widget->SetHeaderHidden(m_titled);

    NotificationCenter& center = NotificationCenter::DefaultCenter();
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
    m_minimumHeight = minimum.cy + TitleBarHeight();
    // A collapsed widget's window cannot be resized.
    const bool expanded = m_widget->IsExpanded();
    m_maximumWidth = expanded ? kUnlimitedSize : m_minimumWidth;
    m_maximumHeight = expanded ? kUnlimitedSize : m_minimumHeight;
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
    const double width = std::max(size.cx, minimum.cx);
    const double height = std::max(size.cy, minimum.cy);

    klplatform::WindowFrame frame = old;
    frame.width = width;
    frame.height = height + TitleBarHeight();
    // The top edge stays where it was.
    frame.y = old.y + old.height - frame.height;
    UpdateWindowConstraints();
    m_showsResizeIndicator = m_widget->IsExpanded();
    m_window->SetFrame(frame);
    m_widget->SetWidgetFrame({0, 0, width, height});
    m_resizing = false;
}

void WidgetStandaloneWindowController::ShowWindow()
{
    if (!m_window || m_closed)
    {
        return;
    }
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
    return !delegate || delegate->ShouldCloseWindow(true);
}

void WidgetStandaloneWindowController::Close()
{
    if (m_closed)
    {
        return;
    }
    m_closed = true;
    if (m_window)
    {
        m_window->SetCloseHandler(nullptr);
        // A box a panel took back meanwhile stays shown there.
        if (m_window->GetDockPanel() == 0)
        {
            m_window->Hide();
        }
    }
    WindowWillClose();
}

void WidgetStandaloneWindowController::WindowWillClose()
{
    if (m_window && m_blackListed)
    {
        if (const auto mediator = m_widget ? m_widget->GetWidgetMediator() : nullptr)
        {
            mediator->RemoveWindowNumberFromBlackListInMeeting(m_window->GetNumber());
        }
        m_blackListed = false;
    }
    m_dontGrabThisWindow->RemoveWindowID();
    m_titleConnection.reset();
    // Released on a later turn, after the close has finished.
    if (m_instance)
    {
        MainThreadPoster()([instance = std::move(m_instance)]() mutable { instance.reset(); });
    }
    if (const auto delegate = m_delegate.lock())
    {
        delegate->WindowDidClose(false);
    }
}

void WidgetStandaloneWindowController::ResetDelegate()
{
    m_delegate.reset();
    m_titleConnection.reset();
}

void WidgetStandaloneWindowController::WidgetClosed()
{
    Close();
    SetWidget(nullptr);
}

void WidgetStandaloneWindowController::Resize(double width, double height)
{
    if (!m_window)
    {
        return;
    }
    klplatform::WindowFrame frame = m_window->GetFrame();
    const double top = frame.y + frame.height;
    frame.width = std::clamp(width, m_minimumWidth, std::max(m_minimumWidth, m_maximumWidth));
    frame.height =
        std::clamp(height, m_minimumHeight, std::max(m_minimumHeight, m_maximumHeight));
    frame.y = top - frame.height;
    m_window->SetFrame(frame);
    WindowDidResize();
}

void WidgetStandaloneWindowController::WindowDidResize()
{
    // A titled window's size is its client window's business.
    if (m_titled || !m_widget || !m_window || !m_widget->IsExpanded())
    {
        return;
    }
    klplatform::WindowFrame frame = m_window->GetFrame();
    m_widget->SetStandaloneWidgetWidth(frame.width);
    m_widget->SetStandaloneWidgetHeight(frame.height - TitleBarHeight());
    m_widget->UpdateWidgetSize();
    // A window reaching above the visible screen is pulled back under it.
    const klplatform::WindowFrame visible = klplatform::MainScreenVisibleFrame();
    const double visibleTop = visible.y + visible.height;
    if (frame.y + frame.height >= visibleTop)
    {
        frame.y = visibleTop - frame.height;
        m_window->SetFrame(frame);
    }
    NotificationCenter::DefaultCenter().Post(
        WidgetBaseViewController::kSizeChangedNotification,
        {{"object", std::weak_ptr<WidgetBaseViewController>(m_widget)}});
}

}  // namespace klgui
