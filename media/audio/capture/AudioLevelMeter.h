#pragma once

#include <cstdint>
#include <vector>

namespace klmultimedia
{

// The level of a stream of 16-bit samples in decibels: the DC offset is
// removed, the magnitude averaged over a short moving window and reported as
// 20 × log10 of that average. It also turns a linear gain into the decibel
// correction for it, which the noise gate adds to every level. Not shared:
// its one user (the noise gate) calls it from one thread.
class AudioLevelMeter
{
public:
    // A window of interval / 30 + 1 samples; the gate passes its sample rate
    // (534 samples, 33 ms, at 16 kHz).
    explicit AudioLevelMeter(std::uint32_t interval);

    // Decibels of the window's mean magnitude (integer mean); 0 until the
    // window is full and whenever the mean is 0.
    float AddSample(std::int16_t sample);
    // Stores the gain whose correction GetLevel gives.
    void SetLevel(float gain) { m_gain = gain; }
    // 20 × log10(1 / (gain + 0.02)); 20 × log10(50) below a gain of 0.02.
    float GetLevel() const;

    std::size_t GetWindowLength() const { return m_window.size(); }

private:
    std::vector<std::int32_t> m_window;  // a ring of magnitudes
    std::size_t m_next = 0;
    std::size_t m_held = 0;
    std::int32_t m_sum = 0;
    std::int32_t m_previousInput = 0;
    std::int32_t m_previousOutput = 0;
    float m_gain = 1.0f;
};

}  // namespace klmultimedia
