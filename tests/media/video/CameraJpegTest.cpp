// Camera pictures (KLC_MJPG) made by cjpeg at test time, decoded by our
// frames beside djpeg's decoding of the same files.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/video/CVideoFrame.h"
#include "tests/media/video/PictureFiles.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"

namespace
{

using namespace klmultimedia;
using Bytes = std::vector<std::uint8_t>;

bool ToolsPresent()
{
    return kltest::ToolAvailable("cjpeg") && kltest::ToolAvailable("djpeg");
}

// A picture of gentle gradients with every odd row bluer (so that which of
// two chroma rows is kept shows): no channel near 0 or 255, so that turning
// djpeg's RGB back into YCbCr loses nothing to clamping.
Bytes Gradient(std::uint32_t width, std::uint32_t height)
{
    Bytes rgb;
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            rgb.push_back(static_cast<std::uint8_t>(60 + x * 120 / width));
            rgb.push_back(static_cast<std::uint8_t>(70 + y * 110 / height));
            rgb.push_back(
                static_cast<std::uint8_t>(170 - (x + y) * 90 / (width + height) + (y % 2) * 40));
        }
    }
    return rgb;
}

// cjpeg's file of the gradient with the first component sampled `sample`
// ("2x2", "2x1", "1x1").
Bytes MakeJpeg(const kltest::TempDir& dir, std::uint32_t width, std::uint32_t height,
               const std::string& sample)
{
    const std::string ppm = dir.File("picture.ppm");
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes file(header.begin(), header.end());
    const Bytes pixels = Gradient(width, height);
    file.insert(file.end(), pixels.begin(), pixels.end());
    kltest::WriteBytes(ppm, file);
    const std::string jpeg = dir.File("picture-" + sample + ".jpg");
    const kltest::ProcessResult made =
        kltest::RunProcess({"cjpeg", "-quality", "95", "-sample", sample, "-outfile", jpeg, ppm});
    EXPECT_EQ(made.exitStatus, 0);
    return kltest::ReadBytes(jpeg);
}

// djpeg's picture: P5 (grey) or P6 after its header of three lines.
Bytes Djpeg(const kltest::TempDir& dir, const Bytes& jpeg, const std::vector<std::string>& options)
{
    const std::string in = dir.File("in.jpg");
    const std::string out = dir.File("out.pnm");
    kltest::WriteBytes(in, jpeg);
    std::vector<std::string> args = {"djpeg", "-dct", "fast", "-pnm"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", out, in});
    EXPECT_EQ(kltest::RunProcess(args).exitStatus, 0);
    Bytes file = kltest::ReadBytes(out);
    std::size_t at = 0;
    for (int lines = 0; lines < 3 && at < file.size(); ++at)
    {
        lines += file[at] == '\n';
    }
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
}

std::unique_ptr<CVideoFrame> JpegSource(Bytes& jpeg, std::uint32_t width, std::uint32_t height)
{
    VideoFormat format;
    format.pixelFormat = KLC_MJPG;
    format.width = width;
    format.height = height;
    return std::make_unique<CVideoFrame>(format, jpeg.data(),
                                         static_cast<std::uint32_t>(jpeg.size()), false);
}

int Clamp(double value)
{
    return value < 0 ? 0 : value > 255 ? 255 : static_cast<int>(value + 0.5);
}

TEST(CameraJpegTest, RgbTargetsHoldDjpegsPictureWithTheComponentsReversed)
{
    if (!ToolsPresent())
    {
        GTEST_SKIP() << "cjpeg and djpeg are needed";
    }
    const kltest::TempDir dir;
    // 100 × 60 is no multiple of the 16-pixel blocks: the edges count too.
    for (const std::string sample : {"2x2", "2x1", "1x1"})
    {
        for (const PixelFormat targetFormat : {KLC_RGB_24, KLC_RGB_32})
        {
            SCOPED_TRACE(sample + (targetFormat == KLC_RGB_24 ? " into RGB_24" : " into RGB_32"));
            Bytes jpeg = MakeJpeg(dir, 100, 60, sample);
            const Bytes reference = Djpeg(dir, jpeg, {});
            ASSERT_EQ(reference.size(), 100u * 60 * 3);
            const auto source = JpegSource(jpeg, 100, 60);
            CVideoFrame target(targetFormat, 1);
            ASSERT_TRUE(target.ConvertFrom(*source));
            const std::uint32_t bytes = targetFormat == KLC_RGB_32 ? 4 : 3;
            const Bytes ours = kltest::PackedRows(target, bytes, bytes);
            // The same library with the same fast inverse DCT: equal bytes.
            for (std::size_t pixel = 0; pixel < 100 * 60; ++pixel)
            {
                for (std::size_t c = 0; c < 3; ++c)
                {
                    ASSERT_EQ(ours[pixel * bytes + c], reference[pixel * 3 + 2 - c])
                        << pixel << "," << c;
                }
                if (bytes == 4)
                {
                    ASSERT_EQ(ours[pixel * 4 + 3], 0) << pixel;
                }
            }
        }
    }
}

TEST(CameraJpegTest, Yv12TargetsHoldTheRawPlanes)
{
    if (!ToolsPresent())
    {
        GTEST_SKIP() << "cjpeg and djpeg are needed";
    }
    const kltest::TempDir dir;
    const std::uint32_t w = 100;
    const std::uint32_t h = 60;
    for (const std::string sample : {"2x2", "2x1"})
    {
        SCOPED_TRACE(sample);
        Bytes jpeg = MakeJpeg(dir, w, h, sample);
        // djpeg's grey output is the luma component as decoded: equal.
        const Bytes luma = Djpeg(dir, jpeg, {"-grayscale"});
        // Chroma from djpeg's RGB with chroma repeated, not interpolated
        // (-nosmooth), turned back into Cb and Cr: within 1 of the raw
        // planes, for djpeg rounds each RGB byte.
        const Bytes rgb = Djpeg(dir, jpeg, {"-nosmooth"});
        ASSERT_EQ(luma.size(), w * h);
        ASSERT_EQ(rgb.size(), w * h * 3);

        const auto source = JpegSource(jpeg, w, h);
        CVideoFrame target(KLC_YV12, 1);
        ASSERT_TRUE(target.ConvertFrom(*source));
        ASSERT_EQ(target.GetWidth(), w);
        const Bytes ours = kltest::PlanarRows(target);
        EXPECT_TRUE(std::equal(luma.begin(), luma.end(), ours.begin()));

        const std::size_t chromaWidth = w / 2;
        // 4:2:2 keeps the second of each two chroma rows.
        const std::size_t rowOffset = sample == "2x1" ? 1 : 0;
        for (std::size_t y = 0; y < h / 2; ++y)
        {
            for (std::size_t x = 0; x < chromaWidth; ++x)
            {
                const std::size_t at = ((2 * y + rowOffset) * w + 2 * x) * 3;
                const double r = rgb[at], g = rgb[at + 1], b = rgb[at + 2];
                const int cb = Clamp(128 - 0.168735892 * r - 0.331264108 * g + 0.5 * b);
                const int cr = Clamp(128 + 0.5 * r - 0.418687589 * g - 0.081312411 * b);
                const std::size_t plane = w * h + y * chromaWidth + x;
                // The second component is the U plane, the third the V plane.
                ASSERT_LE(std::abs(ours[plane] - cb), 1) << "U " << y << "," << x;
                ASSERT_LE(std::abs(ours[plane + (h / 2) * chromaWidth] - cr), 1)
                    << "V " << y << "," << x;
            }
        }
    }
}

TEST(CameraJpegTest, APictureOfTheWrongSizeIsSkippedAndTheNextDecodes)
{
    if (!ToolsPresent())
    {
        GTEST_SKIP() << "cjpeg and djpeg are needed";
    }
    const kltest::TempDir dir;
    Bytes small = MakeJpeg(dir, 32, 24, "2x2");
    Bytes right = MakeJpeg(dir, 64, 48, "2x2");
    const Bytes reference = Djpeg(dir, right, {});
    for (const PixelFormat targetFormat : {KLC_RGB_24, KLC_YV12})
    {
        const kltest::LogFileCapture log(klhelper::LogLevelError);
        CVideoFrame target(targetFormat, 1);
        // The camera announces 64 × 48; the first picture is smaller.
        ASSERT_TRUE(target.ConvertFrom(*JpegSource(small, 64, 48)));
        const std::string routine = targetFormat == KLC_RGB_24 ? "jpg_2_rgb" : "jpg_2_yv12";
        EXPECT_TRUE(
            log.Contains("VideoFrame." + routine + ": Image Size Mitsmatch (32x24 != 64x48)"))
            << log.Text();
        EXPECT_EQ(kltest::PackedRows(target, 1, 1), Bytes(64 * 48, 0)) << "the target was written";

        ASSERT_TRUE(target.ConvertFrom(*JpegSource(right, 64, 48)));
        EXPECT_FALSE(log.Contains("exception")) << log.Text();
        if (targetFormat == KLC_RGB_24)
        {
            const Bytes ours = kltest::PackedRows(target, 3, 3);
            EXPECT_EQ(ours[0], reference[2]);
            EXPECT_EQ(ours[ours.size() - 1], reference[reference.size() - 3]);
        }
        else
        {
            EXPECT_EQ(Djpeg(dir, right, {"-grayscale"}),
                      Bytes(target.GetBuffer(), target.GetBuffer() + 64 * 48));
        }
    }
}

TEST(CameraJpegTest, UnsupportedSubsamplingAndBrokenPicturesLeaveTheTargetForTheNext)
{
    if (!ToolsPresent())
    {
        GTEST_SKIP() << "cjpeg and djpeg are needed";
    }
    const kltest::TempDir dir;
    Bytes full = MakeJpeg(dir, 32, 16, "1x1");
    Bytes good = MakeJpeg(dir, 32, 16, "2x2");
    const Bytes luma = Djpeg(dir, good, {"-grayscale"});
    CVideoFrame target(KLC_YV12, 1);
    const std::string unimplemented = "MJPG Decoder Unimplemented Colour Subsampling H 1 V 1";
    {
        // Logged once per process: an earlier test may have used it up.
        const kltest::LogFileCapture log(klhelper::LogLevelError);
        ASSERT_TRUE(target.ConvertFrom(*JpegSource(full, 32, 16)));
        EXPECT_LE(log.CountContaining(unimplemented), 1u);
    }
    const Bytes untouched(target.GetBuffer(), target.GetBuffer() + 32 * 16);
    EXPECT_EQ(untouched, Bytes(32 * 16, 0));
    {
        const kltest::LogFileCapture log(klhelper::LogLevelError);
        ASSERT_TRUE(target.ConvertFrom(*JpegSource(full, 32, 16)));
        EXPECT_EQ(log.CountContaining("Unimplemented"), 0u);
    }
    ASSERT_TRUE(target.ConvertFrom(*JpegSource(good, 32, 16)));
    EXPECT_EQ(Bytes(target.GetBuffer(), target.GetBuffer() + 32 * 16), luma);

    // A library error: caught, logged under the routine's name, and the
    // decoder takes the next picture.
    Bytes truncated(good.begin(), good.begin() + 200);
    Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'};
    for (const PixelFormat targetFormat : {KLC_YV12, KLC_RGB_32})
    {
        const kltest::LogFileCapture log(klhelper::LogLevelError);
        CVideoFrame frame(targetFormat, 1);
        ASSERT_TRUE(frame.ConvertFrom(*JpegSource(garbage, 32, 16)));
        const std::string context =
            targetFormat == KLC_YV12 ? "CVideoFrame::Jpg2Yv12()" : "CVideoFrame::Jpg2Rgb()";
        EXPECT_TRUE(log.Contains(context + " exception: Not a JPEG file")) << log.Text();
        // A truncated picture ends at its end; what it had is decoded.
        EXPECT_NO_THROW(frame.ConvertFrom(*JpegSource(truncated, 32, 16)));
        ASSERT_TRUE(frame.ConvertFrom(*JpegSource(good, 32, 16)));
        if (targetFormat == KLC_YV12)
        {
            EXPECT_EQ(Bytes(frame.GetBuffer(), frame.GetBuffer() + 32 * 16), luma);
        }
    }
}

}  // namespace
