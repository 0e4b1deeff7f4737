#include "codec/imaging/BgraScaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

constexpr std::uint8_t kPadding = 0x5A;

// A 32-bit picture whose rows lie `step` bytes apart, its padding filled
// with kPadding.
struct Picture
{
    Picture(std::size_t pictureWidth, std::size_t pictureHeight, std::size_t padding = 0)
        : width(pictureWidth),
          height(pictureHeight),
          step(pictureWidth * 4 + padding),
          bytes(step * pictureHeight, kPadding)
    {
    }
    std::uint32_t At(std::size_t x, std::size_t y) const
    {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, bytes.data() + y * step + x * 4, 4);
        return pixel;
    }
    void Set(std::size_t x, std::size_t y, std::uint32_t pixel)
    {
        std::memcpy(bytes.data() + y * step + x * 4, &pixel, 4);
    }
    bool PaddingKept() const
    {
        for (std::size_t y = 0; y < height; ++y)
        {
            for (std::size_t at = width * 4; at < step; ++at)
            {
                if (bytes[y * step + at] != kPadding)
                {
                    return false;
                }
            }
        }
        return true;
    }
    std::size_t width;
    std::size_t height;
    std::size_t step;
    std::vector<std::uint8_t> bytes;
};

void Scale(klshared::imaging::BgraScaler& scaler, const Picture& from, Picture& to)
{
    scaler.Scale(from.bytes.data(), from.step, from.width, from.height, to.bytes.data(), to.step,
                 to.width, to.height);
}

// The largest difference of the four bytes of two pixels.
int LargestByteDifference(std::uint32_t a, std::uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const int difference =
            static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        largest = std::max(largest, std::abs(difference));
    }
    return largest;
}

// Columns (or rows) one pixel wide, black and white by turns: any
// reduction by two or more covers as much of each, so every reduced pixel
// is the same grey. A filter that blends two source pixels and skips the
// ones between shows stripes, or one colour, instead.
TEST(BgraScalerTest, AReductionBeyondAHalfTakesEverySourcePixel)
{
    struct Case
    {
        std::size_t width, height, reducedWidth, reducedHeight;
        bool columns;
    };
    const Case cases[] = {
        {64, 48, 32, 24, true},    {96, 72, 32, 24, true},   {128, 96, 32, 24, false},
        {88, 66, 16, 12, true},    {100, 75, 30, 22, false}, {321, 241, 107, 80, true},
        {640, 480, 96, 72, false},
    };
    // libyuv's bilinear step after the halves comes out up to 2 darker in
    // each byte; the halves' rounding adds one.
    constexpr int kFilterLoss = 3;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " to " << c.reducedWidth << "x"
                     << c.reducedHeight << (c.columns ? " columns" : " rows"));
        Picture source(c.width, c.height, 8);
        for (std::size_t y = 0; y < c.height; ++y)
        {
            for (std::size_t x = 0; x < c.width; ++x)
            {
                const bool white = ((c.columns ? x : y) % 2) == 0;
                source.Set(x, y, white ? 0xFFFFFFFFu : 0xFF000000u);
            }
        }
        Picture reduced(c.reducedWidth, c.reducedHeight, 12);
        klshared::imaging::BgraScaler scaler;
        Scale(scaler, source, reduced);
        int worst = 0;
        for (std::size_t y = 0; y < reduced.height; ++y)
        {
            for (std::size_t x = 0; x < reduced.width; ++x)
            {
                worst = std::max(worst, LargestByteDifference(reduced.At(x, y), 0xFF808080u));
            }
        }
        EXPECT_LE(worst, kFilterLoss);
        EXPECT_TRUE(reduced.PaddingKept());
    }
}

// An exact half is the mean of each 2 x 2 block in every byte, alpha too.
TEST(BgraScalerTest, AnExactHalfIsTheMeanOfEachBlock)
{
    Picture source(4, 2, 12);
    const std::uint32_t top[4] = {0xFF000000, 0xFF000000, 0x80A0B0C0, 0x80A0B0C0};
    const std::uint32_t bottom[4] = {0xFF646464, 0xFF646464, 0x00000000, 0x00000000};
    for (std::size_t x = 0; x < 4; ++x)
    {
        source.Set(x, 0, top[x]);
        source.Set(x, 1, bottom[x]);
    }
    Picture half(2, 1, 8);
    klshared::imaging::BgraScaler scaler;
    Scale(scaler, source, half);
    EXPECT_EQ(half.At(0, 0), 0xFF323232u);
    EXPECT_EQ(half.At(1, 0), 0x40505860u);
    EXPECT_TRUE(half.PaddingKept());
}

// One scaler for pictures of changing sizes, reduced, enlarged and kept as
// they are: each comes out as a new scaler makes it, so that no step of
// an earlier size shows through the kept buffers. An empty size writes
// nothing.
TEST(BgraScalerTest, KeptBuffersServePicturesOfAnySizeAndEmptySizesWriteNothing)
{
    const auto picture = [](std::size_t width, std::size_t height)
    {
        Picture made(width, height, 4);
        for (std::size_t y = 0; y < height; ++y)
        {
            for (std::size_t x = 0; x < width; ++x)
            {
                made.Set(x, y,
                         0xFF000000u | static_cast<std::uint32_t>((x * 7) & 255) << 16 |
                             static_cast<std::uint32_t>((y * 5) & 255) << 8 |
                             static_cast<std::uint32_t>((x ^ y) & 255));
            }
        }
        return made;
    };
    struct Case
    {
        std::size_t width, height, toWidth, toHeight;
    };
    const Case cases[] = {{640, 480, 80, 60},    {64, 48, 200, 150}, {320, 240, 320, 240},
                          {1280, 720, 213, 120}, {90, 60, 45, 30},   {640, 480, 81, 61}};
    klshared::imaging::BgraScaler kept;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " to " << c.toWidth << "x" << c.toHeight);
        const Picture source = picture(c.width, c.height);
        Picture once(c.toWidth, c.toHeight, 4);
        Picture again(c.toWidth, c.toHeight, 4);
        klshared::imaging::BgraScaler fresh;
        Scale(fresh, source, once);
        Scale(kept, source, again);
        EXPECT_EQ(once.bytes, again.bytes);
        EXPECT_TRUE(again.PaddingKept());
        if (c.width == c.toWidth)
        {
            EXPECT_EQ(again.At(c.toWidth - 1, c.toHeight - 1),
                      source.At(c.width - 1, c.height - 1));
        }
    }

    const Picture source = picture(8, 8);
    Picture untouched(4, 4);
    kept.Scale(source.bytes.data(), source.step, 0, 8, untouched.bytes.data(), untouched.step, 4,
               4);
    kept.Scale(source.bytes.data(), source.step, 8, 8, untouched.bytes.data(), untouched.step, 4,
               0);
    EXPECT_TRUE(std::all_of(untouched.bytes.begin(), untouched.bytes.end(),
                            [](std::uint8_t byte) { return byte == kPadding; }));
}

}  // namespace
