/*
 * Keeps the highlight of one list item and passes its right clicks on. The mouse methods set the
 * hover flag and ask for a redraw; DrawRect answers that request and picks the fill from the flag.
 */
#include "gui/mainwindow/notifications/NotificationCenterItemView.h"

#include <utility>

namespace klgui
{

void NotificationCenterItemView::SetDelegate(
    std::weak_ptr<NotificationCenterItemViewDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void NotificationCenterItemView::UpdateTrackingAreas()
{
    // One area over the bounds at a time: the new one replaces the previous.
    ++m_trackingArea;
}

void NotificationCenterItemView::MouseEntered()
{
    m_mouseover = true;
    m_needsDisplay = true;
}

void NotificationCenterItemView::MouseExited()
{
    m_mouseover = false;
    m_needsDisplay = true;
}

NotificationCenterItemView::Fill NotificationCenterItemView::DrawRect()
{
    m_needsDisplay = false;
    return m_mouseover ? Fill::SelectedControl : Fill::ControlBackground;
}

void NotificationCenterItemView::RightMouseDown()
{
    // The locked pointer keeps the delegate alive during the call; without a living delegate the
    // click is dropped.
    if (const auto delegate = m_delegate.lock())
    {
        delegate->RightMouseDownFromView(*this);
    }
}

}  // namespace klgui
