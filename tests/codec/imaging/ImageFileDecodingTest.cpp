/*
 * Feeds whole image files held in memory to DecodeImageFile and DecodeImageFileToFit and holds the
 * result against an outside decoder. The pictures are made in a temporary directory by cjpeg,
 * ffmpeg or a Python script and read back as bytes. JPEG results are compared with djpeg's output
 * through kltest::ComparePicture, PNG results with ffmpeg's raw pixels through
 * BytesDifferingFromFfmpeg. A refusal shows as a null pointer, so the pointer is checked before
 * its bitmap is used.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/imaging/ImageFileDecoding.h"
#include "tests/support/ProcessRunner.h"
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
        // One more than the size keeps the result above zero even when ffmpeg wrote nothing, so a
        // caller expecting 0 fails on a mismatch in size too.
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
        // For the grey file djpeg writes one sample per pixel, while the comparison goes through
        // three channels. Each grey is repeated, turning 1500 samples into 4500, because the
        // decoder is expected to give equal blue, green and red.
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

// A picture fitted to the size it is shown at: djpeg's own scaled decoding
// where the library's scale meets that size, else a resampling of the
// smallest scale that still covers it; a picture already small enough
// keeps its size.
TEST(ImageFileDecodingTest, JpegFilesFittedToAShownSizeAsDjpegScalesThem)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    kltest::MakeTestPicture(dir.File("source.ppm"), 50, 30);
    const std::string path = dir.File("picture.jpg");
    kltest::RunTool({"cjpeg", "-outfile", path, dir.File("source.ppm")});
    const kltest::Bytes jpeg = kltest::ReadFile(path);
    // Each expected side is the smaller of the picture's side and the limit, taken on its own: 64
    // x 20 gives 50 x 20, so the proportions are not kept. The library rounds scaled sizes up,
    // which is why 1/8 of 50 x 30 is 7 x 4 and 1/4 is 13 x 8; those limits meet a library scale
    // exactly.
    const struct
    {
        std::uint32_t maxWidth;
        std::uint32_t maxHeight;
        // djpeg's -scale giving the expected pixels, or none when resampled.
        const char* djpegScale;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {
        {7, 4, "1/8", 7, 4},       {13, 8, "1/4", 13, 8},   {25, 15, "1/2", 25, 15},
        {100, 100, "1/1", 50, 30}, {50, 30, "1/1", 50, 30}, {10, 10, nullptr, 10, 10},
        {64, 20, nullptr, 50, 20},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
        const auto bitmap = DecodeImageFileToFit(jpeg.data(), jpeg.size(), c.maxWidth, c.maxHeight);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetWidth(), c.width);
        EXPECT_EQ(bitmap->GetHeight(), c.height);
        EXPECT_EQ(bitmap->GetBitsPerPixel(), 32u);
        if (c.djpegScale == nullptr)
        {
            // A resampled picture has no djpeg counterpart, so only its size and depth are
            // checked.
            continue;
        }
        kltest::RunTool({"djpeg", "-scale", c.djpegScale, "-ppm", "-outfile", path + ".ppm", path});
        const auto reference = kltest::ReadPnm(path + ".ppm");
        ASSERT_TRUE(reference);
        ASSERT_EQ(reference->width, c.width);
        ASSERT_EQ(reference->height, c.height);
        constexpr int kBlueGreenRed[3] = {2, 1, 0};
        EXPECT_EQ(kltest::ComparePicture(*bitmap, 0, 0, *reference, kBlueGreenRed).differences, 0u);
    }
    // A limit of 0 leaves no picture to show, and half a file must give null rather than a partly
    // filled bitmap.
    EXPECT_EQ(DecodeImageFileToFit(jpeg.data(), jpeg.size(), 0, 10), nullptr);
    EXPECT_EQ(DecodeImageFileToFit(jpeg.data(), jpeg.size() / 2, 10, 10), nullptr);
}

// python's zlib writes a whole RGB PNG of one colour (0x336699), row by row:
// the file stays small however many pixels it announces.
bool WritePythonPng(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    // Each row is filter byte 0 followed by w copies of the three colour bytes; the header
    // announces 8-bit samples of colour type 2, plain RGB. Rows go through the compressor one at a
    // time, so the script does not hold the unpacked picture in memory.
    const auto out = kltest::RunPython(
        "import struct, sys, zlib\n"
        "def chunk(kind, data):\n"
        "    return (struct.pack('>I', len(data)) + kind + data +\n"
        "            struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff))\n"
        "path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
        "row = b'\\x00' + bytes([0x33, 0x66, 0x99]) * w\n"
        "z = zlib.compressobj(9)\n"
        "data = b''.join(z.compress(row) for _ in range(h)) + z.flush()\n"
        "head = chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))\n"
        "open(path, 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + head + chunk(b'IDAT', data) +\n"
        "                       chunk(b'IEND', b''))\n"
        "print('ok')\n",
        {path, std::to_string(width), std::to_string(height)});
    // The script prints its word after writing the file, so one that stops earlier or gives no
    // output counts as a failure.
    return out.value_or("") == "ok\n";
}

// A PNG of 8192 x 8192 pixels in a few hundred KiB would decode to 256 MiB:
// one beyond the pixel limit is refused from its header, one at the limit is
// decoded and fitted to the size it is shown at.
TEST(ImageFileDecodingTest, PngFilesBeyondThePixelLimitAreRefusedBeforeDecoding)
{
    if (!kltest::PythonAvailable())
    {
        GTEST_SKIP() << "python3 writes the pictures of the test";
    }
    kltest::TempDir dir;
    const struct
    {
        std::uint32_t width;
        std::uint32_t height;
        bool decoded;
    } cases[] = {{8192, 8192, false}, {4097, 4096, false}, {4096, 4096, true}};
    // 4096 x 4096 is 16777216 pixels and still accepted; one more column adds 4096 pixels and is
    // refused, which pins the limit between the two.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string path = dir.File("picture.png");
        ASSERT_TRUE(WritePythonPng(path, c.width, c.height));
        const kltest::Bytes png = kltest::ReadFile(path);
        const auto fitted = DecodeImageFileToFit(png.data(), png.size(), 64, 64);
        ASSERT_EQ(fitted != nullptr, c.decoded);
        if (c.decoded)
        {
            EXPECT_EQ(fitted->GetWidth(), 64u);
            EXPECT_EQ(fitted->GetHeight(), 64u);
            // The file has no alpha, so the pixels come out opaque: 0xFF over red 0x33, green 0x66
            // and blue 0x99. Scaling a single colour must not shift it.
            EXPECT_EQ(*fitted->Pixel32(0, 0), 0xFF336699u);
            EXPECT_EQ(*fitted->Pixel32(63, 63), 0xFF336699u);
        }
        else
        {
            // Decoding without a target size has to refuse the same file, so the limit does not
            // depend on the entry point.
            EXPECT_EQ(DecodeBytes(png), nullptr);
        }
    }
}

TEST(ImageFileDecodingTest, PngFilesAsFfmpegDecodesThemWithTheirAlpha)
{
    KL_REQUIRE_TOOLS("ffmpeg");
    kltest::TempDir dir;
    // Pixel format and ffmpeg source of each file. In the first, alpha grows by 6 a column, from 0
    // to 216 at column 36, so clear and partly clear pixels both occur. The odd width makes a
    // one-bit row end inside its fifth byte, 37 bits out of 40.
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
        // The file's bytes are gone after this statement, so the comparison below relies on the
        // bitmap holding its own pixels.
        const auto bitmap = DecodeBytes(kltest::ReadFile(path));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->GetWidth(), 37u);
        EXPECT_EQ(bitmap->GetHeight(), 21u);
        EXPECT_EQ(bitmap->GetBitsPerPixel(), 32u);
        // Sixteen-bit samples round to eight bits one way or the other.
        const int tolerance =
            kind[0].find("48") != std::string::npos || kind[0].find("64") != std::string::npos ? 1
                                                                                               : 0;
        // Only the names rgb48be and rgba64be contain 48 or 64 and get a tolerance of 1; the other
        // kinds must match exactly.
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
    // Both whole files must decode first, otherwise the refusals of their cut copies would prove
    // nothing.
    ASSERT_NE(DecodeBytes(png), nullptr);
    ASSERT_NE(DecodeBytes(jpeg), nullptr);

    // A PNG header of 100000 x 100000 pixels: refused before anything is
    // made of that size.
    kltest::Bytes huge(png.begin(), png.begin() + 33);
    // 100000 is 0x000186A0, stored high byte first. The 33 bytes kept are the 8-byte signature and
    // the IHDR chunk, with the width at offset 16, the height at 20 and the checksum at 29.
    const std::uint8_t side[4] = {0x00, 0x01, 0x86, 0xA0};
    std::memcpy(&huge[16], side, 4);
    std::memcpy(&huge[20], side, 4);
    // The checksum covers the chunk's type and data, 17 bytes from offset 12. Without a new one
    // the header could be refused for a bad checksum, and the size check would go untested.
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
    // The end chunk of a PNG takes 12 bytes, so dropping 30 also cuts into the chunk before it.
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
