/*
 * Writes bitmaps with WriteBitmapAsPng into a temporary folder and checks them from outside: a
 * Python reader prints size and pixels as text, which must equal text built from the same values.
 * Refusals must return false.
 */
#include "codec/imaging/PngFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "codec/bitmap/CBitmapBuffer.h"
#include "tests/support/ProcessRunner.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/PythonPngReader.h"

namespace
{

using klshared::CBitmapBuffer;

TEST(PngFileTest, ABitmapReadsBackPixelForPixelInAnOutsideReader)
{
    // Rows apart by more than their pixels, and a pattern that exercises
    // every channel.
    CBitmapBuffer bitmap(5, 3, 32, 64, {5, 4}, CBitmapBuffer::ColorFormat::Default);
    std::string expected = "5 3\n";
    for (std::uint32_t y = 0; y < 3; ++y)
    {
        for (std::uint32_t x = 0; x < 5; ++x)
        {
            // The factors keep every sample within a byte: the last pixel, (4, 2), is 200,200,90.
            const std::uint32_t red = x * 50, green = y * 100, blue = (x * 7 + y * 31) & 255;
            *bitmap.Pixel32(x, y) = 0xff000000u | red << 16 | green << 8 | blue;
            expected += std::to_string(red) + "," + std::to_string(green) + "," +
                        std::to_string(blue) + (x == 4 ? "\n" : " ");
        }
    }
    kltest::TempDir folder;
    const std::string path = folder.File("screen.png");
    ASSERT_TRUE(klshared::WriteBitmapAsPng(bitmap, path));
    EXPECT_EQ(kltest::RunPython(kltest::kPythonPngReader, {path}), expected);
}

TEST(PngFileTest, WhatCannotBeWrittenIsRefusedAndLeavesNoFile)
{
    kltest::TempDir folder;
    CBitmapBuffer sixteenBits(4, 4, 16, 0, {4, 4}, CBitmapBuffer::ColorFormat::Default);
    EXPECT_FALSE(klshared::WriteBitmapAsPng(sixteenBits, folder.File("a.png")));
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.png")));
    CBitmapBuffer bitmap(4, 4, 32, 0, {4, 4}, CBitmapBuffer::ColorFormat::Default);
    // The depth is the accepted one here; the write fails because the target folder does not
    // exist.
    EXPECT_FALSE(klshared::WriteBitmapAsPng(bitmap, folder.File("missing/folder/b.png")));
}

}  // namespace
