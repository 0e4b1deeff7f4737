/*
 * Passes a tile's clicks, pointer crossings and resizes on to its controller. The controller owns
 * this view as its root, so the way back is a weak pointer; a strong one would keep both alive for
 * good. Each handler locks it first and does without the controller when that is gone.
 */
#include "gui/widgets/video/tiles/views/KLWidgetVideoBackgroundView.h"

#include <utility>

#include "gui/widgets/video/tiles/views/KLWidgetVideoBaseViewController.h"

namespace klgui
{

KLWidgetVideoBackgroundView::KLWidgetVideoBackgroundView()
    : StackView(klplatform::StackAxis::Vertical, 2)
{
}

void KLWidgetVideoBackgroundView::SetViewController(
    std::weak_ptr<KLWidgetVideoBaseViewController> controller)
{
    m_controller = std::move(controller);
}

bool KLWidgetVideoBackgroundView::MouseClicked(const klplatform::ViewPoint& /*point*/)
{
    // Without a controller the click is reported as not handled.
    const auto controller = m_controller.lock();
    if (!controller)
    {
        return false;
    }
    controller->Clicked();
    return true;
}

void KLWidgetVideoBackgroundView::MouseEntered()
{
    const auto controller = m_controller.lock();
    const klplatform::WindowFrame frame = GetFrame();
    if (controller && frame.width > 0 && frame.height > 0)
    {
        controller->MouseEntered();
    }
}

void KLWidgetVideoBackgroundView::MouseExited()
{
    const auto controller = m_controller.lock();
    const klplatform::WindowFrame frame = GetFrame();
    if (controller && frame.width > 0 && frame.height > 0)
    {
        controller->MouseExited();
    }
}

void KLWidgetVideoBackgroundView::SetFrame(const klplatform::WindowFrame& frame)
{
    // The base must take the frame first: LayoutContents reads the new size back through the
    // root's GetFrame.
    StackView::SetFrame(frame);
    if (const auto controller = m_controller.lock())
    {
        controller->LayoutContents();
    }
}

}  // namespace klgui
