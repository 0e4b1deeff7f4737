#pragma once

#include <cstdint>
#include <string>

#include "media/statistics/DelayPeakDetector.h"
#include "media/statistics/HistogramReport.h"
#include "media/statistics/WindowedHistogram.h"

namespace klmultimedia
{

// Estimates how many frames of buffering one received audio stream needs so
// that late frames still arrive in time. Driven by the largest delay peaks of
// the last minute, with isolated peaks forgiven (three a minute), a rise that
// takes effect at once with 20 % margin and a fall with a half-life of a
// minute. Stamps, arrival times (the consumer's tick count), delays and the
// estimate are in frames; the time constants are milliseconds turned into
// frames once, at construction.
//
// No lock: the owning jitter buffer serialises every call.
class JitterEstimatorB
{
public:
    explicit JitterEstimatorB(double frameDurationMs);
    JitterEstimatorB(const JitterEstimatorB&) = delete;
    JitterEstimatorB& operator=(const JitterEstimatorB&) = delete;

    // 1: few drops (long time constants: floor 1000 ms, forgiveness above
    // 2000 ms); 0: normal (100 ms, 300 ms); other values change nothing.
    void SetMode(int mode);
    // One received frame: its stamp and the consumer's tick count at arrival.
    void AddPacket(std::int32_t stamp, std::int32_t arrival);
    // The published estimate, in frames.
    double GetJitter() const { return m_jitter; }
    void Reset();
    void OnSenderStatusChanged(bool active);
    void SetStreamInfo(bool lossless, bool ordered);
    // The report lines at info level (built only when that level is on).
    void Report(const std::wstring& prefix, const std::wstring& name) const;

    // Frames of a duration in milliseconds, as the constants are computed.
    std::int32_t FramesOf(double milliseconds) const;

private:
    void OnDelaySample();
    void OnDelayPeak(std::int32_t height);
    void UpdatePeakEstimate();
    static void SizeWindow(WindowedHistogram<int>& window, std::int32_t size);

    HistogramFormat m_format;      // percentages, no average
    HistogramFormat m_peakFormat;  // absolute counts, no average
    WindowedHistogram<int> m_absoluteDelays;
    WindowedHistogram<int> m_relativeDelays;
    WindowedHistogram<int> m_relativeLosslessDelays;
    WindowedHistogram<int> m_stampDeltas;
    double m_frameDuration;
    std::int32_t m_firstArrival = 0;
    std::int32_t m_firstStamp = 0;
    std::int32_t m_previousArrival = 0;
    std::int32_t m_previousStamp = 0;
    bool m_firstPacket = true;
    bool m_gapless = true;
    bool m_increasing = true;
    bool m_lossless = true;
    bool m_ordered = true;
    double m_jitter;
    double m_peakEstimate;
    std::int32_t m_rearmBound;
    std::int32_t m_minimumJitter;
    WindowedHistogram<int> m_commonJitter;
    std::int32_t m_peakMinimum;
    std::int32_t m_peakLimit;
    std::int32_t m_peakThreshold;
    double m_peakRate;
    std::int32_t m_peakGap;
    WindowedHistogram<int> m_peaks;  // one sample per packet: 0 or a peak's height
    double m_peakDecay;
    std::int32_t m_currentMinimum = 0;
    DelayPeakDetector m_detector;
    WindowedHistogram<int> m_minimumDelays;
};

}  // namespace klmultimedia
