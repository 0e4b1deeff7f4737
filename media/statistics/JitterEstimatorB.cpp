/*
 * Estimates from packet stamps and arrival times how many frames of delay variation a stream
 * shows. Each packet after the first yields a delay relative to that first packet; its excess over
 * the recent minimum goes to the peak detector, whose callbacks fill the peak window.
 * UpdatePeakEstimate condenses that window into one value, which AddPacket then stores as the
 * current jitter. The other windows and the two stamp flags supply the report.
 */
#include "media/statistics/JitterEstimatorB.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/logging/Logging.h"
#include "media/statistics/PrintfText.h"
#include "media/voip/jitter/StampOrder.h"

namespace klmultimedia
{

namespace
{

// Delays are differences of a partner's stamps: computed wide (the stamps in
// serial-number order, as they wrap) and held in the 32 bits the windows
// count in.
std::int32_t Saturated(std::int64_t value)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// FramesOf reads the frame duration, so that member has to be initialised before the limits. With
// 20 ms frames the minimum is 5 frames, the threshold 15, the gap 4 and the limit 200; the rate
// allows 3 peaks in 3000 packets, and the decay halves a distance in 3000 steps, one minute.
JitterEstimatorB::JitterEstimatorB(double frameDurationMs)
    : m_frameDuration(frameDurationMs),
      m_jitter(FramesOf(100)),
      m_peakEstimate(FramesOf(100)),
      m_rearmBound(FramesOf(4000)),
      m_minimumJitter(FramesOf(100)),
      m_peakMinimum(FramesOf(100)),
      m_peakLimit(FramesOf(4000)),
      m_peakThreshold(FramesOf(300)),
      m_peakRate(3.0 / (60000.0 / frameDurationMs)),
      m_peakGap(FramesOf(80)),
      m_peakDecay(std::pow(0.5, frameDurationMs / 60000.0))
{
    m_format.SetShowPercentages(true);
    m_format.SetShowAverage(false);
    m_peakFormat.SetShowPercentages(false);
    m_peakFormat.SetShowAverage(false);
    SizeWindow(m_absoluteDelays, 500);
    SizeWindow(m_relativeDelays, 500);
    SizeWindow(m_relativeLosslessDelays, 500);
    SizeWindow(m_stampDeltas, 500);
    SizeWindow(m_commonJitter, FramesOf(10000));
    SizeWindow(m_peaks, FramesOf(60000));
    SizeWindow(m_minimumDelays, FramesOf(10000));
    // The callbacks hold this object's address, so it must stay in place as long as the detector
    // can call them.
    m_detector.OnSample([this](std::int32_t) { OnDelaySample(); });
    m_detector.OnPeak([this](std::int32_t height, std::int32_t) { OnDelayPeak(height); });
    m_detector.SetThreshold(FramesOf(60));
}

// With bins of width 1 the histogram's minimum and maximum are exact delays rather than bin edges.
void JitterEstimatorB::SizeWindow(WindowedHistogram<int>& window, std::int32_t size)
{
    window.GetHistogram().SetBinWidth(1);
    window.GetHistogram().Init();
    window.SetWindowSize(size);
}

std::int32_t JitterEstimatorB::FramesOf(double milliseconds) const
{
    if (!(m_frameDuration > 0))
    {
        return static_cast<std::int32_t>(milliseconds);  // no frame length: count milliseconds
    }
    // Rounds whole milliseconds up to full frames: 50 ms at 20 ms per frame is 69 / 20, cut to 3.
    return static_cast<std::int32_t>((milliseconds + m_frameDuration - 1) / m_frameDuration);
}

// Other mode values change nothing. The new limits act from the next estimate on; the current
// jitter stays until then.
void JitterEstimatorB::SetMode(int mode)
{
    if (mode == 1)
    {
        m_peakMinimum = FramesOf(1000);
        m_peakThreshold = FramesOf(2000);
    }
    else if (mode == 0)
    {
        m_peakMinimum = FramesOf(100);
        m_peakThreshold = FramesOf(300);
    }
}

void JitterEstimatorB::AddPacket(std::int32_t stamp, std::int32_t arrival)
{
    if (m_firstPacket)
    {
        m_firstArrival = arrival;
        m_firstStamp = stamp;
        m_firstPacket = false;
    }
    else
    {
        // With a first packet of stamp 10 at arrival 100, stamp 15 at arrival 107 has a delay of 7
        // - 5 = 2.
        const std::int32_t delay = Saturated((static_cast<std::int64_t>(arrival) - m_firstArrival) -
                                             StampDistance(stamp, m_firstStamp));
        m_absoluteDelays.Push(delay);
        m_commonJitter.Push(delay);
        m_minimumDelays.Push(delay);
        m_currentMinimum = m_minimumDelays.GetHistogram().GetMinimum();
        // The delay is pushed before the minimum is read, so the minimum covers it too and the
        // excess does not go below zero.
        m_detector.Add(Saturated(static_cast<std::int64_t>(delay) - m_currentMinimum));

        const std::int64_t arrivalStep = static_cast<std::int64_t>(arrival) - m_previousArrival;
        const std::int64_t stampStep = StampDistance(stamp, m_previousStamp);
        m_relativeDelays.Push(Saturated(arrivalStep - stampStep));
        // Expects one arrival step per packet whatever the stamps say, so a stamp gap does not
        // lower this delay.
        m_relativeLosslessDelays.Push(Saturated(arrivalStep - 1));
        m_stampDeltas.Push(Saturated(stampStep));
        // Both flags latch at the first irregular step; only Reset or a
        // peak within the re-arm bound sets them again.
        if (m_gapless)
        {
            // A step of 2 clears only the gapless flag; a step of 0 or less clears both.
            m_gapless = stampStep == 1;
            if (!m_gapless)
            {
                klhelper::Log(L"Jitter: ** Unordered packet detected!", klhelper::LogLevelInfo);
            }
            if (m_increasing)
            {
                m_increasing = stampStep > 0;
            }
        }
    }
    // Done for the first packet too, so the second one already has a step to measure.
    m_previousArrival = arrival;
    m_previousStamp = stamp;
    UpdatePeakEstimate();
    m_jitter = m_peakEstimate;
}

// Example with 20 ms frames and highest values 40, 30, 18, 17: the drops of 10 and 12 reach the
// gap of 4, the drop of 1 does not, so the candidate is 18. One is added, and 19 replaces an
// estimate of 5 as 22.8.
void JitterEstimatorB::UpdatePeakEstimate()
{
    const Histogram<int>& peaks = m_peaks.GetHistogram();
    if (peaks.GetSampleCount() == 0)
    {
        return;
    }
    std::int64_t candidate = peaks.GetMaximum();
    if (candidate > m_peakThreshold)
    {
        // Forgive isolated peaks: take the value just below the last drop of
        // at least the peak gap among the N + 1 highest.
        const auto forgiven =
            static_cast<std::uint32_t>(std::lround(m_peaks.GetWindowSize() * m_peakRate));
        // The list can be longer than asked, since whole bins are taken; equal neighbours differ
        // by 0 and do not move the candidate.
        const auto highest = peaks.GetSamplesInOrder(true, forgiven + 1);
        for (std::size_t i = 1; i < highest.size(); ++i)
        {
            if (static_cast<std::int64_t>(highest[i - 1]) - highest[i] >= m_peakGap)
            {
                candidate = highest[i];
            }
        }
        // Forgiving peaks never takes the candidate below the threshold, even if the values under
        // the drop are 0.
        candidate = std::max<std::int64_t>(candidate, m_peakThreshold);
    }
    candidate = std::max<std::int64_t>(candidate + 1, m_peakMinimum);
    if (candidate >= m_peakLimit)
    {
        return;  // four seconds or more: not a jitter to follow
    }
    const double x = static_cast<double>(candidate);
    // Rises at once with a margin of 20% and sinks slowly: with a steady candidate of 5, an
    // estimate of 45 is down to 25 after a minute of packets.
    m_peakEstimate =
        x > m_peakEstimate ? x * 1.2 : x * (1.0 - m_peakDecay) + m_peakEstimate * m_peakDecay;
}

// The peak window and its estimate are kept, so the next AddPacket replaces the jitter set here
// with that estimate.
void JitterEstimatorB::Reset()
{
    m_jitter = m_minimumJitter;
    m_firstPacket = true;
    m_absoluteDelays.Clear();
    m_relativeDelays.Clear();
    m_relativeLosslessDelays.Clear();
    m_stampDeltas.Clear();
    m_gapless = true;
    m_increasing = true;
}

void JitterEstimatorB::OnSenderStatusChanged(bool active)
{
    if (!active)
    {
        return;
    }
    // The next packet becomes the new reference. Stored delays were measured against the old one,
    // so their windows have to be emptied along with it; the peak window holds heights above a
    // minimum and is kept.
    m_firstPacket = true;
    m_minimumDelays.Clear();
    m_commonJitter.Clear();
    m_absoluteDelays.Clear();
    m_relativeDelays.Clear();
    m_relativeLosslessDelays.Clear();
    m_stampDeltas.Clear();
    m_detector.Reset(true);  // may still report a pending peak
}

void JitterEstimatorB::SetStreamInfo(bool lossless, bool ordered)
{
    m_lossless = lossless;
    m_ordered = ordered;
}

void JitterEstimatorB::OnDelaySample()
{
    // Each sample enters as 0 and is overwritten if it proves to be a peak, so the window spans a
    // number of samples, not of peaks.
    m_peaks.Push(0);
}

void JitterEstimatorB::OnDelayPeak(std::int32_t height)
{
    // The sample of this packet, pushed just before, becomes the peak.
    m_peaks.ReplaceNewest(height);
    // A higher peak still enters the window but leaves both stamp flags as they are.
    if (m_rearmBound >= height)
    {
        m_gapless = true;
        m_increasing = true;
    }
}

void JitterEstimatorB::Report(const std::wstring& prefix, const std::wstring& name) const
{
    if (klhelper::GetLogLevel() > klhelper::LogLevelInfo)
    {
        return;
    }
    const auto log = [](const std::wstring& line) { klhelper::Log(line, klhelper::LogLevelInfo); };
    const std::wstring p = prefix + L"  ";
    log(prefix + L"Jitter estimator " + name + L" (Latest stamp = " +
        std::to_wstring(m_previousStamp) + L")----------------------");
    log(PrintfText(L"%lsStream info: Lossless=%d, Ordered=%d", p.c_str(), m_lossless ? 1 : 0,
                   m_ordered ? 1 : 0));
    log(PrintfText(L"%lsStamps: Gapless=%d, Increasing=%d, Deltas: ", p.c_str(), m_gapless ? 1 : 0,
                   m_increasing ? 1 : 0) +
        m_stampDeltas.GetHistogram().ToString(m_format));
    log(p + L"Absolute delays: " + m_absoluteDelays.GetHistogram().ToString(m_format));
    log(p + L"Relative delays: " + m_relativeDelays.GetHistogram().ToString(m_format));
    log(p + L"Relative lossless delays: " +
        m_relativeLosslessDelays.GetHistogram().ToString(m_format));
    log(p + L"Jitter mode: Peak mode");
    log(p + L"Delays for common jitter: " + m_commonJitter.GetHistogram().ToString(m_format));
    log(p + L"Delay peaks: " + m_peaks.GetHistogram().ToString(m_peakFormat));
    log(PrintfText(L"%lsJitter: %f", p.c_str(), m_jitter));
}

}  // namespace klmultimedia
