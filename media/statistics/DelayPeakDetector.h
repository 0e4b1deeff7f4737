#pragma once

#include <cstdint>
#include <functional>

#include "media/statistics/OptionalValue.h"

namespace klmultimedia
{

// Turns a stream of relative delays (frames above the best recent delay)
// into discrete delay peaks. A new maximum is reported after k following
// samples that do not exceed it, k being the maximum minus the threshold,
// provided the rise from the running minimum is more than half the peak and
// the peak reaches the threshold. The callbacks run inside Add and Reset;
// owned and called by one jitter estimator.
class DelayPeakDetector
{
public:
    using SampleHandler = std::function<void(std::int32_t value)>;
    using PeakHandler = std::function<void(std::int32_t height, std::int32_t sampleCount)>;

    void OnSample(SampleHandler handler) { m_onSample = std::move(handler); }
    void OnPeak(PeakHandler handler) { m_onPeak = std::move(handler); }
    void SetThreshold(std::int32_t threshold) { m_threshold = threshold; }

    void Add(std::int32_t value);
    // With `flush`, a pending significant peak is reported first.
    void Reset(bool flush);

private:
    void ReportPeak();
    void Forget();

    SampleHandler m_onSample;
    PeakHandler m_onPeak;
    std::int32_t m_threshold = 0;
    OptionalValue<std::int32_t> m_maximum;
    OptionalValue<std::int32_t> m_minimum;
    std::int64_t m_hold = 0;
    std::int32_t m_sampleCount = 0;
    bool m_significant = false;
};

}  // namespace klmultimedia
