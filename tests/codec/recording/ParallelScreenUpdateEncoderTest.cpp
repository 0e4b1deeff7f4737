#include "codec/recording/ParallelScreenUpdateEncoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/bitmap/CBitmapBuffer.h"
#include "codec/buffers/ResizableBuffer.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::Bytes;

constexpr std::int32_t kMixedWidth = 640;
constexpr std::int32_t kMixedHeight = 400;

// A screen with every kind of area the encoder tells apart: noise (JPEG, or
// whole pixels at quality 100), a gradient, 200 colours (marker format of
// indexes), a few colours (the 128-colour format) and one colour.
std::shared_ptr<CBitmapBuffer> MixedScreen()
{
    auto bitmap = kltest::MakeBitmap(kMixedWidth, kMixedHeight, 32, 0x40);
    std::mt19937 random(11);
    for (std::int32_t y = 0; y < kMixedHeight; ++y)
    {
        auto* row = reinterpret_cast<std::uint32_t*>(bitmap->Row(static_cast<std::uint32_t>(y)));
        for (std::int32_t x = 0; x < kMixedWidth; ++x)
        {
            std::uint32_t pixel = 0x00404040;
            if (y < 128)
            {
                pixel = random() & 0xFFFFFF;
            }
            else if (y < 192)
            {
                pixel = static_cast<std::uint32_t>(x * 255 / kMixedWidth) << 16 |
                        static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(x ^ y);
            }
            else if (y < 256)
            {
                pixel = static_cast<std::uint32_t>((x / 3 + y) % 200) * 0x010305u;
            }
            else if (y < 320)
            {
                pixel = static_cast<std::uint32_t>((x / 16) % 5) * 0x302010u;
            }
            row[x] = 0xFF000000u | pixel;
        }
    }
    return bitmap;
}

// The rows of 64-line blocks a sender makes of a whole screen, then runs
// of blocks inside rows, a rectangle off the grid and one outside the
// screen (an update without data).
std::vector<CRect> Rectangles()
{
    std::vector<CRect> rects;
    for (std::int32_t top = 0; top < kMixedHeight; top += 64)
    {
        rects.emplace_back(0, top, kMixedWidth, std::min(top + 64, kMixedHeight));
    }
    rects.emplace_back(64, 0, 320, 64);
    rects.emplace_back(512, 128, 640, 192);
    rects.emplace_back(3, 100, 250, 300);
    rects.emplace_back(600, 380, 700, 420);
    return rects;
}

std::string Describe(const klshared::ScreenUpdate& update)
{
    const CRect& r = update.rectangle;
    return std::to_string(update.encoding) + " " + std::to_string(r.left) + "," +
           std::to_string(r.top) + "," + std::to_string(r.right) + "," + std::to_string(r.bottom) +
           " palette " + std::to_string(update.palette.size()) + " data " +
           std::to_string(update.data->Length());
}

void ExpectSameUpdates(const std::vector<klshared::ScreenUpdate>& updates,
                       const std::vector<klshared::ScreenUpdate>& expected)
{
    ASSERT_EQ(updates.size(), expected.size());
    for (std::size_t i = 0; i < updates.size(); ++i)
    {
        SCOPED_TRACE("update " + std::to_string(i) + ": " + Describe(expected[i]));
        EXPECT_EQ(Describe(updates[i]), Describe(expected[i]));
        EXPECT_EQ(updates[i].palette, expected[i].palette);
        EXPECT_TRUE(
            Bytes(updates[i].data->Data(), updates[i].data->Data() + updates[i].data->Length()) ==
            Bytes(expected[i].data->Data(), expected[i].data->Data() + expected[i].data->Length()));
    }
}

// Whatever the number of threads, and however many batches of other sizes
// the same encoder made before, a batch is what EncodeScreenUpdate makes of
// each rectangle alone, in the rectangles' order.
TEST(ParallelScreenUpdateEncoderTest, TheUpdatesAreThoseOfOneEncoderByteForByteInOrder)
{
    const auto screen = MixedScreen();
    const std::vector<CRect> all = Rectangles();
    // Batches of other sizes between the full ones: one rectangle, none,
    // and the second half (the encoders' kept buffers of other sizes).
    const std::vector<std::vector<CRect>> batches = {
        all, {all[2]}, {}, std::vector<CRect>(all.begin() + 4, all.end()), all};
    for (const int quality : {80, 100})
    {
        std::vector<std::vector<klshared::ScreenUpdate>> expected;
        for (const std::vector<CRect>& batch : batches)
        {
            expected.emplace_back();
            for (const CRect& rect : batch)
            {
                expected.back().push_back(EncodeScreenUpdate(*screen, rect, quality));
            }
        }
        // The JPEG path must be among them.
        EXPECT_EQ(expected.front().front().encoding, quality < 100 ? 5 : 9);
        for (const unsigned threads : {1u, 2u, 3u, 4u})
        {
            SCOPED_TRACE("quality " + std::to_string(quality) + ", " + std::to_string(threads) +
                         " threads");
            ParallelScreenUpdateEncoder encoder(threads);
            EXPECT_EQ(encoder.GetThreadCount(), threads);
            for (std::size_t b = 0; b < batches.size(); ++b)
            {
                SCOPED_TRACE("batch " + std::to_string(b));
                ExpectSameUpdates(encoder.EncodeAll(*screen, batches[b], quality), expected[b]);
            }
        }
    }
}

TEST(ParallelScreenUpdateEncoderTest, TheThreadCountIsTheMachinesWithinItsLimit)
{
    EXPECT_GE(ParallelScreenUpdateEncoder::DefaultThreads(), 1u);
    EXPECT_LE(ParallelScreenUpdateEncoder::DefaultThreads(),
              ParallelScreenUpdateEncoder::kMaxThreads);
    EXPECT_EQ(ParallelScreenUpdateEncoder(0).GetThreadCount(),
              ParallelScreenUpdateEncoder::DefaultThreads());
    EXPECT_EQ(ParallelScreenUpdateEncoder(100).GetThreadCount(),
              ParallelScreenUpdateEncoder::kMaxThreads);
}

}  // namespace
}  // namespace klshared
