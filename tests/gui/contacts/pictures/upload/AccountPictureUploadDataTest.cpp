#include "gui/contacts/pictures/upload/AccountPictureUploadData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "gui/contacts/pictures/AccountPictureInterface.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace klgui
{
namespace
{

// A picture of `width` x `height` points at one pixel a point: opaque red
// with a green square in the middle, so that a crop that is not centred or a
// swap of red and blue shows.
klui::Image UploadMarkedPicture(double width, double height)
{
    klui::Image image = klui::Image::Transparent({width, height});
    const std::uint32_t w = image.PixelWidth();
    const std::uint32_t h = image.PixelHeight();
    std::vector<std::uint32_t> plain(w, 0xFFFF0000u);
    std::vector<std::uint32_t> marked = plain;
    std::fill(marked.begin() + w * 3 / 8, marked.begin() + w * 5 / 8, 0xFF00FF00u);
    for (std::uint32_t y = 0; y < h; ++y)
    {
        const auto& row = y >= h * 3 / 8 && y < h * 5 / 8 ? marked : plain;
        std::memcpy(image.GetPixels()->Row(y), row.data(), row.size() * 4);
    }
    return image;
}

// Noise in every channel: no JPEG quality makes it small.
klui::Image UploadNoisePicture(std::uint32_t side)
{
    klui::Image image =
        klui::Image::Transparent({static_cast<double>(side), static_cast<double>(side)});
    std::mt19937 random(20261229);
    for (std::uint32_t y = 0; y < side; ++y)
    {
        for (std::uint32_t x = 0; x < side; ++x)
        {
            // Each channel black or full: the most a JPEG can be asked to keep.
            const std::uint32_t bits = random();
            image.SetPixelAt(x, y,
                             0xFF000000u | (bits & 1 ? 0xFF0000u : 0) | (bits & 2 ? 0xFF00u : 0) |
                                 (bits & 4 ? 0xFFu : 0));
        }
    }
    return image;
}

// What Pillow reads from the JPEG: "format width height" and the colours at
// the centre and at a corner.
std::optional<std::string> ReadUploadWithPillow(const std::vector<std::uint8_t>& jpeg)
{
    kltest::TempDir dir;
    const std::string path = dir.File("upload.jpg");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()),
               static_cast<std::streamsize>(jpeg.size()));
    return kltest::RunPython(
        "import sys\n"
        "from PIL import Image\n"
        "image = Image.open(sys.argv[1])\n"
        "w, h = image.size\n"
        "rgb = image.convert('RGB')\n"
        "def name(p):\n"
        "    return 'red' if p[0] > 200 and p[1] < 60 and p[2] < 60 else \\\n"
        "           'green' if p[1] > 200 and p[0] < 60 and p[2] < 60 else str(p)\n"
        "print(image.format, w, h, name(rgb.getpixel((w // 2, h // 2))),\n"
        "      name(rgb.getpixel((2, 2))))\n",
        {path});
}

bool UploadPillowAvailable()
{
    return kltest::PythonAvailable() && kltest::RunPython("import PIL").has_value();
}

struct UploadSizeCase
{
    double width;
    double height;
    PictureErrorCode code;
    int side;  // of the JPEG, when prepared
};

TEST(AccountPictureUploadDataTest, SizeLimitsAndSquaresAsPillowReadsThem)
{
    const UploadSizeCase cases[] = {
        // Each side on its own counts, however large the other is.
        {100, 500, PictureErrorCode::ResolutionTooSmall, 0},
        {500, 119.5, PictureErrorCode::ResolutionTooSmall, 0},
        {7000, 7000, PictureErrorCode::ResolutionTooBig, 0},
        {6000.5, 200, PictureErrorCode::ResolutionTooBig, 0},
        {6000, 120, PictureErrorCode::Success, 120},
        {120, 120, PictureErrorCode::Success, 120},
        {1000, 1000, PictureErrorCode::Success, 1000},
        {1000, 800, PictureErrorCode::Success, 800},
        {800, 1000, PictureErrorCode::Success, 800},
        {3000, 3000, PictureErrorCode::Success, 2048},
    };
    const bool pillow = UploadPillowAvailable();
    for (const UploadSizeCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::optional<InterfaceError> error;
        // The refused ones need no drawing: their pixels are never read.
        const klui::Image picture = c.code == PictureErrorCode::Success
                                        ? UploadMarkedPicture(c.width, c.height)
                                        : klui::Image::Transparent({c.width, c.height});
        const auto jpeg = AccountPictureInterface::DataToUploadFromImage(picture, &error);
        if (c.code != PictureErrorCode::Success)
        {
            EXPECT_FALSE(jpeg);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, static_cast<int>(c.code));
            continue;
        }
        ASSERT_TRUE(jpeg);
        EXPECT_FALSE(error);
        EXPECT_LE(jpeg->size(), AccountPictureInterface::kMaxUploadBytes);
        if (pillow)
        {
            const std::string side = std::to_string(c.side);
            EXPECT_EQ(ReadUploadWithPillow(*jpeg).value_or("unreadable"),
                      "JPEG " + side + " " + side + " green red\n");
        }
    }
    if (!pillow)
    {
        GTEST_SKIP() << "no python3 with Pillow: the JPEGs were not read back";
    }
}

TEST(AccountPictureUploadDataTest, ASquareWithinTheLimitIsEncodedAsItIs)
{
    const klui::Image square = UploadMarkedPicture(1000, 1000);
    std::vector<const klshared::CBitmapBuffer*> encoded;
    PictureErrorCode code = PictureErrorCode::Failure;
    const auto jpeg = PrepareAccountPictureUpload(
        square,
        [&encoded](const klui::Image& image, int quality)
        {
            encoded.push_back(image.GetPixels());
            return EncodeAccountPictureJpeg(image, quality);
        },
        code);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(code, PictureErrorCode::Success);
    ASSERT_EQ(encoded.size(), 1u);
    EXPECT_EQ(encoded[0], square.GetPixels()) << "the picture itself, not a resized copy";
}

TEST(AccountPictureUploadDataTest, QualitiesAreLoweredUntilTheJpegFitsAndStopAtTwenty)
{
    struct QualityCase
    {
        const char* name;
        int fitsFrom;  // the highest quality whose JPEG fits; 0: none fits
        std::vector<int> tried;
        PictureErrorCode code;
    };
    const QualityCase cases[] = {
        {"fits at once", 100, {75}, PictureErrorCode::Success},
        {"fits at 40", 40, {75, 70, 60, 50, 40}, PictureErrorCode::Success},
        {"fits at 20", 20, {75, 70, 60, 50, 40, 30, 20}, PictureErrorCode::Success},
        {"fits only at 10",
         10,
         {75, 70, 60, 50, 40, 30, 20},
         PictureErrorCode::TooLargeAfterCompression},
        {"never fits", 0, {75, 70, 60, 50, 40, 30, 20}, PictureErrorCode::TooLargeAfterCompression},
    };
    for (const QualityCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<int> tried;
        PictureErrorCode code = PictureErrorCode::Failure;
        const auto jpeg = PrepareAccountPictureUpload(
            UploadMarkedPicture(200, 200),
            [&](const klui::Image&, int quality)
            {
                tried.push_back(quality);
                const std::size_t limit = AccountPictureInterface::kMaxUploadBytes;
                return std::vector<std::uint8_t>(quality <= c.fitsFrom ? limit : limit + 1);
            },
            code);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(jpeg.has_value(), c.code == PictureErrorCode::Success);
    }
}

TEST(AccountPictureUploadDataTest, NoiseThatStaysOverOneMebibyteFailsWithCodeFive)
{
    std::optional<InterfaceError> error;
    EXPECT_FALSE(AccountPictureInterface::DataToUploadFromImage(UploadNoisePicture(2048), &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 5);
    EXPECT_EQ(error->domain, "com.kolmarinth.accountPictureError");
    // The real codec at the lowest quality tried: over the limit indeed.
    EXPECT_GT(EncodeAccountPictureJpeg(UploadNoisePicture(2048), 20).size(),
              AccountPictureInterface::kMaxUploadBytes);
}

TEST(AccountPictureUploadDataTest, ErrorsCarryTheirCodeAndTexts)
{
    EXPECT_FALSE(AccountPictureInterface::ErrorWithPictureErrorCode(PictureErrorCode::Success));
    const struct
    {
        int code;
        const wchar_t* suggestion;
    } cases[] = {
        {1, L"Your picture could not be uploaded. Please try again later."},
        {2, L"The picture is too small. Please choose a picture of at least 120 x 120 pixels."},
        {3, L"The picture is too large. Please choose a picture of at most 6000 x 6000 pixels."},
        {5, L"Your picture could not be uploaded. Please try again later."},
        {6, L"Your picture could not be uploaded. Please try again later."},
        {7, L"The upload of your picture took too long. Please try again later."},
        {4, L"Your picture could not be uploaded. Please try again later."},
        {42, L"Your picture could not be uploaded. Please try again later."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        const auto error = AccountPictureInterface::ErrorWithPictureErrorCode(
            static_cast<PictureErrorCode>(c.code));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, AccountPictureInterface::kPictureErrorDomain);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->description, L"Error");
        EXPECT_EQ(error->recoverySuggestion, c.suggestion);
    }
}

TEST(AccountPictureUploadDataTest, APictureWithoutPixelsIsNoImage)
{
    std::optional<InterfaceError> error;
    klui::Image empty;
    empty.SetSize({500, 500});
    EXPECT_FALSE(AccountPictureInterface::DataToUploadFromImage(empty, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1);
    // Without an out-parameter the failure is only the missing result.
    EXPECT_FALSE(
        AccountPictureInterface::DataToUploadFromImage(UploadMarkedPicture(50, 50), nullptr));
}

}  // namespace
}  // namespace klgui
