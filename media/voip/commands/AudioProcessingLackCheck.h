#pragma once

#include <cstdint>
#include <optional>

namespace klmultimedia
{

// Tells whether a voice send path keeps up with real time: it counts the
// samples delivered over intervals of more than a second and compares them
// with what 16 kHz needs in that time. One owner, no lock.
class AudioProcessingLackCheck
{
public:
    static constexpr std::int64_t kSamplesPerMillisecond = 16;
    // A shortfall up to this many samples is tolerated.
    static constexpr std::int64_t kToleratedDistance = 336;
    static constexpr std::int32_t kIntervalMs = 1000;

    // The next Add starts a new interval (after construction and whenever
    // the sender stops).
    void Restart() { m_restart = true; }

    // `samples` delivered at `nowMs`. When an interval longer than a second
    // ends, a new one starts; the shortfall in samples is returned when it
    // exceeds the tolerated distance.
    std::optional<std::int64_t> Add(std::int32_t samples, std::int64_t nowMs);

private:
    bool m_restart = true;
    std::int64_t m_intervalStart = 0;
    // 64 bits: a clock that stands still lets the count grow without end.
    std::int64_t m_samples = 0;
};

}  // namespace klmultimedia
