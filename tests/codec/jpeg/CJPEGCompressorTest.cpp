#include "codec/jpeg/CJPEGCompressor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::Bytes;

// One compressor writes pictures of several sizes one after the other, each
// after one that needed a larger or a smaller output block and sample rows
// than itself: every image is the one cjpeg makes of the same pixels, so
// nothing an earlier image left in the kept buffers reaches a later one.
TEST(CJPEGCompressorTest, ACompressorUsedAgainWritesWhatCjpegWritesForEveryPicture)
{
    KL_REQUIRE_TOOLS("cjpeg");
    struct Picture
    {
        std::uint32_t width;
        std::uint32_t height;
        // Noise needs far more than the first output block; the test
        // source, with its flat areas, less.
        bool noise;
    };
    const Picture kPictures[] = {
        {48, 32, false}, {400, 300, true}, {37, 21, false},  {400, 300, true},
        {120, 64, true}, {1, 1, false},    {640, 64, false},
    };
    kltest::TempDir dir;
    CJPEGCompressor compressor(true);
    std::mt19937 random(7);
    std::vector<std::uint8_t> image;
    int index = 0;
    for (const Picture& picture : kPictures)
    {
        SCOPED_TRACE(std::to_string(picture.width) + "x" + std::to_string(picture.height));
        const std::string ppm = dir.File("in" + std::to_string(index) + ".ppm");
        const std::string jpeg = dir.File("ref" + std::to_string(index) + ".jpg");
        ++index;
        Bytes pixels;
        if (picture.noise)
        {
            const std::string header = "P6\n" + std::to_string(picture.width) + " " +
                                       std::to_string(picture.height) + "\n255\n";
            pixels.resize(std::size_t{picture.width} * picture.height * 3);
            for (std::uint8_t& sample : pixels)
            {
                sample = static_cast<std::uint8_t>(random());
            }
            Bytes file(header.begin(), header.end());
            file.insert(file.end(), pixels.begin(), pixels.end());
            kltest::WriteFile(ppm, file);
        }
        else
        {
            kltest::MakeTestPicture(ppm, picture.width, picture.height);
            const auto read = kltest::ReadPnm(ppm);
            ASSERT_TRUE(read);
            pixels = read->pixels;
        }
        // The pixels one column in from the bitmap's left edge and one row
        // down, so that the rectangle's offsets count.
        auto bitmap = kltest::MakeBitmap(picture.width + 2, picture.height + 1, 32, 0x33);
        for (std::uint32_t y = 0; y < picture.height; ++y)
        {
            for (std::uint32_t x = 0; x < picture.width; ++x)
            {
                std::uint8_t* out = bitmap->Row(y + 1) + 4 * (x + 1);
                const std::uint8_t* in = pixels.data() + 3 * (std::size_t{y} * picture.width + x);
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0xFF;
            }
        }
        compressor.Write(*bitmap,
                         CRect(1, 1, static_cast<std::int32_t>(picture.width + 1),
                               static_cast<std::int32_t>(picture.height + 1)),
                         75, image);
        kltest::RunTool({"cjpeg", "-quality", "79", "-progressive", "-outfile", jpeg, ppm});
        const Bytes reference = kltest::ReadFile(jpeg);
        ASSERT_FALSE(reference.empty());
        EXPECT_EQ(image.size(), reference.size());
        EXPECT_TRUE(Bytes(image.begin(), image.end()) == reference);
        if (picture.noise && picture.width * picture.height >= 400 * 300)
        {
            // The output block grew while the library wrote.
            EXPECT_GT(image.size(), 64u * 1024u);
        }
    }
}

}  // namespace
}  // namespace klshared
