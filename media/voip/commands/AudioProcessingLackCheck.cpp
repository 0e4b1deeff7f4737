#include "media/voip/commands/AudioProcessingLackCheck.h"

namespace klmultimedia
{

std::optional<std::int64_t> AudioProcessingLackCheck::Add(std::int32_t samples, std::int64_t nowMs)
{
    if (m_restart)
    {
        m_samples = 0;
        m_intervalStart = nowMs;
        m_restart = false;
        return std::nullopt;
    }
    m_samples += samples;
    // Compared as a signed 32-bit span, as the senders' clocks wrap.
    const auto elapsed =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(nowMs - m_intervalStart));
    if (elapsed <= kIntervalMs)
    {
        return std::nullopt;
    }
    const std::int64_t distance =
        static_cast<std::int64_t>(elapsed) * kSamplesPerMillisecond - m_samples;
    m_samples = 0;
    m_intervalStart = nowMs;
    if (distance > kToleratedDistance)
    {
        return distance;
    }
    return std::nullopt;
}

}  // namespace klmultimedia
