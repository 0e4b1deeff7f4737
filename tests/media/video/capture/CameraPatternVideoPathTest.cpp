// The stand-in camera's pictures on the road of the own video: converted to
// RGB as a preview shows them, and through a Theora encoder and decoder at
// the low-quality size. Their frame counter must read back on the far side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/wire/BCommand.h"
#include "media/video/CVideoFrame.h"
#include "media/video/codecs/IVideoCodec.h"
#include "platform/video/CameraTestPattern.h"

namespace
{

using klmultimedia::CVideoFrame;
using klmultimedia::IVideoCodec;
using klmultimedia::VideoFormat;
using klplatform::CameraTestPattern;

struct CameraPathFormat
{
    const char* name;
    std::uint32_t cameraFormat;
    klmultimedia::PixelFormat frameFormat;
    std::uint32_t bitsPerPixel;
};

// The camera frame formats that the capture asks for, as frames carry them.
constexpr CameraPathFormat kCameraPathFormats[] = {
    {"yuvs", klplatform::kCameraPixelFormatYuvs, klmultimedia::KLC_YUY2, 16},
    {"32BGRA", klplatform::kCameraPixelFormatBgra, klmultimedia::KLC_RGB_32, 32},
};

// One camera picture and the frame over it.
struct CameraPicture
{
    CameraPicture(const CameraPathFormat& format, std::uint64_t number, int width, int height)
        : bytes(static_cast<std::size_t>(width) * height * format.bitsPerPixel / 8)
    {
        EXPECT_TRUE(
            CameraTestPattern::Render(number, format.cameraFormat, width, height, bytes.data(),
                                      static_cast<std::size_t>(width) * format.bitsPerPixel / 8));
        VideoFormat videoFormat;
        videoFormat.width = static_cast<std::uint32_t>(width);
        videoFormat.height = static_cast<std::uint32_t>(height);
        videoFormat.bitsPerPixel = format.bitsPerPixel;
        videoFormat.pixelFormat = format.frameFormat;
        videoFormat.planeCount = 1;
        frame = std::make_shared<CVideoFrame>(videoFormat, bytes.data(),
                                              static_cast<std::uint32_t>(bytes.size()), false);
    }

    std::vector<std::uint8_t> bytes;
    std::shared_ptr<CVideoFrame> frame;
};

// A frame converted to top-down R, G, B rows (byte 0 of each pixel first:
// the counter is black and white, so the order of the colours is no matter).
std::vector<std::uint8_t> CameraPathRgbRows(const CVideoFrame& source)
{
    CVideoFrame rgb(klmultimedia::KLC_RGB_24, 1);
    EXPECT_TRUE(rgb.ConvertFrom(source));
    const std::size_t rowBytes = static_cast<std::size_t>(rgb.GetWidth()) * 3;
    std::vector<std::uint8_t> rows(rowBytes * rgb.GetHeight());
    for (std::uint32_t y = 0; y < rgb.GetHeight(); ++y)
    {
        std::memcpy(&rows[y * rowBytes],
                    rgb.GetBuffer() + static_cast<std::ptrdiff_t>(y) * rgb.GetStride(), rowBytes);
    }
    return rows;
}

std::optional<std::uint32_t> CameraPathCounter(const CVideoFrame& frame)
{
    const auto rows = CameraPathRgbRows(frame);
    return CameraTestPattern::ReadCounter(rows.data(), static_cast<int>(frame.GetWidth()),
                                          static_cast<int>(frame.GetHeight()),
                                          static_cast<std::size_t>(frame.GetWidth()) * 3);
}

// PSNR of a decoded luma plane against the pattern's studio-range luma.
double CameraPathLumaPsnr(const CVideoFrame& decoded, std::uint64_t number)
{
    const int width = static_cast<int>(decoded.GetWidth());
    const int height = static_cast<int>(decoded.GetHeight());
    const auto rgb = CameraTestPattern::RenderRgb(number, width, height);
    double squares = 0;
    for (int y = 0; y < height; ++y)
    {
        const std::uint8_t* row =
            decoded.GetBuffer() + static_cast<std::ptrdiff_t>(y) * decoded.GetStride();
        for (int x = 0; x < width; ++x)
        {
            const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
            const double expected = CameraTestPattern::ToYcbcr(rgb[at], rgb[at + 1], rgb[at + 2]).y;
            squares += (row[x] - expected) * (row[x] - expected);
        }
    }
    const double mse = squares / (static_cast<double>(width) * height);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(CameraPatternVideoPathTest, CounterReadsAfterConversionToRgb)
{
    for (const CameraPathFormat& format : kCameraPathFormats)
    {
        for (const int width : {320, 640})
        {
            for (const std::uint64_t number : {0ULL, 77ULL, 54321ULL})
            {
                SCOPED_TRACE(std::string(format.name) + " " + std::to_string(width) + " frame " +
                             std::to_string(number));
                const CameraPicture picture(format, number, width, width * 3 / 4);
                EXPECT_EQ(CameraPathCounter(*picture.frame), number);
            }
        }
    }
}

TEST(CameraPatternVideoPathTest, CounterAndPictureSurviveTheoraAt320x240)
{
    VideoFormat encoderFormat;
    encoderFormat.width = 320;
    encoderFormat.height = 240;
    encoderFormat.bitsPerPixel = 12;
    encoderFormat.pixelFormat = klmultimedia::KLC_YV12;
    encoderFormat.planeCount = 3;
    for (const CameraPathFormat& format : kCameraPathFormats)
    {
        SCOPED_TRACE(format.name);
        std::shared_ptr<IVideoCodec> encoder;
        std::shared_ptr<klhelper::BCommand> initCommand;
        IVideoCodec::CreateEncoder(encoder, initCommand, IVideoCodec::kCodecTypeTheora,
                                   encoderFormat);
        ASSERT_TRUE(encoder && encoder->IsInitialised() && initCommand);
        std::shared_ptr<IVideoCodec> decoder;
        IVideoCodec::CreateDecoder(decoder, initCommand);
        ASSERT_TRUE(decoder && decoder->IsInitialised());
        // Key frame first, then inter frames whose square and counter move;
        // a jump in the numbers as when frames are thinned.
        for (const std::uint64_t number : {0ULL, 1ULL, 2ULL, 3ULL, 4ULL, 17ULL, 18ULL, 300ULL})
        {
            SCOPED_TRACE(number);
            const CameraPicture picture(format, number, 320, 240);
            const auto packet = encoder->Process(picture.frame);
            ASSERT_TRUE(packet && packet->GetBufferSize() > 0);
            std::vector<std::uint8_t> bytes(packet->GetBuffer(),
                                            packet->GetBuffer() + packet->GetBufferSize());
            const auto decoded = decoder->Process(std::make_shared<CVideoFrame>(
                bytes.data(), static_cast<std::uint32_t>(bytes.size()), packet->IsKeyFrame()));
            ASSERT_TRUE(decoded);
            ASSERT_EQ(decoded->GetWidth(), 320U);
            ASSERT_EQ(decoded->GetHeight(), 240U);
            EXPECT_EQ(CameraPathCounter(*decoded), number);
            // The frame's RGB routines take byte 0 as red, where 32BGRA has
            // blue: the bars' luma differs there, so only 'yuvs' (the format
            // the capture asks for first) is held to the picture.
            if (format.frameFormat == klmultimedia::KLC_YUY2)
            {
                EXPECT_GE(CameraPathLumaPsnr(*decoded, number), 30.0);
            }
        }
    }
}

}  // namespace
