#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "media/statistics/Histogram.h"
#include "media/statistics/OptionalValue.h"

namespace klmultimedia
{

// The "Periods" statistics of a packet stream: a histogram of the intervals
// between packets (ms), logged every `reportEvery` intervals, and a line
// whenever the mean of the last 21 intervals strays more than 4 ms from the
// 20-ms frame period. One owner, no lock.
class PacketPeriodStatistics
{
public:
    // `reportEvery` below 1 counts as 1; a bin width below 1 as 1 ms.
    PacketPeriodStatistics(const std::wstring& name, const std::wstring& ownerPrefix,
                           std::int32_t reportEvery, std::int32_t binWidthMs,
                           std::uint32_t lateThresholdMs);

    void SetLogPrefix(const std::wstring& ownerPrefix);
    // Stamps up to `stamp` are ignored from now on; the intervals restart.
    void Restart(std::int32_t stamp);
    // One packet at the wall clock's time; `packetTimeUs` 0 when it has none.
    void OnPacket(std::int32_t stamp, std::int64_t packetTimeUs);
    void OnPacketAt(std::int32_t stamp, std::int64_t packetTimeUs, std::int64_t nowUs);

    std::int32_t OutOfSequence() const { return m_outOfSequence; }

private:
    static constexpr std::size_t kMeanIntervals = 21;
    static constexpr std::int64_t kExpectedIntervalUs = 20000;
    static constexpr std::int64_t kMeanToleranceUs = 4000;

    std::int32_t m_reportEvery;
    std::int32_t m_outOfSequence = 0;
    std::int32_t m_restarts = 0;
    std::int32_t m_lastStamp = 0;  // 0: none yet
    std::uint32_t m_lateThresholdMs;
    bool m_lateReported = false;
    std::int64_t m_periodStart = 0;
    std::int64_t m_intervalSum = 0;
    OptionalValue<std::int32_t> m_ignoreUpTo;
    std::int64_t m_previousArrival = 0;  // 0: none yet
    std::wstring m_name;
    Histogram<int> m_intervals;
    std::deque<std::int64_t> m_lastIntervals;
    std::int64_t m_lastIntervalsSum = 0;
    std::wstring m_logPrefix;
};

}  // namespace klmultimedia
