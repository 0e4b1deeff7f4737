#include "gui/mainwindow/session/SpinningProgressView.h"

namespace klgui
{

void SpinningProgressView::StartAnimation()
{
    Change(m_animating, true);
}

void SpinningProgressView::StopAnimation()
{
    Change(m_animating, false);
}

bool SpinningProgressView::IsAnimating() const
{
    const auto lock = ViewTreeLock();
    return m_animating;
}

std::string SpinningProgressView::PrintedValue() const
{
    return m_animating ? "animating" : "stopped";
}

}  // namespace klgui
