// A PipeWire frame's cursor and damage metadata, as the compositor writes
// them into the shared buffer: the first byte chooses the reader, the next
// four the frame's size. What reads must stay inside the frame and the
// cursor's own limits.
#include <cstdint>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/desktop/wayland/StreamMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    klfuzz::SilenceLoggingOnce();
    using klfuzz::Require;
    if (size < 5)
    {
        return 0;
    }
    const std::uint32_t width = std::uint32_t{data[1]} << 8 | data[2];
    const std::uint32_t height = std::uint32_t{data[3]} << 8 | data[4];
    // The reader is given an exact copy: a read past its end is the
    // sanitizer's to find.
    const std::vector<std::uint8_t> metadata(data + 5, data + size);
    if ((data[0] & 1) == 0)
    {
        const auto cursor = klplatform::ReadCursorMetadata(metadata.data(), metadata.size());
        if (cursor && cursor->shape)
        {
            Require(cursor->shapeChanged);
            Require(cursor->shape->width > 0 && cursor->shape->width <= 1024);
            Require(cursor->shape->height > 0 && cursor->shape->height <= 1024);
            Require(cursor->shape->pixels.size() ==
                    std::size_t{cursor->shape->width} * cursor->shape->height);
        }
        return 0;
    }
    const auto areas =
        klplatform::ReadDamageMetadata(metadata.data(), metadata.size(), width, height);
    if (areas)
    {
        for (const klplatform::ScreenArea& area : *areas)
        {
            Require(!area.IsEmpty() && area.left >= 0 && area.top >= 0 &&
                    area.right <= static_cast<std::int32_t>(width) &&
                    area.bottom <= static_cast<std::int32_t>(height));
        }
    }
    return 0;
}
