#include "platform/application/windows/WindowPicture.h"

#include <gtest/gtest.h>

#include <string>

namespace klplatform
{
namespace
{

std::string Text(const PictureRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " +
           std::to_string(rect.width) + "x" + std::to_string(rect.height);
}

// Where the picture is shown: the remote-control window's own figures (a
// 1920 x 1080 screen into 1440 x 850 at 0.75, 1440 x 810), a smaller
// screen never enlarged, actual pixels from the corner whatever the area.
TEST(PictureFitTest, ScaledKeepsTheAspectNeverEnlargesAndCentresTheRest)
{
    struct Case
    {
        int width, height, areaWidth, areaHeight;
        bool scaled;
        double scale;
        const char* shown;
    };
    const Case cases[] = {
        {1920, 1080, 1440, 850, true, 0.75, "0,20 1440x810"},
        {1920, 1080, 1500, 810, true, 0.75, "30,0 1440x810"},
        {800, 600, 1440, 850, true, 1.0, "320,125 800x600"},
        {320, 200, 200, 100, true, 0.5, "20,0 160x100"},
        {1920, 1080, 1440, 850, false, 1.0, "0,0 1920x1080"},
        {800, 600, 0, 0, true, 0.0, "0,0 0x0"},
        {0, 600, 1440, 850, true, 1.0, "0,0 0x0"},
    };
    for (const Case& c : cases)
    {
        const PictureFit fit(c.width, c.height, c.areaWidth, c.areaHeight, c.scaled);
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) +
                                 " into " + std::to_string(c.areaWidth) + "x" +
                                 std::to_string(c.areaHeight) + (c.scaled ? " scaled" : "");
        EXPECT_DOUBLE_EQ(fit.GetScale(), c.scale) << name;
        EXPECT_EQ(Text(fit.GetShown()), c.shown) << name;
    }
}

// A point of the scaled view is the picture's pixel under it, as a click
// of the model reaches the session: the distance from the shown corner
// times the picture's size over the shown size, rounded down; the letterbox
// and points past the edge are no pixel.
TEST(PictureFitTest, PointsMapBackThroughTheScaleAndTheLetterbox)
{
    const PictureFit fit(1920, 1080, 1440, 850, true);
    struct Case
    {
        double x, y;
        bool inside;
        int pictureX, pictureY;
    };
    const Case cases[] = {
        {0, 20, true, 0, 0},      {720, 425, true, 960, 540},
        {1.4, 21.4, true, 1, 1},  {1439.9, 829.9, true, 1919, 1079},
        {720, 19.5, false, 0, 0}, {720, 830, false, 0, 0},
        {1440, 425, false, 0, 0}, {-0.1, 425, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int x = -1;
        int y = -1;
        EXPECT_EQ(fit.ToPicture(c.x, c.y, x, y), c.inside) << c.x << "," << c.y;
        if (c.inside)
        {
            EXPECT_EQ(x, c.pictureX) << c.x << "," << c.y;
            EXPECT_EQ(y, c.pictureY) << c.x << "," << c.y;
        }
    }
    // At actual pixels a point is its pixel.
    int x = 0;
    int y = 0;
    ASSERT_TRUE(PictureFit(1920, 1080, 100, 100, false).ToPicture(1900.5, 1000, x, y));
    EXPECT_EQ(x, 1900);
    EXPECT_EQ(y, 1000);
}

// A changed rectangle repaints the whole pixels of the view it touches and
// no more.
TEST(PictureFitTest, AChangedRectangleCoversItsScaledArea)
{
    const PictureFit scaled(1920, 1080, 1440, 850, true);
    EXPECT_EQ(Text(scaled.ToArea({64, 64, 64, 64})), "48,68 48x48");
    EXPECT_EQ(Text(scaled.ToArea({1, 1, 1, 1})), "0,20 2x2");
    EXPECT_EQ(Text(scaled.ToArea({0, 0, 1920, 1080})), "0,20 1440x810");
    EXPECT_EQ(Text(scaled.ToArea({1900, 1070, 100, 100})), "1425,822 15x8");
    EXPECT_EQ(Text(scaled.ToArea({10, 10, 0, 5})), "0,0 0x0");
    const PictureFit actual(1920, 1080, 200, 200, false);
    EXPECT_EQ(Text(actual.ToArea({1900, 1000, 64, 64})), "1900,1000 20x64");
}

}  // namespace
}  // namespace klplatform
