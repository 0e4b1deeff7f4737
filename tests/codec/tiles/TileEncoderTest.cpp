#include <gtest/gtest.h>

#include <functional>

#include "codec/jpeg/JpegHeaderWalker.h"
#include "codec/tiles/CTileDecoder.h"
#include "codec/tiles/CTileEncoder.h"
#include "core/bytes/Crc32c.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"
#include "tests/support/codec/TileScreen.h"

namespace klshared
{
namespace
{

using kltest::Bytes;
using PixelRule = std::function<std::uint32_t(std::uint32_t x, std::uint32_t y)>;

void Paint(CBitmapBuffer& bitmap, const PixelRule& rule)
{
    for (std::uint32_t y = 0; y < bitmap.GetHeight(); ++y)
    {
        for (std::uint32_t x = 0; x < bitmap.GetWidth(); ++x)
        {
            const std::uint32_t value = rule(x, y);
            if (bitmap.GetBitsPerPixel() == 32)
            {
                *bitmap.Pixel32(x, y) = value;
            }
            else
            {
                reinterpret_cast<std::uint16_t*>(bitmap.Row(y))[x] =
                    static_cast<std::uint16_t>(value);
            }
        }
    }
}

// A pseudo-random value per pixel: a picture without runs.
std::uint32_t Noise(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t v = (x * 73856093u) ^ (y * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

TEST(TileEncoderTest, ClassifiesByColourCountAndBusyness)
{
    struct Case
    {
        const char* name;
        PixelRule rule;
        CTileEncoder::Class expected;
    };
    // 64 x 64 tiles: 4,096 pixels, so a ratio above 100 needs more than
    // 2,048 colour changes at these colour counts.
    const Case cases[] = {
        {"one colour", [](std::uint32_t, std::uint32_t) { return 0xFF102030u; },
         CTileEncoder::kSolid},
        {"two halves",
         [](std::uint32_t x, std::uint32_t) { return x < 32 ? 0xFF000000u : 0xFFFFFFFFu; },
         CTileEncoder::kTwoColours},
        {"100 colours in runs of 16",
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | ((y * 4 + x / 16) % 100); },
         CTileEncoder::kPalette128},
        {"128 colours in runs of 16",
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | ((y * 4 + x / 16) % 128); },
         CTileEncoder::kPalette128},
        {"129 colours in runs of 16",
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | ((y * 4 + x / 16) % 129); },
         CTileEncoder::kPalette255},
        {"255 colours in runs of 16",
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | ((y * 4 + x / 16) % 255); },
         CTileEncoder::kPalette255},
        {"256 colours in runs of 16",
         [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | ((y * 4 + x / 16) % 256); },
         CTileEncoder::kPhoto},
        {"two colours in a checkerboard",
         [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu; },
         CTileEncoder::kPhoto},
        {"noise", [](std::uint32_t x, std::uint32_t y) { return Noise(x, y); },
         CTileEncoder::kPhoto},
    };
    for (const std::uint32_t depth : {32u, 16u})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(depth) + " bits");
            auto bitmap = kltest::MakeBitmap(64, 64, depth);
            Paint(*bitmap,
                  [&](std::uint32_t x, std::uint32_t y)
                  {
                      const std::uint32_t v = c.rule(x, y);
                      return depth == 32 ? v : (v & 0x7FFF) ^ (v >> 16 & 0x7FFF);
                  });
            CTileEncoder tile(CRect(0, 0, 64, 64), 0);
            tile.Classify(*bitmap);
            EXPECT_EQ(tile.GetClass(), c.expected);
            EXPECT_EQ(tile.GetState(), CTileEncoder::kStateStart);
        }
    }
    // A tile outside the bitmap, and a bitmap of another depth, read nothing.
    auto small = kltest::MakeBitmap(32, 32, 32);
    CTileEncoder outside(CRect(32, 0, 64, 32), 1);
    outside.Classify(*small);
    EXPECT_EQ(outside.GetClass(), CTileEncoder::kNoColours);
    auto grey = kltest::MakeBitmap(64, 64, 8);
    CTileEncoder eightBits(CRect(0, 0, 64, 64), 0);
    eightBits.Classify(*grey);
    EXPECT_EQ(eightBits.GetClass(), CTileEncoder::kNoColours);
    // Classifying again starts from an empty colour set.
    auto solid = kltest::MakeBitmap(64, 64, 32, 0xFF);
    CTileEncoder again(CRect(0, 0, 64, 64), 0);
    auto busy = kltest::MakeBitmap(64, 64, 32);
    Paint(*busy, Noise);
    again.Classify(*busy);
    again.Classify(*solid);
    EXPECT_EQ(again.GetClass(), CTileEncoder::kSolid);
    EXPECT_EQ(again.GetColorHash()->GetCount(), 1u);
}

TEST(TileEncoderTest, TwoColourMaskDecodesBackAndIgnoresAlpha)
{
    const CRect rect(10, 4, 32, 30);  // 22 x 26 pixels
    auto bitmap = kltest::MakeBitmap(40, 40, 32);
    const std::uint32_t first = 0xFF336699u;
    const std::uint32_t second = 0xFFCCCCCCu;
    Paint(*bitmap,
          [&](std::uint32_t x, std::uint32_t y)
          {
              // The first colour also appears with another alpha byte.
              return (x * y) % 3 == 0 ? ((x % 2) ? first : (first & 0x00FFFFFFu)) : second;
          });
    CTileEncoder encoder(rect, 0);
    std::vector<std::uint8_t> mask = {0xAA};  // appended behind what is there
    encoder.EncodeTwoColour32(*bitmap, mask, first);
    ASSERT_EQ(mask.size(), 1u + 72u);
    EXPECT_EQ(mask[0], 0xAA);

    auto decoded = kltest::MakeBitmap(40, 40, 32);
    JpegDecompressorPool decompressors;
    CTileDecoder decoder(rect, 0, nullptr, decompressors);
    decoder.DecodeTwoColour(*decoded, mask.data() + 1, mask.size() - 1, first, second);
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
    {
        for (std::int32_t x = rect.left; x < rect.right; ++x)
        {
            const std::uint32_t source = kltest::PixelAt(*bitmap, x, y);
            ASSERT_EQ(kltest::PixelAt(*decoded, x, y),
                      (source & 0xFFFFFFu) == (first & 0xFFFFFFu) ? first : second)
                << x << "," << y;
        }
    }

    // 16-bit pixels compare whole; the first pixel is the lowest bit.
    auto bitmap16 = kltest::MakeBitmap(8, 1, 16);
    Paint(*bitmap16, [](std::uint32_t x, std::uint32_t) { return x < 3 ? 0x7C00u : 0x001Fu; });
    CTileEncoder encoder16(CRect(0, 0, 8, 1), 0);
    std::vector<std::uint8_t> mask16;
    encoder16.EncodeTwoColour16(*bitmap16, mask16, 0x7C00);
    EXPECT_EQ(mask16, (std::vector<std::uint8_t>{0x07}));
}

TEST(TileEncoderTest, ProgressiveJpegTileSharesItsHeaderAndDecodesLikeDjpeg)
{
    KL_REQUIRE_TOOLS("djpeg");
    // A tile at the screen's right edge, narrower than the tile size.
    kltest::TileScreen screen(64, 160, 64);
    auto source = kltest::MakeBitmap(160, 64, 32);
    Paint(*source,
          [](std::uint32_t x, std::uint32_t y) {
              return 0xFF000000u | ((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 |
                     ((x ^ y) & 0xFF);
          });
    const CRect rect(128, 0, 160, 64);
    CTileEncoder encoder(rect, 2);
    encoder.Classify(*source);
    const auto command = encoder.CreateUpdateProgressiveJpeg(*source);
    ASSERT_TRUE(command);
    EXPECT_EQ(encoder.GetState(), CTileEncoder::kStateDone);
    EXPECT_EQ(command->GetCommandType(), 2);
    EXPECT_EQ(command->GetParamUChar(0).second, 13);
    EXPECT_EQ(command->GetParamUShort(25).second, 2);
    EXPECT_FALSE(command->HasParam(33));

    // The header ends with the frame header, whose size is 0; its key is
    // its CRC-32C.
    const klhelper::ByteArrayTuple header = command->GetParam(17);
    ASSERT_GT(header.Length(), 11u);
    const std::uint8_t* sof = header.Data() + header.Length() - 19;  // 3 components
    ASSERT_EQ(sof[0], 0xFF);
    EXPECT_EQ(sof[1], 0xC2);
    EXPECT_EQ(Bytes(sof + 5, sof + 9), Bytes(4, 0));
    EXPECT_EQ(command->GetParamUInt(18).second, klhelper::Crc32c(header.Data(), header.Length()));

    // A tile of another size shares the same header bytes.
    CTileEncoder square(CRect(0, 0, 64, 64), 0);
    const auto other = square.CreateUpdateProgressiveJpeg(*source);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->GetParamUInt(18).second, command->GetParamUInt(18).second);

    screen.Decode(*command);
    // The file djpeg reads: the header with the tile's size, then the rest.
    Bytes file(header.Data(), header.Data() + header.Length());
    ASSERT_TRUE(WriteJpegFrameSize(file.data(), file.size(), 32, 64));
    const klhelper::ByteArrayTuple rest = command->GetParam(29);
    file.insert(file.end(), rest.Data(), rest.Data() + rest.Length());
    kltest::TempDir dir;
    const auto reference = kltest::DjpegPixels(dir.File("tile.jpg"), file);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, 32u);
    constexpr int bgr[3] = {2, 1, 0};
    EXPECT_EQ(kltest::ComparePicture(*screen.bitmap, 128, 0, *reference, bgr).differences, 0u);
    // Close to the source too (quality 75, no chroma subsampling).
    std::uint64_t error = 0;
    for (std::uint32_t y = 0; y < 64; ++y)
    {
        for (std::uint32_t x = 128; x < 160; ++x)
        {
            for (int shift = 0; shift < 24; shift += 8)
            {
                error += static_cast<std::uint64_t>(
                    std::abs(int(kltest::PixelAt(*screen.bitmap, x, y) >> shift & 0xFF) -
                             int(kltest::PixelAt(*source, x, y) >> shift & 0xFF)));
            }
        }
    }
    EXPECT_LT(error / (32 * 64 * 3), 6u);
}

TEST(TileEncoderTest, JpegOfATileOutsideTheBitmapIsNone)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto bitmap = kltest::MakeBitmap(32, 32, 32);
    CTileEncoder encoder(CRect(32, 0, 64, 32), 1);
    EXPECT_FALSE(encoder.CreateUpdateProgressiveJpeg(*bitmap));
    EXPECT_TRUE(log.Contains("StartWriteProgressive failed!"));
}

}  // namespace
}  // namespace klshared
