#include "media/voip/EnergyHistogram.h"

#include <algorithm>

namespace klmultimedia
{

EnergyHistogram::EnergyHistogram() : m_window(kWindowLength, 0) {}

std::size_t EnergyHistogram::BinOf(float energy)
{
    const float scaled = energy * (static_cast<float>(kBinCount) / kUpperValue);
    // Limited before the conversion: a huge level must not overflow it, and
    // a negative one (or NaN) counts as the lowest.
    if (!(scaled > 0.0f))
        return 0;
    const float limited = std::clamp(scaled, 0.0f, static_cast<float>(kBinCount - 1));
    return static_cast<std::size_t>(limited);
}

void EnergyHistogram::Add(float energy)
{
    const auto bin = static_cast<std::uint16_t>(BinOf(energy));
    if (m_held == kWindowLength)
    {
        const std::uint16_t dropped = m_window[m_oldest];
        --m_counts[dropped];
        m_binSum -= dropped;
        m_oldest = (m_oldest + 1) % kWindowLength;
        --m_held;
    }
    m_window[(m_oldest + m_held) % kWindowLength] = bin;
    ++m_held;
    ++m_counts[bin];
    m_binSum += bin;
}

void EnergyHistogram::Clear()
{
    m_oldest = 0;
    m_held = 0;
    m_counts.fill(0);
    m_binSum = 0;
}

}  // namespace klmultimedia
