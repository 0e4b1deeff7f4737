/*
 * Checks the drawn placeholder and border pictures by name, size and single pixels. A size without
 * pictures gives empty names and images whose GetPixels is null, and adding a border of such a
 * size returns the picture itself. Pixel positions count from the top left corner, and the colours
 * are compared exactly.
 */
#include "gui/contacts/pictures/AccountPictureImages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace klgui
{
namespace
{

// Both colours are 0xAARRGGBB with full alpha, as PixelAt returns them.
constexpr std::uint32_t kPictureOpaqueGrey = 0xFF8A93A0;
constexpr std::uint32_t kPictureOpaqueLightGrey = 0xFFE1E3E6;

TEST(AccountPictureImagesTest, OnlyTheFourPictureSizesHavePlaceholderAndBorder)
{
    for (const int size : {16, 64, 128, 256})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(AccountPicturePlaceholderName(size),
                  "buddy_info_contact_placeholder_" + std::to_string(size));
        EXPECT_EQ(AccountPictureBorderName(size),
                  "buddy_info_contact_placeholder_border_" + std::to_string(size));
        const klui::Image placeholder = AccountPicturePlaceholderForSize(size);
        // Null pixels mean no image, so the size checks below would say nothing without this.
        ASSERT_NE(placeholder.GetPixels(), nullptr);
        EXPECT_EQ(placeholder.GetSize(), (klui::ImageSize{double(size), double(size)}));
        EXPECT_EQ(placeholder.PixelWidth(), static_cast<std::uint32_t>(size));
        EXPECT_NE(AccountPictureBorderForSize(size).GetPixels(), nullptr);
        EXPECT_NE(BorderedAccountPicturePlaceholderForSize(size).GetPixels(), nullptr);
        // The catalogue has the same names for the desktop view.
        for (const std::string& name :
             {AccountPicturePlaceholderName(size), AccountPictureBorderName(size)})
        {
            // Only looks whether the file can be opened, starting from the resources folder set at
            // build time; the drawing in it is not compared.
            EXPECT_TRUE(std::ifstream(std::string(KL_SOURCE_RESOURCES_DIR) + "/../.." +
                                      "/platform/application/qt/pictures/account/" + name + ".svg")
                            .good())
                << name;
        }
    }
    // Near misses, sizes between and beyond the four, zero and a negative one: there is no
    // rounding to the nearest size.
    for (const int size : {0, 15, 20, 32, 100, 512, -64})
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(AccountPicturePlaceholderName(size), "");
        EXPECT_EQ(AccountPictureBorderName(size), "");
        EXPECT_EQ(AccountPicturePlaceholderForSize(size).GetPixels(), nullptr);
        EXPECT_EQ(AccountPictureBorderForSize(size).GetPixels(), nullptr);
        EXPECT_EQ(BorderedAccountPicturePlaceholderForSize(size).GetPixels(), nullptr);
    }
}

TEST(AccountPictureImagesTest, ThePlaceholderShowsAPersonAndTheBorderAFrame)
{
    const klui::Image placeholder = AccountPicturePlaceholderForSize(64);
    EXPECT_EQ(placeholder.PixelAt(32, 24), kPictureOpaqueGrey) << "head";
    EXPECT_EQ(placeholder.PixelAt(32, 60), kPictureOpaqueGrey) << "shoulders";
    EXPECT_EQ(placeholder.PixelAt(8, 32), kPictureOpaqueLightGrey) << "background";
    // The shift leaves only alpha; the colour of a fully transparent pixel does not matter.
    EXPECT_EQ(placeholder.PixelAt(0, 0) >> 24, 0u) << "rounded corner";

    const klui::Image border = AccountPictureBorderForSize(64);
    EXPECT_EQ(border.PixelAt(32, 1), kPictureOpaqueGrey);
    // One pixel in from the right edge, as the check before is one row down from the top.
    EXPECT_EQ(border.PixelAt(62, 32), kPictureOpaqueGrey);
    EXPECT_EQ(border.PixelAt(32, 32), 0u) << "the picture shows through";

    // At two pixels a point the placeholder has twice the pixels.
    const klui::Image sharp = AccountPicturePlaceholderForSize(64, 2);
    EXPECT_EQ(sharp.PixelWidth(), 128u);
    EXPECT_EQ(sharp.GetSize().width, 64);
    EXPECT_EQ(sharp.PixelAt(64, 48), kPictureOpaqueGrey);
}

TEST(AccountPictureImagesTest, AddingTheBorderLaysTheFrameOverThePicture)
{
    const klui::Image red = klui::ImageWithColor({1, 0, 0, 1}, {64, 64});
    const klui::Image bordered = ImageByAddingAccountPictureBorderForSize(red, 64);
    ASSERT_NE(bordered.GetPixels(), nullptr);
    // The frame is drawn into a new image, so the caller's picture can still be used without a
    // border.
    EXPECT_FALSE(bordered.IsSameImage(red));
    EXPECT_EQ(bordered.GetSize(), (klui::ImageSize{64, 64}));
    EXPECT_EQ(bordered.PixelAt(32, 1), kPictureOpaqueGrey);
    EXPECT_EQ(bordered.PixelAt(32, 32), 0xFFFF0000u);
    EXPECT_EQ(red.PixelAt(32, 1), 0xFFFF0000u) << "the picture itself is unchanged";
    // No border of that size: the picture as it is.
    EXPECT_TRUE(ImageByAddingAccountPictureBorderForSize(red, 40).IsSameImage(red));
    // A picture without pixels stays empty; the result is not a frame around nothing.
    EXPECT_EQ(ImageByAddingAccountPictureBorderForSize(klui::Image(), 64).GetPixels(), nullptr);
}

}  // namespace
}  // namespace klgui
