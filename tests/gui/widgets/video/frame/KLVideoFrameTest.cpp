#include "gui/widgets/video/frame/KLVideoFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "media/video/CVideoFrame.h"
#include "tests/gui/widgets/video/ColourBarsPicture.h"
#include "tests/support/PrivateTemporaryRoot.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/media/Yv12Format.h"

namespace klgui
{
namespace
{

std::vector<std::uint8_t> ReadVideoFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A YV12 frame over `bytes` (Y, then Cr, then Cb), as a decoder hands one out.
std::shared_ptr<klmultimedia::CVideoFrame> Yv12Over(std::vector<std::uint8_t>& bytes,
                                                    std::uint32_t width, std::uint32_t height)
{
    klmultimedia::VideoFormat format = kltest::Yv12Format(width, height);
    return std::make_shared<klmultimedia::CVideoFrame>(
        format, bytes.data(), static_cast<std::uint32_t>(bytes.size()), false);
}

// The bytes of a buffer's rows, without what lies beyond each row.
std::vector<std::uint8_t> RowBytes(const klshared::CBitmapBuffer& buffer)
{
    std::vector<std::uint8_t> bytes;
    const std::size_t row = std::size_t{buffer.GetWidth()} * 2;
    for (std::uint32_t y = 0; y < buffer.GetHeight(); ++y)
    {
        const std::uint8_t* at = buffer.GetData() + std::size_t{y} * buffer.GetStride();
        bytes.insert(bytes.end(), at, at + row);
    }
    return bytes;
}

// ffmpeg makes a picture in 4:2:0 and packs it as yuyv422; the frame view's
// buffer of the same picture holds the same bytes. The frame view gives each
// chroma row to its two luma rows, where ffmpeg's scaler would interpolate
// them: ffmpeg is told to repeat them too (a nearest-neighbour doubling of
// the chroma planes) before it packs. The picture is freed before the buffer
// is read: the buffer keeps pixels of its own.
TEST(KLVideoFrameTest, TheBufferIsFfmpegsYuyv422OfTheSamePicture)
{
    kltest::PrivateTemporaryRoot root;
    if (!kltest::ToolAvailable("ffmpeg"))
    {
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    }
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        const char* source;
    } cases[] = {
        {64, 48, "testsrc2"},
        {30, 18, "mandelbrot"},
        {320, 240, "smptebars"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.source);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const std::string i420 = root.Path() + "/source.yuv";
        const std::string yuyv = root.Path() + "/ffmpeg.yuyv";
        ASSERT_EQ(
            kltest::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                std::string(c.source) + "=size=" + size + ":rate=1", "-frames:v",
                                "1", "-f", "rawvideo", "-pix_fmt", "yuv420p", i420})
                .exitStatus,
            0);
        ASSERT_EQ(kltest::RunProcess({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                      "yuv420p", "-s", size, "-i", i420, "-filter_complex",
                                      "[0:v]extractplanes=y+u+v[y][u][v];"
                                      "[u]scale=iw:ih*2:flags=neighbor[u2];"
                                      "[v]scale=iw:ih*2:flags=neighbor[v2];"
                                      "[y][u2][v2]mergeplanes=0x001020:yuv422p",
                                      "-f", "rawvideo", "-pix_fmt", "yuyv422", yuyv})
                      .exitStatus,
                  0);
        std::vector<std::uint8_t> planes = ReadVideoFile(i420);
        const std::size_t luma = std::size_t{c.width} * c.height;
        ASSERT_EQ(planes.size(), luma * 3 / 2);
        // ffmpeg writes Y, Cb, Cr; YV12 holds Cr before Cb.
        std::vector<std::uint8_t> yv12(planes.begin(), planes.begin() + luma);
        yv12.insert(yv12.end(), planes.begin() + luma * 5 / 4, planes.end());
        yv12.insert(yv12.end(), planes.begin() + luma, planes.begin() + luma * 5 / 4);

        VideoPixelBuffer buffer;
        {
            const KLVideoFrame frame(Yv12Over(yv12, c.width, c.height), nullptr);
            EXPECT_EQ(frame.GetWidth(), static_cast<int>(c.width));
            EXPECT_EQ(frame.GetHeight(), static_cast<int>(c.height));
            buffer = frame.CopyVideoFrameBuffer();
        }
        std::fill(yv12.begin(), yv12.end(), 0);
        yv12 = {};
        ASSERT_TRUE(buffer);
        EXPECT_EQ(buffer->GetColorFormat(), klshared::CBitmapBuffer::ColorFormat::Yuvs);
        EXPECT_EQ(buffer->GetBitsPerPixel(), 16u);
        ASSERT_EQ(buffer->GetWidth(), c.width);
        ASSERT_EQ(buffer->GetHeight(), c.height);
        EXPECT_TRUE(RowBytes(*buffer) == ReadVideoFile(yuyv));
    }
}

// Every call converts anew into a frame of its own.
TEST(KLVideoFrameTest, EachBufferIsANewConversion)
{
    kltest::ColourBarsPicture bars(64, 32);
    const KLVideoFrame frame(bars.frame, nullptr);
    const VideoPixelBuffer first = frame.CopyVideoFrameBuffer();
    const VideoPixelBuffer second = frame.CopyVideoFrameBuffer();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetData(), second->GetData());
    EXPECT_EQ(RowBytes(*first), RowBytes(*second));
    // Y0 Cb Y1 Cr of the white bar: studio white, no colour.
    EXPECT_EQ(std::vector<int>(first->GetData(), first->GetData() + 4),
              (std::vector<int>{235, 128, 235, 128}));
}

TEST(KLVideoFrameTest, APictureNoConversionReachesOrWithoutPixelsGivesNoBuffer)
{
    std::vector<std::uint8_t> rgb(16 * 8 * 3, 0x40);
    const auto rgbFrame = std::make_shared<klmultimedia::CVideoFrame>(
        kltest::PackedFormat(klmultimedia::KLC_RGB_24, 24, 16, 8), rgb.data(),
        static_cast<std::uint32_t>(rgb.size()), false);
    // A frame made for a format, before any conversion gave it pixels.
    const auto empty = std::make_shared<klmultimedia::CVideoFrame>(klmultimedia::KLC_YV12, 1);

    const struct
    {
        const char* what;
        std::shared_ptr<klmultimedia::CVideoFrame> frame;
    } cases[] = {{"RGB has no conversion to 4:2:2", rgbFrame},
                 {"no pixels", empty},
                 {"no picture", nullptr}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const KLVideoFrame frame(c.frame, nullptr);
        EXPECT_FALSE(frame.CopyVideoFrameBuffer());
    }
    const KLVideoFrame none;
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetHeight(), 0);
}

}  // namespace
}  // namespace klgui
