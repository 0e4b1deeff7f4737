#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/desktop/ScreenAreas.h"
#include "platform/desktop/ScreenCaptureX11.h"

namespace klplatform
{

// What a frame's cursor metadata says about the pointer.
struct CursorMetadata
{
    // Where it is in the stream's pixels (its hot spot).
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The shape changed: `shape` is the new one, none when the pointer is
    // hidden now (a bitmap without pixels, or of no size).
    bool shapeChanged = false;
    std::optional<PointerShape> shape;
};

// Reads the cursor metadata of a frame, the `size` bytes at `data` as the
// compositor wrote them (a position, then a bitmap at an offset of its
// own); none when it says nothing new (no cursor, or malformed: an offset or
// a bitmap past the metadata's end, a size beyond a cursor's, a format that
// is no 32-bit one). The bitmap's pixels become premultiplied 0xAARRGGBB
// words; its serial is left 0 for the caller to name.
std::optional<CursorMetadata> ReadCursorMetadata(const void* data, std::size_t size);

// Reads a frame's damage metadata (regions, an empty one or the end ending
// the list), each clipped to the frame of `width` x `height`; none when the
// metadata names no region (the whole frame counts as changed then).
std::optional<std::vector<ScreenArea>> ReadDamageMetadata(const void* data, std::size_t size,
                                                          std::uint32_t width,
                                                          std::uint32_t height);

// Reads the DMA-BUF modifier of a stream's format (a SPA_PARAM_Format
// object of `size` bytes at `format`) once the producer, which allocates the
// buffers, fixed it to one value; none while it offers several, without a
// modifier (shared memory) or when the object is malformed.
std::optional<std::uint64_t> ReadFixedModifier(const void* format, std::size_t size);

}  // namespace klplatform
