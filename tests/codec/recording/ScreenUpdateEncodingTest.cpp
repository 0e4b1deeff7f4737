#include <gtest/gtest.h>

#include "codec/buffers/ResizableBuffer.h"
#include "codec/decoder/CScreenUpdateDecoder.h"
#include "codec/jpeg/CJPEGCompressor.h"
#include "codec/recording/ScreenUpdateEncoding.h"
#include "core/wire/BCommand.h"
#include "tests/support/TempDir.h"
#include "tests/support/codec/CodecFixtures.h"

namespace klshared
{
namespace
{

using kltest::Bytes;

// A bitmap whose rectangle holds `colours` distinct pixels (in runs and
// alone, so both run forms appear); 32-bit pixels are opaque.
std::shared_ptr<CBitmapBuffer> ColouredBitmap(std::uint32_t depth, const CRect& rect,
                                              std::uint32_t colours)
{
    auto bitmap = kltest::MakeBitmap(40, 30, depth, 0x11);
    std::uint32_t i = 0;
    for (auto y = rect.top; y < rect.bottom; ++y)
    {
        for (auto x = rect.left; x < rect.right; ++x, ++i)
        {
            // Runs of four in the first rows, then single pixels.
            const std::uint32_t index = (i < 200 ? i / 4 : i) % colours;
            const std::uint32_t value = index * 2654435761u;
            std::uint8_t* row = bitmap->Row(static_cast<std::uint32_t>(y));
            if (depth == 32)
            {
                reinterpret_cast<std::uint32_t*>(row)[x] = 0xFF000000u | (value >> 8);
            }
            else
            {
                reinterpret_cast<std::uint16_t*>(row)[x] =
                    static_cast<std::uint16_t>((index * 97u) & 0x7FFF);
            }
        }
    }
    return bitmap;
}

klhelper::BCommand UpdateCommand(const klshared::ScreenUpdate& update)
{
    klhelper::BCommand command(2, 4, nullptr);
    WriteScreenUpdate(command, update);
    if (!update.data->Empty())
    {
        command.AddParam(5, update.data->Data(), static_cast<std::int32_t>(update.data->Length()));
    }
    return command;
}

std::shared_ptr<CBitmapBuffer> DecodeInto(const klshared::ScreenUpdate& update, std::uint32_t depth)
{
    auto target = kltest::MakeBitmap(40, 30, depth, 0x11);
    CScreenUpdateDecoder decoder;
    decoder.Decode(
        UpdateCommand(update), target, [](const CRect&, bool, bool) {}, false);
    return target;
}

TEST(ScreenUpdateEncodingTest, LosslessUpdatesDecodeBackToTheSource)
{
    struct Case
    {
        std::uint32_t depth;
        std::uint32_t colours;
        int quality;
        std::size_t paletteBytes;
    };
    const Case cases[] = {
        {32, 254, 100, 1016}, {32, 255, 100, 0},  {32, 400, 100, 0}, {32, 100, 80, 400},
        {32, 128, 75, 512},   {32, 129, 75, 516}, {32, 1, 75, 4},    {16, 300, 100, 0},
        {16, 200, 100, 400},  {16, 20, 75, 40},
    };
    const CRect rect(3, 2, 37, 29);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.depth) + " bits, " + std::to_string(c.colours) + " colours");
        const auto source = ColouredBitmap(c.depth, rect, c.colours);
        const klshared::ScreenUpdate update = EncodeScreenUpdate(*source, rect, c.quality);
        EXPECT_EQ(update.encoding, 9);
        EXPECT_EQ(update.palette.size(), c.paletteBytes);
        const auto decoded = DecodeInto(update, c.depth);
        EXPECT_EQ(std::memcmp(source->GetData(), decoded->GetData(), source->GetSize()), 0);
    }
    // The inclusive rectangle of the wire.
    klshared::ScreenUpdate record;
    record.encoding = 9;
    record.rectangle = CRect(0, 0, 100, 50);
    record.rowStep = 1;
    const klhelper::BCommand command = UpdateCommand(record);
    EXPECT_EQ(CScreenUpdateDecoder::ReadWireRect(command, 1), CRect(0, 0, 100, 50));
    const klhelper::ByteArrayTuple wire = command.GetParam(1);
    ASSERT_EQ(wire.Length(), 16u);
    EXPECT_EQ(Bytes(wire.Data(), wire.Data() + 16), kltest::Words({0, 0, 99, 49}));
    EXPECT_EQ(command.GetParamUChar(13).second, 1);
}

// The quantisation tables (DQT segments) of a JPEG file, in order.
Bytes QuantisationTables(const Bytes& jpeg)
{
    Bytes tables;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF)
    {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];
        if (marker == 0xDB)
        {
            tables.insert(tables.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        }
        if (marker == 0xDA)
        {
            break;
        }
        at += 2 + length;
    }
    return tables;
}

TEST(ScreenUpdateEncodingTest, ManyColoursBelowQualityHundredBecomeAJpegWithTheMappedQuality)
{
    KL_REQUIRE_TOOLS("cjpeg", "djpeg", "ffmpeg");
    kltest::TempDir dir;
    kltest::MakeTestPicture(dir.File("in.ppm"), 48, 32);
    const auto picture = kltest::ReadPnm(dir.File("in.ppm"));
    ASSERT_TRUE(picture);
    // The picture in a 32-bit bitmap, red first in memory (the order of the
    // whole-image JPEG path).
    auto source = kltest::MakeBitmap(48, 32, 32);
    for (std::uint32_t y = 0; y < 32; ++y)
    {
        for (std::uint32_t x = 0; x < 48; ++x)
        {
            std::uint8_t* pixel = source->Row(y) + 4 * x;
            const std::uint8_t* in = picture->pixels.data() + 3 * (y * 48 + x);
            // Low bits varied so that the picture surely has 255 colours and
            // more (the tables depend on the quality only).
            pixel[0] = static_cast<std::uint8_t>(in[0] ^ (x & 7));
            pixel[1] = static_cast<std::uint8_t>(in[1] ^ (y & 7));
            pixel[2] = in[2];
            pixel[3] = 0xFF;
        }
    }
    const CRect rect(0, 0, 48, 32);
    const klshared::ScreenUpdate update = EncodeScreenUpdate(*source, rect, 75);
    ASSERT_EQ(update.encoding, 5);
    ASSERT_FALSE(update.data->Empty());
    const Bytes image(update.data->Data(), update.data->Data() + update.data->Length());

    kltest::RunTool(
        {"cjpeg", "-quality", "79", "-outfile", dir.File("ref.jpg"), dir.File("in.ppm")});
    const Bytes reference = kltest::ReadFile(dir.File("ref.jpg"));
    EXPECT_FALSE(QuantisationTables(reference).empty());
    EXPECT_EQ(QuantisationTables(image), QuantisationTables(reference));

    // The update decodes to what djpeg makes of the same bytes.
    {
        std::FILE* file = std::fopen(dir.File("ours.jpg").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(image.data(), 1, image.size(), file);
        std::fclose(file);
    }
    kltest::RunTool({"djpeg", "-ppm", "-outfile", dir.File("ours.ppm"), dir.File("ours.jpg")});
    const auto decodedByDjpeg = kltest::ReadPnm(dir.File("ours.ppm"));
    ASSERT_TRUE(decodedByDjpeg);
    auto target = kltest::MakeBitmap(48, 32, 32);
    CScreenUpdateDecoder decoder;
    decoder.Decode(
        UpdateCommand(update), target, [](const CRect&, bool, bool) {}, false);
    std::size_t differences = 0;
    for (std::uint32_t y = 0; y < 32; ++y)
    {
        for (std::uint32_t x = 0; x < 48; ++x)
        {
            for (int c = 0; c < 3; ++c)
            {
                differences +=
                    target->Row(y)[4 * x + c] != decodedByDjpeg->pixels[3 * (y * 48 + x) + c];
            }
        }
    }
    EXPECT_EQ(differences, 0u);
    EXPECT_EQ(CJPEGCompressor::LibraryQuality(75), 79);
    EXPECT_EQ(CJPEGCompressor::LibraryQuality(100), 100);
    EXPECT_EQ(CJPEGCompressor::LibraryQuality(0), 13);
}

TEST(ScreenUpdateEncodingTest, PaletteUpdatesOfByteBitmapsDecodeBackPassByPass)
{
    struct Case
    {
        const char* name;
        std::uint32_t depth;
        CRect rect;            // pixels
        std::uint32_t values;  // the cycle of byte values painted over the bitmap
        bool interlace;
        std::size_t passes;
        std::size_t paletteBytes;  // the values the rectangle holds
        bool marker;
    };
    // The bitmaps are 40 x 30 pixels.
    const Case cases[] = {
        {"100 values", 8, CRect(3, 2, 37, 29), 100, false, 1, 100, false},
        {"127 values", 8, CRect(0, 0, 40, 30), 127, false, 1, 127, false},
        {"128 values", 8, CRect(0, 0, 40, 30), 128, false, 1, 0, true},
        {"every byte value", 8, CRect(0, 0, 40, 30), 256, false, 1, 0, true},
        {"interlaced", 8, CRect(0, 0, 40, 30), 60, true, 8, 60, false},
        {"interlaced, many values", 8, CRect(1, 1, 39, 29), 200, true, 8, 0, true},
        {"small rectangle, not interlaced", 8, CRect(5, 5, 15, 15), 60, true, 1, 36, false},
        {"4 bits, odd edges", 4, CRect(3, 1, 9, 9), 16, false, 1, 14, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto source = kltest::MakeBitmap(40, 30, c.depth, 0x00);
        // Bytes of the rectangle (and one byte more on each side, which a
        // 4-bit rectangle with odd edges shares with its neighbours).
        const std::uint32_t rowBytes = c.depth == 8 ? 40 : 20;
        std::uint32_t i = 0;
        for (std::uint32_t y = 0; y < 30; ++y)
        {
            for (std::uint32_t x = 0; x < rowBytes; ++x, ++i)
            {
                source->Row(y)[x] = static_cast<std::uint8_t>(((i / 3) % c.values) * 7 + 1);
            }
        }
        const auto updates = EncodePaletteScreenUpdates(*source, c.rect, c.interlace, c.depth == 4);
        ASSERT_EQ(updates.size(), c.passes + 1);
        EXPECT_EQ(updates[0].encoding, 7);
        EXPECT_EQ(updates[0].rowStep, c.passes);
        EXPECT_EQ(updates[0].palette.size(), c.paletteBytes);
        // Records write into pooled buffers of at least 100,000 bytes.
        EXPECT_GE(updates[1].data->Capacity(), 100000u);
        const std::uint8_t firstRows[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (std::size_t pass = 0; pass < c.passes; ++pass)
        {
            EXPECT_EQ(updates[pass + 1].encoding, 8);
            EXPECT_EQ(updates[pass + 1].firstRow, c.passes == 1 ? 0 : firstRows[pass]);
            EXPECT_EQ(updates[pass + 1].markerPresent, c.marker);
            EXPECT_TRUE(updates[pass + 1].rectangle.IsRectNull());
        }
        if (c.values == 256)
        {
            EXPECT_EQ(updates[1].marker, 0);
        }

        auto target = kltest::MakeBitmap(40, 30, c.depth, 0x00);
        CScreenUpdateDecoder decoder;
        std::vector<CRect> redraws;
        for (const auto& update : updates)
        {
            decoder.Decode(
                UpdateCommand(update), target,
                [&](const CRect& r, bool, bool) { redraws.push_back(r); }, false);
        }
        // The rectangle's bytes arrive; nothing around them changes.
        const CRect bytes = c.depth == 8 ? c.rect
                                         : CRect(c.rect.left / 2, c.rect.top,
                                                 (c.rect.right + 1) / 2, c.rect.bottom);
        for (std::uint32_t y = 0; y < 30; ++y)
        {
            for (std::uint32_t x = 0; x < rowBytes; ++x)
            {
                const bool inside = CRect(bytes).Contains(CRect(x, y, x + 1, y + 1));
                ASSERT_EQ(target->Row(y)[x], inside ? source->Row(y)[x] : 0) << x << "," << y;
            }
        }
        ASSERT_FALSE(redraws.empty());
    }
    // A bitmap of the other depth gives nothing.
    auto eight = kltest::MakeBitmap(40, 30, 8);
    EXPECT_TRUE(EncodePaletteScreenUpdates(*eight, CRect(0, 0, 4, 4), false, true).empty());
}

}  // namespace
}  // namespace klshared
