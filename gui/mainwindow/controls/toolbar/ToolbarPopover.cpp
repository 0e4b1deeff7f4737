#include "gui/mainwindow/controls/toolbar/ToolbarPopover.h"

#include <utility>

#include "gui/mainwindow/controls/toolbar/PopoverPlacement.h"
#include "platform/application/desktop/Displays.h"

namespace klgui
{

using klplatform::HeadlessWindow;
using klplatform::WindowFrame;

namespace
{

std::string PopoverTitle(const klui::KLViewController* controller)
{
    return controller && !controller->GetTitle().empty() ? controller->GetTitle() : "Popover";
}

}  // namespace

Popover::Popover(std::shared_ptr<klui::KLViewController> contentViewController)
    : m_contentViewController(std::move(contentViewController)),
      m_window(HeadlessWindow::Create(PopoverTitle(m_contentViewController.get())))
{
}

Popover::~Popover()
{
    // A popover that was never closed leaves its parent when it goes.
    if (const auto parent = m_parent.lock())
    {
        parent->RemoveChildWindow(m_window->GetNumber());
    }
    m_window->SetCloseHandler(nullptr);
    m_window->Hide();
}

void Popover::SetBehavior(Behavior behavior)
{
    m_behavior = behavior;
    m_window->SetTransient(behavior == Behavior::Transient);
}

bool Popover::ShowBelowView(const std::shared_ptr<klplatform::HeadlessView>& view)
{
    const auto content = m_contentViewController ? m_contentViewController->GetView() : nullptr;
    const auto parent = view ? view->GetWindow() : nullptr;
    if (!content || !parent)
    {
        return false;
    }
    Close();
    const WindowFrame anchor = view->GetFrameOnScreen();
    const WindowFrame size = content->GetFrame();
    m_window->SetFrame(
        PlacePopover(anchor, size.width, size.height, klplatform::GetVisibleDisplayFrames()));
    content->SetFrameOrigin(0, 0);
    m_window->GetContentView()->AddSubview(content);
    std::weak_ptr<Popover> weak = weak_from_this();
    m_window->SetCloseHandler(
        [weak]
        {
            if (const auto popover = weak.lock())
            {
                popover->Close();
            }
        });
    parent->AddChildWindow(m_window->GetNumber());
    m_parent = parent;
    m_keepAlive = weak.lock();
    m_window->Show();
    return true;
}

void Popover::Close()
{
    if (!m_window->IsVisible())
    {
        return;
    }
    // Released last: it may hold the last reference to this popover.
    const auto keepAlive = std::move(m_keepAlive);
    if (const auto parent = std::exchange(m_parent, {}).lock())
    {
        parent->RemoveChildWindow(m_window->GetNumber());
    }
    m_window->Hide();
}

bool Popover::IsShown() const
{
    return m_window->IsVisible();
}

std::shared_ptr<Popover> ShowPopoverWithContentViewController(
    const ToolbarItem& item, std::shared_ptr<klui::KLViewController> contentViewController)
{
    auto popover = std::make_shared<Popover>(std::move(contentViewController));
    popover->SetBehavior(Popover::Behavior::Transient);
    popover->ShowBelowView(item.view);
    return popover;
}

}  // namespace klgui
