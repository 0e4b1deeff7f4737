#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImageFileDecoding.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

std::shared_ptr<CBitmapBuffer> DecodeBytes(const kltest::Bytes& bytes)
{
    return DecodeImageFile(bytes.data(), bytes.size());
}

// The bitmap's rows against ffmpeg's own decoding of the file to 32-bit
// blue, green, red, alpha pixels (the bitmap's byte order): the bytes that
// differ by more than `tolerance`.
std::size_t BytesDifferingFromFfmpeg(const CBitmapBuffer& bitmap, const std::string& path,
                                     int tolerance)
{
    const std::string raw = path + ".bgra";
    kltest::RunTool(
        {"ffmpeg", "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt", "bgra", raw});
    const kltest::Bytes expected = kltest::ReadFile(raw);
    const std::size_t rowBytes = std::size_t{bitmap.GetWidth()} * 4;
    if (expected.size() != rowBytes * bitmap.GetHeight())
    {
        return expected.size() + 1;
    }
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < bitmap.GetHeight(); ++y)
    {
        for (std::size_t i = 0; i < rowBytes; ++i)
        {
            differing +=
                std::abs(int{bitmap.Row(y)[i]} - int{expected[y * rowBytes + i]}) > tolerance;
        }
    }
    return differing;
}

TEST(ImageFileDecodingTest, JpegFilesAsDjpegDecodesThem)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    kltest::MakeTestPicture(dir.File("source.ppm"), 50, 30);
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"-baseline"}, {"-progressive"}, {"-grayscale"}})
    {
        SCOPED_TRACE(options.front());
        const std::string path = dir.File("picture.jpg");
        std::vector<std::string> command = {"cjpeg"};
        command.insert(command.end(), options.begin(), options.end());
        command.insert(command.end(), {"-outfile", path, dir.File("source.ppm")});
        kltest::RunTool(command);
        const kltest::Bytes jpeg = kltest::ReadFile(path);
        const auto bitmap = DecodeBytes(jpeg);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetWidth(), 50u);
        EXPECT_EQ(bitmap->GetHeight(), 30u);
        kltest::RunTool({"djpeg", "-ppm", "-outfile", path + ".ppm", path});
        auto reference = kltest::ReadPnm(path + ".ppm");
        ASSERT_TRUE(reference);
        if (reference->channels == 1)
        {
            kltest::Bytes rgb;
            for (const std::uint8_t grey : reference->pixels)
            {
                rgb.insert(rgb.end(), {grey, grey, grey});
            }
            reference->pixels = rgb;
        }
        constexpr int kBlueGreenRed[3] = {2, 1, 0};
        EXPECT_EQ(kltest::ComparePicture(*bitmap, 0, 0, *reference, kBlueGreenRed).differences, 0u);
    }
}

TEST(ImageFileDecodingTest, PngFilesAsFfmpegDecodesThemWithTheirAlpha)
{
    KL_REQUIRE_TOOLS("ffmpeg");
    kltest::TempDir dir;
    const std::string kinds[][2] = {
        {"rgba",
         "testsrc=size=37x21:rate=1,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':"
         "a='X*6'"},
        {"rgb24", "testsrc=size=37x21:rate=1"},
        {"gray", "testsrc=size=37x21:rate=1"},
        {"pal8", "testsrc=size=37x21:rate=1"},
        {"rgb48be", "testsrc=size=37x21:rate=1"},
        // Sixteen-bit samples are taken as stored, without a colour-space
        // conversion.
        {"rgba64be", "color=c=0x80604020:s=37x21,format=rgba"},
        {"ya8", "color=c=0x80808040:s=37x21,format=rgba"},
        {"monob", "testsrc=size=37x21:rate=1"},
    };
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE(kind[0]);
        const std::string path = dir.File(kind[0] + ".png");
        kltest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", kind[1], "-frames:v",
                         "1", "-pix_fmt", kind[0], path});
        const auto bitmap = DecodeBytes(kltest::ReadFile(path));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetWidth(), 37u);
        EXPECT_EQ(bitmap->GetHeight(), 21u);
        EXPECT_EQ(bitmap->GetBitsPerPixel(), 32u);
        // Sixteen-bit samples round to eight bits one way or the other.
        const int tolerance =
            kind[0].find("48") != std::string::npos || kind[0].find("64") != std::string::npos ? 1
                                                                                               : 0;
        EXPECT_EQ(BytesDifferingFromFfmpeg(*bitmap, path, tolerance), 0u);
    }
}

TEST(ImageFileDecodingTest, WhatIsNoWholePictureIsRefused)
{
    KL_REQUIRE_TOOLS("ffmpeg");
    kltest::TempDir dir;
    kltest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32",
                     "-frames:v", "1", dir.File("a.png")});
    kltest::RunTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x32",
                     "-frames:v", "1", dir.File("a.jpg")});
    const kltest::Bytes png = kltest::ReadFile(dir.File("a.png"));
    const kltest::Bytes jpeg = kltest::ReadFile(dir.File("a.jpg"));
    ASSERT_NE(DecodeBytes(png), nullptr);
    ASSERT_NE(DecodeBytes(jpeg), nullptr);

    // A PNG header of 100000 x 100000 pixels: refused before anything is
    // made of that size.
    kltest::Bytes huge(png.begin(), png.begin() + 33);
    const std::uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    const uLong crc = crc32(0, &huge[12], 17);
    for (int i = 0; i < 4; ++i)
    {
        huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    struct Case
    {
        const char* name;
        kltest::Bytes bytes;
    };
    const Case cases[] = {
        {"nothing", {}},
        {"a GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
        {"the PNG signature alone", kltest::Bytes(png.begin(), png.begin() + 8)},
        {"a PNG cut in its data", kltest::Bytes(png.begin(), png.end() - 30)},
        {"a PNG header of a huge image", huge},
        {"the JPEG signature alone", {0xFF, 0xD8, 0xFF}},
        {"a JPEG cut in its data",
         kltest::Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2))},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DecodeBytes(c.bytes), nullptr) << c.name;
    }
    EXPECT_EQ(DecodeImageFile(nullptr, 10), nullptr);
}

}  // namespace
}  // namespace klshared
