#include "platform/desktop/wayland/StreamMetadata.h"

#include <spa/buffer/meta.h>
#include <spa/param/format.h>
#include <spa/param/video/raw.h>
#include <spa/pod/iter.h>

#include <algorithm>
#include <cstring>

namespace klplatform
{
namespace
{

// No compositor draws a cursor larger than this; a larger size is
// malformed.
constexpr std::uint32_t kLargestCursor = 1024;

// The byte offsets of the alpha, red, green and blue bytes of a pixel.
struct ByteOrder
{
    int alpha;
    int red;
    int green;
    int blue;
};

std::optional<ByteOrder> OrderOf(std::uint32_t format)
{
    switch (format)
    {
        case SPA_VIDEO_FORMAT_RGBA:
            return ByteOrder{3, 0, 1, 2};
        case SPA_VIDEO_FORMAT_BGRA:
            return ByteOrder{3, 2, 1, 0};
        case SPA_VIDEO_FORMAT_ARGB:
            return ByteOrder{0, 1, 2, 3};
        case SPA_VIDEO_FORMAT_ABGR:
            return ByteOrder{0, 3, 2, 1};
        default:
            return std::nullopt;
    }
}

template <typename T>
std::optional<T> ReadAt(const std::uint8_t* data, std::size_t size, std::size_t offset)
{
    if (offset > size || size - offset < sizeof(T))
    {
        return std::nullopt;
    }
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

// The compositor's cursor bitmaps are premultiplied already (what its
// renderer keeps); the pixels are only put in the word order of ours.
std::optional<PointerShape> ReadBitmap(const std::uint8_t* base, std::size_t size,
                                       std::size_t offset, std::int32_t hotX, std::int32_t hotY)
{
    const auto bitmap = ReadAt<spa_meta_bitmap>(base, size, offset);
    if (!bitmap)
    {
        return std::nullopt;
    }
    const auto order = OrderOf(bitmap->format);
    const std::uint32_t width = bitmap->size.width;
    const std::uint32_t height = bitmap->size.height;
    if (!order || width == 0 || height == 0 || width > kLargestCursor || height > kLargestCursor ||
        bitmap->stride < static_cast<std::int32_t>(width * 4) ||
        bitmap->offset < sizeof(spa_meta_bitmap))
    {
        return std::nullopt;
    }
    const std::size_t stride = static_cast<std::size_t>(bitmap->stride);
    const std::size_t start = offset + bitmap->offset;
    const std::size_t needed = stride * (height - 1) + std::size_t{width} * 4;
    if (start > size || size - start < needed)
    {
        return std::nullopt;
    }
    PointerShape shape;
    shape.width = width;
    shape.height = height;
    shape.hotSpotX = hotX;
    shape.hotSpotY = hotY;
    shape.pixels.reserve(std::size_t{width} * height);
    for (std::uint32_t row = 0; row < height; ++row)
    {
        const std::uint8_t* pixel = base + start + row * stride;
        for (std::uint32_t column = 0; column < width; ++column, pixel += 4)
        {
            shape.pixels.push_back(
                std::uint32_t{pixel[order->alpha]} << 24 | std::uint32_t{pixel[order->red]} << 16 |
                std::uint32_t{pixel[order->green]} << 8 | std::uint32_t{pixel[order->blue]});
        }
    }
    return shape;
}

}  // namespace

std::optional<CursorMetadata> ReadCursorMetadata(const void* data, std::size_t size)
{
    const auto* base = static_cast<const std::uint8_t*>(data);
    const auto cursor = ReadAt<spa_meta_cursor>(base, size, 0);
    if (!cursor || cursor->id == 0)
    {
        return std::nullopt;
    }
    CursorMetadata metadata;
    metadata.x = cursor->position.x;
    metadata.y = cursor->position.y;
    if (cursor->bitmap_offset == 0)
    {
        return metadata;
    }
    if (cursor->bitmap_offset < sizeof(spa_meta_cursor))
    {
        return std::nullopt;
    }
    const auto bitmap = ReadAt<spa_meta_bitmap>(base, size, cursor->bitmap_offset);
    if (!bitmap)
    {
        return std::nullopt;
    }
    if (bitmap->format == 0 && (bitmap->size.width != 0 || bitmap->size.height != 0))
    {
        // No new shape.
        return metadata;
    }
    // A bitmap of no size, even without a format, is the compositor's
    // empty sprite: the pointer is hidden.
    metadata.shapeChanged = true;
    if (bitmap->offset == 0 || bitmap->size.width == 0 || bitmap->size.height == 0)
    {
        // The pointer is hidden: no pixels, or none of them.
        return metadata;
    }
    metadata.shape =
        ReadBitmap(base, size, cursor->bitmap_offset, cursor->hotspot.x, cursor->hotspot.y);
    if (!metadata.shape)
    {
        return std::nullopt;
    }
    return metadata;
}

std::optional<std::vector<ScreenArea>> ReadDamageMetadata(const void* data, std::size_t size,
                                                          std::uint32_t width, std::uint32_t height)
{
    const auto* base = static_cast<const std::uint8_t*>(data);
    std::vector<ScreenArea> areas;
    bool named = false;
    for (std::size_t offset = 0; offset + sizeof(spa_meta_region) <= size;
         offset += sizeof(spa_meta_region))
    {
        const auto region = ReadAt<spa_meta_region>(base, size, offset);
        if (!spa_meta_region_is_valid(&*region))
        {
            break;
        }
        named = true;
        const std::int64_t left = region->region.position.x;
        const std::int64_t top = region->region.position.y;
        areas.push_back(ScreenArea{static_cast<std::int32_t>(std::max<std::int64_t>(left, 0)),
                                   static_cast<std::int32_t>(std::max<std::int64_t>(top, 0)),
                                   static_cast<std::int32_t>(std::min<std::int64_t>(
                                       left + region->region.size.width, width)),
                                   static_cast<std::int32_t>(std::min<std::int64_t>(
                                       top + region->region.size.height, height))});
        if (areas.back().IsEmpty())
        {
            areas.pop_back();
        }
    }
    if (!named)
    {
        return std::nullopt;
    }
    return areas;
}

std::optional<std::uint64_t> ReadFixedModifier(const void* format, std::size_t size)
{
    const auto* pod = static_cast<const spa_pod*>(format);
    if (size < sizeof(spa_pod_object) || SPA_POD_SIZE(pod) > size || pod->type != SPA_TYPE_Object ||
        pod->size < sizeof(spa_pod_object_body))
    {
        return std::nullopt;
    }
    const spa_pod_prop* prop = spa_pod_find_prop(pod, nullptr, SPA_FORMAT_VIDEO_modifier);
    // A choice too short for its own header would count its values from
    // beyond its end.
    if (prop == nullptr ||
        (prop->value.type == SPA_TYPE_Choice && prop->value.size < sizeof(spa_pod_choice_body)))
    {
        return std::nullopt;
    }
    std::uint32_t count = 0;
    std::uint32_t choice = 0;
    const spa_pod* values = spa_pod_get_values(&prop->value, &count, &choice);
    if (count == 0 || values->type != SPA_TYPE_Long || values->size != sizeof(std::int64_t))
    {
        return std::nullopt;
    }
    // A choice's values lie one after another, the default first; one
    // whose values all agree has been fixed too.
    const auto* each = static_cast<const std::uint8_t*>(SPA_POD_BODY_CONST(values));
    std::int64_t first = 0;
    std::memcpy(&first, each, sizeof(first));
    for (std::uint32_t index = 1; index < count; ++index)
    {
        std::int64_t other = 0;
        std::memcpy(&other, each + index * sizeof(other), sizeof(other));
        if (other != first)
        {
            return std::nullopt;
        }
    }
    return static_cast<std::uint64_t>(first);
}

}  // namespace klplatform
