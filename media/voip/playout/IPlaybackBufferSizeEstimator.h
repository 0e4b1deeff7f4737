#pragma once

#include <cstdint>

namespace klmultimedia
{

// Chooses how many samples the playback buffer should hold, from whether
// each written frame met an underrun.
class IPlaybackBufferSizeEstimator
{
public:
    virtual ~IPlaybackBufferSizeEstimator() = default;
    // The target size in samples.
    virtual std::uint32_t GetSize() const = 0;
    virtual std::uint32_t GetReserved() const { return 0; }
    // One written frame; true when the target size changed.
    virtual bool Update(bool underrun) = 0;
};

}  // namespace klmultimedia
