#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/video/CVideoFrame.h"

namespace klgui
{

// Conversion targets of one format, kept for the next pictures: a frame
// allocates its buffer at its first conversion (and logs it) and keeps it
// while the source's format stays, so a kept frame converts the next
// picture without an allocation. A picture handed to a tile stays with the
// tile's video layer until newer ones replace it, so a kept frame is taken
// again only once no one else holds it; when all are held, a frame of its
// own is made for that picture and not kept.
//
// Threads: Take from one thread at a time (the caller serialises); the
// frames it gave may be released on any thread.
class ConvertedFramePool
{
public:
    ConvertedFramePool(klmultimedia::PixelFormat format, std::int32_t scaleDivisor);

    // A frame no one else holds, to convert the next picture into.
    std::shared_ptr<klmultimedia::CVideoFrame> Take();

private:
    // The picture being made, the one waiting for the layer's pass and the
    // one the layer shows.
    static constexpr std::size_t kKept = 3;

    const klmultimedia::PixelFormat m_format;
    const std::int32_t m_scaleDivisor;
    std::vector<std::shared_ptr<klmultimedia::CVideoFrame>> m_frames;
};

}  // namespace klgui
