#pragma once

#include <cstdint>
#include <string>

#include "media/statistics/Histogram.h"

namespace klmultimedia
{

// Arrivals per consumer tick of one stream: the arrival rate, the rate the
// stamps advanced by (the stamped rate) and the loss rate between the two,
// with a histogram of the arrivals in every 10 ticks. Reported in its jitter
// buffer's statistics block; belongs to that buffer and takes no lock.
class ArrivalFrequencyStatistics
{
public:
    ArrivalFrequencyStatistics();

    // Off also restarts the 10-tick count.
    void SetActive(bool active);
    void AddArrival(std::int32_t stamp);
    void Tick();
    // Starts a new block, whose stamped rate counts from the last stamp.
    void Reset();
    // Writes the block at info level, then Reset.
    void Report(const std::wstring& prefix);

    double ArrivalRate() const { return m_arrivalRate; }
    double StampedArrivalRate() const { return m_stampedArrivalRate; }
    double LossRate() const { return m_lossRate; }

private:
    static constexpr std::int32_t kTicksPerCount = 10;

    void Compute();
    void RestartCount();

    bool m_active = false;
    std::int32_t m_ticks = 0;
    std::int32_t m_arrivals = 0;
    std::int32_t m_arrivalsAtLastTick = 0;
    OptionalValue<std::int32_t> m_blockFirstStamp;
    OptionalValue<std::int32_t> m_firstStamp;
    OptionalValue<std::int32_t> m_lastStamp;
    OptionalValue<std::int32_t> m_lastStampAtLastTick;
    Histogram<int> m_arrivalCounts;
    std::int32_t m_countTicks = 0;
    std::int32_t m_countArrivals = 0;
    double m_arrivalRate = 0.0;
    double m_stampedArrivalRate = 0.0;
    double m_lossRate = 0.0;
};

}  // namespace klmultimedia
