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

}  // namespace
}  // namespace klshared
