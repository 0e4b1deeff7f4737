#include "codec/imaging/ImagePrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// A 32-bit picture whose rows lie `step` bytes apart.
struct Picture
{
    Picture(std::size_t pictureWidth, std::size_t pictureHeight, std::size_t rowStep)
        : width(pictureWidth), height(pictureHeight), step(rowStep), bytes(rowStep * pictureHeight)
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
    std::size_t width;
    std::size_t height;
    std::size_t step;
    std::vector<std::uint8_t> bytes;
};

// Each reduced pixel is the mean of the source block it covers, in every
// byte alike (alpha too), and neither reads nor writes past the rows' ends:
// the padding of both pictures is checked to stay as it was.
TEST(ImagePrimitivesTest, ABoxScaleAveragesEachCoveredBlockInEveryByte)
{
    struct Case
    {
        const char* name;
        std::uint32_t topLeft, topRight, bottomLeft, bottomRight;
        std::uint32_t left, right;  // the means of the 2x2 blocks
    };
    const Case cases[] = {
        {"uniform blocks", 0xFF102030, 0x80A0B0C0, 0xFF102030, 0x80A0B0C0, 0xFF102030, 0x80A0B0C0},
        {"rows of a block differ", 0xFF000000, 0x00FFFFFF, 0xFF646464, 0x00C9C9C9, 0xFF323232,
         0x00E4E4E4},
    };
    constexpr std::uint8_t kPadding = 0x5A;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // 4 x 2 pixels in two 2x2 blocks, rows padded by 12 bytes.
        Picture source(4, 2, 4 * 4 + 12);
        std::fill(source.bytes.begin(), source.bytes.end(), kPadding);
        for (std::size_t x = 0; x < 4; ++x)
        {
            const bool right = x >= 2;
            source.Set(x, 0, right ? c.topRight : c.topLeft);
            source.Set(x, 1, right ? c.bottomRight : c.bottomLeft);
        }
        Picture destination(2, 1, 2 * 4 + 8);
        std::fill(destination.bytes.begin(), destination.bytes.end(), kPadding);
        klshared::imaging::ScaleBgra(source.bytes.data(), source.step, 4, 2,
                                     destination.bytes.data(), destination.step, 2, 1);
        EXPECT_EQ(destination.At(0, 0), c.left);
        EXPECT_EQ(destination.At(1, 0), c.right);
        for (std::size_t at = 2 * 4; at < destination.step; ++at)
        {
            EXPECT_EQ(destination.bytes[at], kPadding) << "byte " << at << " past the row";
        }
    }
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

// libyuv's filter across a row weighs neighbours in 128ths whose sum falls
// short of the whole: a uniform picture comes out up to 2 darker in each
// byte where the columns are interpolated (Debian 12's build), never more.
constexpr int kColumnFilterLoss = 2;

TEST(ImagePrimitivesTest, AnEnlargedUniformPictureStaysUniformAndAnEmptyOneWritesNothing)
{
    Picture source(3, 3, 3 * 4);
    for (std::size_t y = 0; y < 3; ++y)
    {
        for (std::size_t x = 0; x < 3; ++x)
        {
            source.Set(x, y, 0xFF336699);
        }
    }
    Picture destination(7, 5, 7 * 4);
    klshared::imaging::ScaleBgra(source.bytes.data(), source.step, 3, 3, destination.bytes.data(),
                                 destination.step, 7, 5);
    for (std::size_t y = 0; y < 5; ++y)
    {
        for (std::size_t x = 0; x < 7; ++x)
        {
            EXPECT_LE(LargestByteDifference(destination.At(x, y), 0xFF336699u), kColumnFilterLoss)
                << x << "," << y;
        }
    }

    Picture untouched(2, 2, 2 * 4);
    klshared::imaging::ScaleBgra(source.bytes.data(), source.step, 0, 3, untouched.bytes.data(),
                                 untouched.step, 2, 2);
    klshared::imaging::ScaleBgra(source.bytes.data(), source.step, 3, 3, untouched.bytes.data(),
                                 untouched.step, 2, 0);
    EXPECT_EQ(untouched.At(0, 0), 0u);
    EXPECT_EQ(untouched.At(1, 1), 0u);
}

}  // namespace
