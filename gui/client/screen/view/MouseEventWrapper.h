#pragma once

#include <cstdint>

#include "gui/client/screen/view/ImageBufferProcessor.h"

namespace klgui
{

// A local mouse event over the remote screen's view, as the window system
// reports it: its type (the window system's numbers), where it happened in
// the view (points, origin bottom-left), the modifier keys held, the
// button number of an "other" button and the scrolling deltas in lines.
struct LocalMouseEvent
{
    enum Type : int
    {
        LeftDown = 1,
        LeftUp = 2,
        RightDown = 3,
        RightUp = 4,
        Moved = 5,
        LeftDragged = 6,
        RightDragged = 7,
        ScrollWheel = 22,
        OtherDown = 25,
        OtherUp = 26,
        OtherDragged = 27,
    };
    int type = Moved;
    double x = 0;
    double y = 0;
    std::uint32_t modifierFlags = 0;
    int buttonNumber = 0;
    double scrollingDeltaX = 0;
    double scrollingDeltaY = 0;
    // Trackpads report precise deltas; a wheel's steps are enhanced for
    // partners that run Windows.
    bool hasPreciseScrollingDeltas = false;
};

// One local mouse event in the partner's terms: the button (0 none, 1 left,
// 2 middle, 3 right), whether it is pressed, the wheel delta and whether it
// is horizontal, and whether the event is forwarded at all. A plain value;
// any thread.
class MouseEventWrapper
{
public:
    // `frame`: the view's frame, in the same coordinates as the event (a
    // move outside it is not forwarded). `controlClickIsRightClick`: the
    // user's "CtrlLeftMouseMeansRightMouse".
    MouseEventWrapper(const LocalMouseEvent& event, const klui::ImageRect& frame,
                      bool controlClickIsRightClick);

    const LocalMouseEvent& GetEvent() const { return m_event; }
    bool IsPressed() const { return m_pressed; }
    void SetPressed(bool pressed) { m_pressed = pressed; }
    bool IsHorizontalWheel() const { return m_horizontalWheel; }
    bool SimulatesRightClick() const { return m_simulatesRightClick; }
    bool ShouldFire() const { return m_shouldFire; }
    unsigned GetButton() const { return m_button; }
    double GetWheelDelta() const { return m_wheelDelta; }

    // The point truncated to whole pixels.
    std::int32_t FormattedX() const { return static_cast<std::int32_t>(m_event.x); }
    std::int32_t FormattedY() const { return static_cast<std::int32_t>(m_event.y); }
    // The button's bit of the mouse command: 1 left, 16 middle, 2 right.
    int FormattedButton() const;
    // The delta x 10, truncated to 16 bits.
    std::int16_t FormattedWheelDelta() const;
    // For a partner that runs Windows (`enhance`): horizontal deltas turned
    // round, and a mouse wheel's small steps made into whole notches.
    std::int16_t FormattedWheelDeltaByEnhancingWheel(bool enhance) const;
    static std::int16_t EnhanceWheelDelta(std::int16_t delta);

private:
    LocalMouseEvent m_event;
    bool m_pressed = false;
    bool m_horizontalWheel = false;
    bool m_simulatesRightClick = false;
    bool m_shouldFire = true;
    unsigned m_button = 0;
    double m_wheelDelta = 0;
};

}  // namespace klgui
