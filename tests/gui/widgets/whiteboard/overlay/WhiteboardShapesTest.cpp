#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include "gui/widgets/whiteboard/overlay/WhiteboardShapes.h"

namespace whiteboard_shapes_test
{

using klgui::WhiteboardBezierPath;
using klgui::WhiteboardColor;
using klgui::WhiteboardDrawingList;
using klgui::WhiteboardEllipse;
using klgui::WhiteboardPoint;
using klgui::WhiteboardPolygon;
using klgui::WhiteboardRectangle;
using klgui::WhiteboardTextBubble;
using klgui::WhiteboardTextRun;

TEST(WhiteboardShapesTest, ACopyKeepsTheAttributesButNoPathElements)
{
    WhiteboardRectangle rectangle;
    rectangle.lineColor = WhiteboardColor::FromHexRGB(0x112233);
    rectangle.fillColor = WhiteboardColor::FromHexRGB(0x445566).WithAlpha(0.5);
    rectangle.lineWidth = 15;
    rectangle.startPoint = {3, 4};
    rectangle.inverted = true;
    rectangle.SetChangeable(false);
    rectangle.MoveTo({1, 1});
    rectangle.LineTo({2, 2});
    rectangle.LineTo({3, 3});

    const auto copy = rectangle.Copy();
    ASSERT_TRUE(std::dynamic_pointer_cast<WhiteboardRectangle>(copy));
    EXPECT_TRUE(copy->GetPoints().empty());
    EXPECT_EQ(copy->lineColor, rectangle.lineColor);
    EXPECT_EQ(copy->fillColor, rectangle.fillColor);
    EXPECT_EQ(copy->lineWidth, 15);
    EXPECT_EQ(copy->startPoint, (WhiteboardPoint{3, 4}));
    EXPECT_TRUE(copy->inverted);
    EXPECT_FALSE(copy->IsChangeable());
}

// Each change replaces the rectangle by a copy with exactly one closed
// rectangle, however often it was dragged.
TEST(WhiteboardShapesTest, ARectangleGrowsAsOneClosedRectangleFromStartToSpan)
{
    WhiteboardRectangle first;
    first.lineWidth = 5;
    const auto grown = WhiteboardRectangle::RectangleWithRectangle(first, {10, 10}, {20, 20});
    const auto again = WhiteboardRectangle::RectangleWithRectangle(*grown, {10, 10}, {30, 50});
    const std::vector<WhiteboardPoint> expected = {{10, 10}, {10, 50}, {30, 50}, {30, 10}};
    EXPECT_EQ(again->GetPoints(), expected);
    EXPECT_TRUE(again->IsClosed());
    EXPECT_EQ(again->startPoint, (WhiteboardPoint{10, 10}));
    EXPECT_EQ(again->lineWidth, 5);
}

TEST(WhiteboardShapesTest, AnEllipseDraggedUpAndLeftHasANegativeRectangle)
{
    WhiteboardEllipse model;
    model.lineColor = WhiteboardColor::FromHexRGB(0xFF0000);
    model.inverted = true;
    model.SetChangeable(false);
    const auto ellipse = WhiteboardEllipse::EllipseWithEllipse(model, {50, 40}, {30, 10});
    EXPECT_EQ(ellipse->GetOvalRect().x, 50);
    EXPECT_EQ(ellipse->GetOvalRect().y, 40);
    EXPECT_EQ(ellipse->GetOvalRect().width, -20);
    EXPECT_EQ(ellipse->GetOvalRect().height, -30);
    EXPECT_EQ(ellipse->lineColor, model.lineColor);
    // Neither flag comes from the model.
    EXPECT_FALSE(ellipse->inverted);
    EXPECT_TRUE(ellipse->IsChangeable());
    // The oval lies within the rectangle's span, touching its sides.
    const auto bounds = ellipse->Bounds();
    EXPECT_NEAR(bounds.x, 30, 1e-9);
    EXPECT_NEAR(bounds.x + bounds.width, 50, 1e-9);
    EXPECT_NEAR(bounds.y, 10, 1e-9);
    EXPECT_NEAR(bounds.y + bounds.height, 40, 1e-9);
}

int CountPolygons(const WhiteboardDrawingList& list)
{
    int count = 0;
    for (const auto& item : list.items)
    {
        count += std::holds_alternative<WhiteboardPolygon>(item) ? 1 : 0;
    }
    return count;
}

// The bubble's tail points from the bubble's centre to its tip; a tip at
// the centre gives no direction, so the bubble is drawn as one without a
// tail (not with a tail of NaN points).
TEST(WhiteboardShapesTest, ABubbleHasATailUnlessItsTipIsItsCentre)
{
    WhiteboardTextBubble bubble({"", 12}, WhiteboardColor::FromHexRGB(0), {100, 100});
    bubble.SetString(L"hi");
    WhiteboardDrawingList untailed;
    bubble.DrawOnWhiteboard(untailed);
    EXPECT_EQ(CountPolygons(untailed), 1);

    bubble.endPoint = WhiteboardPoint{100, 100};
    EXPECT_EQ(bubble.PathForOutgrowthOfBubble(), nullptr);
    WhiteboardDrawingList centred;
    bubble.DrawOnWhiteboard(centred);
    EXPECT_EQ(CountPolygons(centred), 1);

    // Tip straight right of the centre: fx 1, fy 0, so the tail's base runs
    // vertically through the centre, k long either way.
    bubble.endPoint = WhiteboardPoint{300, 100};
    const auto tail = bubble.PathForOutgrowthOfBubble();
    ASSERT_TRUE(tail);
    const auto box = bubble.BubbleBoundingRect();
    const double k = 0.06 * (box.width + box.height) + 10;
    ASSERT_EQ(tail->GetPoints().size(), 3u);
    EXPECT_NEAR(tail->GetPoints()[0].x, 100, 1e-9);
    EXPECT_NEAR(tail->GetPoints()[0].y, 100 - k, 1e-9);
    EXPECT_EQ(tail->GetPoints()[1], (WhiteboardPoint{300, 100}));
    EXPECT_NEAR(tail->GetPoints()[2].y, 100 + k, 1e-9);
    EXPECT_TRUE(tail->IsClosed());
    WhiteboardDrawingList tailed;
    bubble.DrawOnWhiteboard(tailed);
    // The tail stroked, the bubble, the tail filled; then the text.
    EXPECT_EQ(CountPolygons(tailed), 3);
    EXPECT_TRUE(std::holds_alternative<WhiteboardTextRun>(tailed.items.back()));
}

TEST(WhiteboardShapesTest, TheBubbleIsTheTextsBoxGrownAroundItsCentre)
{
    WhiteboardTextBubble bubble({"Times", 12}, WhiteboardColor::FromHexRGB(0), {100, 50});
    bubble.SetString(L"abcd");
    const auto text = bubble.StringBoundingRect();
    EXPECT_DOUBLE_EQ(text.x + text.width / 2, 100);
    EXPECT_DOUBLE_EQ(text.y + text.height / 2, 50);
    const auto box = bubble.BubbleBoundingRect();
    EXPECT_DOUBLE_EQ(box.width, text.width * 1.3 + 40);
    EXPECT_DOUBLE_EQ(box.height, text.height * 1.5 + 40);
    EXPECT_DOUBLE_EQ(box.x + box.width / 2, 100);
    EXPECT_FALSE(bubble.GetBubblePath()->IsChangeable());
    EXPECT_EQ(bubble.GetBubblePath()->lineWidth, 5);
}

}  // namespace whiteboard_shapes_test
