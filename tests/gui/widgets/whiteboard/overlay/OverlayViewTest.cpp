#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/widgets/whiteboard/overlay/KLWidgetWhiteboardOverlayView.h"

namespace whiteboard_overlay_view_test
{

using klgui::KLWidgetWhiteboardOverlayView;
using klgui::WhiteboardColor;
using klgui::WhiteboardFont;

const WhiteboardColor kRed = WhiteboardColor::FromHexRGB(0xFF0000);

// The keys of the shown monitor's shapes, in drawing order.
std::vector<std::string> OverlayKeys(const KLWidgetWhiteboardOverlayView& view)
{
    std::vector<std::string> keys;
    for (const std::string& line : view.DescribeShapes())
    {
        keys.push_back(line.substr(0, line.find(':')));
    }
    return keys;
}

TEST(OverlayViewTest, ShapesAreNumberedPerParticipantAndAnEndedTextTakesAKey)
{
    KLWidgetWhiteboardOverlayView view(100, 100);
    EXPECT_FALSE(view.AppendText(L"x", "7"));
    view.StartPath({1, 1}, 2, kRed, "7", false);
    view.EndPath({2, 2}, "7");
    view.StartText({5, 5}, WhiteboardFont{"", 12}, kRed, "7");
    EXPECT_TRUE(view.AppendText(L"hello", "7"));
    view.EndText("7");
    // Ending the text took 7-2 (no shape under it), so nothing appends.
    EXPECT_FALSE(view.AppendText(L"more", "7"));
    view.StartRectangle({0, 0}, 2, kRed, std::nullopt, "7");
    EXPECT_EQ(OverlayKeys(view), (std::vector<std::string>{"7-0", "7-1", "7-3"}));

    view.Clear();
    EXPECT_TRUE(view.DescribeShapes().empty());
    view.StartPath({1, 1}, 2, kRed, "7", false);
    EXPECT_EQ(OverlayKeys(view), (std::vector<std::string>{"7-0"}));
}

// Two participants draw at once: each one's segments go to its own open
// stroke, and the drawing order is that of the starts.
TEST(OverlayViewTest, OpenShapesAreKeptApartByParticipant)
{
    KLWidgetWhiteboardOverlayView view(100, 100);
    view.StartPath({0, 0}, 2, kRed, "A", false);
    view.StartPath({50, 50}, 5, kRed, "B", false);
    EXPECT_TRUE(view.AppendToPath({10, 0}, "A"));
    EXPECT_TRUE(view.AppendToPath({60, 50}, "B"));
    view.EndPath({20, 0}, "A");
    EXPECT_FALSE(view.AppendToPath({30, 0}, "A"));
    EXPECT_TRUE(view.AppendToPath({70, 50}, "B"));
    // A stroke does not grow a rectangle.
    view.StartRectangle({0, 0}, 2, kRed, std::nullopt, "C");
    EXPECT_FALSE(view.AppendToPath({1, 1}, "C"));

    const auto lines = view.DescribeShapes();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "A-0: stroke width 2 line #FF0000/0.8 fill none points 0,0 10,0 20,0");
    EXPECT_EQ(lines[1],
              "B-0: stroke width 5 line #FF0000/0.8 fill none points 50,50 60,50 70,50 (open)");
    EXPECT_EQ(lines[2].substr(0, 14), "C-0: rectangle");
}

TEST(OverlayViewTest, ARectangleChangesUntilItEnds)
{
    KLWidgetWhiteboardOverlayView view(100, 100);
    view.StartRectangle({10, 10}, 2, kRed, std::nullopt, "7");
    view.ChangeRectangle({20, 20}, {10, 10}, "7");
    view.ChangeRectangle({30, 50}, {10, 10}, "7");
    view.EndRectangle("7");
    const auto ended = view.DescribeShapes();
    view.EndRectangle("7");
    view.ChangeRectangle({90, 90}, {10, 10}, "7");
    EXPECT_EQ(view.DescribeShapes(), ended);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0],
              "7-0: rectangle width 2 line #FF0000/0.8 fill none points 10,10 10,50 30,50 30,10 "
              "closed");
}

TEST(OverlayViewTest, ShapesStayWithTheMonitorTheyWereStartedOn)
{
    KLWidgetWhiteboardOverlayView view(100, 100);
    view.StartPath({1, 1}, 2, kRed, "7", false);
    view.SetCurrentMonitor(1);
    EXPECT_TRUE(view.DescribeShapes().empty());
    view.StartPath({2, 2}, 2, kRed, "7", false);
    EXPECT_EQ(OverlayKeys(view), (std::vector<std::string>{"7-1"}));

    // Hidden and shown again: the state comes back whole.
    const auto state = view.GetState();
    KLWidgetWhiteboardOverlayView reopened(100, 100);
    reopened.SetState(state);
    reopened.SetCurrentMonitor(0);
    EXPECT_EQ(OverlayKeys(reopened), (std::vector<std::string>{"7-0"}));
    reopened.StartPath({3, 3}, 2, kRed, "7", false);
    EXPECT_EQ(OverlayKeys(reopened), (std::vector<std::string>{"7-0", "7-2"}));
}

TEST(OverlayViewTest, EndingTextInputClosesEveryTextOfEveryMonitor)
{
    KLWidgetWhiteboardOverlayView view(100, 100);
    view.StartText({5, 5}, WhiteboardFont{"", 12}, kRed, "A");
    view.SetCurrentMonitor(2);
    view.StartTextBubble({5, 5}, WhiteboardFont{"", 12}, kRed, "B");
    EXPECT_TRUE(view.AppendTextToBubble(L"hi", "B"));
    // A bubble takes no plain text, and a text no bubble text.
    EXPECT_FALSE(view.AppendText(L"hi", "B"));
    view.DeactivateTextInput();
    EXPECT_FALSE(view.AppendTextToBubble(L"again", "B"));
    view.SetCurrentMonitor(0);
    EXPECT_FALSE(view.AppendText(L"again", "A"));
}

}  // namespace whiteboard_overlay_view_test
