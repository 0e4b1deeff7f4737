/*
 * Checks pixel buffers and the helpers that move, clip, describe, colour and rescale their
 * contents. Numbered gives each pixel a value made from its position, so a pixel taken from the
 * wrong place shows up as a wrong number. ReferenceCopy works out the expected result of a move
 * from a snapshot, and AllPixels reuses it to read a whole bitmap. The refusal cases compare the
 * pixels before and after the call and look for the reason in the log. The resize case takes
 * ffmpeg's output as its reference.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "codec/bitmap/BitmapHelper.h"
#include "core/errors/CException.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::MakeBitmap;

// The values stay unique as long as the width is at most 1000. The pixel at (6, 6) holds 6 * 1000
// + 6 = 6006.
std::shared_ptr<CBitmapBuffer> Numbered(std::uint32_t width, std::uint32_t height)
{
    auto bitmap = MakeBitmap(width, height, 32);
    for (std::uint32_t y = 0; y < height; ++y)
    {
        for (std::uint32_t x = 0; x < width; ++x)
        {
            *bitmap->Pixel32(x, y) = y * 1000 + x;
        }
    }
    return bitmap;
}

TEST(CBitmapBufferTest, StridesAndSizes)
{
    std::uint8_t memory[64] = {};
    // A stride of 0 asks the buffer to work it out: 10 pixels of 4 bits are 40 bits, so 5 bytes a
    // row and 15 bytes for 3 rows.
    const CBitmapBuffer fourBit(memory, 10, 3, 4, 0, Dimensions{},
                                CBitmapBuffer::ColorFormat::Default);
    EXPECT_EQ(fourBit.GetStride(), 5u);
    EXPECT_EQ(fourBit.GetSize(), 15u);
    // An odd width of 4-bit pixels keeps its last half byte.
    const CBitmapBuffer odd(memory, 11, 3, 4, 0, Dimensions{}, CBitmapBuffer::ColorFormat::Default);
    EXPECT_EQ(odd.GetStride(), 6u);
    // Ten 32-bit pixels need 40 bytes a row, so a given stride of 39 cannot hold one and the
    // constructor throws.
    EXPECT_THROW(
        CBitmapBuffer(memory, 10, 3, 32, 39, Dimensions{}, CBitmapBuffer::ColorFormat::Default),
        klhelper::CException);
    // 70000 pixels of 4 bytes are 280000 bytes a row, and 70000 such rows make 19.6 billion bytes,
    // more than 32 bits can count.
    EXPECT_THROW(
        CBitmapBuffer(70000, 70000, 32, 0, Dimensions{}, CBitmapBuffer::ColorFormat::Default),
        klhelper::CException);

    // The storage is sized for 40 x 4 pixels while the picture stays 33 x 2. Forty pixels take 160
    // bytes, and with rows a multiple of 64 bytes the smallest stride that passes is 192.
    const CBitmapBuffer aligned(33, 2, 32, 0, Dimensions{40, 4},
                                CBitmapBuffer::ColorFormat::Default);
    EXPECT_EQ(aligned.GetStride() % 64, 0u);
    EXPECT_GE(aligned.GetStride(), 160u);
    EXPECT_EQ(aligned.GetSize(), aligned.GetStride() * 4);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned.GetData()) % 64, 0u);
    EXPECT_EQ(aligned.GetRect(), CRect(0, 0, 33, 2));
}

// What a copy through a separate buffer gives: the expected result of an
// overlap-safe move.
std::vector<std::uint32_t> ReferenceCopy(const CBitmapBuffer& bitmap, CPoint source,
                                         const CRect& to)
{
    std::vector<std::uint32_t> pixels;
    for (std::uint32_t y = 0; y < bitmap.GetHeight(); ++y)
    {
        for (std::uint32_t x = 0; x < bitmap.GetWidth(); ++x)
        {
            pixels.push_back(*bitmap.Pixel32(x, y));
        }
    }
    // Reads come from this copy, so a pixel already overwritten in the result can never be read as
    // a source.
    const auto before = pixels;
    for (std::int32_t y = to.top; y < to.bottom; ++y)
    {
        for (std::int32_t x = to.left; x < to.right; ++x)
        {
            // For source (1, 4) and destination (2, 5, 6, 8) on a bitmap 8 wide, entry 5 * 8 + 2 =
            // 42 receives entry 4 * 8 + 1 = 33, which is 4001 in a numbered bitmap.
            pixels[y * bitmap.GetWidth() + x] =
                before[(source.y + y - to.top) * bitmap.GetWidth() + source.x + x - to.left];
        }
    }
    return pixels;
}

std::vector<std::uint32_t> AllPixels(const CBitmapBuffer& bitmap)
{
    // The empty rectangle keeps the copy loops from running, so the pixels come back unchanged.
    return ReferenceCopy(bitmap, CPoint(), CRect());
}

TEST(CopyRectangleTest, OverlappingMovesInEveryDirection)
{
    struct Case
    {
        const char* name;
        CPoint source;
        CRect destination;
    };
    // Right and bottom are exclusive. In the first case rows 4 to 6 move to rows 5 to 7: copying
    // from the top down would overwrite row 5 before it was read, while the second case needs the
    // opposite order.
    const Case cases[] = {
        {"down, source ending at the last row", {1, 4}, {2, 5, 6, 8}},
        {"up", {0, 3}, {1, 1, 5, 5}},
        {"right on the same rows", {0, 2}, {2, 2, 8, 4}},
        {"left on the same rows", {3, 0}, {0, 0, 5, 8}},
        {"destination reaching the right edge", {0, 0}, {4, 0, 8, 3}},
        {"height 0", {0, 0}, {0, 3, 4, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto bitmap = Numbered(8, 8);
        const auto expected = ReferenceCopy(*bitmap, c.source, c.destination);
        BitmapHelper::CopyRectangle(*bitmap, c.source, c.destination);
        EXPECT_EQ(AllPixels(*bitmap), expected);
    }
}

TEST(CopyRectangleTest, AreasOutsideTheBitmapAreRefused)
{
    struct Case
    {
        CPoint source;
        CRect destination;
        const char* message;
    };
    // A negative width is reported against the source. In the last case the left edge plus a width
    // of 2 does not fit a signed 32-bit integer, so the range check must not be fooled by a
    // wrapped sum.
    const Case cases[] = {
        {{-1, 0}, {0, 0, 2, 2}, "source rectangle out of range"},
        {{7, 0}, {0, 0, 2, 2}, "source rectangle out of range"},
        {{0, 0}, {0, 0, -2, 2}, "source rectangle out of range"},
        {{0, 7}, {0, 0, 2, 2}, "source rectangle out of range"},
        {{0, 0}, {-1, 0, 1, 2}, "destination rectangle out of range"},
        {{0, 0}, {7, 0, 9, 2}, "destination rectangle out of range"},
        {{0, 0}, {0, 7, 2, 9}, "destination rectangle out of range"},
        {{0x7FFFFFFF, 0}, {0, 0, 2, 2}, "source rectangle out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        kltest::LogFileCapture log;
        auto bitmap = Numbered(8, 8);
        const auto before = AllPixels(*bitmap);
        BitmapHelper::CopyRectangle(*bitmap, c.source, c.destination);
        EXPECT_EQ(AllPixels(*bitmap), before);
        EXPECT_TRUE(log.Contains(std::string("BitmapHelper.CopyRectangle: ") + c.message));
    }
}

TEST(BitmapHelperTest, CopyBetweenBitmapsIsClippedToBoth)
{
    auto source = Numbered(8, 8);
    auto target = MakeBitmap(4, 4, 32, 0xAB);
    // From (6, 6) the source has 2 columns and rows left, and from (1, 1) the target has 3. The
    // smaller extent wins, so 2 x 2 pixels are copied.
    BitmapHelper::CopyBetweenBitmaps(*source, *target, CPoint(6, 6), CRect(1, 1, 10, 10));
    EXPECT_EQ(*target->Pixel32(1, 1), 6006u);
    EXPECT_EQ(*target->Pixel32(2, 2), 7007u);
    EXPECT_EQ(*target->Pixel32(3, 3), 0xABABABABu);  // beyond the source
    EXPECT_EQ(*target->Pixel32(0, 0), 0xABABABABu);
}

TEST(BitmapHelperTest, InformationSizesAndBuiltInTables)
{
    // The sizes are a 40-byte header plus three 4-byte masks at 16 and 32 bits, nothing at 24
    // bits, or a table of 4-byte colours: 256, 16 or 2 of them.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{32, 52},       {16, 52},     {24, 40},
                                                             {8, 40 + 1024}, {4, 40 + 64}, {1, 48}};
    for (const auto& [depth, size] : sizes)
    {
        EXPECT_EQ(BitmapHelper::GetBitmapInfoSize(depth), size) << depth;
    }
    // The filler value reveals whether the fourth byte of an entry gets written.
    std::vector<std::uint8_t> table(1024, 0xEE);
    BitmapHelper::Fill332ColourTable(table.data());
    // Eight levels spread over 0 to 255 and rounded: level 2 is 2 * 255 / 7 = 72.9, so 73.
    const std::uint8_t levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (int r = 0; r < 8; ++r)
    {
        for (int g = 0; g < 8; ++g)
        {
            for (int b = 0; b < 4; ++b)
            {
                // The index holds red in its top three bits, then three bits of green and two of
                // blue. Red 1, green 2 and blue 3 give entry 32 + 8 + 3 = 43, stored as the bytes
                // 255, 73, 36.
                const std::uint8_t* entry = &table[4 * (32 * r + 4 * g + b)];
                ASSERT_EQ(entry[0], 85 * b);
                ASSERT_EQ(entry[1], levels[g]);
                ASSERT_EQ(entry[2], levels[r]);
                ASSERT_EQ(entry[3], 0xEE);  // not written
            }
        }
    }
    std::vector<std::uint8_t> grey(64, 0);
    BitmapHelper::FillGreyColourTable(grey.data());
    EXPECT_EQ(grey[0], 8);
    EXPECT_EQ(grey[4 * 15 + 2], 248);
}

TEST(BitmapHelperTest, LanczosResizeAgreesWithFfmpeg)
{
    KL_REQUIRE_TOOLS("ffmpeg");
    kltest::TempDir dir;
    kltest::MakeTestPicture(dir.File("in.ppm"), 64, 48);
    kltest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dir.File("in.ppm"), "-vf",
                     "format=gray,scale=40:30:flags=lanczos+accurate_rnd+full_chroma_int:param0=3",
                     dir.File("out.pgm")});
    // The same grey conversion without scaling gives the input for ResizeBitmap, so both resizers
    // start from equal pixels.
    kltest::RunTool({"ffmpeg", "-v", "error", "-y", "-i", dir.File("in.ppm"), "-vf", "format=gray",
                     dir.File("grey.pgm")});
    const auto source = kltest::ReadPnm(dir.File("grey.pgm"));
    const auto reference = kltest::ReadPnm(dir.File("out.pgm"));
    ASSERT_TRUE(source && reference);
    std::vector<std::uint8_t> out(40 * 30);
    BitmapHelper::ResizeBitmap(source->pixels.data(), 64, out.data(), 40, Dimensions{64, 48},
                               Dimensions{40, 30}, 8);
    int far = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        // A comparison adds 0 or 1, and widening to int first lets the difference go negative.
        // With 1200 pixels the limit below is 24, so at most 23 may differ by more than 12.
        far += std::abs(int{out[i]} - int{reference->pixels[i]}) > 12;
    }
    // The two filters place and normalise their taps a little differently;
    // almost every pixel agrees closely.
    EXPECT_LT(far, static_cast<int>(out.size() / 50));
}

}  // namespace
}  // namespace klshared
