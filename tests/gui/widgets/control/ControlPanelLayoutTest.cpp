#include "gui/widgets/control/ControlPanelLayout.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kltest
{
namespace
{

using klgui::controlpanel::StackBoxes;
using klgui::controlpanel::StackedBox;
using klplatform::WindowFrame;

// Frames compare as the window layer's frames.
std::optional<WindowFrame> Frame(double x, double y, double width, double height)
{
    return WindowFrame{x, y, width, height};
}

// A group hangs from the area's top or stands on its bottom; boxes that are
// not laid out take no room, and sizes round up to whole points.
TEST(ControlPanelLayoutTest, GroupsStackFromTheirEdgeSkippingBoxesOutOfTheStack)
{
    const std::vector<StackedBox> group = {{true, 255, 40.2}, {false, 255, 500}, {true, 254.5, 27}};

    const auto topDown = StackBoxes(group, 200, false);
    EXPECT_EQ(topDown.height, 41 + 27);
    EXPECT_EQ(topDown.frames, (std::vector<std::optional<WindowFrame>>{
                                  Frame(0, 159, 255, 41), std::nullopt, Frame(0, 132, 255, 27)}));

    const auto bottomUp = StackBoxes(group, 200, true);
    EXPECT_EQ(bottomUp.height, 41 + 27);
    EXPECT_EQ(bottomUp.frames, (std::vector<std::optional<WindowFrame>>{
                                   Frame(0, 27, 255, 41), std::nullopt, Frame(0, 0, 255, 27)}));
}

// Among boxes expanded at the same earliest time the last one goes; boxes
// without a date (collapsed, hidden, undocked) never do.
TEST(ControlPanelLayoutTest, CollapsesTheLastOfTheBoxesExpandedEarliest)
{
    using Dates = std::vector<std::optional<int>>;
    struct Case
    {
        const char* name;
        Dates dates;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"none expanded", {std::nullopt, std::nullopt}, std::nullopt},
        {"one oldest", {5, 3, 4}, 1},
        {"tie goes to the last", {3, 7, 3, std::nullopt}, 2},
        {"undated ignored", {std::nullopt, 9}, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(klgui::controlpanel::LastOfEarliestExpanded(c.dates), c.expected);
    }
}

// A window belongs to the screen it overlaps most; one on no screen to the
// first.
TEST(ControlPanelLayoutTest, WindowBelongsToTheScreenItOverlapsMost)
{
    const std::vector<WindowFrame> screens = {{0, 0, 1440, 878}, {1440, 0, 1920, 1080}};
    EXPECT_EQ(klgui::controlpanel::ScreenOfFrame({1300, 100, 281, 300}, screens), 1u);
    EXPECT_EQ(klgui::controlpanel::ScreenOfFrame({1200, 100, 281, 300}, screens), 0u);
    EXPECT_EQ(klgui::controlpanel::ScreenOfFrame({-900, 100, 281, 300}, screens), 0u);
    EXPECT_EQ(klgui::controlpanel::ScreenOfFrame({0, 0, 1, 1}, {}), std::nullopt);
}

}  // namespace
}  // namespace kltest
