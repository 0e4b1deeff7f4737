/*
 * Weighs underruns against quiet stretches in one frame count that lives across calls, so Update
 * must see the written frames in order.
 */
#include "media/voip/playout/PlaybackBufferSizeEstimator.h"

#include <algorithm>

namespace klmultimedia
{

PlaybackBufferSizeEstimator::PlaybackBufferSizeEstimator(std::uint32_t samplesPerFrame)
    : m_size(2 * samplesPerFrame)
{
}

bool PlaybackBufferSizeEstimator::Update(bool underrun)
{
    const std::uint32_t before = m_size;
    if (underrun)
    {
        // The count starts at 0 and shrinking resets it, so an underrun soon after either counts
        // as close.
        if (m_framesSinceUnderrun < kCloseUnderrunFrames)
        {
            m_size += kStep;
        }
        m_framesSinceUnderrun = 0;
    }
    else
    {
        if (m_framesSinceUnderrun >= kQuietFrames)
        {
            // The min stops the unsigned size from wrapping; at the floor the clamp turns 0 back
            // into 320 and the result is false.
            m_size -= std::min(m_size, kStep);
            m_framesSinceUnderrun = 0;
        }
        ++m_framesSinceUnderrun;
    }
    m_size = std::clamp(m_size, kMinimumSize, kMaximumSize);
    return m_size != before;
}

}  // namespace klmultimedia
