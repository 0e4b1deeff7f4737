// What the system keeps of the main screen at each edge is off the main
// display's visible frame, the other displays keep theirs whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/application/desktop/Displays.h"
#include "platform/application/windows/HeadlessWindow.h"
#include "platform/application/windows/WindowStack.h"

namespace klplatform
{
namespace
{

std::string Describe(const WindowFrame& frame)
{
    return std::to_string(frame.x) + "," + std::to_string(frame.y) + " " +
           std::to_string(frame.width) + "x" + std::to_string(frame.height);
}

TEST(VisibleDisplayFramesTest, TheReservedEdgesAreOffTheMainDisplayOnly)
{
    const WindowFrame screen = MainScreenFrame();
    const WindowFrame second{screen.width, 0, 800, 600};
    SetOnlineDisplays({screen, second});
    // Whatever this test ends with, later tests find the default screen.
    struct Restore
    {
        ~Restore()
        {
            SetMainScreenReservedEdges({});
            SetOnlineDisplays({});
        }
    } restore;
    const struct
    {
        const char* what;
        ScreenEdges edges;
        // The main display's visible frame (origin bottom left).
        WindowFrame visible;
    } cases[] = {
        {"the menu bar along the top", ScreenEdges{}, {0, 0, screen.width, screen.height - 22}},
        {"a panel at the top, room for a window's bars at the bottom",
         ScreenEdges{27, 53, 0, 0},
         {0, 53, screen.width, screen.height - 80}},
        {"docks at the left and right",
         ScreenEdges{0, 0, 48, 10},
         {48, 0, screen.width - 58, screen.height}},
        {"edges below zero are none",
         ScreenEdges{-5, -5, -5, -5},
         {0, 0, screen.width, screen.height}},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        SetMainScreenReservedEdges(test.edges);
        EXPECT_EQ(Describe(MainScreenVisibleFrame()), Describe(test.visible));
        const std::vector<WindowFrame> frames = GetVisibleDisplayFrames();
        ASSERT_EQ(frames.size(), 2U);
        EXPECT_EQ(Describe(frames[0]), Describe(test.visible));
        EXPECT_EQ(Describe(frames[1]), Describe(second));
    }
}

}  // namespace
}  // namespace klplatform
