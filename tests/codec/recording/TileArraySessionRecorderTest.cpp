#include <gtest/gtest.h>

#include "codec/cache/ScreenCaches.h"
#include "codec/recording/CTileArraySessionRecorder.h"
#include "codec/tiles/CTileEncoder.h"
#include "core/bytes/Crc32c.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"
#include "tests/support/codec/TileScreen.h"

namespace klshared
{
namespace
{

constexpr std::uint32_t kTileSize = 32;
constexpr std::uint32_t kScreenWidth = 160;
constexpr std::uint32_t kScreenHeight = 100;  // the last tile row is 4 pixels high

std::uint32_t Scramble(std::uint32_t x, std::uint32_t y)
{
    std::uint32_t v = (x * 73856093u) ^ (y * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

// Column c of the tile grid holds: one colour, two colours, 100 colours,
// 200 colours (both in runs) and noise; opaque 32-bit pixels.
std::shared_ptr<CBitmapBuffer> RecordedScreen(std::uint32_t noiseSeed = 0)
{
    auto bitmap = kltest::MakeBitmap(kScreenWidth, kScreenHeight, 32);
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kScreenWidth; ++x)
        {
            const std::uint32_t lx = x % kTileSize;
            const std::uint32_t ly = y % kTileSize;
            const std::uint32_t run = ly * 2 + lx / 16;
            std::uint32_t value = 0;
            switch (x / kTileSize)
            {
                case 0:
                    value = 0x203040u + y / kTileSize;
                    break;
                case 1:
                    value = lx < 12 ? 0x0000F0u : 0xF0F0F0u;
                    break;
                case 2:
                    value = (run % 100) * 0x010203u;
                    break;
                case 3:
                    value = (run % 200) * 0x030201u;
                    break;
                default:
                    value = Scramble(x + noiseSeed, y);
                    break;
            }
            *bitmap->Pixel32(x, y) = 0xFF000000u | (value & 0xFFFFFFu);
        }
    }
    return bitmap;
}

// A tile command listing every tile of the grid, with a stream ID.
klhelper::BCommand AllTiles(std::uint8_t encoding)
{
    klhelper::BCommand command(2, 4, nullptr);
    kltest::AddByte(command, 0, encoding);
    kltest::AddUShort(command, 25, 0);
    kltest::AddBytes(command, 27, {0xFF, 0xFF, 0x07});  // tiles 1 to 19
    command.AddParamUInt(246, 7);
    return command;
}

// A 32-bit pixel through a 16-bit tile stream and back.
std::uint32_t Through16Bits(std::uint32_t pixel)
{
    const std::uint32_t reduced =
        ((pixel >> 9) & 0x7C00) | ((pixel >> 6) & 0x03E0) | ((pixel >> 3) & 0x001F);
    return 0xFF000000u | ((reduced >> 10) & 0x1F) << 19 | ((reduced >> 5) & 0x1F) << 11 |
           (reduced & 0x1F) << 3;
}

TEST(TileArraySessionRecorderTest, LosslessTilesPlayBackIntoTheRecordedScreen)
{
    const auto screen = RecordedScreen();
    for (const std::uint32_t depth : {32u, 16u})
    {
        SCOPED_TRACE(std::to_string(depth) + "-bit tile stream");
        auto recorder = CTileArraySessionRecorder::Create(
            kTileSize, kScreenWidth, kScreenHeight, depth, std::make_shared<JpegHeaderCache>());
        ASSERT_TRUE(recorder);
        recorder->SetQuality(100);
        std::vector<klhelper::BCommand> out;
        recorder->ReencodeTiles(AllTiles(16), *screen, out);
        ASSERT_EQ(out.size(), 20u);
        // The first row by class: solid, two colours, two palettes, low colour.
        const int expected[] = {10, 11, 12, 12, 20};
        for (std::size_t i = 0; i < out.size(); ++i)
        {
            EXPECT_EQ(out[i].GetParamUShort(25).second, i);
            EXPECT_FALSE(out[i].HasParam(27));
            EXPECT_EQ(out[i].GetParamUInt(246).second, 7u);
            if (i < 5)
            {
                EXPECT_EQ(out[i].GetParamUChar(0).second, expected[i]) << i;
            }
        }
        // A player that knows nothing of the live connection's caches.
        kltest::TileScreen player(kTileSize, kScreenWidth, kScreenHeight, depth);
        player.Decode(out);
        for (std::uint32_t y = 0; y < kScreenHeight; ++y)
        {
            for (std::uint32_t x = 0; x < kScreenWidth; ++x)
            {
                const std::uint32_t source = kltest::PixelAt(*screen, x, y);
                ASSERT_EQ(kltest::PixelAt(*player.bitmap, x, y),
                          depth == 32 ? source : Through16Bits(source))
                    << x << "," << y;
            }
        }
    }
}

TEST(TileArraySessionRecorderTest, PhotoTilesBelowQualityHundredBecomeJpegTilesWithTheirHeader)
{
    auto screen = kltest::MakeBitmap(kScreenWidth, kScreenHeight, 32);
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kScreenWidth; ++x)
        {
            *screen->Pixel32(x, y) =
                0xFF000000u | ((x * 5) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x ^ y) & 0xFF);
        }
    }
    auto recorder = CTileArraySessionRecorder::Create(kTileSize, kScreenWidth, kScreenHeight, 32,
                                                      std::make_shared<JpegHeaderCache>());
    ASSERT_TRUE(recorder);
    EXPECT_EQ(recorder->GetQuality(), 75);
    std::vector<klhelper::BCommand> out;
    recorder->ReencodeTiles(AllTiles(13), *screen, out);
    ASSERT_EQ(out.size(), 20u);
    for (const auto& command : out)
    {
        EXPECT_EQ(command.GetParamUChar(0).second, 13);
        // Every re-encoded tile carries the header it was made with.
        EXPECT_FALSE(command.GetParam(17).Empty());
        EXPECT_EQ(command.GetParamUInt(246).second, 7u);
    }
    kltest::TileScreen player(kTileSize, kScreenWidth, kScreenHeight);
    player.Decode(out);
    std::uint64_t error = 0;
    for (std::uint32_t y = 0; y < kScreenHeight; ++y)
    {
        for (std::uint32_t x = 0; x < kScreenWidth; ++x)
        {
            for (int shift = 0; shift < 32; shift += 8)
            {
                error += static_cast<std::uint64_t>(
                    std::abs(int(kltest::PixelAt(*player.bitmap, x, y) >> shift & 0xFF) -
                             int(kltest::PixelAt(*screen, x, y) >> shift & 0xFF)));
            }
        }
    }
    EXPECT_LT(error / (kScreenWidth * kScreenHeight * 3), 6u);
}

TEST(TileArraySessionRecorderTest, InlineJpegHeaderGivesEachHeaderOnceToTheRecording)
{
    // A live JPEG tile whose header came earlier: only the key travels.
    auto source = RecordedScreen();
    CTileEncoder encoder(CRect(128, 0, 160, 32), 4);
    const auto made = encoder.CreateUpdateProgressiveJpeg(*source);
    ASSERT_TRUE(made);
    const klhelper::ByteArrayTuple header = made->GetParam(17);
    const std::uint32_t key = made->GetParamUInt(18).second;
    klhelper::BCommand live = *made;
    live.RemoveParam(17);

    auto headers = std::make_shared<JpegHeaderCache>();
    headers->Put(key, header.Data(), header.Length());
    CTileArraySessionRecorder recorder(kTileSize, kScreenWidth, kScreenHeight, 32, headers);

    klhelper::BCommand first = live;
    recorder.InlineJpegHeader(first);
    EXPECT_EQ(kltest::Bytes(first.GetParam(17).Data(),
                            first.GetParam(17).Data() + first.GetParam(17).Length()),
              kltest::Bytes(header.Data(), header.Data() + header.Length()));
    EXPECT_FALSE(first.HasParam(18));
    // It plays without the live connection's header cache.
    kltest::TileScreen player(kTileSize, kScreenWidth, kScreenHeight);
    player.Decode(first);
    kltest::TileScreen original(kTileSize, kScreenWidth, kScreenHeight);
    original.Decode(*made);
    EXPECT_EQ(std::memcmp(player.bitmap->GetData(), original.bitmap->GetData(),
                          original.bitmap->GetSize()),
              0);

    // Later tiles of the same header pass unchanged.
    klhelper::BCommand second = live;
    recorder.InlineJpegHeader(second);
    EXPECT_FALSE(second.HasParam(17));
    EXPECT_EQ(second.GetParamUInt(18).second, key);

    // A header sent inline is recorded under its CRC-32C.
    const kltest::Bytes otherHeader = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 0x01};
    klhelper::BCommand inlined(2, 4, nullptr);
    kltest::AddBytes(inlined, 17, otherHeader);
    recorder.InlineJpegHeader(inlined);
    klhelper::BCommand byKey(2, 4, nullptr);
    byKey.AddParamUInt(18, klhelper::Crc32c(otherHeader.data(), otherHeader.size()));
    recorder.InlineJpegHeader(byKey);
    EXPECT_FALSE(byKey.HasParam(17));

    // A new segment knows no header.
    recorder.ForgetJpegHeaders();
    klhelper::BCommand again = live;
    recorder.InlineJpegHeader(again);
    EXPECT_TRUE(again.HasParam(17));
    EXPECT_FALSE(again.HasParam(18));
}

TEST(TileArraySessionRecorderTest, AnUnknownHeaderIsLoggedAndTriedAgainWithTheNextTile)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    auto headers = std::make_shared<JpegHeaderCache>();
    CTileArraySessionRecorder recorder(kTileSize, kScreenWidth, kScreenHeight, 32, headers);
    klhelper::BCommand live(2, 4, nullptr);
    live.AddParamUInt(18, 0x1234);
    klhelper::BCommand first = live;
    recorder.InlineJpegHeader(first);
    EXPECT_TRUE(log.Contains("CTileArraySessionRecorder: JPEG Header not found!"));
    EXPECT_FALSE(first.HasParam(17));
    EXPECT_EQ(first.GetParamUInt(18).second, 0x1234u);
    // The header arrives in the cache later: the next tile carries it.
    const kltest::Bytes header = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x03, 0x02};
    headers->Put(0x1234, header.data(), static_cast<std::uint32_t>(header.size()));
    klhelper::BCommand next = live;
    recorder.InlineJpegHeader(next);
    EXPECT_EQ(next.GetParam(17).Length(), header.size());
    EXPECT_FALSE(next.HasParam(18));
}

TEST(TileArraySessionRecorderTest, GridsAndScreensThatDoNotFitAreRefused)
{
    kltest::LogFileCapture log(klhelper::LogLevelError);
    EXPECT_FALSE(CTileArraySessionRecorder::Create(1, 65537, 1, 32, nullptr));
    EXPECT_FALSE(CTileArraySessionRecorder::Create(0, 100, 100, 32, nullptr));
    EXPECT_TRUE(CTileArraySessionRecorder::Create(1, 65536, 1, 32, nullptr));
    EXPECT_TRUE(
        log.Contains("CTileArraySessionRecorder: tile grid 65537 x 1 of tile size 1 refused"));

    // A screen copy smaller than the grid gives the tiles it holds; one that
    // is not 32 bits gives none.
    for (const std::uint32_t depth : {32u, 16u})
    {
        CTileArraySessionRecorder recorder(kTileSize, kScreenWidth, kScreenHeight, depth, nullptr);
        std::vector<klhelper::BCommand> out;
        recorder.ReencodeTiles(AllTiles(16), *kltest::MakeBitmap(70, 40, 32), out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].GetParamUShort(25).second, 0);
        EXPECT_EQ(out[1].GetParamUShort(25).second, 1);
        out.clear();
        recorder.ReencodeTiles(AllTiles(16), *kltest::MakeBitmap(kScreenWidth, kScreenHeight, 16),
                               out);
        EXPECT_TRUE(out.empty());
    }
    EXPECT_TRUE(log.Contains("the screen copy is not 32 bits"));
}

}  // namespace
}  // namespace klshared
