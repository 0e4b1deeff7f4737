#pragma once

#include <cstdint>

#include "media/voip/playout/IPlaybackBufferSizeEstimator.h"

namespace klmultimedia
{

// Grows the playback buffer by one step after underruns that come close
// together (fewer than kCloseUnderrunFrames frames apart) and shrinks it by
// one step after kQuietFrames frames without one, always within
// [kMinimumSize, kMaximumSize] samples. An isolated underrun only restarts
// the count: one glitch a minute is cheaper than latency for ever.
// Not shared: the playout sink calls it from its strand.
class PlaybackBufferSizeEstimator : public IPlaybackBufferSizeEstimator
{
public:
    // 20 ms at 16 kHz: one step, the floor, and a fortieth of the ceiling.
    static constexpr std::uint32_t kStep = 320;
    static constexpr std::uint32_t kMinimumSize = 320;
    static constexpr std::uint32_t kMaximumSize = 6400;
    static constexpr std::uint32_t kCloseUnderrunFrames = 1000;
    // About 100 s of 20-ms frames.
    static constexpr std::uint32_t kQuietFrames = 5001;

    // Starts at two frames.
    explicit PlaybackBufferSizeEstimator(std::uint32_t samplesPerFrame);

    std::uint32_t GetSize() const override { return m_size; }
    bool Update(bool underrun) override;

private:
    std::uint32_t m_size;
    std::uint32_t m_framesSinceUnderrun = 0;
};

}  // namespace klmultimedia
