#pragma once

#include <cstdint>

#include "media/statistics/PeriodicStopWatch.h"

namespace klmultimedia
{

// The periods between a jitter buffer's gets, in milliseconds: one meter
// per single get, one averaged over 10 gets. Belongs to its buffer.
class ConsumptionPeriodStatistics
{
public:
    // Windows sized for `gets` calls.
    void Start(std::uint32_t gets);
    void Update(std::int64_t timeUs);
    void Reset();
    const PeriodicStopWatch& Single() const { return m_single; }
    const PeriodicStopWatch& Averaged() const { return m_averaged; }

private:
    PeriodicStopWatch m_single;
    PeriodicStopWatch m_averaged;
};

}  // namespace klmultimedia
