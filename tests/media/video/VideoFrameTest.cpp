#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/video/CVideoFormatException.h"
#include "media/video/CVideoFrame.h"
#include "tests/support/LogFileCapture.h"

namespace
{

using namespace klmultimedia;

VideoFormat Format(PixelFormat pixelFormat, std::uint32_t width, std::uint32_t height,
                   std::uint32_t bitsPerPixel)
{
    VideoFormat format;
    format.pixelFormat = pixelFormat;
    format.width = width;
    format.height = height;
    format.bitsPerPixel = bitsPerPixel;
    return format;
}

std::ptrdiff_t Offset(const std::uint8_t* plane, const std::vector<std::uint8_t>& buffer)
{
    return plane == nullptr ? -1 : plane - buffer.data();
}

TEST(PixelFormatTest, NamesAreTheEnumeratorsAndUnknownOutsideTheTable)
{
    const struct
    {
        std::int32_t value;
        const wchar_t* name;
    } cases[] = {{0, L"KLC_UNDEF"}, {1, L"KLC_RGB_16"}, {2, L"KLC_RGB_24"}, {3, L"KLC_RGB_32"},
                 {4, L"KLC_YV12"},  {5, L"KLC_IYUV"},   {6, L"KLC_YUY2"},   {7, L"KLC_UYVY"},
                 {8, L"KLC_MJPG"},  {9, L"Unknown"},    {-1, L"Unknown"}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(std::wstring(PixelFormatName(c.value)), c.name) << c.value;
    }
}

TEST(VideoFormatTest, EqualityIgnoresPlaneCountAndScaleDivisor)
{
    const VideoFormat base = Format(KLC_YV12, 640, 480, 12);
    EXPECT_EQ(VideoFormat().scaleDivisor, 1);
    EXPECT_EQ(VideoFormat().width, 0u);
    VideoFormat other = base;
    other.planeCount = 3;
    other.scaleDivisor = 2;
    EXPECT_EQ(base, other);
    const struct
    {
        const char* field;
        void (*change)(VideoFormat&);
    } differences[] = {
        {"pixelFormat", [](VideoFormat& f) { f.pixelFormat = KLC_IYUV; }},
        {"width", [](VideoFormat& f) { f.width = 641; }},
        {"height", [](VideoFormat& f) { f.height = 479; }},
        {"bitsPerPixel", [](VideoFormat& f) { f.bitsPerPixel = 16; }},
    };
    for (const auto& d : differences)
    {
        VideoFormat changed = base;
        d.change(changed);
        EXPECT_NE(base, changed) << d.field;
    }
}

struct LayoutCase
{
    const char* name;
    VideoFormat format;
    std::uint32_t size;
    bool flip;
    std::ptrdiff_t plane0;
    std::int32_t stride;
    std::uint32_t plane0Size;
    std::ptrdiff_t u;  // -1: none
    std::ptrdiff_t v;
    std::uint32_t chromaSize;
    std::uint32_t chromaStride;
};

TEST(VideoFrameTest, InitByBufferLaysOutThePlanesOfEachFormat)
{
    const LayoutCase cases[] = {
        {"YV12: V then U", Format(KLC_YV12, 640, 480, 12), 460800, false, 0, 640, 307200, 384000,
         307200, 76800, 320},
        {"IYUV: U then V", Format(KLC_IYUV, 640, 480, 12), 460800, false, 0, 640, 307200, 307200,
         384000, 76800, 320},
        {"YUY2", Format(KLC_YUY2, 640, 480, 16), 614400, false, 0, 1280, 614400, -1, -1, 0, 0},
        {"UYVY ignores flip", Format(KLC_UYVY, 4, 2, 16), 16, true, 0, 8, 16, -1, -1, 0, 0},
        {"RGB24 bottom-up", Format(KLC_RGB_24, 320, 240, 24), 230400, true, 229440, -960, 230400,
         -1, -1, 0, 0},
        {"RGB32 top-down", Format(KLC_RGB_32, 320, 240, 32), 307200, false, 0, 1280, 307200, -1, -1,
         0, 0},
        {"RGB16 bottom-up", Format(KLC_RGB_16, 3, 2, 16), 12, true, 6, -6, 12, -1, -1, 0, 0},
        {"MJPG takes any size", Format(KLC_MJPG, 640, 480, 0), 1234, false, 0, 0, 1234, -1, -1, 0,
         0},
    };
    for (const LayoutCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(c.size);
        const CVideoFrame frame(c.format, buffer.data(), c.size, c.flip);
        EXPECT_EQ(frame.GetKind(), kVideoFrameCallerBuffer);
        EXPECT_EQ(Offset(frame.GetBuffer(), buffer), c.plane0);
        EXPECT_EQ(frame.GetStride(), c.stride);
        EXPECT_EQ(frame.GetBufferSize(), c.plane0Size);
        EXPECT_EQ(Offset(frame.GetUPlane(), buffer), c.u);
        EXPECT_EQ(Offset(frame.GetVPlane(), buffer), c.v);
        EXPECT_EQ(frame.GetChromaSize(), c.chromaSize);
        EXPECT_EQ(frame.GetChromaStride(), c.chromaStride);
        EXPECT_FALSE(frame.OwnsPixels());
    }
}

TEST(VideoFrameTest, InitByBufferRefusesWrongSizesAndUnknownFormats)
{
    const struct
    {
        const char* name;
        VideoFormat format;
        std::uint32_t size;
        std::string message;
        std::string logLine;
    } cases[] = {
        {"one byte short", Format(KLC_YV12, 640, 480, 12), 460799, "buffer mismatch",
         "CVideoFrame::InitByBuffer invalid format (460799, 460800)"},
        {"one byte long", Format(KLC_YUY2, 2, 2, 16), 9, "buffer mismatch",
         "CVideoFrame::InitByBuffer invalid format (9, 8)"},
        {"undefined format", Format(KLC_UNDEF, 2, 2, 12), 6, "unsupported format",
         "VideoFrame: unsupported format KLC_UNDEF"},
        {"format 9", Format(static_cast<PixelFormat>(9), 2, 2, 12), 6, "unsupported format",
         "VideoFrame: unsupported format Unknown"},
        // 65536 × 32769 × 2 wraps to 131072 in 32 bits: the geometry must
        // not be taken for the size of a 131072-byte buffer.
        {"size past 32 bits", Format(KLC_YUY2, 65536, 32769, 16), 131072, "buffer mismatch",
         "CVideoFrame::InitByBuffer invalid format (131072, 4295098368)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const kltest::LogFileCapture log(klhelper::LogLevelError);
        std::vector<std::uint8_t> buffer(c.size);
        CVideoFrame frame(KLC_YV12, 1);
        try
        {
            frame.InitByBuffer(c.format, buffer.data(), c.size, false);
            ADD_FAILURE() << "no exception";
        }
        catch (const CVideoFormatException& exception)
        {
            EXPECT_EQ(exception.what(), c.message);
        }
        EXPECT_TRUE(log.Contains(c.logLine)) << log.Text();
        EXPECT_EQ(frame.GetBuffer(), nullptr);
        EXPECT_EQ(frame.GetUPlane(), nullptr);
        EXPECT_EQ(frame.GetPixelFormat(), c.format.pixelFormat);
    }
}

TEST(VideoFrameTest, InitByBufferWithoutBytesLeavesNoPlanesAndThrowsNothing)
{
    std::vector<std::uint8_t> buffer(460800);
    CVideoFrame frame(Format(KLC_YV12, 640, 480, 12), buffer.data(), 460800, false);
    ASSERT_NE(frame.GetBuffer(), nullptr);
    // Even an unknown format: there is nothing to lay out.
    EXPECT_NO_THROW(
        frame.InitByBuffer(Format(static_cast<PixelFormat>(9), 2, 2, 12), nullptr, 6, false));
    EXPECT_EQ(frame.GetBuffer(), nullptr);
    EXPECT_NO_THROW(frame.InitByBuffer(Format(KLC_YV12, 640, 480, 12), buffer.data(), 0, false));
    EXPECT_EQ(frame.GetBuffer(), nullptr);
    EXPECT_EQ(frame.GetVPlane(), nullptr);
    EXPECT_EQ(frame.GetBufferSize(), 0u);
}

TEST(VideoFrameTest, PacketsAndDecodedPicturesKeepTheirOwnersBytes)
{
    const std::uint8_t packet[] = {1, 2, 3};
    const CVideoFrame encoded(packet, sizeof packet, true);
    EXPECT_EQ(encoded.GetKind(), kVideoFrameEncodedPacket);
    EXPECT_EQ(encoded.GetBuffer(), packet);
    EXPECT_EQ(encoded.GetBufferSize(), 3u);
    EXPECT_TRUE(encoded.IsKeyFrame());
    EXPECT_FALSE(encoded.OwnsPixels());

    std::vector<std::uint8_t> y(64), u(16), v(16);
    for (const PixelFormat format : {KLC_YV12, KLC_IYUV})
    {
        const kltest::LogFileCapture log(klhelper::LogLevelError);
        const CVideoFrame decoded(Format(format, 8, 8, 12), y.data(), 64, 8, u.data(), v.data(), 16,
                                  4, false);
        EXPECT_EQ(decoded.GetKind(), kVideoFrameDecodedPicture);
        EXPECT_EQ(decoded.GetBuffer(), y.data());
        EXPECT_EQ(decoded.GetUPlane(), u.data());
        EXPECT_EQ(decoded.GetVPlane(), v.data());
        EXPECT_EQ(decoded.GetChromaStride(), 4u);
        EXPECT_EQ(log.Contains("VideoFrame: unsupported format KLC_IYUV"), format == KLC_IYUV);
    }
}

// A 640 × 480 YUY2 picture whose bytes are their own position's low bits.
struct Yuy2Picture
{
    explicit Yuy2Picture(std::uint32_t width = 640, std::uint32_t height = 480)
        : bytes(width * height * 2)
    {
        std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
        frame = std::make_unique<CVideoFrame>(Format(KLC_YUY2, width, height, 16), bytes.data(),
                                              static_cast<std::uint32_t>(bytes.size()), false);
    }
    std::vector<std::uint8_t> bytes;
    std::unique_ptr<CVideoFrame> frame;
};

TEST(VideoFrameTest, ATargetPreparedForOneSourceFormatIsReusedForTheNext)
{
    const kltest::LogFileCapture log;
    Yuy2Picture first;
    CVideoFrame target(KLC_YV12, 2);
    EXPECT_EQ(target.GetKind(), kVideoFrameOwned);
    ASSERT_TRUE(target.ConvertFrom(*first.frame));
    EXPECT_EQ(target.GetWidth(), 320u);
    EXPECT_EQ(target.GetHeight(), 240u);
    EXPECT_EQ(target.GetFormat().bitsPerPixel, 12u);
    EXPECT_TRUE(target.OwnsPixels());
    EXPECT_EQ(target.GetBufferSize(), 76800u);
    EXPECT_EQ(target.GetVPlane() - target.GetBuffer(), 76800);
    EXPECT_EQ(target.GetUPlane() - target.GetBuffer(), 96000);
    EXPECT_EQ(
        log.CountContaining("VideoFrame: converter allocated 115200 bytes for KLC_YV12 surface"),
        1u);

    const std::uint8_t* plane = target.GetBuffer();
    Yuy2Picture second;
    ASSERT_TRUE(target.ConvertFrom(*second.frame));
    EXPECT_EQ(target.GetBuffer(), plane);
    EXPECT_EQ(log.CountContaining("converter allocated"), 1u);

    // Another size is another source format: a new buffer of the new size.
    Yuy2Picture smaller(320, 240);
    ASSERT_TRUE(target.ConvertFrom(*smaller.frame));
    EXPECT_EQ(target.GetWidth(), 160u);
    EXPECT_EQ(log.CountContaining("converter allocated 28800 bytes"), 1u);
}

TEST(VideoFrameTest, PairsWithoutARoutineReportFalseAndLogOnlyOnce)
{
    std::vector<std::uint8_t> bytes(6, 0x55);
    const CVideoFrame iyuv(Format(KLC_IYUV, 2, 2, 12), bytes.data(), 6, false);
    CVideoFrame target(KLC_RGB_32, 1);
    {
        // The line is logged once per process: an earlier test may have
        // used it up, so only "at most once" holds here.
        const kltest::LogFileCapture log;
        EXPECT_FALSE(target.ConvertFrom(iyuv));
        EXPECT_LE(log.CountContaining("VideoFrame: no conversion from"), 1u);
    }
    const kltest::LogFileCapture log;
    EXPECT_FALSE(target.ConvertFrom(iyuv));
    CVideoFrame other(KLC_YUY2, 1);
    EXPECT_FALSE(other.ConvertFrom(iyuv));
    EXPECT_EQ(log.CountContaining("VideoFrame: no conversion from"), 0u);
    EXPECT_EQ(target.GetBuffer(), nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(6, 0x55), bytes);
}

// A camera announces its pictures' size; a JPEG buffer carries no size the
// frame could check. Buffers for a size whose byte count wraps 32 bits
// would be small and then written past.
TEST(VideoFrameTest, APictureTooLargeForABufferConvertsNothing)
{
    std::vector<std::uint8_t> jpeg(64, 0xFF);
    const CVideoFrame camera(Format(KLC_MJPG, 65500, 65500, 0), jpeg.data(), jpeg.size(), false);
    for (const PixelFormat targetFormat : {KLC_RGB_32, KLC_RGB_24, KLC_YV12})
    {
        SCOPED_TRACE(PixelFormatName(targetFormat));
        const kltest::LogFileCapture log;
        CVideoFrame target(targetFormat, 1);
        EXPECT_FALSE(target.ConvertFrom(camera));
        EXPECT_EQ(target.GetBuffer(), nullptr);
        EXPECT_EQ(log.CountContaining("VideoFrame: a 65500x65500 picture is too large to convert"),
                  1u);
    }
}

TEST(VideoFrameTest, SamePlanarFormatsAndPackedPairsAreViews)
{
    std::vector<std::uint8_t> bytes(24);
    const CVideoFrame yv12(Format(KLC_YV12, 4, 4, 12), bytes.data(), 24, false);
    CVideoFrame planar(KLC_IYUV, 1);
    ASSERT_TRUE(planar.ConvertFrom(yv12));
    EXPECT_EQ(planar.GetBuffer(), yv12.GetBuffer());
    EXPECT_EQ(planar.GetUPlane(), yv12.GetUPlane());
    EXPECT_EQ(planar.GetVPlane(), yv12.GetVPlane());
    EXPECT_EQ(planar.GetWidth(), 4u);
    EXPECT_EQ(planar.GetPixelFormat(), KLC_IYUV);

    Yuy2Picture yuy2(4, 2);
    CVideoFrame packed(KLC_UYVY, 1);
    ASSERT_TRUE(packed.ConvertFrom(*yuy2.frame));
    EXPECT_EQ(packed.GetBuffer(), yuy2.bytes.data());
    EXPECT_EQ(packed.GetStride(), 8);
    EXPECT_EQ(packed.GetPixelFormat(), KLC_UYVY);
    EXPECT_FALSE(packed.OwnsPixels());
}

TEST(VideoFrameTest, AViewGetsABufferOfItsOwnWhenTheSourceFormatChanges)
{
    std::vector<std::uint8_t> planarBytes(640 * 480 * 3 / 2, 0x10);
    const CVideoFrame yv12(Format(KLC_YV12, 640, 480, 12), planarBytes.data(),
                           static_cast<std::uint32_t>(planarBytes.size()), false);
    CVideoFrame target(KLC_YV12, 1);
    ASSERT_TRUE(target.ConvertFrom(yv12));
    ASSERT_EQ(target.GetBuffer(), planarBytes.data());

    Yuy2Picture yuy2;
    ASSERT_TRUE(target.ConvertFrom(*yuy2.frame));
    EXPECT_TRUE(target.OwnsPixels());
    EXPECT_NE(target.GetBuffer(), planarBytes.data());
    // The view's old pixels, another frame's, are untouched.
    EXPECT_EQ(planarBytes, std::vector<std::uint8_t>(planarBytes.size(), 0x10));
    EXPECT_EQ(target.GetBuffer()[1], yuy2.bytes[2]);
}

TEST(VideoFrameTest, ACallersBufferReceivesTheConversion)
{
    std::vector<std::uint8_t> out(2 * 2 * 3, 0xEE);
    CVideoFrame target(Format(KLC_RGB_24, 2, 2, 24), out.data(), 12, false);
    std::vector<std::uint8_t> in(2 * 2 * 4);
    std::iota(in.begin(), in.end(), std::uint8_t{1});
    const CVideoFrame rgb32(Format(KLC_RGB_32, 2, 2, 32), in.data(), 16, false);
    // Width 2 is below one group of four: RGB_32 to RGB_24 converts nothing.
    ASSERT_TRUE(target.ConvertFrom(rgb32));
    EXPECT_EQ(target.GetBuffer(), out.data());
    EXPECT_EQ(out, std::vector<std::uint8_t>(12, 0xEE));

    const CVideoFrame rgb24(Format(KLC_RGB_24, 2, 2, 24), in.data(), 12, true);
    ASSERT_TRUE(target.ConvertFrom(rgb24));
    EXPECT_EQ(target.GetBuffer(), out.data());
    // The bottom-up source's first row is its last in memory.
    const std::vector<std::uint8_t> flipped = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(out, flipped);
}

// A planar frame whose samples tell where they came from: Y = row·7 + column,
// U = 100 + chroma row·3 + chroma column, V = 200 − that (all modulo 256).
std::vector<std::uint8_t> TellingPlanes(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint8_t> bytes(width * height * 3 / 2);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            bytes[y * width + x] = static_cast<std::uint8_t>(y * 7 + x);
        }
    }
    std::uint8_t* v = bytes.data() + width * height;
    std::uint8_t* u = v + width * height / 4;
    for (std::uint32_t y = 0; y < height / 2; ++y)
    {
        for (std::uint32_t x = 0; x < width / 2; ++x)
        {
            u[y * width / 2 + x] = static_cast<std::uint8_t>(100 + y * 3 + x);
            v[y * width / 2 + x] = static_cast<std::uint8_t>(200 - (y * 3 + x));
        }
    }
    return bytes;
}

void ExpectCentredPlanar(const CVideoFrame& frame, std::uint32_t top, std::uint32_t left)
{
    const std::uint32_t width = frame.GetWidth();
    const std::uint32_t height = frame.GetHeight();
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            ASSERT_EQ(frame.GetBuffer()[y * frame.GetStride() + x],
                      static_cast<std::uint8_t>((y + top) * 7 + x + left))
                << y << "," << x;
        }
    }
    for (std::uint32_t y = 0; y < height / 2; ++y)
    {
        for (std::uint32_t x = 0; x < width / 2; ++x)
        {
            const std::uint32_t at = (y + top / 2) * 3 + x + left / 2;
            ASSERT_EQ(frame.GetUPlane()[y * frame.GetChromaStride() + x],
                      static_cast<std::uint8_t>(100 + at));
            ASSERT_EQ(frame.GetVPlane()[y * frame.GetChromaStride() + x],
                      static_cast<std::uint8_t>(200 - at));
        }
    }
}

TEST(VideoFrameTest, CropKeepsTheCentredRegion)
{
    // A caller's buffer: the crop goes to a new buffer of the frame's own.
    std::vector<std::uint8_t> bytes = TellingPlanes(640, 480);
    const std::vector<std::uint8_t> original = bytes;
    CVideoFrame frame(Format(KLC_YV12, 640, 480, 12), bytes.data(),
                      static_cast<std::uint32_t>(bytes.size()), false);
    frame.Crop(640, 480);
    frame.Crop(700, 400);
    EXPECT_EQ(frame.GetWidth(), 640u);
    EXPECT_EQ(frame.GetBuffer(), bytes.data());

    frame.Crop(320, 240);
    ASSERT_EQ(frame.GetWidth(), 320u);
    ASSERT_EQ(frame.GetHeight(), 240u);
    EXPECT_TRUE(frame.OwnsPixels());
    EXPECT_EQ(frame.GetKind(), kVideoFrameCallerBuffer);
    EXPECT_EQ(frame.GetStride(), 320);
    EXPECT_EQ(frame.GetChromaStride(), 160u);
    // Rows 120 to 359, columns 160 to 479; chroma rows 60 to 179, columns 80 to 239.
    ExpectCentredPlanar(frame, 120, 160);
    EXPECT_EQ(bytes, original);

    // A frame's own buffer: in place, again to the centre of what is left.
    const std::uint8_t* own = frame.GetBuffer();
    frame.Crop(160, 120);
    EXPECT_EQ(frame.GetBuffer(), own);
    ExpectCentredPlanar(frame, 180, 240);
}

TEST(VideoFrameTest, CropOfPackedPicturesMovesWholePairs)
{
    Yuy2Picture yuy2(8, 4);
    CVideoFrame frame(KLC_YUY2, 1);
    std::vector<std::uint8_t> copy = yuy2.bytes;
    frame.InitByBuffer(Format(KLC_YUY2, 8, 4, 16), copy.data(), 64, false);
    frame.Crop(4, 2);
    ASSERT_EQ(frame.GetWidth(), 4u);
    ASSERT_EQ(frame.GetStride(), 8);
    for (std::uint32_t y = 0; y < 2; ++y)
    {
        for (std::uint32_t b = 0; b < 8; ++b)
        {
            // One row down, two pixels (four bytes) across.
            EXPECT_EQ(frame.GetBuffer()[y * 8 + b], yuy2.bytes[(y + 1) * 16 + 4 + b])
                << y << "," << b;
        }
    }

    // An odd offset rounds down to a whole pair: (8 − 6) / 2 = 1 pixel → 0.
    std::vector<std::uint8_t> again = yuy2.bytes;
    frame.InitByBuffer(Format(KLC_YUY2, 8, 4, 16), again.data(), 64, false);
    frame.Crop(6, 4);
    ASSERT_EQ(frame.GetWidth(), 6u);
    EXPECT_EQ(frame.GetBuffer()[0], yuy2.bytes[0]);
    EXPECT_EQ(frame.GetBuffer()[1], yuy2.bytes[1]);

    // RGB is left alone.
    std::vector<std::uint8_t> rgb(8 * 4 * 3);
    CVideoFrame rgbFrame(Format(KLC_RGB_24, 8, 4, 24), rgb.data(), 96, false);
    rgbFrame.Crop(4, 2);
    EXPECT_EQ(rgbFrame.GetWidth(), 8u);
}

}  // namespace
