#include <gtest/gtest.h>

#include <random>

#include "codec/formats/CSimpleHash.h"
#include "codec/formats/ColourCounting.h"
#include "codec/formats/RunLengthFormats.h"
#include "tests/support/LogFileCapture.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::Bytes;
using kltest::MakeBitmap;
using kltest::PixelAt;
using kltest::Words;

std::vector<std::uint32_t> Row32(const CBitmapBuffer& bitmap, std::uint32_t y)
{
    std::vector<std::uint32_t> row;
    for (std::uint32_t x = 0; x < bitmap.GetWidth(); ++x)
    {
        row.push_back(PixelAt(bitmap, x, y));
    }
    return row;
}

TEST(RunLength32Test, LiteralsRunsAndXorIntoTheScreen)
{
    auto bitmap = MakeBitmap(4, 2, 32);
    *bitmap->Pixel32(0, 0) = 0x00FF00FF;
    const Bytes data = Words({0x000000FF, kMarker32, 3, 0x01020304, 0x11, kMarker32, 4, 0x22});
    DecodeRunLength32(*bitmap, CRect(0, 0, 4, 2), data.data(), data.size(), true);
    // A literal 0x000000FF XORed onto 0x00FF00FF leaves 0x00FF0000.
    EXPECT_EQ(Row32(*bitmap, 0),
              (std::vector<std::uint32_t>{0x00FF0000, 0x01020304, 0x01020304, 0x01020304}));
    EXPECT_EQ(Row32(*bitmap, 1), (std::vector<std::uint32_t>{0x11, 0x22, 0x22, 0x22}));
}

TEST(RunLength32Test, RunsEndInTheirRowAndBadCountsWriteNothing)
{
    struct Case
    {
        const char* name;
        Bytes data;
        std::vector<std::uint32_t> row0;
        std::vector<std::uint32_t> row1;
    };
    const Case cases[] = {
        {"a run longer than the row ends with it",
         Words({kMarker32, 1000, 7, 8, 9}),
         {7, 7, 7},
         {8, 9, 0}},
        {"a count of 0 writes nothing", Words({kMarker32, 0, 7, 1, 2, 3}), {1, 2, 3}, {0, 0, 0}},
        {"a negative count writes nothing",
         Words({kMarker32, 0x80000000u, 7, 1, 2, 3}),
         {1, 2, 3},
         {0, 0, 0}},
        {"a truncated run stops", Words({5, kMarker32, 2}), {5, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto bitmap = MakeBitmap(3, 2, 32);
        DecodeRunLength32(*bitmap, CRect(0, 0, 3, 2), c.data.data(), c.data.size(), false);
        EXPECT_EQ(Row32(*bitmap, 0), c.row0);
        EXPECT_EQ(Row32(*bitmap, 1), c.row1);
    }
}

TEST(RunLength32Test, WordsHoldTwoPixelsAtSixteenBitsAndStayInTheRow)
{
    // Width 3 at 16 bits: the row's last word holds the third pixel and two
    // bytes past it, which lie in the row's stride.
    auto bitmap = MakeBitmap(3, 1, 16);
    const Bytes data = Words({0x22221111, 0x44443333});
    DecodeRunLength32(*bitmap, CRect(0, 0, 3, 1), data.data(), data.size(), false);
    const auto* pixels = reinterpret_cast<const std::uint16_t*>(bitmap->Row(0));
    EXPECT_EQ(pixels[0], 0x1111);
    EXPECT_EQ(pixels[1], 0x2222);
    EXPECT_EQ(pixels[2], 0x3333);
}

TEST(MarkerFormatTest, FourByteUnitsGetAlphaAndRunsGoOnInTheNextRow)
{
    auto bitmap = MakeBitmap(2, 2, 32);
    const Bytes data = Words({0x00112233, kMarker32, 0x00445566, 3});
    DecodeMarkerFormat(UnitPlane::OfBitmap(*bitmap), DecodeArea{CRect(0, 0, 2, 2), 0, 1},
                       data.data(), data.size(), 4, kMarker32, nullptr);
    EXPECT_EQ(Row32(*bitmap, 0), (std::vector<std::uint32_t>{0xFF112233, 0xFF445566}));
    EXPECT_EQ(Row32(*bitmap, 1), (std::vector<std::uint32_t>{0xFF445566, 0xFF445566}));
}

TEST(MarkerFormatTest, TableIndexesAndTheirLimit)
{
    auto bitmap = MakeBitmap(4, 1, 32);
    const Bytes table = Words({0xFFAA0000, 0xFF00BB00});
    const ColourTable colours{table.data(), 4, 2};
    // Index 1, a run of index 0 twice, then index 2 beyond the table.
    const Bytes data = {1, 255, 0, 2, 2, 1};
    DecodeMarkerFormat(UnitPlane::OfBitmap(*bitmap), DecodeArea{CRect(0, 0, 4, 1), 0, 1},
                       data.data(), data.size(), 1, 255, &colours);
    EXPECT_EQ(Row32(*bitmap, 0),
              (std::vector<std::uint32_t>{0xFF00BB00, 0xFFAA0000, 0xFFAA0000, 0}));
}

TEST(Colour128Test, LiteralsAndRunsThroughTheTable)
{
    auto bitmap = MakeBitmap(4, 1, 32);
    const std::uint32_t red = 0xFFFF0000;
    const std::uint32_t green = 0xFF00FF00;
    const Bytes table = Words({red, green});
    const ColourTable colours{table.data(), 4, 2};
    const Bytes data = {0x00, 0x81, 0x03};
    DecodeColour128(UnitPlane::OfBitmap(*bitmap), DecodeArea{CRect(0, 0, 4, 1), 0, 1}, data.data(),
                    data.size(), &colours);
    EXPECT_EQ(Row32(*bitmap, 0), (std::vector<std::uint32_t>{red, green, green, green}));

    kltest::LogFileCapture log;
    DecodeColour128(UnitPlane::OfBitmap(*bitmap), DecodeArea{CRect(0, 0, 4, 1), 0, 1}, data.data(),
                    data.size(), nullptr);
    EXPECT_TRUE(log.Contains("RLE_Decode128: coltable == NULL"));
}

TEST(DecodeAreaTest, RowsByStepAndFirstRowAndAStepOfZero)
{
    struct Case
    {
        std::uint32_t first;
        std::uint32_t step;
        std::vector<std::uint32_t> rows;
    };
    const Case cases[] = {
        {0, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {0, 8, {0, 8}},
        {4, 8, {4}},
        {1, 2, {1, 3, 5, 7}},
        {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},  // a step of 0 counts as 1
        {9, 1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "first " << c.first << " step " << c.step);
        auto bitmap = MakeBitmap(2, 9, 8);
        // One run long enough for every row: the marker format lets it continue.
        const Bytes data = {0xEE, 0x07, 0xFF};
        DecodeMarkerFormat(UnitPlane::OfBitmap(*bitmap),
                           DecodeArea{CRect(0, 0, 2, 9), c.first, c.step}, data.data(), data.size(),
                           1, 0xEE, nullptr);
        std::vector<std::uint32_t> written;
        for (std::uint32_t y = 0; y < 9; ++y)
        {
            if (bitmap->Row(y)[0] == 0x07)
            {
                written.push_back(y);
            }
        }
        EXPECT_EQ(written, c.rows);
    }
}

TEST(MarkerFormatTest, EncoderRunsAndTheMarkersOwnValue)
{
    Bytes out;
    EncodeMarkerFormat({7, 7, 255}, 1, 255, out);
    EXPECT_EQ(out, (Bytes{7, 7, 255, 255, 1}));
    out.clear();
    EncodeMarkerFormat(std::vector<std::uint32_t>(300, 4), 1, 255, out);
    EXPECT_EQ(out, (Bytes{255, 4, 255, 255, 4, 45}));
}

TEST(FormatRoundTripTest, WhatTheEncodersWriteTheDecodersRead)
{
    std::mt19937 random(77);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        const std::uint32_t width = 1 + random() % 40;
        const std::uint32_t height = 1 + random() % 10;
        std::vector<std::uint32_t> indexes(std::size_t{width} * height);
        std::uint32_t value = 0;
        for (auto& index : indexes)
        {
            if (random() % 3 == 0)
            {
                value = random() % 6;
            }
            index = value;
        }
        const Bytes table =
            Words({0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006});
        const ColourTable colours{table.data(), 4, 6};
        for (int format = 0; format < 3; ++format)
        {
            Bytes data;
            auto bitmap = MakeBitmap(width, height, 32);
            const DecodeArea area{
                CRect(0, 0, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)), 0,
                1};
            if (format == 0)
            {
                EncodeColour128(indexes, data);
                DecodeColour128(UnitPlane::OfBitmap(*bitmap), area, data.data(), data.size(),
                                &colours);
            }
            else if (format == 1)
            {
                EncodeMarkerFormat(indexes, 1, 5, data);  // a marker that is also a value
                DecodeMarkerFormat(UnitPlane::OfBitmap(*bitmap), area, data.data(), data.size(), 1,
                                   5, &colours);
            }
            else
            {
                std::vector<std::uint32_t> pixels;
                for (const auto index : indexes)
                {
                    pixels.push_back(0xFF000001 + index);
                }
                EncodeMarkerFormat(pixels, 4, kMarker32, data);
                DecodeMarkerFormat(UnitPlane::OfBitmap(*bitmap), area, data.data(), data.size(), 4,
                                   kMarker32, nullptr);
            }
            for (std::uint32_t i = 0; i < indexes.size(); ++i)
            {
                ASSERT_EQ(PixelAt(*bitmap, i % width, i / width), 0xFF000001 + indexes[i])
                    << "format " << format << " pixel " << i;
            }
        }
    }
}

TEST(CSimpleHashTest, ProbingStartsInsideAndEndsInAFullTable)
{
    CSimpleHash table(4096);
    ASSERT_TRUE(table.Set(5, 1));
    ASSERT_TRUE(table.Set(4098, 2));  // also 5 mod 4093
    EXPECT_EQ(table.GetElements()[5].key, 5u);
    EXPECT_EQ(table.GetElements()[6].key, 4098u);
    EXPECT_EQ(table.Get(4098), 2);
    EXPECT_EQ(table.Get(9), -1);

    // A table smaller than the prime: every start lies inside, and once full
    // a new key is refused and an absent one answers -1 without endless probing.
    CSimpleHash small(3);
    EXPECT_TRUE(small.Set(4000, 1));
    EXPECT_TRUE(small.Set(4001, 2));
    EXPECT_TRUE(small.Set(4002, 3));
    EXPECT_FALSE(small.Set(4003, 4));
    EXPECT_EQ(small.Get(4003), -1);
    EXPECT_EQ(small.Get(4001), 2);
    EXPECT_TRUE(small.Set(4001, 9));
    EXPECT_EQ(small.Get(4001), 9);
}

TEST(ColourCountingTest, CountsStopAt257AndExportByIndex)
{
    auto bitmap = MakeBitmap(300, 1, 32);
    for (std::uint32_t x = 0; x < 300; ++x)
    {
        *bitmap->Pixel32(x, 0) = x < 257 ? 0xFF000000 + x : 0xFF000000;
    }
    CSimpleHash many(4096);
    EXPECT_EQ(CountColours(many, CRect(0, 0, 300, 1), *bitmap), 257u);

    CSimpleHash few(4096);
    EXPECT_EQ(CountColours(few, CRect(2, 0, 5, 1), *bitmap), 3u);
    EXPECT_EQ(ExportColourTable(few, 3, 32), Words({0xFF000002, 0xFF000003, 0xFF000004}));
}

TEST(ByteValueMapTest, IndexesInOrderOfAppearanceAndTheMarkerByte)
{
    auto bitmap = MakeBitmap(256, 2, 8);
    for (std::uint32_t x = 0; x < 256; ++x)
    {
        bitmap->Row(0)[x] = static_cast<std::uint8_t>(255 - x);
        bitmap->Row(1)[x] = 9;
    }
    ByteValueMap all;
    EXPECT_EQ(all.Count(CRect(0, 0, 256, 2), *bitmap), 256u);
    EXPECT_EQ(all.MarkerByte(), 0);  // every value occurs
    EXPECT_EQ(all.IndexOf(255), 0);

    ByteValueMap some;
    EXPECT_EQ(some.Count(CRect(250, 0, 256, 2), *bitmap), 7u);  // 5..0 and 9
    EXPECT_EQ(some.ColourTable(), (Bytes{5, 4, 3, 2, 1, 0, 9}));
    EXPECT_EQ(some.MarkerByte(), 6);
}

}  // namespace
}  // namespace klshared
