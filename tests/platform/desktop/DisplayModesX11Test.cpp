#include "platform/desktop/DisplayModesX11.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace klplatform
{
namespace
{

// The root window's size as a client that connects now sees it.
std::pair<unsigned, unsigned> RootSize()
{
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    if (display == nullptr)
    {
        return {0, 0};
    }
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                 &depth);
    XCloseDisplay(display);
    return {width, height};
}

std::vector<std::string> Sizes(const std::vector<DisplayMode>& modes)
{
    std::vector<std::string> sizes;
    for (const DisplayMode& mode : modes)
    {
        sizes.push_back(std::to_string(mode.width) + "x" + std::to_string(mode.height));
    }
    return sizes;
}

bool Lists(const std::vector<std::string>& sizes, const std::string& size)
{
    return std::find(sizes.begin(), sizes.end(), size) != sizes.end();
}

// Xvfb drives its screen at one size: there is nothing to choose, and a
// size it lacks is refused with the screen as it was.
TEST(DisplayModesX11Test, AServerOfOneSizeOffersNothingToChange)
{
    const std::pair<unsigned, unsigned> before = RootSize();
    DisplayModesX11 modes(std::getenv("DISPLAY"));
    EXPECT_TRUE(modes.Modes().empty());
    EXPECT_FALSE(modes.Change(800, 600));
    EXPECT_EQ(before, RootSize());
}

// Xorg's dummy driver offers a monitor's sizes (run under
// run_under_xorg_dummy.py): a change drives the output and the root at
// the size chosen, an unknown size changes nothing, and the end of the
// object (the session) brings back the size from before the first change.
TEST(DisplayModesOnAModeSettingServerTest, AChosenSizeDrivesTheScreenUntilTheEnd)
{
    ASSERT_EQ(std::make_pair(1280u, 1024u), RootSize());
    {
        DisplayModesX11 modes(std::getenv("DISPLAY"));
        const std::vector<std::string> sizes = Sizes(modes.Modes());
        ASSERT_FALSE(sizes.empty());
        EXPECT_EQ("1280x1024", sizes.front());
        EXPECT_TRUE(Lists(sizes, "1024x768")) << ::testing::PrintToString(sizes);
        EXPECT_TRUE(Lists(sizes, "800x600")) << ::testing::PrintToString(sizes);
        for (const DisplayMode& mode : modes.Modes())
        {
            EXPECT_GT(mode.refresh, 0u) << mode.width << "x" << mode.height;
        }

        struct Step
        {
            unsigned width;
            unsigned height;
            bool taken;
            std::pair<unsigned, unsigned> root;
        };
        const Step steps[] = {
            {1024, 768, true, {1024, 768}}, {999, 999, false, {1024, 768}},
            {800, 600, true, {800, 600}},   {1280, 1024, true, {1280, 1024}},
            {1024, 768, true, {1024, 768}},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
            EXPECT_EQ(step.taken, modes.Change(step.width, step.height));
            EXPECT_EQ(step.root, RootSize());
            ASSERT_TRUE(modes.Current());
            EXPECT_EQ(step.root.first, modes.Current()->width);
        }
    }
    EXPECT_EQ(std::make_pair(1280u, 1024u), RootSize());
}

// A size that the person at the display (here xrandr) chose after the
// partner's change stays when the session ends.
TEST(DisplayModesOnAModeSettingServerTest, ASizeChosenAtTheDisplayStaysAtTheEnd)
{
    ASSERT_EQ(std::make_pair(1280u, 1024u), RootSize());
    {
        DisplayModesX11 modes(std::getenv("DISPLAY"));
        ASSERT_TRUE(modes.Change(1024, 768));
        ASSERT_EQ(std::system("xrandr -s 800x600"), 0);
        EXPECT_EQ(std::make_pair(800u, 600u), RootSize());
    }
    EXPECT_EQ(std::make_pair(800u, 600u), RootSize());
    ASSERT_EQ(std::system("xrandr -s 1280x1024"), 0);
}

}  // namespace
}  // namespace klplatform
