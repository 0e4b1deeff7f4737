#include "app/ui/Images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "codec/bitmap/CBitmapBuffer.h"
#include "platform/application/windows/views/ViewDescription.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klui
{
namespace
{

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// An image of `size` points at one pixel per point (truncated) whose pixel
// in column x, row y from the top is `paint(x, y)`.
Image Painted(ImageSize size,
              const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& paint)
{
    Image image = Image::Transparent(size);
    for (std::uint32_t y = 0; y < image.PixelHeight(); ++y)
    {
        for (std::uint32_t x = 0; x < image.PixelWidth(); ++x)
        {
            image.SetPixelAt(x, y, paint(x, y));
        }
    }
    return image;
}

Image Filled(ImageSize size, std::uint32_t pixel)
{
    return Painted(size, [pixel](std::uint32_t, std::uint32_t) { return pixel; });
}

// Whether the channels of two pixels differ by at most `tolerance`.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 2)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > tolerance)
        {
            return false;
        }
    }
    return true;
}

TEST(ImagesTest, ResultSizesInPointsAndPixels)
{
    struct Case
    {
        const char* what;
        std::function<Image()> make;
        ImageSize size;
        std::uint32_t pixelWidth;
        std::uint32_t pixelHeight;
    };
    const Case cases[] = {
        {"tint of 10.4 x 10.6",
         [] {
             return TintedImageWithColor(Filled({10.4, 10.6}, kWhite), ImageColor{1, 0, 0, 1});
         },
         {11, 11},
         11,
         11},
        {"longest side 64 of 200 x 100",
         [] {
             return ImageResizedToMaxSidelength(Filled({200, 100}, kRed), 64);
         },
         {64, 32},
         64,
         32},
        {"longest side 64 of 32 x 16, scaled up",
         [] {
             return ImageResizedToMaxSidelength(Filled({32, 16}, kRed), 64);
         },
         {64, 32},
         64,
         32},
        {"square 64 of 200 x 100",
         [] {
             return SquaredImageResizedToMaxSidelength(Filled({200, 100}, kRed), 64);
         },
         {64, 64},
         64,
         64},
        {"square 64 of 40 x 30, never scaled up",
         [] {
             return SquaredImageResizedToMaxSidelength(Filled({40, 30}, kRed), 64);
         },
         {30, 30},
         30,
         30},
        {"square 64 of 32 x 32, scaled up",
         [] {
             return SquaredImageResizedToMaxSidelength(Filled({32, 32}, kRed), 64);
         },
         {64, 64},
         64,
         64},
        {"scale 2",
         [] {
             return ImageResizedToSize(Filled({20, 10}, kRed), {50, 40}, {}, 2);
         },
         {50, 40},
         100,
         80},
        {"size 30 x 20",
         [] {
             return ImageResizedToSize(Filled({20, 10}, kRed), {30, 20});
         },
         {30, 20},
         30,
         20},
        {"plain colour",
         [] {
             return ImageWithColor({0, 0, 1, 1}, {7, 3});
         },
         {7, 3},
         7,
         3},
        {"border",
         [] {
             return ImageWithBorderImage(Filled({4, 4}, kRed), Filled({20, 24}, 0));
         },
         {20, 24},
         20,
         24},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        const Image image = each.make();
        EXPECT_EQ(image.GetSize(), each.size);
        EXPECT_EQ(image.PixelWidth(), each.pixelWidth);
        EXPECT_EQ(image.PixelHeight(), each.pixelHeight);
    }
}

TEST(ImagesTest, ResizingToTheOwnOrTheZeroSizeGivesTheImageItself)
{
    const Image image = Filled({20, 10}, kRed);
    EXPECT_TRUE(ImageResizedToSize(image, {20, 10}).IsSameImage(image));
    EXPECT_TRUE(ImageResizedToSize(image, {0, 0}).IsSameImage(image));
    EXPECT_FALSE(ImageResizedToSize(image, {20, 11}).IsSameImage(image));

    const Image copy = TintedImageWithColor(image, std::nullopt);
    EXPECT_FALSE(copy.IsSameImage(image));
    EXPECT_EQ(copy.GetSize(), image.GetSize());
    EXPECT_EQ(copy.PixelAt(3, 4), kRed);
}

TEST(ImagesTest, TintMultipliesAndShowsTheColourWhereTheImageIsTransparent)
{
    const Image grey = Painted(
        {2, 1}, [](std::uint32_t x, std::uint32_t) { return x == 0 ? 0xFF808080u : 0x00000000u; });
    const Image tinted = TintedImageWithColor(grey, ImageColor{0.5, 1, 0, 1});
    EXPECT_TRUE(Near(tinted.PixelAt(0, 0), 0xFF408000u)) << std::hex << tinted.PixelAt(0, 0);
    EXPECT_TRUE(Near(tinted.PixelAt(1, 0), 0xFF80FF00u)) << std::hex << tinted.PixelAt(1, 0);
    // The column added by the rounding outward shows the colour too.
    const Image grown = TintedImageWithColor(Filled({1.5, 1}, kWhite), ImageColor{0, 0, 1, 1});
    EXPECT_EQ(grown.PixelWidth(), 2u);
    EXPECT_TRUE(Near(grown.PixelAt(0, 0), kBlue));
    EXPECT_TRUE(Near(grown.PixelAt(1, 0), kBlue));
}

TEST(ImagesTest, SquaringCropsTheCentredSquare)
{
    // Red and blue quarters on both sides of a green middle.
    const Image image = Painted({200, 100}, [](std::uint32_t x, std::uint32_t)
                                { return x < 50 ? kRed : (x < 150 ? kGreen : kBlue); });
    const Image square = SquaredImageResizedToMaxSidelength(image, 64);
    for (const auto& [x, y] :
         {std::pair<std::uint32_t, std::uint32_t>{0, 0}, {63, 63}, {0, 63}, {32, 32}})
    {
        EXPECT_TRUE(Near(square.PixelAt(x, y), kGreen)) << x << "," << y;
    }
}

TEST(ImagesTest, BorderMaskAndOverlayPlaceTheirParts)
{
    // The picture 2 points from the left and 5 from the bottom of the border.
    const Image framed = ImageWithBorderImage(Filled({4, 4}, kRed), Filled({20, 20}, 0));
    EXPECT_EQ(framed.PixelAt(2, 14), kRed);
    EXPECT_EQ(framed.PixelAt(5, 11), kRed);
    EXPECT_EQ(framed.PixelAt(1, 14), 0u);
    EXPECT_EQ(framed.PixelAt(2, 15), 0u);
    EXPECT_EQ(framed.PixelAt(6, 11), 0u);
    EXPECT_EQ(framed.PixelAt(5, 10), 0u);

    // The picture shows only where the mask is opaque.
    const Image mask =
        Painted({10, 10}, [](std::uint32_t x, std::uint32_t) { return x < 5 ? kWhite : 0u; });
    const Image masked = ImageWithImageMask(Filled({10, 10}, kBlue), mask);
    EXPECT_EQ(masked.PixelAt(4, 3), kBlue);
    EXPECT_EQ(masked.PixelAt(5, 3) >> 24, 0u);

    Image picture = Filled({30, 30}, kRed);
    const Image overlay =
        Painted({40, 20}, [](std::uint32_t x, std::uint32_t) { return x < 20 ? kGreen : 0u; });
    const Image combined = ImageWithOverlayImage(picture, overlay);
    EXPECT_EQ(picture.GetSize(), (ImageSize{40, 20})) << "the picture takes the overlay's size";
    EXPECT_EQ(combined.GetSize(), (ImageSize{40, 20}));
    EXPECT_EQ(combined.PixelAt(5, 5), kGreen);
    EXPECT_TRUE(Near(combined.PixelAt(30, 10), kRed)) << std::hex << combined.PixelAt(30, 10);
}

// Pillow reads the written files and scales the same source with its own
// Lanczos filter; the pictures agree within a small tolerance.
TEST(ImagesTest, ProcessedImagesAsPillowReadsThem)
{
    if (!kltest::PythonAvailable() || !kltest::RunPython("import PIL"))
    {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    const Image source =
        Painted({200, 100}, [](std::uint32_t x, std::uint32_t y)
                { return 0xFF000080u | (x * 255 / 199) << 16 | (y * 255 / 99) << 8; });
    kltest::TempDir dir;
    ASSERT_TRUE(WriteImageAsPng(source, dir.File("source.png")));
    ASSERT_TRUE(WriteImageAsPng(ImageResizedToMaxSidelength(source, 64), dir.File("side.png")));
    ASSERT_TRUE(
        WriteImageAsPng(SquaredImageResizedToMaxSidelength(source, 64), dir.File("square.png")));
    ASSERT_TRUE(
        WriteImageAsPng(ImageResizedToSize(source, {50, 25}, {}, 2), dir.File("double.png")));
    const auto answer = kltest::RunPython(
        "import sys\n"
        "from PIL import Image, ImageChops, ImageStat\n"
        "folder = sys.argv[1]\n"
        "source = Image.open(folder + '/source.png').convert('RGB')\n"
        "expected = {\n"
        "  'side': source.resize((64, 32), Image.LANCZOS),\n"
        "  'square': source.crop((50, 0, 150, 100)).resize((64, 64), Image.LANCZOS),\n"
        "  'double': source.resize((100, 50), Image.LANCZOS),\n"
        "}\n"
        "for name, theirs in expected.items():\n"
        "  ours = Image.open(folder + '/' + name + '.png').convert('RGB')\n"
        "  difference = ImageStat.Stat(ImageChops.difference(ours, theirs))\n"
        "  print(name, ours.size[0], ours.size[1], max(difference.mean))\n",
        {dir.Path()});
    ASSERT_TRUE(answer.has_value());
    std::istringstream lines(*answer);
    for (const auto& [name, width, height] : {std::tuple<std::string, int, int>{"side", 64, 32},
                                              {"square", 64, 64},
                                              {"double", 100, 50}})
    {
        std::string readName;
        int readWidth = 0;
        int readHeight = 0;
        double meanDifference = 0;
        ASSERT_TRUE(lines >> readName >> readWidth >> readHeight >> meanDifference) << *answer;
        SCOPED_TRACE(name);
        EXPECT_EQ(readName, name);
        EXPECT_EQ(readWidth, width);
        EXPECT_EQ(readHeight, height);
        EXPECT_LT(meanDifference, 2.0) << "mean difference per channel, of 255";
    }
}

TEST(ImagesTest, GreyShadesFollowTheColourControlsAndTheOpacity)
{
    struct Case
    {
        const char* what;
        std::uint32_t pixel;
        double alpha;
        double saturation;
        double brightness;
        double contrast;
        std::uint32_t expected;
    };
    // 0x808080 has the luminance 0.502, whose shade is 0.376 (96 of 255).
    const Case cases[] = {
        {"no controls", 0xFF808080u, 1, 1, 0, 1, 0xFF606060u},
        {"white is light grey", kWhite, 1, 1, 0, 1, 0xFFBFBFBFu},
        {"a grey has nothing to desaturate", 0xFF808080u, 1, 0, 0, 1, 0xFF606060u},
        {"brightness is added", 0xFF808080u, 1, 1, -0.2, 1, 0xFF2D2D2Du},
        {"contrast about the middle", 0xFF808080u, 1, 1, 0, 2, 0xFF414141u},
        {"brightness before contrast", kWhite, 1, 1, -0.25, 2, 0xFF808080u},
        {"half opacity", 0xFF808080u, 0.5, 1, 0, 1, 0x80606060u},
        {"the image's alpha stays under the opacity", 0x80808080u, 0.5, 1, 0, 1, 0x40606060u},
    };
    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.what);
        const Image grey = GrayscaleImage(Filled({3, 2}, each.pixel), each.alpha, each.saturation,
                                          each.brightness, each.contrast);
        EXPECT_EQ(grey.GetSize(), (ImageSize{3, 2}));
        EXPECT_TRUE(Near(grey.PixelAt(2, 1), each.expected, 1))
            << std::hex << grey.PixelAt(2, 1) << " for " << each.expected;
    }
}

TEST(ImagesTest, ALayerBitmapHoldsPremultipliedPixelsInBlueGreenRedAlphaOrder)
{
    const Image image = Painted({10.7, 5.2}, [](std::uint32_t x, std::uint32_t)
                                { return x < 5 ? 0x80FF0000u : 0xFF00FF00u; });
    const auto bitmap = CreateBitmapFromImage(image);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 10u) << "the size truncated to whole pixels";
    EXPECT_EQ(bitmap->GetHeight(), 5u);
    const auto bytesAt = [&](std::uint32_t x, std::uint32_t y)
    {
        std::uint8_t bytes[4];
        std::memcpy(bytes, bitmap->Pixel32(x, y), 4);
        return std::tuple<int, int, int, int>{bytes[0], bytes[1], bytes[2], bytes[3]};
    };
    EXPECT_EQ(bytesAt(1, 1), (std::tuple<int, int, int, int>{0, 0, 128, 128}));
    EXPECT_EQ(bytesAt(8, 4), (std::tuple<int, int, int, int>{0, 255, 0, 255}));
    // The image itself is not changed.
    EXPECT_EQ(image.PixelAt(1, 1), 0x80FF0000u);

    EXPECT_EQ(CreateBitmapFromImage(Image()), nullptr);
    EXPECT_EQ(CreateBitmapFromImage(Filled({0.5, 8}, kRed)), nullptr);
}

TEST(ImagesTest, ACapturedViewLiesOnTheWindowBackgroundInALightGreyFrame)
{
    auto red = std::make_shared<klplatform::PicturePixels>();
    red->width = 2;
    red->height = 2;
    red->argb.assign(4, kRed);
    klplatform::ViewDescription picture;
    picture.kind = klplatform::ViewKind::PixelPicture;
    picture.frame = klplatform::WindowFrame{5, 2, 4, 3};
    picture.pixels = red;
    klplatform::ViewDescription view;
    // Where the view lies in its window does not move what it shows.
    view.frame = klplatform::WindowFrame{30, 40, 20, 10};
    view.children.push_back(picture);

    const Image image = ImageRepresentationWithBackground(view, {0, 0, 1, 1});
    EXPECT_EQ(image.GetSize(), (ImageSize{20, 10}));
    ASSERT_EQ(image.PixelWidth(), 20u);
    ASSERT_EQ(image.PixelHeight(), 10u);
    constexpr std::uint32_t kLightGrey = 0xFFAAAAAAu;
    for (const auto& [x, y] : {std::pair<std::uint32_t, std::uint32_t>{0, 0},
                               {19, 0},
                               {0, 9},
                               {19, 9},
                               {10, 0},
                               {0, 5},
                               {19, 5},
                               {10, 9}})
    {
        EXPECT_EQ(image.PixelAt(x, y), kLightGrey) << x << "," << y;
    }
    // The picture 5 points from the left and 2 from the bottom, 3 high.
    EXPECT_EQ(image.PixelAt(5, 5), kRed);
    EXPECT_EQ(image.PixelAt(8, 7), kRed);
    EXPECT_EQ(image.PixelAt(4, 5), kBlue);
    EXPECT_EQ(image.PixelAt(9, 7), kBlue);
    EXPECT_EQ(image.PixelAt(5, 4), kBlue);
    EXPECT_EQ(image.PixelAt(5, 8), kBlue);

    view.frame.reset();
    EXPECT_EQ(ImageRepresentationWithBackground(view, {0, 0, 1, 1}).GetPixels(), nullptr);
}

// Pillow makes the luminance of the same picture: the grey shades are three
// quarters of it.
TEST(ImagesTest, GreyShadesAsPillowWeighsTheColours)
{
    if (!kltest::PythonAvailable() || !kltest::RunPython("import PIL"))
    {
        GTEST_SKIP() << "no python3 with Pillow";
    }
    const Image source =
        Painted({64, 32}, [](std::uint32_t x, std::uint32_t y)
                { return 0xFF000000u | (x * 4) << 16 | (y * 8) << 8 | ((x + y) * 2); });
    kltest::TempDir dir;
    ASSERT_TRUE(WriteImageAsPng(source, dir.File("source.png")));
    ASSERT_TRUE(WriteImageAsPng(GrayscaleImage(source, 1, 1, 0, 1), dir.File("grey.png")));
    const auto answer = kltest::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "folder = sys.argv[1]\n"
        "luminance = Image.open(folder + '/source.png').convert('L')\n"
        "ours = Image.open(folder + '/grey.png').convert('RGB')\n"
        "worst = 0\n"
        "for y in range(ours.size[1]):\n"
        "  for x in range(ours.size[0]):\n"
        "    r, g, b = ours.getpixel((x, y))\n"
        "    expected = luminance.getpixel((x, y)) * 0.75\n"
        "    worst = max(worst, abs(r - expected), abs(g - expected), abs(b - expected))\n"
        "print(ours.size[0], ours.size[1], worst)\n",
        {dir.Path()});
    ASSERT_TRUE(answer.has_value());
    std::istringstream line(*answer);
    int width = 0;
    int height = 0;
    double worst = 0;
    ASSERT_TRUE(line >> width >> height >> worst) << *answer;
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
    EXPECT_LE(worst, 1.5) << "largest difference of a channel, of 255";
}

}  // namespace
}  // namespace klui
