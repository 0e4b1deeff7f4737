// Where a popover hangs from its anchor: below it, and inside the visible
// frame of the anchor's screen at every edge.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/mainwindow/controls/toolbar/PopoverPlacement.h"

namespace klgui
{
namespace
{

using klplatform::WindowFrame;

std::string Describe(const WindowFrame& frame)
{
    std::ostringstream text;
    text << frame.x << "," << frame.y << " " << frame.width << "x" << frame.height;
    return text.str();
}

bool Inside(const WindowFrame& frame, const WindowFrame& screen)
{
    return frame.x >= screen.x && frame.y >= screen.y &&
           frame.x + frame.width <= screen.x + screen.width &&
           frame.y + frame.height <= screen.y + screen.height;
}

// The main screen without its menu bar, and a second one to its right,
// set 100 points higher.
const WindowFrame kMain{0, 0, 1440, 878};
const WindowFrame kSecond{1440, 100, 1024, 768};

TEST(PopoverPlacementTest, APopoverHangsBelowItsAnchorInsideTheScreenAtEveryEdge)
{
    struct Case
    {
        const char* what;
        WindowFrame anchor;
        double width;
        double height;
        WindowFrame placed;
        // The screen it ends inside; null when it is larger than any.
        const WindowFrame* screen;
    };
    const std::vector<Case> cases = {
        {"in the middle", {700, 500, 40, 24}, 200, 120, {620, 380, 200, 120}, &kMain},
        {"at the left edge", {0, 500, 40, 24}, 200, 120, {0, 380, 200, 120}, &kMain},
        {"at the right edge", {1400, 500, 40, 24}, 200, 120, {1240, 380, 200, 120}, &kMain},
        {"at the bottom edge: above the anchor",
         {700, 60, 40, 24},
         200,
         120,
         {620, 84, 200, 120},
         &kMain},
        {"at the bottom edge, too tall for above",
         {700, 60, 40, 24},
         200,
         800,
         {620, 0, 200, 800},
         &kMain},
        {"at the top, in the menu bar", {700, 880, 40, 20}, 200, 120, {620, 758, 200, 120}, &kMain},
        {"in the bottom right corner", {1420, 10, 20, 20}, 200, 120, {1240, 30, 200, 120}, &kMain},
        {"at the second screen's right edge",
         {2440, 400, 40, 24},
         200,
         120,
         {2264, 280, 200, 120},
         &kSecond},
        {"at the second screen's bottom edge",
         {1900, 110, 40, 24},
         200,
         120,
         {1820, 134, 200, 120},
         &kSecond},
        {"across the screens' border: on the screen under its middle",
         {1420, 500, 40, 24},
         200,
         120,
         {1440, 380, 200, 120},
         &kSecond},
        {"below every screen: the nearest one",
         {700, -300, 40, 24},
         200,
         120,
         {620, 0, 200, 120},
         &kMain},
        {"larger than the screen: its top left on it",
         {700, 500, 40, 24},
         1600,
         1000,
         {0, -122, 1600, 1000},
         nullptr},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        const WindowFrame placed =
            PlacePopover(test.anchor, test.width, test.height, {kMain, kSecond});
        EXPECT_EQ(Describe(placed), Describe(test.placed));
        if (test.screen)
        {
            EXPECT_TRUE(Inside(placed, *test.screen)) << Describe(placed);
        }
    }
    // Without a screen to keep it inside, it hangs below its anchor.
    EXPECT_EQ(Describe(PlacePopover({1400, 10, 40, 24}, 200, 120, {})),
              Describe({1320, -110, 200, 120}));
}

}  // namespace
}  // namespace klgui
