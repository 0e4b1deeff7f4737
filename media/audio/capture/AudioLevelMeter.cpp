/*
 * Each sample goes through a high-pass filter into a ring whose running sum yields the mean
 * without a rescan, while the gain correction is computed apart from that state.
 */
#include "media/audio/capture/AudioLevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace klmultimedia
{

// The added 1 keeps the ring non-empty, so neither the modulus nor the division in AddSample meets
// a zero.
AudioLevelMeter::AudioLevelMeter(std::uint32_t interval) : m_window(interval / 30 + 1, 0) {}

float AudioLevelMeter::AddSample(std::int16_t sample)
{
    // A one-pole high-pass: y = (x + y' − x') × 0.996, in single precision
    // as the level scale was tuned with.
    const float filtered = static_cast<float>(sample + m_previousOutput - m_previousInput) * 0.996f;
    const std::int32_t output =
        std::clamp<std::int32_t>(static_cast<std::int32_t>(filtered), -32768, 32767);
    m_previousOutput = output;
    m_previousInput = sample;

    const std::int32_t magnitude = std::abs(output);
    if (m_held == m_window.size())
        m_sum -= m_window[m_next];
    else
        ++m_held;
    m_window[m_next] = magnitude;
    m_sum += magnitude;
    m_next = (m_next + 1) % m_window.size();

    if (m_held < m_window.size())
        return 0.0f;
    const std::int32_t average = m_sum / static_cast<std::int32_t>(m_window.size());
    // The logarithm of 0 would be minus infinity; a mean of 1 gives 0 dB as well.
    if (average == 0)
        return 0.0f;
    return 20.0f * std::log10(static_cast<float>(average));
}

float AudioLevelMeter::GetLevel() const
{
    // Widened to double, 0.02f lies just below 0.02, so that gain takes the constant too.
    if (static_cast<double>(m_gain) < 0.02)
        return 20.0f * std::log10(50.0f);
    return 20.0f * std::log10(1.0f / (m_gain + 0.02f));
}

}  // namespace klmultimedia
