#include <gtest/gtest.h>

#include <cstdint>

#include "gui/client/screen/view/MouseEventWrapper.h"
#include "platform/application/windows/input/ModifierKeys.h"

namespace klgui
{
namespace
{

LocalMouseEvent Event(int type, double x = 5, double y = 5)
{
    LocalMouseEvent event;
    event.type = type;
    event.x = x;
    event.y = y;
    return event;
}

LocalMouseEvent Scroll(double dx, double dy, bool precise)
{
    LocalMouseEvent event = Event(LocalMouseEvent::ScrollWheel);
    event.scrollingDeltaX = dx;
    event.scrollingDeltaY = dy;
    event.hasPreciseScrollingDeltas = precise;
    return event;
}

const klui::ImageRect kFrame{0, 0, 100, 50};

TEST(MouseEventWrapperTest, EventsBecomeThePartnersButtonsAndWheel)
{
    LocalMouseEvent middle = Event(LocalMouseEvent::OtherDown);
    middle.buttonNumber = 2;
    LocalMouseEvent fourth = Event(LocalMouseEvent::OtherDown);
    fourth.buttonNumber = 3;
    LocalMouseEvent controlClick = Event(LocalMouseEvent::LeftDown);
    controlClick.modifierFlags = klplatform::kControlKeyFlag;
    struct Case
    {
        const char* name;
        LocalMouseEvent event;
        bool controlClickIsRightClick;
        bool fires;
        int button;
        bool pressed;
        bool enhance;
        std::int16_t wheel;
        bool horizontal;
    };
    const Case cases[] = {
        {"a move inside the view", Event(LocalMouseEvent::Moved, 99, 49), false, true, 0, false,
         false, 0, false},
        {"a move outside it", Event(LocalMouseEvent::Moved, 100, 10), false, false, 0, false, false,
         0, false},
        {"left drag", Event(LocalMouseEvent::LeftDragged), false, true, 1, true, false, 0, false},
        {"right up", Event(LocalMouseEvent::RightUp), false, true, 2, false, false, 0, false},
        {"middle down", middle, false, true, 16, true, false, 0, false},
        {"the fourth button is a plain event", fourth, false, true, 0, false, false, 0, false},
        {"control-click without the setting", controlClick, false, true, 1, true, false, 0, false},
        {"control-click with it", controlClick, true, true, 2, true, false, 0, false},
        {"a scroll of nothing", Scroll(0, 0, false), false, false, 0, false, true, 0, false},
        {"trackpad -0.3 to Windows", Scroll(0, -0.3, true), false, true, 0, false, true, -3, false},
        {"wheel -0.3 to Windows", Scroll(0, -0.3, false), false, true, 0, false, true, -200, false},
        {"wheel -0.3 elsewhere", Scroll(0, -0.3, false), false, true, 0, false, false, -3, false},
        {"horizontal 1.0 to Windows", Scroll(1.0, 0, false), false, true, 0, false, true, -10,
         true},
        {"horizontal 1.0 elsewhere", Scroll(1.0, 0, false), false, true, 0, false, false, 10, true},
        {"a mixed scroll keeps the horizontal flag", Scroll(1.0, 2.0, false), false, true, 0, false,
         false, 20, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MouseEventWrapper wrapper(c.event, kFrame, c.controlClickIsRightClick);
        EXPECT_EQ(wrapper.ShouldFire(), c.fires);
        EXPECT_EQ(wrapper.FormattedButton(), c.button);
        EXPECT_EQ(wrapper.IsPressed(), c.pressed);
        EXPECT_EQ(wrapper.FormattedWheelDeltaByEnhancingWheel(c.enhance), c.wheel);
        EXPECT_EQ(wrapper.IsHorizontalWheel(), c.horizontal);
        EXPECT_EQ(wrapper.SimulatesRightClick(),
                  c.controlClickIsRightClick && c.event.type == LocalMouseEvent::LeftDown);
    }
}

TEST(MouseEventWrapperTest, OnlySmallStepsAreEnhanced)
{
    struct Case
    {
        std::int16_t in;
        std::int16_t out;
    };
    for (const Case c : {Case{-9, -200}, Case{-1, -200}, Case{0, 0}, Case{1, 200}, Case{9, 200},
                         Case{10, 10}, Case{-10, -10}, Case{-32768, -32768}})
    {
        EXPECT_EQ(MouseEventWrapper::EnhanceWheelDelta(c.in), c.out) << c.in;
    }
}

}  // namespace
}  // namespace klgui
