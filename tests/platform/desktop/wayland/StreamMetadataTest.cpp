// The readers of a PipeWire frame's cursor and damage metadata, against
// metadata written here field by field as the stream's format lays it out
// (a cursor of 28 bytes, then a bitmap header of 20 and its pixels; damage
// as regions of four 32-bit fields).

#include "platform/desktop/wayland/StreamMetadata.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace klplatform
{
namespace
{

// The video formats' numbers in PipeWire's list.
constexpr std::uint32_t kRGBA = 11;
constexpr std::uint32_t kBGRA = 12;
constexpr std::uint32_t kBGRx = 8;
constexpr std::size_t kCursorSize = 28;
constexpr std::size_t kBitmapSize = 20;

class Writer
{
public:
    Writer& U32(std::uint32_t value)
    {
        const std::size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        std::memcpy(m_bytes.data() + at, &value, 4);
        return *this;
    }
    Writer& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
    Writer& Byte(std::uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    std::vector<std::uint8_t>& Bytes() { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

// A cursor at (x, y) with a bitmap of `format` (0: no new bitmap) right
// after the cursor, its pixels right after the bitmap's header.
std::vector<std::uint8_t> Cursor(std::uint32_t id, std::int32_t x, std::int32_t y,
                                 std::uint32_t bitmapOffset, std::uint32_t format,
                                 std::uint32_t width, std::uint32_t height, std::int32_t stride,
                                 std::uint32_t pixelsOffset,
                                 const std::vector<std::uint8_t>& pixels)
{
    Writer writer;
    writer.U32(id).U32(0).I32(x).I32(y).I32(3).I32(4).U32(bitmapOffset);
    if (bitmapOffset != 0)
    {
        writer.U32(format).U32(width).U32(height).I32(stride).U32(pixelsOffset);
        for (const std::uint8_t byte : pixels)
        {
            writer.Byte(byte);
        }
    }
    return writer.Bytes();
}

TEST(StreamMetadataTest, ReadsTheCursorsPositionAndShapeInOurWordOrder)
{
    // Two pixels: opaque red and half-clear green, premultiplied.
    const std::vector<std::uint8_t> rgba = {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x80, 0x00, 0x80};
    const std::vector<std::uint8_t> bgra = {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x80};
    for (const auto& [format, pixels] : {std::pair{kRGBA, rgba}, std::pair{kBGRA, bgra}})
    {
        SCOPED_TRACE(format);
        const auto bytes = Cursor(1, 100, 200, kCursorSize, format, 2, 1, 8, kBitmapSize, pixels);
        const auto cursor = ReadCursorMetadata(bytes.data(), bytes.size());
        ASSERT_TRUE(cursor);
        EXPECT_EQ(cursor->x, 100);
        EXPECT_EQ(cursor->y, 200);
        ASSERT_TRUE(cursor->shapeChanged);
        ASSERT_TRUE(cursor->shape);
        EXPECT_EQ(cursor->shape->width, 2u);
        EXPECT_EQ(cursor->shape->height, 1u);
        EXPECT_EQ(cursor->shape->hotSpotX, 3);
        EXPECT_EQ(cursor->shape->hotSpotY, 4);
        EXPECT_EQ(cursor->shape->pixels, (std::vector<std::uint32_t>{0xFFFF0000, 0x80008000}));
    }
}

TEST(StreamMetadataTest, TellsAPositionAloneAndAHiddenPointer)
{
    const auto moved = Cursor(1, 5, 6, 0, 0, 0, 0, 0, 0, {});
    const auto positionOnly = ReadCursorMetadata(moved.data(), moved.size());
    ASSERT_TRUE(positionOnly);
    EXPECT_FALSE(positionOnly->shapeChanged);
    const auto sameShape = Cursor(1, 5, 6, kCursorSize, 0, 1, 1, 4, kBitmapSize, {0, 0, 0, 0});
    ASSERT_TRUE(ReadCursorMetadata(sameShape.data(), sameShape.size()));
    EXPECT_FALSE(ReadCursorMetadata(sameShape.data(), sameShape.size())->shapeChanged);
    // A bitmap without pixels, one of no size, and one all zero (what the
    // compositor sends for a pointer without a sprite, once, in place of
    // its shape).
    for (const auto& hidden : {Cursor(1, 5, 6, kCursorSize, kRGBA, 1, 1, 4, 0, {}),
                               Cursor(1, 5, 6, kCursorSize, kRGBA, 0, 0, 0, kBitmapSize, {}),
                               Cursor(1, 5, 6, kCursorSize, 0, 0, 0, 0, 0, {})})
    {
        SCOPED_TRACE(hidden.size());
        const auto gone = ReadCursorMetadata(hidden.data(), hidden.size());
        ASSERT_TRUE(gone);
        EXPECT_EQ(gone->x, 5);
        EXPECT_TRUE(gone->shapeChanged);
        EXPECT_FALSE(gone->shape);
    }
}

TEST(StreamMetadataTest, RefusesMalformedCursors)
{
    const std::vector<std::uint8_t> pixel = {1, 2, 3, 4};
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"no cursor (id 0)", Cursor(0, 1, 1, 0, 0, 0, 0, 0, 0, {})},
        {"shorter than a cursor", std::vector<std::uint8_t>(kCursorSize - 1, 1)},
        {"the bitmap inside the cursor", Cursor(1, 1, 1, 8, kRGBA, 1, 1, 4, kBitmapSize, pixel)},
        {"the bitmap past the end", Cursor(1, 1, 1, 4096, kRGBA, 1, 1, 4, kBitmapSize, pixel)},
        {"no 32-bit format",
         Cursor(1, 1, 1, kCursorSize, kBGRx + 100, 1, 1, 4, kBitmapSize, pixel)},
        {"pixels past the end", Cursor(1, 1, 1, kCursorSize, kRGBA, 2, 2, 8, kBitmapSize, pixel)},
        {"a stride shorter than a row",
         Cursor(1, 1, 1, kCursorSize, kRGBA, 1, 1, 2, kBitmapSize, pixel)},
        {"pixels inside the header", Cursor(1, 1, 1, kCursorSize, kRGBA, 1, 1, 4, 4, pixel)},
        {"larger than any cursor",
         Cursor(1, 1, 1, kCursorSize, kRGBA, 5000, 1, 20000, kBitmapSize, pixel)},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        EXPECT_FALSE(ReadCursorMetadata(each.bytes.data(), each.bytes.size()));
    }
}

TEST(StreamMetadataTest, ReadsDamageUntilAnEmptyRegionClippedToTheFrame)
{
    const auto regions = [](const std::vector<std::array<std::int32_t, 4>>& list)
    {
        Writer writer;
        for (const auto& region : list)
        {
            writer.I32(region[0]).I32(region[1]).I32(region[2]).I32(region[3]);
        }
        return writer.Bytes();
    };
    const struct
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::vector<ScreenArea>> expected;
    } cases[] = {
        {"none named", regions({{0, 0, 0, 0}, {1, 1, 5, 5}}), std::nullopt},
        {"no room for one", std::vector<std::uint8_t>(15, 1), std::nullopt},
        {"two, then the end", regions({{10, 20, 30, 40}, {0, 0, 5, 5}, {0, 0, 0, 0}, {7, 7, 7, 7}}),
         std::vector<ScreenArea>{{10, 20, 40, 60}, {0, 0, 5, 5}}},
        {"clipped to the frame", regions({{-5, 90, 20, 20}}),
         std::vector<ScreenArea>{{0, 90, 15, 100}}},
        {"outside the frame", regions({{500, 500, 5, 5}}), std::vector<ScreenArea>{}},
        {"a trailing part of a region",
         [&]
         {
             auto b = regions({{1, 2, 3, 4}});
             b.resize(b.size() + 7, 9);
             return b;
         }(),
         std::vector<ScreenArea>{{1, 2, 4, 6}}},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(ReadDamageMetadata(each.bytes.data(), each.bytes.size(), 200, 100),
                  each.expected);
    }
}

}  // namespace
}  // namespace klplatform
