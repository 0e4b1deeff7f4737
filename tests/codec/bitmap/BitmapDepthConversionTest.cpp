#include <gtest/gtest.h>

#include "codec/bitmap/BitmapDepthConversion.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::MakeBitmap;

TEST(BitmapDepthConversionTest, ReductionsOfWhiteAndGrey)
{
    struct Case
    {
        const char* name;
        std::uint32_t from;
        std::uint32_t to;
        std::vector<std::uint8_t> pixel;  // the source's first two pixels
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"32 to 8, white", 32, 8, {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}, {0xFF, 0xFF}},
        {"32 to 16, white",
         32,
         16,
         {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0x7F, 0xFF, 0x7F}},
        {"32 to 4, a pair of white", 32, 4, {0xFF, 0xFF, 0xFF, 0, 0xFF, 0xFF, 0xFF, 0}, {0xFF}},
        {"32 to 16, pure red", 32, 16, {0, 0, 0xFF, 0, 0, 0, 0, 0}, {0x00, 0x7C, 0, 0}},
        {"24 to 16, blue green red bytes", 24, 16, {0xF8, 0x08, 0x10, 0, 0, 0}, {0x3F, 0x08, 0, 0}},
        {"24 to 4, unweighted mean", 24, 4, {0x30, 0x60, 0x90, 0x30, 0x60, 0x90}, {0x66}},
        {"16 to 8, white", 16, 8, {0xFF, 0x7F, 0, 0}, {0xFF, 0x00}},
        {"16 to 4, white and black", 16, 4, {0xFF, 0x7F, 0, 0}, {0xF0}},
        {"8 to 4 through the grey of the 3-3-2 table", 8, 4, {0xFF, 0x00}, {0xF0}},
        {"8 to 8 written as 4 bits", 8, 8, {0x1C, 0x03}, {0x91}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto source = MakeBitmap(2, 1, c.from);
        std::copy(c.pixel.begin(), c.pixel.end(), source->Row(0));
        auto destination = MakeBitmap(2, 1, c.to, 0x00);
        ReduceBitmapDepth(*source, *destination, CRect(0, 0, 2, 1));
        const std::vector<std::uint8_t> written(destination->Row(0),
                                                destination->Row(0) + c.expected.size());
        EXPECT_EQ(written, c.expected);
    }
}

TEST(BitmapDepthConversionTest, FourBitEdgesHeightZeroAndUnknownDepths)
{
    auto source = MakeBitmap(10, 2, 32, 0xFF);
    auto destination = MakeBitmap(10, 2, 4, 0x00);
    // x = 3 to 8 is converted from x = 2 to 8.
    ReduceBitmapDepth(*source, *destination, CRect(3, 0, 8, 1));
    EXPECT_EQ(destination->Row(0)[0], 0x00);
    EXPECT_EQ(destination->Row(0)[1], 0xFF);
    EXPECT_EQ(destination->Row(0)[3], 0xFF);
    EXPECT_EQ(destination->Row(0)[4], 0x00);
    EXPECT_EQ(destination->Row(1)[1], 0x00);
    ReduceBitmapDepth(*source, *destination, CRect(0, 1, 10, 1));  // height 0
    EXPECT_EQ(destination->Row(1)[1], 0x00);

    kltest::LogFileCapture log;
    auto odd = MakeBitmap(4, 1, 4);
    ReduceBitmapDepth(*odd, *destination, CRect(0, 0, 4, 1));
    EXPECT_TRUE(log.Contains("cannot handle bit depth: 4"));
}

TEST(BitmapDepthConversionTest, ExpansionsAndDefaultTables)
{
    auto sixteen = MakeBitmap(1, 1, 16);
    sixteen->Row(0)[0] = 0xFF;
    sixteen->Row(0)[1] = 0x7F;
    auto out = MakeBitmap(3, 1, 32, 0xEE);
    klhelper::ByteArrayTuple table;
    ExpandBitmapTo32(*sixteen, *out, CRect(0, 0, 1, 1), table);
    EXPECT_EQ(kltest::PixelAt(*out, 0, 0), 0x00F8F8F8u);
    EXPECT_TRUE(table.Empty());

    auto eight = MakeBitmap(2, 1, 8);
    eight->Row(0)[0] = 0xE0;  // red 7 in the 3-3-2 index
    eight->Row(0)[1] = 0x03;  // blue 3
    ExpandBitmapTo32(*eight, *out, CRect(0, 0, 2, 1), table);
    EXPECT_EQ(table.Length(), 1024u);  // the caller now holds the 3-3-2 table
    EXPECT_EQ(kltest::PixelAt(*out, 0, 0), 0x00FF0000u);
    EXPECT_EQ(kltest::PixelAt(*out, 1, 0), 0x000000FFu);

    // Four bits with an odd width: the last pixel stays inside the rectangle.
    auto four = MakeBitmap(3, 1, 4);
    four->Row(0)[0] = 0x0F;
    four->Row(0)[1] = 0x5A;
    auto wide = MakeBitmap(4, 1, 32, 0xEE);
    klhelper::ByteArrayTuple grey;
    ExpandBitmapTo32(*four, *wide, CRect(0, 0, 3, 1), grey);
    EXPECT_EQ(grey.Length(), 64u);
    EXPECT_EQ(kltest::PixelAt(*wide, 0, 0), 0x00080808u);
    EXPECT_EQ(kltest::PixelAt(*wide, 1, 0), 0x00F8F8F8u);
    EXPECT_EQ(kltest::PixelAt(*wide, 2, 0), 0x00585858u);
    EXPECT_EQ(kltest::PixelAt(*wide, 3, 0), 0xEEEEEEEEu);

    auto bgr = MakeBitmap(1, 1, 24);
    bgr->Row(0)[0] = 1;
    bgr->Row(0)[1] = 2;
    bgr->Row(0)[2] = 3;
    ExpandBitmapTo32(*bgr, *out, CRect(0, 0, 1, 1), table);
    EXPECT_EQ(kltest::PixelAt(*out, 0, 0), 0x00010203u);
}

}  // namespace
}  // namespace klshared
