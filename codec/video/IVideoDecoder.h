#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "codec/video/DecoderTiming.h"
#include "core/system/CRect.h"

namespace klshared
{

class CBitmapBuffer;

// A decoder of the video region of a tile stream. One thread at a time (the
// screen decoder's); the library may run worker threads inside Decode.
class IVideoDecoder
{
public:
    IVideoDecoder(std::int32_t width, std::int32_t height, std::string name)
        : m_width(width), m_height(height), m_timing(std::move(name))
    {
    }
    virtual ~IVideoDecoder() = default;
    IVideoDecoder(const IVideoDecoder&) = delete;
    IVideoDecoder& operator=(const IVideoDecoder&) = delete;

    // The screen encoding number of the codec.
    virtual int GetCodec() const = 0;
    // One piece of the stream: `frameNumber` counts fragments, and the piece
    // stands for `fragmentCount` of them. Decoded pixels go into `region`
    // (right and bottom excluded) of the bitmap as far as it lies in both
    // the bitmap and the frame.
    virtual void Decode(CBitmapBuffer& bitmap, const CRect& region, const std::uint8_t* data,
                        std::size_t length, std::uint32_t frameNumber,
                        std::uint32_t fragmentCount) = 0;
    virtual void Reset() = 0;

    // Whether frames were lost since the last call; clears the report.
    bool TakeLostFrames()
    {
        const bool lost = m_lostFrames;
        m_lostFrames = false;
        return lost;
    }
    std::int32_t GetWidth() const { return m_width; }
    std::int32_t GetHeight() const { return m_height; }
    const DecoderTiming& GetTiming() const { return m_timing; }

protected:
    std::int32_t m_width;
    std::int32_t m_height;
    bool m_lostFrames = false;
    DecoderTiming m_timing;
};

// Codec 19 gives a VP8 decoder, every other codec none.
std::shared_ptr<IVideoDecoder> CreateVideoDecoder(int codec, std::int32_t width,
                                                  std::int32_t height, bool gapFilling,
                                                  std::uint32_t fragmentsPerFrame);

}  // namespace klshared
