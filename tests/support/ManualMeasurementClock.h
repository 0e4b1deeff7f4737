#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/measurement/MeasurementClock.h"

namespace kltest
{

// A measurement clock that moves only when the test says so. Random numbers
// are the lowest or the highest of the asked range, and each asked range is
// recorded.
class ManualMeasurementClock : public klhelper::IMeasurementClock
{
public:
    enum class Jitter
    {
        Lowest,
        Highest
    };

    std::uint32_t NowMilliseconds() override { return m_milliseconds; }
    std::int64_t NowMicroseconds() override { return m_microseconds; }
    std::uint32_t RandomNumber(std::uint32_t minimum, std::uint32_t maximum) override
    {
        m_randomRanges.emplace_back(minimum, maximum);
        return m_jitter == Jitter::Lowest ? minimum : maximum;
    }

    void SetMilliseconds(std::uint32_t value) { m_milliseconds = value; }
    void AdvanceMilliseconds(std::uint32_t delta) { m_milliseconds += delta; }
    void SetMicroseconds(std::int64_t value) { m_microseconds = value; }
    void AdvanceMicroseconds(std::int64_t delta) { m_microseconds += delta; }
    void SetJitter(Jitter jitter) { m_jitter = jitter; }

    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& RandomRanges() const
    {
        return m_randomRanges;
    }

private:
    std::atomic<std::uint32_t> m_milliseconds{1000};
    std::atomic<std::int64_t> m_microseconds{1000000};
    Jitter m_jitter = Jitter::Lowest;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_randomRanges;
};

}  // namespace kltest
