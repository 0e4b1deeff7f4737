#pragma once

#include <memory>

namespace klgui
{

class NotificationCenterItemView;

// Hears the right clicks on an item of a list of notices.
class NotificationCenterItemViewDelegate
{
public:
    virtual ~NotificationCenterItemViewDelegate() = default;
    virtual void RightMouseDownFromView(NotificationCenterItemView& view) = 0;
};

// One item of a list of notices: highlighted while the mouse is over it, and
// reporting right clicks to its delegate. The headless layer has no
// pointer; whoever plays the user calls the mouse methods.
//
// Threads: main thread. The delegate is held weakly; a delegate call may
// destroy the view's owner but not the view during the call.
class NotificationCenterItemView
{
public:
    enum class Fill
    {
        ControlBackground,
        SelectedControl
    };

    void SetDelegate(std::weak_ptr<NotificationCenterItemViewDelegate> delegate);
    // The bounds changed: the tracked area follows them.
    void UpdateTrackingAreas();
    int GetTrackingArea() const { return m_trackingArea; }
    void MouseEntered();
    void MouseExited();
    bool IsMouseOver() const { return m_mouseover; }
    // Set by a change of the highlight, cleared by DrawRect.
    bool NeedsDisplay() const { return m_needsDisplay; }
    // Draws the item; answers the colour its area is filled with.
    Fill DrawRect();
    void RightMouseDown();

private:
    bool m_mouseover = false;
    bool m_needsDisplay = false;
    // 0: none yet.
    int m_trackingArea = 0;
    std::weak_ptr<NotificationCenterItemViewDelegate> m_delegate;
};

}  // namespace klgui
